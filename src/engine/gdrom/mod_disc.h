#pragma once
// A disc whose files are replaced by files of mod folders that mirror its
// file tree. Replacements that fit go in place; larger ones are relocated
// after the last track, and the directory records that describe them are
// served patched. Nothing is written to the image.

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom {

// Consecutive sectors served from one replacement file: one entry for a
// whole file however large, rather than one per sector.
struct ModExtent {
    std::string path;        // the replacement file
    uint64_t offset = 0;     // file offset of the first sector, a multiple of 2048
    uint32_t sectors = 0;
    uint64_t file_size = 0;  // the last sector holds what is left of the file
};

class ModDisc final : public Disc {
public:
    bool read_sector(uint32_t lba, RawSector out) override;

    std::unique_ptr<Disc> base;
    std::map<uint32_t, std::vector<uint8_t>> patched;  // patched directory sectors
    std::map<uint32_t, uint32_t> zeroed;               // first LBA -> sectors that read as zeros
    std::map<uint32_t, ModExtent> mod_extents;  // first LBA -> extent; extents never overlap
    std::map<std::string, std::unique_ptr<std::ifstream>> open_files;

    // Serves [lba, lba + extent.sectors) from the extent; sectors of earlier
    // extents in that range are no longer served.
    void place_extent(uint32_t lba, ModExtent extent);

private:
    bool is_zeroed(uint32_t lba) const;
    const ModExtent* extent_at(uint32_t lba, uint32_t& index) const;
    bool read_replacement(const std::string& path, uint64_t offset, uint32_t length, UserData data);
};

// `base` itself when nothing is replaced (or its files cannot be listed);
// null only for a null `base`. Lines for the user are appended to `log`.
std::unique_ptr<Disc> build_mod_disc(std::unique_ptr<Disc> base, const std::vector<std::string>& folders,
                                     std::string& log);

}  // namespace korvo::gdrom
