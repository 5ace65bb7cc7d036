#pragma once
// Listing of the ISO9660 file system on a disc's boot track.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom {

struct IsoEntry {
    std::string path;  // "/"-separated from the root, version suffix removed
    uint32_t lba = 0;  // first sector of the extent, as an image LBA
    uint32_t size = 0;
    bool directory = false;
    uint32_t record_lba = 0;     // directory sector that holds the entry's record
    uint32_t record_offset = 0;  // the record's offset in that sector's user data
};

// Every file and directory, depth first, a directory before its contents.
// On failure `out` holds what was listed before it and `error`, when given,
// says what went wrong. A record whose name cannot stand as a path component
// is left out with one line in `log` (standard error when `log` is null).
bool list_iso9660(Disc& disc, std::vector<IsoEntry>& out, std::string* error = nullptr,
                  std::string* log = nullptr);

}  // namespace korvo::gdrom
