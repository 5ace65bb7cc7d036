/*
 * Compares low RAM with the program image, filters logged call targets, and turns both results
 * into TOML text that is printed or written to a file. For relocations, WindowPlaces first indexes
 * where each 16-byte RAM window occurs in the image; the scan then measures the candidates and
 * keeps the longest. For functions, logged addresses are reduced to one form, limited to the image
 * and checked against those already configured. Both steps return an empty string when they find
 * nothing, and write_suggestions relies on that.
 */
#include "host/suggest_config.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/fault_log.h"
#include "host/game_config.h"
#include "host/key_filter.h"
#include "host/match_length.h"
#include "host/output_file.h"

namespace korvo::host {
namespace {

constexpr size_t kWindow = 16;
constexpr size_t kMinCopy = 48;
// RAM offset that byte 0 of boot_snapshot corresponds to.
constexpr uint32_t kSnapshotBase = 0x8000;
constexpr uint32_t kScanLimit = 0x10000;
constexpr uint32_t kCachedRam = 0x8C000000;
constexpr size_t kPlacesPerWindow = 16;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only, as the guest's own memory is
}

// The halves are mixed differently, so their order matters. Equal keys do not prove equal bytes;
// match_length settles that later.
uint64_t window_key(const uint8_t* p) {
    return (load64(p) * 0x9E3779B97F4A7C15ull) ^ (load64(p + 8) + 0x632BE59BD9B4E019ull);
}

// True for one 4-byte word repeated four times, such as zero fill. The image pass skips these
// places, so a copy that opens with 16 zero bytes is found from its second word on.
bool uniform(const uint8_t* p) {
    return std::memcmp(p, p + 4, 4) == 0 && std::memcmp(p, p + 8, 4) == 0 && std::memcmp(p, p + 12, 4) == 0;
}

// For every RAM window of the scan (every 4 bytes below the limit), the
// first image places whose window has the same key, in image order. The
// image is read once; a key stops collecting once it has its places, so a
// repeating image offers each window a few of its periods, not all of them.
class WindowPlaces {
public:
    WindowPlaces(const uint8_t* ram, uint32_t limit, const std::vector<uint8_t>& image) {
        // A limit of 0x40 gives 13 windows, at offsets 0 to 48. The test comes first because the
        // unsigned subtraction would wrap for a limit under 16.
        const size_t windows = limit >= kWindow ? (limit - kWindow) / 4 + 1 : 0;
        std::unordered_map<uint64_t, uint32_t> open;  // key -> its group, while it collects
        KeyFilter filter;
        group_of_.resize(windows);
        for (size_t w = 0; w < windows; ++w) {
            const uint64_t key = window_key(ram + 4 * w);
            // The size before emplace_back is the new group's index; a repeated key gets the
            // existing group back.
            const auto [it, added] = open.try_emplace(key, static_cast<uint32_t>(places_.size()));
            if (added) places_.emplace_back();
            group_of_[w] = it->second;
            filter.add(key);
        }
        for (size_t o = 0; !open.empty() && o + kWindow <= image.size(); o += 4) {
            if (uniform(image.data() + o)) continue;
            const uint64_t key = window_key(image.data() + o);
            // Cheap rejection before the map lookup. Keys that have left `open` are still in the
            // filter, so find has the last word.
            if (!filter.may_hold(key)) continue;
            const auto found = open.find(key);
            if (found == open.end()) continue;
            std::vector<uint32_t>& list = places_[found->second];
            list.push_back(static_cast<uint32_t>(o));
            // `list` lives in places_, which no longer grows here, so erasing the map entry leaves
            // it valid.
            if (list.size() == kPlacesPerWindow) open.erase(found);
        }
    }
    // The places for the window at RAM offset r (a multiple of 4 inside the scan).
    const std::vector<uint32_t>& at(uint32_t r) const { return places_[group_of_[r / 4]]; }

private:
    std::vector<uint32_t> group_of_;               // per RAM window: the group of windows with its key
    std::vector<std::vector<uint32_t>> places_;  // per group
};

// snprintf returns the length it needed, so longer text is cut to 511 characters; an error gives
// an empty string.
std::string format(const char* fmt, auto... args) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    return std::string(buffer, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1) : 0);
}

}  // namespace

