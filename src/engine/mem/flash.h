#pragma once
// The console's 128 KB flash ROM: five partitions, each a header block,
// 64-byte record blocks with a CRC and an allocation bitmap at its end. The
// image is the memory map's `flash` array; these operations work on it in
// place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvo {

constexpr uint32_t kFlashImageSize = 0x20000;
constexpr uint32_t kFlashPartitions = 5;
constexpr uint32_t kFlashBlockSize = 64;
constexpr uint32_t kFlashRecordData = 60;
constexpr uint32_t kFlashSystemIdSize = 16;

// Partition 0 holds the console's identification twice, without a header.
constexpr uint32_t kFlashSystemId = 0x1A000;
constexpr uint32_t kFlashSystemIdCopy = 0x1A0A0;
// "Dreamcast  " at bytes 5-15 of the identification marks a set-up image.
constexpr uint32_t kFlashSignatureOffset = 0x1A005;
constexpr std::string_view kFlashSignature = "Dreamcast  ";
constexpr std::string_view kFlashHeaderMagic = "KATANA_FLASH____";

using FlashImage = std::span<uint8_t, kFlashImageSize>;

// Offset and size of partition `index`; false (outputs untouched) for 5 and up.
bool flash_partition(uint32_t index, uint32_t* offset, uint32_t* size);
// Fills partition 0-4 with 0xFF; other indexes do nothing.
void flash_erase_partition(FlashImage image, uint32_t index);
// "Japan" 0, "Europe" 2, anything else 1 (exact, case-sensitive).
uint8_t region_code(std::string_view name);
void flash_factory_init(FlashImage image, uint8_t language, uint8_t region, uint8_t broadcast,
                        const uint8_t (&system_id)[kFlashSystemIdSize]);
// Writes one record into partition `partition`; false when nothing was written.
bool flash_write_record(FlashImage image, uint32_t partition, uint16_t id,
                        const uint8_t (&data)[kFlashRecordData]);
// CRC-16/GENIBUS, the check value of a record block.
uint16_t flash_crc(const uint8_t* bytes, size_t count);

// Reads a raw image file into `image`. A file of any other size (a missing
// or unreadable one counts as 0 bytes) leaves `image` untouched and returns
// false with the message for the user. The file is only read.
bool load_flash_file(const std::string& path, FlashImage image, std::string& error);

}  // namespace korvo
