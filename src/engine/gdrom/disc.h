#pragma once
// One opened disc image: its tracks, its raw sectors, and the queries every
// image format shares (track lookup, user data, table of contents, boot file).
// Addresses are LBAs counted from the image's first sector; the drive's frame
// address (FAD) is LBA + 150.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvo::gdrom {

constexpr size_t kRawSectorBytes = 2360;  // callers' raw-sector buffers
constexpr size_t kUserDataBytes = 2048;
constexpr size_t kTocWords = 102;
constexpr uint32_t kMaxTracks = 99;          // track entries the table of contents holds
constexpr uint32_t kHighDensityLba = 45000;  // start of a GD-ROM's high-density area
constexpr uint32_t kFadOffset = 150;
constexpr uint32_t kMaxBootFileBytes = 0x1000000;  // main RAM

constexpr uint32_t kDiscTypeUnread = 0x10;
constexpr uint32_t kDiscTypeCd = 0x20;
constexpr uint32_t kDiscTypeGdRom = 0x80;

using RawSector = std::span<uint8_t, kRawSectorBytes>;
using UserData = std::span<uint8_t, kUserDataBytes>;

struct Track {
    uint32_t number = 0;
    uint32_t start_lba = 0;
    uint32_t sector_count = 0;
    uint32_t sector_size = 0;  // bytes per stored sector: 2048, 2336 or 2352
    bool data = false;

    bool holds(uint32_t lba) const { return lba >= start_lba && lba - start_lba < sector_count; }
};

// The sector sizes every reader serves.
constexpr bool is_served_sector_size(uint64_t size) {
    return size == 2048 || size == 2336 || size == 2352;
}

class Disc {
public:
    virtual ~Disc() = default;

    // One raw sector (`sector_size` bytes of the track holding `lba`); false
    // when no track holds it or the read fails.
    virtual bool read_sector(uint32_t lba, RawSector out) = 0;

    // First track (in `tracks` order) that holds `lba`, or null.
    const Track* track_for(uint32_t lba) const;
    // First data track of the high-density area, else the first data track.
    const Track* boot_track() const;
    // End of the highest-numbered track; 0 without tracks.
    uint32_t end_lba() const;
    bool read_user_data(uint32_t lba, UserData out);
    // Table of contents for area 0 (single density) or 1 (high density).
    void toc(uint32_t area, std::span<uint32_t, kTocWords> out) const;
    // Reads the boot file `name` (DIR/NAME, any case) or, when `name` is
    // empty, the one the boot sector names; `used_name` gets the name looked up.
    // On failure `error`, when given, says what is wrong.
    bool read_boot_file(std::string name, std::vector<uint8_t>& out,
                        std::string* used_name = nullptr, std::string* error = nullptr);

    std::vector<Track> tracks;  // sorted by number
    uint32_t disc_type = kDiscTypeUnread;
    std::string path;
};

// Opens a .gdi, .cue or .chd image (chosen by the lower-cased extension).
// Null with `error` set on failure; the caller prints it after "disc: ".
std::unique_ptr<Disc> open_disc(const std::string& path, std::string& error);

}  // namespace korvo::gdrom
