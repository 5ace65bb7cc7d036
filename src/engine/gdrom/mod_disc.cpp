/*
 * Lays replacement files over an opened disc without changing the image. build_mod_disc matches
 * files from the given folders to the disc's files by upper-cased path, places each in the old
 * file's sectors or after the end of the disc, and edits copies of the directory records to match.
 * ModDisc::read_sector then answers from those edited sectors, the zeroed tails and the placed
 * extents, in that order, and passes other LBAs to the base disc. If nothing is placed or building
 * throws, the caller gets the base disc back.
 */
#include "engine/gdrom/mod_disc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <set>

#include "engine/gdrom/iso9660.h"
#include "engine/gdrom/printable_name.h"

namespace korvo::gdrom {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLbaLimit = 0xFFFFFFFF;  // one past the last LBA a track can reach
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 32;  // the record's length is 32 bits
constexpr size_t kRecordExtent = 2;
constexpr size_t kRecordLength = 10;

std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

uint8_t bcd(uint32_t value) {
    // Each full ten adds 6 to move its digit into the high nibble: 37 + 18 = 55 = 0x37. Two digits
    // suffice up to 99.
    return static_cast<uint8_t>(value + 6 * (value / 10));
}

// ISO9660's both-endian u32: little-endian, then big-endian.
void put_both_endian(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
        p[7 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t sectors_for(uint64_t bytes) {
    return (bytes + kUserDataBytes - 1) / kUserDataBytes;
}

struct ModFile {
    std::string rel;  // relative to its folder, "/"-separated
    fs::path path;
};

// The regular files below `folder`, in a stable order. An iteration error
// ends the walk with what was found before it.
std::vector<ModFile> files_below(const fs::path& folder) {
    std::vector<ModFile> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Kept apart from ec so that an entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        files.push_back({it->path().lexically_relative(folder).generic_string(), it->path()});
    }
    // Directory iteration order is unspecified; sorting makes it repeatable which of two names
    // differing only in case is used.
    std::sort(files.begin(), files.end(), [](const ModFile& a, const ModFile& b) { return a.rel < b.rel; });
    return files;
}

}  // namespace

bool ModDisc::is_zeroed(uint32_t lba) const {
    // The range that could cover lba is the last one starting at or before it. A range of 3
    // sectors at 1000 covers 1002 but not 1003.
    auto it = zeroed.upper_bound(lba);
    if (it == zeroed.begin()) return false;
    --it;
    return lba - it->first < it->second;
}

// Stores an extent and cuts away whatever it covers, so extents stored here do not overlap;
// extent_at relies on that when it looks at a single candidate. Placing 4 sectors at 103 over 10
// sectors at 100 leaves a head of 3 sectors at 100 and a tail of 3 at 107 whose file offset grows
// by 7 * 2048 bytes.
void ModDisc::place_extent(uint32_t lba, ModExtent extent) {
    const uint64_t end = uint64_t{lba} + extent.sectors;
    // An extent that starts before `lba` keeps its head; one that runs past
    // `end` keeps its tail.
    auto it = mod_extents.lower_bound(lba);
    if (it != mod_extents.begin()) {
        auto before = std::prev(it);
        const uint64_t before_end = uint64_t{before->first} + before->second.sectors;
        if (before_end > lba) {
            if (before_end > end) {
                // Copied before the head is shortened below, since the tail is worked out from the
                // full length.
                ModExtent tail = before->second;
                const uint32_t skipped = static_cast<uint32_t>(end - before->first);
                tail.offset += uint64_t{skipped} * kUserDataBytes;
                tail.sectors -= skipped;
                mod_extents[static_cast<uint32_t>(end)] = std::move(tail);
            }
            before->second.sectors = lba - before->first;
        }
    }
    while (it != mod_extents.end() && it->first < end) {
        const uint64_t it_end = uint64_t{it->first} + it->second.sectors;
        if (it_end > end) {
            // Map keys cannot change in place, so the tail is moved out, the old node erased and
            // the tail inserted under its new start.
            ModExtent tail = std::move(it->second);
            const uint32_t skipped = static_cast<uint32_t>(end - it->first);
            tail.offset += uint64_t{skipped} * kUserDataBytes;
            tail.sectors -= skipped;
            mod_extents.erase(it);
            mod_extents[static_cast<uint32_t>(end)] = std::move(tail);
            break;
        }
        it = mod_extents.erase(it);
    }
    // An empty file has no sectors to serve; build_mod_disc covers its old sectors through zeroed.
    if (extent.sectors != 0) mod_extents[lba] = std::move(extent);
}

const ModExtent* ModDisc::extent_at(uint32_t lba, uint32_t& index) const {
    auto it = mod_extents.upper_bound(lba);
    if (it == mod_extents.begin()) return nullptr;
    --it;
    index = lba - it->first;
    return index < it->second.sectors ? &it->second : nullptr;
}

bool ModDisc::read_replacement(const std::string& path, uint64_t offset, uint32_t length, UserData data) {
    auto& file = open_files[path];
    if (!file) {
        auto opened = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!*opened) return false;
        file = std::move(opened);
    }
    // An earlier short read leaves the stream in a failed state that would make the seek fail.
    file->clear();
    if (!file->seekg(static_cast<std::streamoff>(offset))) return false;
    file->read(reinterpret_cast<char*>(data.data()), length);
    return file->gcount() == static_cast<std::streamsize>(length);
}

