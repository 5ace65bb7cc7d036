#include "engine/gdrom/iso9660.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "engine/gdrom/printable_name.h"

namespace korvo::gdrom {
namespace {

constexpr uint32_t kDescriptorSector = 16;  // the primary volume descriptor
constexpr size_t kRootRecord = 156;
constexpr size_t kRecordExtent = 2;
constexpr size_t kRecordLength = 10;
constexpr size_t kRecordFlags = 25;
constexpr size_t kRecordNameLength = 32;
constexpr size_t kRecordName = 33;
constexpr uint8_t kFlagDirectory = 0b0000'0010;
constexpr size_t kLastRecordStart = 2014;
constexpr int kMaxDepth = 16;
// Directory sectors one listing reads at most. A whole GD-ROM holds about
// 550,000 sectors and its directories a few hundred; a damaged or hostile
// file system must not keep the caller reading for minutes.
constexpr uint32_t kMaxDirectorySectors = 65'536;
// Entries and path text one listing holds at most. A real disc holds a few
// thousand files; a file system whose directories repeat one sector could
// otherwise list millions of deep paths (gigabytes) within the sector budget.
constexpr size_t kMaxEntries = 100'000;
constexpr size_t kMaxPathBytes = size_t{16} << 20;

using Sector = std::array<uint8_t, kUserDataBytes>;

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A recorded name that could not stand as one path component.
bool is_bad_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return true;
    return name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

class Lister {
public:
    Lister(Disc& disc, std::vector<IsoEntry>& out, std::string* error, std::string* log)
        : disc_(disc), out_(out), error_(error), log_(log) {}

    bool list() {
        const Track* t = disc_.boot_track();
        if (t == nullptr) return fail("no data track");
        Sector pvd;
        if (!disc_.read_user_data(t->start_lba + kDescriptorSector, pvd)) {
            return fail("cannot read the volume descriptor at LBA " +
                        std::to_string(t->start_lba + kDescriptorSector));
        }
        if (std::memcmp(pvd.data() + 1, "CD001", 5) != 0) return fail("no ISO9660 volume descriptor");
        const uint32_t root = le32(pvd.data() + kRootRecord + kRecordExtent);
        const uint32_t root_size = le32(pvd.data() + kRootRecord + kRecordLength);
        if (!find_bias(root, *t)) return fail("ISO9660 root directory not found");
        visited_.insert(root + bias_);
        return walk(root, root_size, "", 0);
    }

private:
    // The file system's sector numbers may count from the image, from the
    // track or from the drive's frame address; the root's "." record tells.
    bool find_bias(uint32_t root, const Track& t) {
        const int64_t start = t.start_lba;
        const int64_t candidates[] = {0, -150, start, start - 150};
        for (int64_t c : candidates) {
            if (c == -150 && root < 150) continue;
            if (c == start - 150 && int64_t{root} + c < 0) continue;
            const uint32_t bias = static_cast<uint32_t>(c);
            Sector s;
            if (!disc_.read_user_data(root + bias, s)) continue;
            if (le32(s.data() + kRecordExtent) == root && s[kRecordNameLength] == 1 && s[kRecordName] == 0) {
                bias_ = bias;
                return true;
            }
        }
        return false;
    }

