// libFuzzer target for the ISO9660 listing and the boot-file reader.
// Input: one flag byte (bit 0: the data track starts at LBA 45000, bit 1: it
// stores 2352-byte raw sectors, bit 2: the stored sectors repeat to the end of
// the track instead of zeros), 16 bytes of IP.BIN's boot-file name, then the
// track's sectors from its sector 16 on, 2048 bytes each. The track is a
// billion sectors long, so directories recorded as gigabytes long can be
// walked as far as the listing lets them.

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

constexpr size_t kHeaderBytes = 17;
constexpr uint32_t kFirstStoredSector = 16;
constexpr uint32_t kTrackSectors = 1u << 30;

class FuzzDisc final : public Disc {
public:
    FuzzDisc(const uint8_t* data, size_t size) {
        const bool gd = (data[0] & 1) != 0;
        const uint32_t sector_size = (data[0] & 2) != 0 ? 2352 : 2048;
        repeat_ = (data[0] & 4) != 0;
        std::memcpy(boot_name_, data + 1, sizeof boot_name_);
        image_.assign(data + kHeaderBytes, data + size);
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
        } else if (index >= kFirstStoredSector && !image_.empty()) {
            size_t offset = size_t{index - kFirstStoredSector} * kUserDataBytes;
            const size_t stored = (image_.size() + kUserDataBytes - 1) / kUserDataBytes * kUserDataBytes;
            if (repeat_) offset %= stored;
            if (offset < image_.size()) {
                std::memcpy(user, image_.data() + offset, std::min(kUserDataBytes, image_.size() - offset));
            }
        }
        return true;
    }

private:
    uint8_t boot_name_[16] = {};
    std::vector<uint8_t> image_;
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
    std::vector<IsoEntry> entries;
    std::string error;
    if (list_iso9660(disc, entries, &error)) {
        for (const IsoEntry& e : entries) {
            if (!is_plain_path(e.path)) __builtin_trap();
        }
    }
    std::vector<uint8_t> boot;
    disc.read_boot_file("", boot);
    return 0;
}
