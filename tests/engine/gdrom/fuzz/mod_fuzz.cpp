// libFuzzer target of the discs made of real files: a GDI or CUE sheet with
// the track files it names, and mod folders laid over the disc's file
// system. Input: a flag byte (bit 0: the sheet is disc.cue, else disc.gdi;
// bit 1: the mods come from mod1 and then mod2, else from mod1 alone), then
// the folder tree as input-file records (see fuzz/input_files.h), made in
// the process's scratch folder.
//
// Every sector of a track the sheet accepted can be read. A replaced file
// that shares no sector with another entry or a directory record gets a
// record giving the replacement's size and an extent holding its bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/iso9660.h"
#include "engine/gdrom/mod_disc.h"
#include "fuzz/check.h"
#include "fuzz/input_files.h"
#include "fuzz/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace korvo::gdrom;

constexpr size_t kMaxRecords = 64;
constexpr uint32_t kMaxComparedSectors = 256;

using korvo::fuzz::check;

const korvo::fuzz::ScratchFolder& scratch() {
    static const korvo::fuzz::ScratchFolder folder("mod-fuzz");
    return folder;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

uint64_t sectors_for(uint64_t bytes) { return (bytes + kUserDataBytes - 1) / kUserDataBytes; }

// The replacement each disc path gets: the first folder's file wins.
std::map<std::string, fs::path> replacements(const std::vector<std::string>& folders,
                                             const std::map<std::string, const IsoEntry*>& files) {
    std::map<std::string, fs::path> chosen;
    for (const std::string& folder : folders) {
        std::vector<std::pair<std::string, fs::path>> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_regular_file(type_ec)) {
                found.emplace_back(it->path().lexically_relative(folder).generic_string(), it->path());
            }
        }
        std::sort(found.begin(), found.end());
        for (const auto& [rel, path] : found) {
            const std::string key = upper(rel);
            if (files.count(key) != 0) chosen.emplace(key, path);
        }
    }
    return chosen;
}

// No other entry's extent and no directory record's sector falls in the
// entry's extent.
bool stands_alone(const IsoEntry& e, const std::vector<IsoEntry>& entries, const std::set<uint32_t>& reserved) {
    const uint64_t first = e.lba;
    const uint64_t end = first + std::max<uint64_t>(1, sectors_for(e.size));
    for (const IsoEntry& other : entries) {
        if (&other == &e) continue;
        const uint64_t other_end = uint64_t{other.lba} + std::max<uint64_t>(1, sectors_for(other.size));
        if (other.lba < end && first < other_end) return false;
    }
    auto it = reserved.lower_bound(static_cast<uint32_t>(std::min<uint64_t>(first, 0xFFFFFFFF)));
    return it == reserved.end() || *it >= end;
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The extent recorded for the entry, before the file system's bias.
uint32_t recorded_extent(Disc& disc, const IsoEntry& e) {
    std::array<uint8_t, kUserDataBytes> sector;
    check(disc.read_user_data(e.record_lba, sector));
    return le32(sector.data() + e.record_offset + 2);
}

// The entry's record, as the mod disc serves it, gives the file's size and
// an extent holding the file's bytes, then zeros.
void check_replaced(Disc& disc, const IsoEntry& e, uint32_t bias, const std::vector<uint8_t>& bytes,
                    uint32_t& budget) {
    std::array<uint8_t, kUserDataBytes> sector;
    check(disc.read_user_data(e.record_lba, sector));
    const uint8_t* record = sector.data() + e.record_offset;
    check(le32(record + 10) == bytes.size());
    const uint32_t lba = le32(record + 2) + bias;
    const uint64_t sectors = sectors_for(bytes.size());
    for (uint64_t i = 0; i < sectors && budget > 0; ++i, --budget) {
        check(disc.read_user_data(lba + static_cast<uint32_t>(i), sector));
        const size_t at = i * kUserDataBytes;
        const size_t n = std::min(kUserDataBytes, bytes.size() - at);
        check(std::memcmp(sector.data(), bytes.data() + at, n) == 0);
        check(std::all_of(sector.begin() + static_cast<std::ptrdiff_t>(n), sector.end(),
                          [](uint8_t b) { return b == 0; }));
    }
}

void run(const uint8_t flags, std::string_view records) {
    const fs::path& root = scratch().path();
    korvo::fuzz::make_input_files(root, korvo::fuzz::read_input_files(records, kMaxRecords));
    const std::string sheet = (root / ((flags & 1) != 0 ? "disc.cue" : "disc.gdi")).string();
    std::string error;
    std::unique_ptr<Disc> disc = open_disc(sheet, error);
    if (!disc) return;
    std::array<uint8_t, kRawSectorBytes> raw;
    for (const Track& t : disc->tracks) {
        if (t.sector_count == 0) continue;
        check(disc->read_sector(t.start_lba, raw) && disc->read_sector(t.start_lba + t.sector_count - 1, raw));
    }

    std::vector<IsoEntry> entries;
    std::string log;
    if (!list_iso9660(*disc, entries, &error, &log)) return;
    std::map<std::string, const IsoEntry*> files;
    std::set<uint32_t> record_sectors;
    for (const IsoEntry& e : entries) {
        record_sectors.insert(e.record_lba);
        if (!e.directory) files[upper(e.path)] = &e;  // the last of a name, as the mod disc takes it
    }
    std::vector<std::string> folders{(root / "mod1").string()};
    if ((flags & 2) != 0) folders.push_back((root / "mod2").string());
    const std::map<std::string, fs::path> chosen = replacements(folders, files);
    // Relocated files go past the disc's end; all of them must fit below 2^32.
    uint64_t room = 0;
    for (const Track& t : disc->tracks) room = std::max(room, uint64_t{t.start_lba} + t.sector_count);
    bool clean = true;
    std::map<std::string, uint32_t> bias;
    for (const auto& [key, path] : chosen) {
        std::error_code ec;
        room += sectors_for(fs::file_size(path, ec));
        const IsoEntry& e = *files.at(key);
        clean = clean && !ec && stands_alone(e, entries, record_sectors);
        bias[key] = e.lba - recorded_extent(*disc, e);
    }
    clean = clean && room <= 0xFFFFFFFF;

    std::unique_ptr<Disc> mod = build_mod_disc(std::move(disc), folders, log);
    check(mod != nullptr);
    if (!clean) return;
    uint32_t budget = kMaxComparedSectors;
    for (const auto& [key, path] : chosen) {
        check_replaced(*mod, *files.at(key), bias[key], file_bytes(path), budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    run(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    scratch().clear();
    return 0;
}
