/*
 * Builds and edits a flash image in place. One table holds the partition geometry, and layout()
 * derives from it the block numbers that the header, bitmap and record helpers share.
 * flash_write_record() needs a partition whose header is already in place, so flash_factory_init()
 * erases, writes headers and then stores its settings record, in that order. load_flash_file()
 * replaces the whole image from a file instead.
 */
#include "engine/mem/flash.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace korvo {
namespace {

struct Partition {
    uint32_t offset;
    uint32_t size;
};

// Indexed by partition number, not by address. The five ranges cover the 0x20000-byte image
// without gap or overlap.
constexpr Partition kPartitions[kFlashPartitions] = {
    {0x1A000, 0x2000}, {0x18000, 0x2000}, {0x1C000, 0x4000}, {0x10000, 0x8000}, {0x00000, 0x10000},
};

// One bitmap block tracks 512 record blocks.
constexpr uint32_t kBitsPerBitmapBlock = kFlashBlockSize * 8;

// The partitions the factory image gives a header, in the order it writes them.
constexpr uint32_t kFactoryHeaderPartitions[] = {2, 3, 4};
constexpr uint32_t kFactoryRecordPartition = 2;
constexpr uint16_t kFactorySettingsId = 5;
constexpr uint32_t kFactoryLanguageByte = 5;
constexpr uint32_t kFactoryFlagByte = 7;

struct Layout {
    uint32_t offset;
    uint32_t blocks;
    uint32_t first_bitmap;  // block number of the first bitmap block
    uint32_t last_record;   // record blocks are 1..last_record
};

// Rounds the bitmap up to whole blocks at the partition's end. Partition 4 has 0x10000 / 64 = 1024
// blocks, so 2 bitmap blocks, first_bitmap 1022 and records in blocks 1 to 1021.
Layout layout(uint32_t index) {
    const Partition& p = kPartitions[index];
    const uint32_t blocks = p.size / kFlashBlockSize;
    const uint32_t bitmap_blocks = (blocks + kBitsPerBitmapBlock - 1) / kBitsPerBitmapBlock;
    return {p.offset, blocks, blocks - bitmap_blocks, blocks - bitmap_blocks - 1};
}

uint8_t* block(FlashImage image, const Layout& l, uint32_t number) {
    return image.data() + l.offset + number * kFlashBlockSize;
}

// Bitmap byte and mask of record block j (1 = free).
struct BitmapBit {
    uint8_t* byte;
    uint8_t mask;
};

// Record numbers start at 1, so j must not be 0. The highest bit of a byte comes first: j = 10
// gives k = 9, byte 1 and mask 0x40. In partition 4, j = 513 is the first bit of the second bitmap
// block.
BitmapBit bitmap_bit(FlashImage image, const Layout& l, uint32_t j) {
    const uint32_t k = j - 1;
    uint8_t* bitmap = block(image, l, l.first_bitmap + k / kBitsPerBitmapBlock);
    return {bitmap + (k % kBitsPerBitmapBlock) / 8, static_cast<uint8_t>(0x80 >> (k % 8))};
}

bool is_free(FlashImage image, const Layout& l, uint32_t j) {
    const BitmapBit bit = bitmap_bit(image, l, j);
    return (*bit.byte & bit.mask) != 0;
}

uint16_t record_id(const uint8_t* record) {
    return static_cast<uint16_t>(record[0] | record[1] << 8);
}

bool has_header(FlashImage image, const Layout& l, uint32_t index) {
    const uint8_t* header = block(image, l, 0);
    return std::memcmp(header, kFlashHeaderMagic.data(), kFlashHeaderMagic.size()) == 0 &&
           header[kFlashHeaderMagic.size()] == index;
}

// The index stored after the magic ties the header to its partition; has_header() compares both.
void write_header(FlashImage image, uint32_t index) {
    uint8_t* header = block(image, layout(index), 0);
    std::memset(header, 0, kFlashBlockSize);
    std::memcpy(header, kFlashHeaderMagic.data(), kFlashHeaderMagic.size());
    header[kFlashHeaderMagic.size()] = static_cast<uint8_t>(index);
}

// Bytes 2 to 4 of the copied identification are replaced by ASCII digits: region 1 is stored as
// '1' (0x31).
void write_system_id(FlashImage image, uint32_t offset, const uint8_t (&system_id)[kFlashSystemIdSize],
                     uint8_t language, uint8_t region, uint8_t broadcast) {
    uint8_t* id = image.data() + offset;
    std::memcpy(id, system_id, kFlashSystemIdSize);
    id[2] = static_cast<uint8_t>('0' + region);
    id[3] = static_cast<uint8_t>('0' + language);
    id[4] = static_cast<uint8_t>('0' + broadcast);
}

}  // namespace

