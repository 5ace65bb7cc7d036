/*
 * Turns the boot binary on disk into the segments the emitter reads its code from. Loading reads
 * and checks the whole file first, makes it segment 0 at its link address, then cuts each
 * relocated copy out of those bytes and gives it a base of its own. Addresses are reduced to link
 * form with to_link before they are compared with a segment. Lookups go in two steps: segment_of
 * finds the index, and the read functions then trust that index and address.
 */
#include "emitter/code_image.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace korvo::emitter {
namespace {

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

constexpr uint32_t kRamSize = 0x1000000;

// Only bits 26 to 28 count, so 0x0C000000 to 0x0FFFFFFF pass, and so does an address that still
// has its top three bits.
bool in_main_ram(uint32_t link) { return (link & 0x1C000000u) == 0x0C000000u; }

}  // namespace

// Segments may overlap, so the preferred one wins while it holds the whole range; after it the
// lowest index wins, which puts the boot binary before the copies. Only a negative `preferred` is
// tested, so any other value must be a valid index.
int CodeImage::segment_of(uint32_t addr, uint32_t size, int preferred) const {
    if (preferred >= 0 && segments[preferred].contains(addr, size)) return preferred;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].contains(addr, size)) return static_cast<int>(i);
    }
    return -1;
}

// Nothing is checked here: both bytes must lie in the segment. The low byte comes first, so 0x34
// 0x12 reads as 0x1234.
uint16_t CodeImage::read16(int segment, uint32_t addr) const {
    const Segment& s = segments[segment];
    const uint32_t at = addr - s.base;
    return static_cast<uint16_t>(s.bytes[at] | s.bytes[at + 1] << 8);
}

uint32_t CodeImage::read32(int segment, uint32_t addr) const {
    return read16(segment, addr) | static_cast<uint32_t>(read16(segment, addr + 2)) << 16;
}

std::optional<uint16_t> CodeImage::fetch(uint32_t addr, int preferred) const {
    const int segment = segment_of(addr, 2, preferred);
    if (segment < 0) return std::nullopt;
    return read16(segment, addr);
}

bool load_code_image(const host::GameConfig& config, const std::filesystem::path& binary_path,
                     CodeImage& image, std::string& error) {
    const std::filesystem::path path = binary_path.empty() ? config.binary_path : binary_path;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read boot binary " + path.string();
        return false;
    }
    Segment main;
    main.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read boot binary " + path.string();
        return false;
    }
    if (main.bytes.empty()) {
        error = "boot binary " + path.string() + " is empty";
        return false;
    }
    main.base = to_link(config.link_address);
    if (!in_main_ram(main.base)) {
        error = "binary.link_address " + hex32(config.link_address) + " is not in main RAM";
        return false;
    }
    // The base's offset within 16 MB counts too: at 0x0C010000 at most 0xFF0000 bytes fit.
    if ((main.base & 0xFFFFFF) + main.bytes.size() > kRamSize) {
        error = "boot binary " + path.string() + " (" + std::to_string(main.bytes.size()) +
                " bytes) does not fit in main RAM at " + hex32(config.link_address);
        return false;
    }
    const uint32_t entry = to_link(config.entry);
    if (!main.contains(entry, 2)) {
        error = "binary.entry " + hex32(config.entry) + " lies outside the boot binary " +
                path.string() + " (" + hex32(main.base) + ".." + hex32(main.end()) + ")";
        return false;
    }
    // Up to here a failure leaves the caller's image as it was; a bad relocation below returns
    // with the segments laid out so far.
    image.segments.clear();
    image.segments.push_back(std::move(main));

    for (const host::Relocation& r : config.relocations) {
        // Taken afresh for each relocation, since the push_back that ends the loop body may move
        // the segments in memory.
        const Segment& boot = image.segments.front();
        const uint32_t source = to_link(r.source);
        if (r.size == 0 || !boot.contains(source, r.size)) {
            error = "relocations: source " + hex32(r.source) + " size " + hex32(r.size) +
                    " lies outside the boot binary " + path.string();
            return false;
        }
        if ((r.source | r.dest | r.size) & 1) {
            error = "relocations: source " + hex32(r.source) + " must be copied to an even "
                    "address in whole halfwords";
            return false;
        }
        // The bytes always come from segment 0, so one copy cannot be the source of another.
        Segment copy;
        copy.base = to_link(r.dest);
        copy.bytes.assign(boot.bytes.begin() + (source - boot.base),
                          boot.bytes.begin() + (source - boot.base) + r.size);
        copy.fold_literals = !r.no_fold;
        copy.checked = r.overlay;
        for (uint32_t e : r.entries) {
            if (!copy.contains(to_link(e), 2) || (e & 1)) {
                error = "relocations: entry " + hex32(e) + " is not an even address inside the copy at " +
                        hex32(r.dest) + ".." + hex32(r.dest + r.size);
                return false;
            }
        }
        image.segments.push_back(std::move(copy));
    }
    return true;
}

}  // namespace korvo::emitter
