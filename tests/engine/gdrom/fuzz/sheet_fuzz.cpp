// libFuzzer target for the text parsers of disc images: GDI and CUE sheets
// and CHD track metadata. The first byte picks the parser; the rest is text.
// Track-file sizes come from the file name, so nothing touches the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/gdrom/chd_layout.h"
#include "engine/gdrom/track_sheet.h"

namespace {

using korvo::gdrom::SheetTrack;

// A name's size is its hash folded to 24 bits; names holding "gone" do not exist.
std::optional<uint64_t> fake_size(const std::string& path) {
    if (path.find("gone") != std::string::npos) return std::nullopt;
    return std::hash<std::string>{}(path) & 0xFFFFFF;
}

void check_tracks(const std::vector<SheetTrack>& tracks) {
    for (const SheetTrack& t : tracks) {
        const uint64_t size = *fake_size(t.file);
        // Every sheet track lies inside its file and has a served sector size.
        if (!korvo::gdrom::is_served_sector_size(t.track.sector_size) || t.offset > size ||
            t.offset + uint64_t{t.track.sector_count} * t.track.sector_size > size) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    switch (data[0] % 3) {
        case 0:
        case 1: {
            std::istringstream sheet(text);
            std::vector<SheetTrack> tracks;
            auto parse = data[0] % 3 == 0 ? korvo::gdrom::parse_gdi_sheet : korvo::gdrom::parse_cue_sheet;
            if (parse(sheet, "folder", fake_size, tracks, error)) check_tracks(tracks);
            break;
        }
        default: {
            // One metadata entry per line.
            std::vector<korvo::gdrom::ChdTrackMeta> entries;
            std::string_view rest = text;
            while (!rest.empty()) {
                size_t end = rest.find('\n');
                korvo::gdrom::ChdTrackMeta meta;
                if (!korvo::gdrom::parse_chd_track_meta(rest.substr(0, end), meta, error)) return 0;
                entries.push_back(meta);
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            }
            std::vector<korvo::gdrom::ChdTrack> tracks;
            korvo::gdrom::lay_out_chd_tracks(entries, tracks, error);
            break;
        }
    }
    return 0;
}
