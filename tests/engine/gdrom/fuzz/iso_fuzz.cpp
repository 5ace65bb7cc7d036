// libFuzzer target for the ISO9660 listing and the boot-file reader.
// Input: one flag byte (bit 0: the data track starts at LBA 45000; bit 1: it
// stores 2352-byte raw sectors; bit 2: the last run of the map goes on to the
// end of the track; bit 3: the boot file is read, else the listing is
// checked), 16 bytes of IP.BIN's boot-file name, a run count n, n runs of 4
// bytes, then the stored sectors, 2048 bytes each.
//
// The track is a billion sectors long. Its sectors from 16 on come from the
// map: each run (a 24-bit sector count, then a stored sector's index) reads
// that stored sector over and over, or with bit 7 of the index set, the
// stored sectors from the index on, one after the other. A few stored
// sectors thus make a directory gigabytes long, or one directory sector
// repeated over the whole track. Without runs the stored sectors follow each
// other from sector 16; sectors no run reaches read as zeros. Each input
// lists the file system once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/iso9660.h"

namespace {

using namespace korvo::gdrom;

constexpr size_t kHeaderBytes = 18;
constexpr size_t kRunBytes = 4;
constexpr uint32_t kFirstMappedSector = 16;
constexpr uint32_t kTrackSectors = 1u << 30;
constexpr uint8_t kAscending = 0x80;

struct Run {
    uint64_t first;  // track sector index, from kFirstMappedSector on
    uint32_t count;
    uint8_t index;
};

class FuzzDisc final : public Disc {
public:
    FuzzDisc(const uint8_t* data, size_t size) {
        const bool gd = (data[0] & 1) != 0;
        const uint32_t sector_size = (data[0] & 2) != 0 ? 2352 : 2048;
        repeat_ = (data[0] & 4) != 0;
        std::memcpy(boot_name_, data + 1, sizeof boot_name_);
        const size_t runs = std::min<size_t>(data[17], (size - kHeaderBytes) / kRunBytes);
        uint64_t at = kFirstMappedSector;
        for (size_t i = 0; i < runs; ++i) {
            const uint8_t* r = data + kHeaderBytes + i * kRunBytes;
            const uint32_t count = r[0] | r[1] << 8 | r[2] << 16;
            runs_.push_back({at, count, r[3]});
            at += count;
        }
        const uint8_t* stored = data + kHeaderBytes + runs * kRunBytes;
        stored_.assign(stored, data + size);
        stored_count_ = (stored_.size() + kUserDataBytes - 1) / kUserDataBytes;
        start_ = gd ? kHighDensityLba : 0;
        tracks = {{1, start_, kTrackSectors, sector_size, true}};
        disc_type = gd ? kDiscTypeGdRom : kDiscTypeCd;
    }

    bool read_sector(uint32_t lba, RawSector out) override {
        const Track* t = track_for(lba);
        if (t == nullptr) return false;
        std::fill(out.begin(), out.end(), uint8_t{0});
        uint8_t* user = out.data() + (t->sector_size == 2352 ? 16 : 0);
        const uint32_t index = lba - start_;
        if (index == 0) {
            std::memcpy(user + 0x60, boot_name_, sizeof boot_name_);
        } else if (index >= kFirstMappedSector) {
            const uint64_t sector = stored_sector(index);
            if (sector < stored_count_) {
                const size_t offset = sector * kUserDataBytes;
                std::memcpy(user, stored_.data() + offset, std::min(kUserDataBytes, stored_.size() - offset));
            }
        }
        return true;
    }

private:
    // The stored sector a track sector reads; stored_count_ or more: zeros.
    uint64_t stored_sector(uint32_t index) const {
        if (runs_.empty()) return index - kFirstMappedSector;
        auto run = std::upper_bound(runs_.begin(), runs_.end(), uint64_t{index},
                                    [](uint64_t i, const Run& r) { return i < r.first; });
        --run;  // the first run starts at kFirstMappedSector, so one precedes
        const uint64_t into = index - run->first;
        if (into >= run->count && (!repeat_ || run + 1 != runs_.end())) return stored_count_;
        const uint64_t base = run->index & ~kAscending;
        if ((run->index & kAscending) == 0) return base;
        return stored_count_ == 0 ? 0 : (base + into) % stored_count_;
    }

    uint8_t boot_name_[16] = {};
    std::vector<Run> runs_;
    std::vector<uint8_t> stored_;
    uint64_t stored_count_ = 0;
    uint32_t start_ = 0;
    bool repeat_ = false;
};

// Names joined by single slashes, none of them "." or ".." or holding a backslash.
bool is_plain_path(std::string_view path) {
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    FuzzDisc disc(data, size);
    if ((data[0] & 8) != 0) {
        std::vector<uint8_t> boot;
        disc.read_boot_file("", boot);
        return 0;
    }
    std::vector<IsoEntry> entries;
    std::string error;
    std::string log;
    if (list_iso9660(disc, entries, &error, &log)) {
        for (const IsoEntry& e : entries) {
            if (!is_plain_path(e.path)) __builtin_trap();
        }
    }
    return 0;
}