bool ModDisc::read_sector(uint32_t lba, RawSector out) {
    // Starts as zeros so that a short last sector is padded: for 5000 bytes, 904 from the file and
    // 1144 zeros.
    std::array<uint8_t, kUserDataBytes> data{};
    if (auto p = patched.find(lba); p != patched.end()) {
        std::memcpy(data.data(), p->second.data(), kUserDataBytes);
    } else if (is_zeroed(lba)) {
        // the tail of an extent whose replacement is shorter
    } else if (uint32_t index = 0; const ModExtent* m = extent_at(lba, index)) {
        const uint64_t offset = m->offset + uint64_t{index} * kUserDataBytes;
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(m->file_size - offset, kUserDataBytes));
        if (!read_replacement(m->path, offset, length, data)) return false;
    } else {
        return base->read_sector(lba, out);
    }

    // Frame the data as the track that holds it stores its sectors.
    const Track* t = track_for(lba);
    size_t at = 0;
    if (t != nullptr && t->sector_size == 2352) {
        std::fill_n(out.begin(), 2352, uint8_t{0});
        std::fill_n(out.begin() + 1, 10, uint8_t{0xFF});  // sync: 00, ten FF, 00
        // There are 75 frames to a second and 4500 to a minute: LBA 0 is FAD 150 and gets the
        // header time 00:02:00.
        const uint32_t fad = lba + kFadOffset;
        out[12] = bcd(fad / 4500);
        out[13] = bcd((fad / 75) % 60);
        out[14] = bcd(fad % 75);
        out[15] = 0x01;  // mode 1
        at = 16;
    } else if (t != nullptr && t->sector_size == 2336) {
        std::fill_n(out.begin(), 2336, uint8_t{0});
        at = 8;
    }
    // The data lands where read_user_data looks for it, at 0, 8 or 16 by sector size.
    std::memcpy(out.data() + at, data.data(), kUserDataBytes);
    return true;
}

