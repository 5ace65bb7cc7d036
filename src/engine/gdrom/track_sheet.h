#pragma once
// Parsers of the GDI and CUE track sheets. They read only the sheet's text;
// track-file sizes come from `size_of`, so nothing here opens a track file.

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom {

struct SheetTrack {
    Track track;
    std::string file;     // sheet folder joined with the name the sheet gives
    uint64_t offset = 0;  // byte offset of the track's first served sector
};

using FileSizeOf = std::function<std::optional<uint64_t>(const std::string& path)>;

// Both give the tracks in sheet order; false with `error` set on a bad sheet.
bool parse_gdi_sheet(std::istream& sheet, const std::string& folder, const FileSizeOf& size_of,
                     std::vector<SheetTrack>& out, std::string& error);
bool parse_cue_sheet(std::istream& sheet, const std::string& folder, const FileSizeOf& size_of,
                     std::vector<SheetTrack>& out, std::string& error);

}  // namespace korvo::gdrom
