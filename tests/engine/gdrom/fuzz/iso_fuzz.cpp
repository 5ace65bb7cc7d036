// libFuzzer target for the ISO9660 listing and the boot-file reader.
// Input: one flag byte (bit 0: the data track starts at LBA 45000, bit 1: it
// stores 2352-byte raw sectors), 16 bytes of IP.BIN's boot-file name, then
// the track's sectors from its sector 16 on, 2048 bytes each.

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

class FuzzDisc final : public Disc {
public:
    FuzzDisc(const uint8_t* data, size_t size) {
        const bool gd = (data[0] & 1) != 0;
        const uint32_t sector_size = (data[0] & 2) != 0 ? 2352 : 2048;
        std::memcpy(boot_name_, data + 1, sizeof boot_name_);
        image_.assign(data + kHeaderBytes, data + size);
        const uint32_t stored = static_cast<uint32_t>((image_.size() + kUserDataBytes - 1) / kUserDataBytes);
        start_ = gd ? kHighDensityLba : 0;
        // A few readable sectors of zeros past the stored ones.
        tracks = {{1, start_, kFirstStoredSector + stored + 16, sector_size, true}};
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
        } else if (index >= kFirstStoredSector) {
            const size_t offset = size_t{index - kFirstStoredSector} * kUserDataBytes;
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
