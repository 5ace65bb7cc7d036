#pragma once
// The memory card (sub-unit 0 of port A): 256 blocks of 512 bytes held in
// memory and written back to the card's image file after every accepted
// storage write, so the file always matches what the game saved.

#include <array>
#include <cstdint>
#include <string>

#include "engine/maple/device.h"

namespace korvo::maple {

constexpr uint32_t kCardBytes = 131072;
constexpr uint32_t kCardBlockBytes = 512;
constexpr uint32_t kCardBlocks = kCardBytes / kCardBlockBytes;
constexpr uint32_t kCardPhaseBytes = 128;

// Results of MemoryCard::load.
constexpr int kCardLoaded = 0;
constexpr int kCardMissing = 1;
constexpr int kCardWrongSize = 2;
constexpr int kCardUnreadable = 3;

class MemoryCard final : public Device {
public:
    static constexpr uint8_t kCmdMediaInfo = 10;
    static constexpr uint8_t kCmdBlockRead = 11;
    static constexpr uint8_t kCmdBlockWrite = 12;
    static constexpr uint8_t kCmdGetLastError = 13;
    static constexpr uint8_t kCmdSetCondition = 14;

    // The empty file system's layout.
    static constexpr uint32_t kRootBlock = 255;
    static constexpr uint32_t kFatBlock = 254;
    static constexpr uint32_t kDirectoryBlock = 253;
    static constexpr uint32_t kDirectoryBlocks = 13;
    static constexpr uint32_t kMediaInfoOffset = 0x40;  // inside the root block
    static constexpr uint32_t kMediaInfoBytes = 24;
    static constexpr uint32_t kFormatMarkBytes = 16;
    static constexpr uint8_t kFormatMark = 0x55;
    static constexpr uint16_t kFatFree = 0xFFFC;
    static constexpr uint16_t kFatLast = 0xFFFA;

    uint32_t functions() const override { return kFunctionStorage | kFunctionScreen | kFunctionClock; }
    uint8_t handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) override;

    // 0 loaded; 1 missing; 2 not 131,072 bytes; 3 unreadable. Only a loaded
    // file becomes the card's `path`.
    int load(const std::string& file);
    // Replaces the whole file with `image`; false without a path or when
    // the file cannot be written (which is also printed).
    bool save();
    bool save_as(const std::string& file);
    void format();
    bool is_formatted() const;

    uint64_t block_reads = 0;
    uint64_t block_writes = 0;
    uint64_t media_info_requests = 0;
    uint64_t lcd_writes = 0;
    std::array<uint8_t, kCardBytes> image{};
    std::string path;

private:
    uint8_t write_blocks(std::span<const uint32_t> data);
};

// Block number of a location word: bits 16-23 its high byte, 24-31 its low byte.
inline uint32_t location_block(uint32_t location) { return ((location >> 16) & 0xFF) * 256 + (location >> 24); }
inline uint32_t location_phase(uint32_t location) { return (location >> 8) & 0xFF; }

}  // namespace korvo::maple