bool flash_partition(uint32_t index, uint32_t* offset, uint32_t* size) {
    if (index >= kFlashPartitions) return false;
    *offset = kPartitions[index].offset;
    *size = kPartitions[index].size;
    return true;
}

void flash_erase_partition(FlashImage image, uint32_t index) {
    if (index >= kFlashPartitions) return;
    std::memset(image.data() + kPartitions[index].offset, 0xFF, kPartitions[index].size);
}

uint8_t region_code(std::string_view name) {
    if (name == "Japan") return 0;
    if (name == "Europe") return 2;
    return 1;
}

// Takes the highest bit first and inverts the result at the end, so a count of 0 returns 0.
uint16_t flash_crc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return static_cast<uint16_t>(~crc);
}

void flash_factory_init(FlashImage image, uint8_t language, uint8_t region, uint8_t broadcast,
                        const uint8_t (&system_id)[kFlashSystemIdSize]) {
    // 0xFF also sets every bitmap bit, which marks all record blocks free.
    std::fill(image.begin(), image.end(), uint8_t{0xFF});
    write_system_id(image, kFlashSystemId, system_id, language, region, broadcast);
    write_system_id(image, kFlashSystemIdCopy, system_id, language, region, broadcast);
    for (uint32_t index : kFactoryHeaderPartitions) {
        flash_erase_partition(image, index);
        write_header(image, index);
    }
    uint8_t settings[kFlashRecordData] = {};
    settings[kFactoryLanguageByte] = language;
    settings[kFactoryFlagByte] = 1;
    // Needs the partition's header from the loop above. Its bitmap is still all free, so the
    // record goes to block 1.
    flash_write_record(image, kFactoryRecordPartition, kFactorySettingsId, settings);
}

// An id that is already stored is overwritten in its own block; a new id takes the first free one.
// False means an unknown partition, no header or no free block, and the image is then unchanged.
bool flash_write_record(FlashImage image, uint32_t partition, uint16_t id,
                        const uint8_t (&data)[kFlashRecordData]) {
    if (partition >= kFlashPartitions) return false;
    const Layout l = layout(partition);
    if (!has_header(image, l, partition)) return false;

    // Records are written consecutively from block 1: the search for an
    // existing one ends at the first free block.
    uint32_t target = 0;
    // A match does not end the search: if an id occurs more than once, the highest-numbered block
    // is taken.
    for (uint32_t j = 1; j <= l.last_record && !is_free(image, l, j); ++j) {
        if (record_id(block(image, l, j)) == id) target = j;
    }
    // 0 can stand for "not found" because block 0 is the header.
    if (target == 0) {
        for (uint32_t j = 1; j <= l.last_record; ++j) {
            if (is_free(image, l, j)) {
                target = j;
                break;
            }
        }
        if (target == 0) return false;
        const BitmapBit bit = bitmap_bit(image, l, target);
        *bit.byte = static_cast<uint8_t>(*bit.byte & ~bit.mask);
    }

    uint8_t* record = block(image, l, target);
    record[0] = static_cast<uint8_t>(id);
    record[1] = static_cast<uint8_t>(id >> 8);
    std::memcpy(record + 2, data, kFlashRecordData);
    // The check value covers the id and the data, bytes 0 to 61, so both must be in place first.
    // It is stored low byte first.
    const uint16_t crc = flash_crc(record, 2 + kFlashRecordData);
    record[62] = static_cast<uint8_t>(crc);
    record[63] = static_cast<uint8_t>(crc >> 8);
    return true;
}

bool load_flash_file(const std::string& path, FlashImage image, std::string& error) {
    std::error_code ec;
    size_t size = 0;
    std::vector<uint8_t> bytes;
    if (std::filesystem::is_regular_file(path, ec)) {
        const uintmax_t file_size = std::filesystem::file_size(path, ec);
        size = ec ? 0 : static_cast<size_t>(file_size);
    }
    if (size == kFlashImageSize) {
        std::ifstream in(path, std::ios::binary);
        bytes.resize(kFlashImageSize);
        in.read(reinterpret_cast<char*>(bytes.data()), kFlashImageSize);
        // A short read yields the number of bytes that arrived, which then fails the size test
        // below.
        size = in ? kFlashImageSize : static_cast<size_t>(in.gcount());
    }
    if (size != kFlashImageSize) {
        error = "--flash " + path + ": expected " + std::to_string(kFlashImageSize) + " bytes, got " +
                std::to_string(size);
        return false;
    }
    // The file was read into a separate buffer, so a failed read can't leave a half-replaced
    // image.
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return true;
}

}  // namespace korvo
