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

struct ModSector {
    std::string path;     // the replacement file
    uint64_t offset = 0;  // a multiple of 2048
    uint32_t length = 0;  // 1 to 2048 bytes of the file in this sector
};

class ModDisc final : public Disc {
public:
    bool read_sector(uint32_t lba, RawSector out) override;

    std::unique_ptr<Disc> base;
    std::map<uint32_t, std::vector<uint8_t>> patched;  // patched directory sectors
    std::map<uint32_t, uint32_t> zeroed;               // first LBA -> sectors that read as zeros
    std::map<uint32_t, ModSector> mod_sectors;
    std::map<std::string, std::unique_ptr<std::ifstream>> open_files;

private:
    bool is_zeroed(uint32_t lba) const;
    bool read_replacement(const ModSector& sector, UserData data);
};

// `base` itself when nothing is replaced (or its files cannot be listed);
// null only for a null `base`. Lines for the user are appended to `log`.
std::unique_ptr<Disc> build_mod_disc(std::unique_ptr<Disc> base, const std::vector<std::string>& folders,
                                     std::string& log);

}  // namespace korvo::gdrom