    bool walk(uint32_t extent, uint32_t length, const std::string& folder, int depth) {
        if (depth > kMaxDepth) return fail("directory " + printable_name(folder) + " lies deeper than 16 levels");
        const uint32_t first = extent + bias_;
        const uint64_t sectors = (uint64_t{length} + kUserDataBytes - 1) / kUserDataBytes;
        const Track* track = disc_.track_for(first);
        if (sectors != 0 &&
            (track == nullptr || first - track->start_lba + sectors > track->sector_count)) {
            return fail("directory " + shown(folder) + " at LBA " + std::to_string(first) +
                        " runs past the end of its track");
        }
        for (uint64_t index = 0; index < sectors; ++index) {
            const uint32_t lba = first + static_cast<uint32_t>(index);
            if (++sectors_read_ > kMaxDirectorySectors) {
                return fail("the directories take more than " + std::to_string(kMaxDirectorySectors) +
                            " sectors; the file system is damaged");
            }
            Sector s;
            if (!disc_.read_user_data(lba, s)) {
                return fail("cannot read directory sector at LBA " + std::to_string(lba));
            }
            // Records never span sectors, so a sector without any is past the
            // directory's end whatever its recorded length says.
            if (s[0] == 0) break;
            for (size_t pos = 0; pos <= kLastRecordStart;) {
                const size_t record_length = s[pos];
                if (record_length == 0) break;
                const size_t name_length = s[pos + kRecordNameLength];
                if (kRecordName + name_length > record_length ||
                    pos + kRecordName + name_length > kUserDataBytes) {
                    return fail("damaged " + record_at(lba, pos));
                }
                const uint8_t* name_bytes = s.data() + pos + kRecordName;
                if (name_length == 1 && (name_bytes[0] == 0 || name_bytes[0] == 1)) {
                    pos += record_length;
                    continue;
                }
                std::string_view name(reinterpret_cast<const char*>(name_bytes), name_length);
                name = name.substr(0, name.find(';'));
                if (is_bad_name(name)) {
                    // Never listed, so no path can be built from it; the rest
                    // of the disc stays usable.
                    note("skipped " + record_at(lba, pos) + ": unusable name \"" +
                         printable_name(std::string_view(reinterpret_cast<const char*>(name_bytes),
                                                         name_length)) +
                         "\"");
                    pos += record_length;
                    continue;
                }

                if (out_.size() >= kMaxEntries) {
                    return fail("the listing holds more than " + std::to_string(kMaxEntries) +
                                " entries; the file system is damaged");
                }
                const size_t path_bytes = folder.empty() ? name.size() : folder.size() + 1 + name.size();
                path_bytes_ += path_bytes;
                if (path_bytes_ > kMaxPathBytes) {
                    return fail("the paths take more than " + std::to_string(kMaxPathBytes >> 20) +
                                " MB; the file system is damaged");
                }

                IsoEntry e;
                e.path = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
                const uint32_t recorded = le32(s.data() + pos + kRecordExtent);
                e.lba = recorded + bias_;
                e.size = le32(s.data() + pos + kRecordLength);
                e.directory = (s[pos + kRecordFlags] & kFlagDirectory) != 0;
                e.record_lba = lba;
                e.record_offset = static_cast<uint32_t>(pos);
                out_.push_back(e);
                // A directory met twice (a loop, or one shared by several
                // records) is walked once; it is known by the sector read,
                // whatever number its record gives for it.
                if (e.directory && visited_.insert(e.lba).second &&
                    !walk(recorded, e.size, e.path, depth + 1)) {
                    return false;
                }
                pos += record_length;
            }
        }
        return true;
    }

    static std::string shown(const std::string& folder) {
        return folder.empty() ? "/" : printable_name(folder);
    }

    // A damaged file system can have millions of unusable records: the
    // first few are named, the rest only counted in one closing line.
    void note(const std::string& line) {
        ++notes_;
        if (notes_ > kNamedNotes + 1) return;
        emit(notes_ <= kNamedNotes ? line : "further unusable records are not listed");
    }

    void emit(const std::string& line) {
        if (log_ != nullptr) {
            *log_ += "disc: " + line + "\n";
        } else {
            std::fprintf(stderr, "disc: %s\n", line.c_str());
        }
    }

    static std::string record_at(uint32_t lba, size_t pos) {
        return "directory record at LBA " + std::to_string(lba) + " offset " + std::to_string(pos);
    }

    bool fail(std::string message) {
        if (error_ != nullptr) *error_ = std::move(message);
        return false;
    }

    Disc& disc_;
    std::vector<IsoEntry>& out_;
    std::string* error_;
    std::string* log_;
    uint32_t bias_ = 0;
    uint32_t sectors_read_ = 0;
    size_t path_bytes_ = 0;
    static constexpr size_t kNamedNotes = 100;
    size_t notes_ = 0;
    std::set<uint32_t> visited_;  // first sectors of the directories walked
};

}  // namespace

bool list_iso9660(Disc& disc, std::vector<IsoEntry>& out, std::string* error, std::string* log) {
    out.clear();
    return Lister(disc, out, error, log).list();
}

}  // namespace korvo::gdrom
