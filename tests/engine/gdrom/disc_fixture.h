#pragma once
// Disc images made at test time: track files, sheets, ISO9660 file systems
// from genisoimage or xorriso, CHDs from chdman, and an in-memory disc for
// hand-made sectors. No game data is involved.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom::fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void write_file(const fs::path& path, std::span<const uint8_t> bytes);
void write_text(const fs::path& path, const std::string& text);
Bytes read_file(const fs::path& path);

// `size` bytes that differ from those of any other seed.
Bytes pattern(size_t size, uint32_t seed);

// A mode-1 raw sector (sync, header with the FAD of `lba`, data, zero EDC/ECC).
Bytes mode1_raw_sector(uint32_t lba, std::span<const uint8_t> user_data);
// An image of 2048-byte sectors as raw sectors of a track starting at `lba`.
Bytes to_raw_track(std::span<const uint8_t> image, uint32_t lba);
// A 32 KB boot area whose IP.BIN names `boot_name`, padded with blanks.
Bytes ip_bin(const std::string& boot_name);

// Runs a program (no shell); its exit code, output to `output` when given.
int run(const std::vector<std::string>& argv, std::string* output = nullptr);

bool have_iso_tool();
bool have_chdman();
const std::string& chdman_path();

// An ISO9660 image of `tree` whose sector numbers count from `first_sector`
// (0 for an image of its own), with `system_area` in its first 16 sectors.
Bytes make_iso(const fs::path& tree, std::span<const uint8_t> system_area, uint32_t first_sector,
               const fs::path& work);
// chdman createcd; true when it made the file.
bool make_chd(const fs::path& sheet, const fs::path& chd);

// A GD-ROM image in three tracks, each file written once: track 1 (data,
// LBA 0, 300 raw sectors), track 2 (audio, LBA 450, 200 sectors; the CUE's
// file holds the 150-sector pregap before them), track 3 (raw data at 45000
// holding a file system that records frame addresses, with IP.BIN naming
// 1ST_READ.BIN).
struct GdImage {
    fs::path gdi;
    fs::path cue;
    std::map<std::string, Bytes> files;  // disc path -> contents
};
GdImage make_gd_image(const fs::path& folder);

// Sectors held in memory; a sector not stored fails to read.
class MemoryDisc : public Disc {
public:
    bool read_sector(uint32_t lba, RawSector out) override;
    // Stores `image` (2048-byte sectors) from `lba` on, as a 2048-byte data track's sectors.
    void put_user_data(uint32_t lba, std::span<const uint8_t> image);

    std::map<uint32_t, Bytes> sectors;
};

// Hand-made ISO9660 structures, for file systems no writer would make.
Bytes volume_descriptor(uint32_t root_extent, uint32_t root_size);
// Writes one directory record at `pos`; returns the position after it.
size_t put_record(Bytes& sector, size_t pos, uint32_t extent, uint32_t size, bool directory,
                  const std::string& name);
// A directory sector: its "." and ".." records, then one record per entry.
struct DirEntry {
    std::string name;
    uint32_t extent = 0;
    uint32_t size = 0;
    bool directory = false;
};
Bytes directory_sector(uint32_t self, uint32_t parent, const std::vector<DirEntry>& entries);

}  // namespace korvo::gdrom::fixture
