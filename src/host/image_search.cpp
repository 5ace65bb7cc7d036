/*
 * Finds where in the boot image the code at each given RAM address came from and returns the
 * answers as report text. A target whose bytes still sit at their linked place is settled at once;
 * the others go into a hash table keyed by their first 32 bytes. One pass over the image then
 * serves all of those together, with the filter rejecting most places before the table is
 * consulted. Results are kept by target index, so the lines come out in the order of `targets`.
 */
#include "host/image_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/mem/dc_memory.h"
#include "host/key_filter.h"
#include "host/match_length.h"

namespace korvo::host {
namespace {

constexpr size_t kRamSize = mem::kMainRamSize;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFF;

// The top three address bits are ignored, so 0x0C010000, 0x8C010000 and 0xAC010000 all pass.
bool in_main_ram(uint32_t address) { return (address & 0x1C000000) == 0x0C000000; }

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint64_t key_hash(const uint8_t* p) {
    uint64_t h = 0;
    for (size_t i = 0; i < kImageKeyBytes; i += 8) h = (h ^ load64(p + i)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

struct Match {
    size_t length = 0;
    size_t at = 0;
};

// Callers must first check that a whole key fits at both places, or the unsigned subtractions
// could wrap.
size_t match_limit(uint32_t ram_offset, const std::vector<uint8_t>& image, size_t at) {
    return std::min({image.size() - at, kRamSize - ram_offset, kImageMatchLimit});
}

}  // namespace

std::string search_image(const uint8_t* ram, const std::vector<uint8_t>& image, uint32_t link_address,
                         const std::vector<uint32_t>& targets) {
    if (image.size() < kImageKeyBytes) return {};
    std::vector<Match> found(targets.size());
    std::vector<uint32_t> places_tried(targets.size(), 0);
    // Targets still looked for, by the hash of their key.
    std::unordered_map<uint64_t, std::vector<size_t>> open;
    KeyFilter filter;
    for (size_t i = 0; i < targets.size(); ++i) {
        const uint32_t target = targets[i];
        const uint32_t offset = target & 0xFFFFFF;
        if (!in_main_ram(target) || offset + kImageKeyBytes > kRamSize) continue;
        const uint8_t* key = ram + offset;
        // Code still where the image put it: any earlier copy of the same
        // bytes would only be a wrong relocation.
        const size_t own = (target - link_address) & kPhysicalMask;
        // A target below the link address wraps to a huge `own` and fails the size test. With link
        // address 0x8C010000, target 0x0C010100 gives 0x100.
        if (own % 2 == 0 && own + kImageKeyBytes <= image.size() &&
            std::memcmp(key, image.data() + own, kImageKeyBytes) == 0) {
            found[i] = {match_length(key, image.data() + own, match_limit(offset, image, own)), own};
            continue;
        }
        const uint64_t hash = key_hash(key);
        open[hash].push_back(i);
        filter.add(hash);
    }
    for (size_t at = 0; !open.empty() && at + kImageKeyBytes <= image.size(); at += 2) {
        const uint64_t hash = key_hash(image.data() + at);
        if (!filter.may_hold(hash)) continue;
        const auto bucket = open.find(hash);
        if (bucket == open.end()) continue;
        std::vector<size_t>& waiting = bucket->second;
        for (size_t n = 0; n < waiting.size();) {
            const size_t i = waiting[n];
            const uint32_t offset = targets[i] & 0xFFFFFF;
            // Equal hashes do not prove equal bytes, so the key itself is compared.
            if (std::memcmp(ram + offset, image.data() + at, kImageKeyBytes) != 0) {
                ++n;
                continue;
            }
            const size_t limit = match_limit(offset, image, at);
            const size_t length = match_length(ram + offset, image.data() + at, limit);
            if (length > found[i].length) found[i] = {length, at};
            // A match as long as can be counted is not bettered by a later one.
            if (++places_tried[i] == kImagePlacesPerKey || length == kImageMatchLimit) {
                // The last entry fills the gap and `n` stays put, so the moved target is still
                // tried at this place.
                waiting[n] = waiting.back();
                waiting.pop_back();
            } else {
                ++n;
            }
        }
        // Dropping empty buckets lets the outer loop stop once no target is waiting. The filter
        // keeps their bits, which costs only a failed map lookup.
        if (waiting.empty()) open.erase(bucket);
    }

    std::string out;
    char line[256];
    for (size_t i = 0; i < targets.size(); ++i) {
        if (found[i].length == 0) continue;
        const uint32_t target = targets[i];
        const uint32_t source = link_address + static_cast<uint32_t>(found[i].at);
        // Compared without the top three bits, so two views of one physical address count as the
        // same place.
        if (((source ^ target) & kPhysicalMask) == 0) {
            std::snprintf(line, sizeof line,
                          "  0x%08x: in the image, %zu bytes of it, but discovery never reached it (add to [functions] "
                          "extra)\n",
                          target, found[i].length);
        } else {
            std::snprintf(line, sizeof line,
                          "  0x%08x: bytes match the image at 0x%08x for %zu bytes (relocation source = 0x%08x, dest = "
                          "0x%08x)\n",
                          target, source, found[i].length, source, target);
        }
        out += line;
    }
    return out;
}

}  // namespace korvo::host