std::string suggest_relocations(const uint8_t* ram, const std::vector<uint8_t>& image, uint32_t link_address,
                                uint32_t load_offset, const std::vector<uint8_t>& boot_snapshot,
                                const std::vector<Relocation>& configured) {
    // `ram` must be readable up to this limit. At 0x8000 or less, the boot snapshot plays no part.
    const uint32_t limit = std::min(load_offset, kScanLimit);
    const WindowPlaces places(ram, limit, image);
    std::string out;
    uint32_t r = 0;
    while (r + kWindow <= limit) {
        const uint32_t address = kCachedRam + r;
        bool covered = false;
        for (const Relocation& rel : configured) {
            // Subtracting after the lower-bound test avoids overflow in dest + size. A dest of
            // 0x8C001000 with size 0x100 covers r from 0x1000 to 0x10FC.
            if (rel.dest <= address && address - rel.dest < rel.size) covered = true;
        }
        if (covered) {
            r += 4;
            continue;
        }
        size_t best = 0, best_at = 0;
        for (const uint32_t o : places.at(r)) {
            const size_t k = match_length(ram + r, image.data() + o, std::min<size_t>(image.size() - o, limit - r));
            // Strictly longer, so the earliest image place wins a tie.
            if (k > best) {
                best = k;
                best_at = o;
            }
            if (k == limit - r) break;  // up to the end of the scan: no later place can be longer
        }
        // A match that lies wholly inside the snapshot and is unchanged since then is not a copy
        // made by this run; one differing byte makes it a candidate. r is tested first because r -
        // kSnapshotBase would wrap below the base.
        const bool from_boot = r >= kSnapshotBase && best != 0 &&
                               r + best <= kSnapshotBase + boot_snapshot.size() &&
                               std::memcmp(ram + r, boot_snapshot.data() + (r - kSnapshotBase), best) == 0;
        if (best < kMinCopy || from_boot) {
            r += 4;
            continue;
        }
        const uint32_t source = link_address + static_cast<uint32_t>(best_at);
        out += format("  [[relocations]]  # RAM 0x%08x reproduces image 0x%08x for %zu bytes\n  source = 0x%08X\n"
                      "  size = 0x%zX\n  dest = 0x%08X\n",
                      address, source, best, source, (best + 3) & ~size_t{3}, address);
        // Rounds down where the printed size rounds up: a match of 50 bytes prints size 0x34 and
        // moves r by 48. r has to stay a multiple of 4 for places.at.
        r += static_cast<uint32_t>(best & ~size_t{3});
    }
    return out;
}

std::string suggest_functions(const FaultLog& untranslated, uint32_t link_address, size_t image_size,
                              const std::vector<uint32_t>& extra) {
    std::vector<std::pair<uint32_t, uint64_t>> kept;
    for (const FaultLog::Entry& entry : untranslated.sorted()) {
        // Drops the segment bits, so 0x8C010100 and 0xAC010100 both become 0x00010100, and then
        // 0x0C010100 in link space.
        const uint32_t e = entry.addr & 0x13FFFFFF;
        const uint32_t a = e + 0x0C000000;
        // The lower bound goes first, since the unsigned difference would wrap.
        if (a < link_address || a - link_address >= image_size) continue;
        const bool listed = std::any_of(extra.begin(), extra.end(), [e](uint32_t x) { return (x & 0x13FFFFFF) == e; });
        if (!listed) kept.emplace_back(a, entry.count);
    }
    if (kept.empty()) return {};
    std::sort(kept.begin(), kept.end());
    std::string out =
        "# Call targets this run reached that the translator had not found. Paste into the game's\n"
        "# TOML, rebuild, and run again: each one seeds discovery, which usually finds more than\n"
        "# the one function. Addresses are in link space, which is what [functions] expects.\n"
        "[functions]\n";
    for (size_t i = 0; i < kept.size(); ++i) {
        // The comma or bracket precedes the '#', or TOML would read it as part of the comment. A
        // single entry both opens and closes the array.
        out += format("%s0x%08X%s  # called %llu time%s\n", i == 0 ? "extra = [" : "         ", kept[i].first,
                      i + 1 == kept.size() ? "]" : ",", static_cast<unsigned long long>(kept[i].second),
                      kept[i].second == 1 ? "" : "s");
    }
    return out;
}

// Relocations go to `out` even when a file is written as well; functions go there only without a
// path.
void write_suggestions(const std::string& relocations, const std::string& functions, const std::string& path,
                       const char* program, const char* reason, std::FILE* out, std::FILE* err) {
    if (!relocations.empty()) {
        std::fprintf(out, "run-time copies of image code below the load address (candidate relocations):\n%s",
                     relocations.c_str());
    }
    if (path.empty()) {
        if (!functions.empty()) {
            std::fprintf(out, "call targets discovery never reached (--suggest-config FILE writes this as TOML):\n%s",
                         functions.c_str());
        }
        return;
    }
    const bool nothing = relocations.empty() && functions.empty();
    OutputFile file;
    if (!file.open(path)) {
        say_cannot_write(err, path);
        return;
    }
    file.printf("# Suggested by %s from a run that stopped: %s.\n", program, reason);
    if (nothing) file.write(std::string("# Nothing to add: every call target this run reached was already translated.\n"));
    file.write(functions);
    if (!relocations.empty()) {
        file.write(std::string("\n# Regions the program copied out of the image and ran from somewhere else.\n"));
        file.write(relocations);
    }
    // Success is reported only after finish, since earlier writes may still fail there.
    if (!file.finish()) {
        say_cannot_write(err, path);
        return;
    }
    std::fprintf(out, "wrote %s: %s\n", path.c_str(),
                 nothing ? "nothing to add" : "config to paste into the game's TOML, then rebuild");
}

}  // namespace korvo::host