std::unique_ptr<Disc> build_mod_disc(std::unique_ptr<Disc> base, const std::vector<std::string>& folders,
                                     std::string& log) {
    if (!base || folders.empty()) return base;
    try {
        std::vector<IsoEntry> entries;
        std::string listing_error;
        if (!list_iso9660(*base, entries, &listing_error, &log)) return base;
        std::map<std::string, IsoEntry> disc_files;
        for (const IsoEntry& e : entries) {
            if (!e.directory) disc_files[ascii_upper(e.path)] = e;
        }

        auto mod = std::make_unique<ModDisc>();
        // Relocated files go after the end of the highest track, so they
        // shadow no track's sectors.
        uint64_t next_free = 0;
        for (const Track& t : base->tracks) {
            next_free = std::max(next_free, uint64_t{t.start_lba} + t.sector_count);
        }
        const uint64_t disc_end = next_free;
        std::set<std::string> seen;
        uint32_t placed = 0;

        for (const std::string& folder : folders) {
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) continue;
            for (const ModFile& file : files_below(folder)) {
                const std::string key = ascii_upper(file.rel);
                // The first folder to place a file wins; a file skipped below is not in seen, so a
                // later folder can still supply it.
                if (seen.count(key) != 0) continue;
                auto found = disc_files.find(key);
                if (found == disc_files.end()) {
                    log += "mods: ignored " + printable_name(file.rel) + " (not on the disc)\n";
                    continue;
                }
                const IsoEntry& e = found->second;
                const uint64_t size = fs::file_size(file.path, ec);
                if (ec) {
                    log += "mods: skipped " + printable_name(file.rel) + " (its size cannot be read)\n";
                    continue;
                }
                if (size >= kMaxFileBytes) {
                    log += "mods: skipped " + printable_name(file.rel) + " (4 GB or larger)\n";
                    continue;
                }
                const uint64_t old_sectors = sectors_for(e.size);
                const uint64_t new_sectors = sectors_for(size);
                // Sectors no track holds cannot be read: a file recorded
                // there is relocated, whatever its size.
                const Track* home = base->track_for(e.lba);
                const bool readable = home != nullptr && e.lba - home->start_lba + old_sectors <= home->sector_count;
                // An old file of 5000 bytes has 3 sectors: a new one of 3000 bytes stays in place
                // and zeroes 1 sector, while 7000 bytes need 4 and move to next_free.
                const bool in_place = new_sectors <= old_sectors && readable;
                const uint64_t place = in_place ? e.lba : next_free;
                // Keeps the new end, and so the casts below, within 32 bits.
                if (place + new_sectors > kLbaLimit) {
                    log += "mods: skipped " + printable_name(file.rel) + " (no room left on the disc)\n";
                    continue;
                }
                seen.insert(key);
                if (!in_place) next_free += new_sectors;

                const std::string full_path = file.path.string();
                mod->place_extent(static_cast<uint32_t>(place),
                                  {full_path, 0, static_cast<uint32_t>(new_sectors), size});
                if (in_place && new_sectors < old_sectors) {
                    mod->zeroed[static_cast<uint32_t>(place + new_sectors)] =
                        static_cast<uint32_t>(old_sectors - new_sectors);
                }

                std::vector<uint8_t>& record_sector = mod->patched[e.record_lba];
                // Several files can share a directory sector. It is loaded once, since loading it
                // again would lose the earlier edits.
                if (record_sector.empty()) {
                    record_sector.assign(kUserDataBytes, 0);
                    base->read_user_data(e.record_lba, UserData(record_sector.data(), kUserDataBytes));
                }
                uint8_t* record = record_sector.data() + e.record_offset;
                const uint32_t recorded = le32(record + kRecordExtent);
                // The file system may number sectors differently from the image, so the shift
                // between e.lba and recorded is kept: place 549000, e.lba 45200 and recorded 45350
                // give 549150.
                put_both_endian(record + kRecordExtent, static_cast<uint32_t>(place) - e.lba + recorded);
                put_both_endian(record + kRecordLength, static_cast<uint32_t>(size));

                log += "mods: " + printable_name(file.rel) + " <- " + printable_name(full_path) + " (" + std::to_string(size) + " bytes" +
                       (in_place ? ", in place" : ", relocated") + ")\n";
                ++placed;
            }
        }
        if (placed == 0) return base;

        // Copied while base is still owned here; it is moved last, so an exception before that
        // still returns it.
        mod->tracks = base->tracks;
        mod->disc_type = base->disc_type;
        mod->path = base->path;
        // Without this no track would hold the relocated sectors, so read_user_data would refuse
        // them and read_sector would not know how to frame them.
        if (next_free > disc_end) {
            // The track that ends the disc grows over the relocated files.
            for (Track& t : mod->tracks) {
                if (uint64_t{t.start_lba} + t.sector_count == disc_end) {
                    t.sector_count = static_cast<uint32_t>(next_free - t.start_lba);
                    break;
                }
            }
        }
        mod->base = std::move(base);
        return mod;
    } catch (const std::exception& e) {
        log += "mods: " + printable_name(e.what()) + "\n";
        return base;
    }
}

}  // namespace korvo::gdrom
