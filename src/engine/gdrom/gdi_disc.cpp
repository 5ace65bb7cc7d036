// GDI and CUE images: sectors come straight out of the track files the sheet
// names, each opened at its first read and kept open.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/gdrom/disc_formats.h"
#include "engine/gdrom/track_sheet.h"

namespace korvo::gdrom {
namespace {

struct TrackFile {
    std::string path;
    uint64_t offset = 0;
    std::unique_ptr<std::ifstream> file;
};

class GdiDisc final : public Disc {
public:
    bool read_sector(uint32_t lba, RawSector out) override {
        for (size_t i = 0; i < tracks.size(); ++i) {
            const Track& t = tracks[i];
            if (!t.holds(lba)) continue;
            TrackFile& storage = files[i];
            if (!storage.file) {
                auto file = std::make_unique<std::ifstream>(storage.path, std::ios::binary);
                if (!*file) return false;
                storage.file = std::move(file);
            }
            std::ifstream& in = *storage.file;
            in.clear();
            uint64_t at = uint64_t{lba - t.start_lba} * t.sector_size + storage.offset;
            if (!in.seekg(static_cast<std::streamoff>(at))) return false;
            in.read(reinterpret_cast<char*>(out.data()), t.sector_size);
            return in.gcount() == static_cast<std::streamsize>(t.sector_size);
        }
        return false;
    }

    std::vector<TrackFile> files;  // parallel to `tracks`
};

std::optional<uint64_t> file_size(const std::string& path) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

using SheetParser = bool (*)(std::istream&, const std::string&, const FileSizeOf&,
                             std::vector<SheetTrack>&, std::string&);

std::unique_ptr<Disc> open_sheet(const std::string& path, SheetParser parse, std::string& error) {
    // Only a regular file: a folder reads as empty, a pipe could block.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot open " + path;
        return nullptr;
    }
    // Far above any real sheet: one read line by line without line breaks
    // would otherwise be held whole in memory.
    constexpr uintmax_t kMaxSheetBytes = 1 << 20;
    const uintmax_t sheet_bytes = std::filesystem::file_size(path, ec);
    if (!ec && sheet_bytes > kMaxSheetBytes) {
        error = "track sheet too large (" + std::to_string(sheet_bytes) + " bytes)";
        return nullptr;
    }
    std::ifstream sheet(path, std::ios::binary);
    if (!sheet) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::vector<SheetTrack> listed;
    if (!parse(sheet, folder, file_size, listed, error)) return nullptr;

    std::stable_sort(listed.begin(), listed.end(), [](const SheetTrack& a, const SheetTrack& b) {
        return a.track.number < b.track.number;
    });
    auto disc = std::make_unique<GdiDisc>();
    disc->path = path;
    for (SheetTrack& t : listed) {
        disc->tracks.push_back(t.track);
        disc->files.push_back({std::move(t.file), t.offset, nullptr});
    }
    disc->disc_type = layout_disc_type(disc->tracks);
    return disc;
}

}  // namespace

std::unique_ptr<Disc> open_gdi(const std::string& path, std::string& error) {
    return open_sheet(path, parse_gdi_sheet, error);
}

std::unique_ptr<Disc> open_cue(const std::string& path, std::string& error) {
    return open_sheet(path, parse_cue_sheet, error);
}

}  // namespace korvo::gdrom
