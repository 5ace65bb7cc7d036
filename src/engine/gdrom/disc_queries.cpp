// The queries every disc format shares; they reach the image only through
// `tracks`, `disc_type` and `read_sector`.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/iso9660.h"
#include "engine/gdrom/printable_name.h"

namespace korvo::gdrom {
namespace {

constexpr size_t kBootNameOffset = 0x60;
constexpr size_t kBootNameBytes = 16;

// The top four bits hold the control value (4 for data), the next four the ADR value 1, the low 24
// bits a frame address.
constexpr uint32_t kControlData = 0x40000000;
constexpr uint32_t kAdr = 0x01000000;
constexpr uint32_t kFadMask = 0xFFFFFF;

// Where the 2048 user-data bytes start in a raw sector of this size.
std::optional<size_t> user_data_offset(uint32_t sector_size) {
    switch (sector_size) {
        case 2048: return 0;
        case 2336: return 8;   // after the mode-2 subheader
        case 2352: return 16;  // after sync and header
        default: return std::nullopt;
    }
}

// A data track at LBA 45000 has FAD 45150 and becomes 0x4100B05E; an audio track there becomes
// 0x0100B05E.
uint32_t toc_entry(const Track& t) {
    return (t.data ? kControlData : 0) | kAdr | ((t.start_lba + kFadOffset) & kFadMask);
}

std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

const Track* Disc::track_for(uint32_t lba) const {
    for (const Track& t : tracks) {
        if (t.holds(lba)) return &t;
    }
    return nullptr;
}

const Track* Disc::boot_track() const {
    for (const Track& t : tracks) {
        if (t.data && t.start_lba >= kHighDensityLba) return &t;
    }
    for (const Track& t : tracks) {
        if (t.data) return &t;
    }
    return nullptr;
}

uint32_t Disc::end_lba() const {
    // Relies on tracks being sorted by number; back() is undefined on an empty vector, hence the
    // early return.
    if (tracks.empty()) return 0;
    return tracks.back().start_lba + tracks.back().sector_count;
}

bool Disc::read_user_data(uint32_t lba, UserData out) {
    const Track* t = track_for(lba);
    if (t == nullptr) return false;
    auto offset = user_data_offset(t->sector_size);
    if (!offset) return false;
    std::array<uint8_t, kRawSectorBytes> raw;
    // raw is uninitialised until the read succeeds, so a failed read returns before anything is
    // copied to out.
    if (!read_sector(lba, raw)) return false;
    std::memcpy(out.data(), raw.data() + *offset, kUserDataBytes);
    return true;
}

void Disc::toc(uint32_t area, std::span<uint32_t, kTocWords> out) const {
    // Slots that are not filled below stay all ones; asking for area 1 of a disc without the
    // GD-ROM layout yields nothing else.
    std::fill(out.begin(), out.end(), 0xFFFFFFFF);
    const bool gd = disc_type == kDiscTypeGdRom;
    const size_t n = tracks.size();
    if (n == 0 || (area == 1 && !gd)) return;
    // Area 1 covers track 3 to the last, area 0 of a GD-ROM tracks 1 and 2, and a CD puts
    // everything in area 0. A GD-ROM with too few tracks for the area leaves the table all ones.
    const size_t first = area == 1 ? 3 : 1;
    const size_t last = (area == 1 || !gd) ? n : 2;
    if (first > n || last > n) return;

    // The cap keeps entries out of slots 99 to 101, which hold the first track, the last track and
    // the lead-out.
    for (size_t p = first; p <= std::min<size_t>(last, kMaxTracks); ++p) {
        out[p - 1] = toc_entry(tracks[p - 1]);
    }
    const Track& first_track = tracks[first - 1];
    const Track& last_track = tracks[last - 1];
    // The track number sits in bits 16 to 23: area 1 of a GD-ROM with five data tracks gives
    // 0x41030000 here and 0x41050000 next.
    out[99] = (first_track.data ? kControlData : 0) | kAdr | static_cast<uint32_t>(first) << 16;
    out[100] = (last_track.data ? kControlData : 0) | kAdr | static_cast<uint32_t>(last & 0xFF) << 16;
    uint32_t lead_out = end_lba();
    // Area 0 of a GD-ROM ends with track 2, not with the disc; tracks[1] exists because last is 2
    // and was checked against n.
    if (area == 0 && gd) lead_out = tracks[1].start_lba + tracks[1].sector_count;
    out[101] = kControlData | kAdr | ((lead_out + kFadOffset) & kFadMask);
}

bool Disc::read_boot_file(std::string name, std::vector<uint8_t>& out, std::string* used_name,
                          std::string* error) {
    auto fail = [error](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    const Track* boot = boot_track();
    if (boot == nullptr) return fail("no data track");
    std::array<uint8_t, kUserDataBytes> sector;
    if (name.empty()) {
        if (!read_user_data(boot->start_lba, sector)) {
            return fail("cannot read the boot sector at LBA " + std::to_string(boot->start_lba));
        }
        name.assign(reinterpret_cast<const char*>(sector.data() + kBootNameOffset), kBootNameBytes);
        while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
    }
    // Both sides are upper-cased for the comparison, so case is ignored and used_name receives the
    // upper-case form.
    name = ascii_upper(std::move(name));

    std::vector<IsoEntry> entries;
    std::string list_error;
    if (!list_iso9660(*this, entries, &list_error)) {
        return fail("cannot list the file system: " + list_error);
    }
    for (const IsoEntry& e : entries) {
        if (e.directory || ascii_upper(e.path) != name) continue;
        // A boot file is loaded into main RAM.
        if (e.size > kMaxBootFileBytes) {
            return fail("boot file " + printable_name(name) + " is " + std::to_string(e.size) +
                        " bytes, more than the 16 MB of main RAM");
        }
        out.resize(e.size);
        // The size limit keeps off from wrapping. A file of 5000 bytes takes three sectors, the
        // last copying 904 bytes; an empty file reads none and succeeds.
        for (uint32_t off = 0; off < e.size; off += kUserDataBytes) {
            const uint32_t lba = e.lba + off / kUserDataBytes;
            if (!read_user_data(lba, sector)) {
                return fail("cannot read boot file " + printable_name(name) + " at LBA " +
                            std::to_string(lba));
            }
            std::memcpy(out.data() + off, sector.data(), std::min<size_t>(e.size - off, kUserDataBytes));
        }
        if (used_name != nullptr) *used_name = name;
        return true;
    }
    return fail("no boot file " + printable_name(name) + " in the image's filesystem");
}

}  // namespace korvo::gdrom
