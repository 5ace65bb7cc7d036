/*
 * Answers a guest's storage commands from a 128 KB image in memory and writes that image to a file
 * after each storage write it accepts. Reads copy straight out of `image`; writes go through
 * write_blocks, which changes `image` and then calls save. A successful load or a save_as must set
 * `path` first, because save fails without one and the guest then gets a file error. Formatting
 * changes only the memory, so the caller has to save afterwards.
 */
#include "engine/maple/memory_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/replace_file.h"

namespace korvo::maple {
namespace {

// The function word is 0x02000000 | 0x04000000 | 0x08000000 = 0x0E000000, the same set that
// functions() returns, so change both together.
constexpr DeviceInfo kInfo{
    kFunctionStorage | kFunctionScreen | kFunctionClock,
    {0x403F7E7E, 0x00100500, 0x00410F00},
    "Visual Memory",
    0x007C,
    0x0082,
    "Version 1.005,1999/04/15,315-6208-03,SEGA Visual Memory System BIOS Produced by ",
};

// Word 0 of a block command is the function code, word 1 the location, and a write's payload
// starts at word 2.
constexpr uint32_t kLocationWord = 1;
constexpr uint32_t kFirstDataWord = 2;

// The media information of a card without a file system; a formatted card
// answers from its root block.
constexpr std::array<uint8_t, MemoryCard::kMediaInfoBytes> kUnformattedMediaInfo = {
    0xFF, 0, 0, 0, 0xFF, 0, 0xFE, 0, 1, 0, 0xFD, 0, 13, 0, 0, 0, 200, 0, 31, 0, 0, 0, 0, 0,
};
// Offsets 14 and 22 differ on a formatted card.
constexpr uint32_t kFormattedByte14 = 5;
constexpr uint32_t kFormattedByte22 = 0x80;

constexpr uint8_t kRootFlags[] = {0x01, 0xFF, 0xFF, 0xFF, 0x64};
constexpr uint32_t kRootFlagsOffset = 0x10;
// A constant instead of the host's clock, so formatting gives the same image on every run.
constexpr uint8_t kFormatTime[] = {0x19, 0x98, 0x11, 0x27, 0x00, 0x00, 0x59, 0x04};  // BCD
constexpr uint32_t kFormatTimeOffset = 0x30;

void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

uint8_t MemoryCard::handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) {
    switch (command_of(header)) {
    case kCmdDeviceInfo: return append_device_info(reply, kInfo, false);
    case kCmdExtendedDeviceInfo: return append_device_info(reply, kInfo, true);
    case kCmdMediaInfo: {
        if (data.empty()) return kReplyFileError;
        if (data[0] != kFunctionStorage) return kReplyFunctionUnsupported;
        media_info_requests += 1;
        append_u32_le(reply, kFunctionStorage);
        if (is_formatted()) {
            // The record starts at 255 * 512 + 64 = byte 130624 of the image.
            const uint8_t* record = image.data() + kRootBlock * kCardBlockBytes + kMediaInfoOffset;
            reply.insert(reply.end(), record, record + kMediaInfoBytes);
        } else {
            reply.insert(reply.end(), kUnformattedMediaInfo.begin(), kUnformattedMediaInfo.end());
        }
        return kReplyDataTransfer;
    }
    case kCmdBlockRead: {
        // Both the function code and the location must be present before either is read.
        if (data.size() <= kLocationWord) return kReplyFileError;
        if (data[0] != kFunctionStorage) return kReplyFunctionUnsupported;
        const uint32_t block = location_block(data[kLocationWord]);
        // A location word can name blocks up to 65535, so this test keeps the copy below inside
        // the image.
        if (block >= kCardBlocks) return kReplyFileError;
        block_reads += 1;
        append_u32_le(reply, kFunctionStorage);
        // The location is echoed ahead of the block, which makes the reply 4 + 4 + 512 = 520
        // bytes. The phase bits are not used: a read returns the whole block.
        append_u32_le(reply, data[kLocationWord]);
        const uint8_t* from = image.data() + block * kCardBlockBytes;
        reply.insert(reply.end(), from, from + kCardBlockBytes);
        return kReplyDataTransfer;
    }
    case kCmdBlockWrite:
        if (data.size() <= kLocationWord) return kReplyFileError;
        if (data[0] == kFunctionStorage) return write_blocks(data);
        // Screen data is counted and acknowledged, but its pixels are not kept.
        if (data[0] == kFunctionScreen) {
            lcd_writes += 1;
            return kReplyAck;
        }
        return kReplyFunctionUnsupported;
    case kCmdGetLastError:
    case kCmdSetCondition: return kReplyAck;
    default: return kReplyUnknownCommand;
    }
}

// Copies the payload into the image and saves it; the caller has already checked that `data` holds
// at least two words, which subspan needs.
uint8_t MemoryCard::write_blocks(std::span<const uint32_t> data) {
    const uint32_t location = data[kLocationWord];
    // Block 5, phase 2 starts at 5 * 512 + 2 * 128 = byte 2816. The sum is 64-bit so that it
    // cannot wrap and slip past the size check.
    const uint64_t offset = uint64_t{location_block(location)} * kCardBlockBytes +
                            uint64_t{location_phase(location)} * kCardPhaseBytes;
    const std::span<const uint32_t> words = data.subspan(kFirstDataWord);
    const uint64_t length = uint64_t{words.size()} * 4;
    if (offset + length > kCardBytes) return kReplyFileError;
    // The words' bytes in the order the guest's memory held them.
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i];
        uint8_t* at = image.data() + offset + 4 * i;
        at[0] = static_cast<uint8_t>(w);
        at[1] = static_cast<uint8_t>(w >> 8);
        at[2] = static_cast<uint8_t>(w >> 16);
        at[3] = static_cast<uint8_t>(w >> 24);
    }
    block_writes += 1;
    // The guest gets its acknowledgement only after the file has been replaced.
    return save() ? kReplyAck : kReplyFileError;
}

int MemoryCard::load(const std::string& file) {
    // Cleared first, so that after a failed load save() cannot overwrite a file that was never
    // read in.
    path.clear();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::status(file, error))) return kCardMissing;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return kCardUnreadable;
    if (size != kCardBytes) return kCardWrongSize;
    std::ifstream in(file, std::ios::binary);
    if (!in) return kCardUnreadable;
    in.read(reinterpret_cast<char*>(image.data()), kCardBytes);
    // A short read may have replaced part of `image` already, but `path` is still empty here.
    if (in.gcount() != static_cast<std::streamsize>(kCardBytes)) return kCardUnreadable;
    path = file;
    return kCardLoaded;
}

bool MemoryCard::save() {
    if (path.empty()) return false;
    std::string why;
    if (platform::replace_file(path, image, &why)) return true;
    std::fprintf(stderr, "cannot save the memory card to %s: %s\n", path.c_str(), why.c_str());
    return false;
}

bool MemoryCard::save_as(const std::string& file) {
    // The new path stays set even if this save fails, so later storage writes try the same file
    // again.
    path = file;
    return save();
}

void MemoryCard::format() {
    // The steps below write only the non-zero parts, so old contents must be cleared first.
    image.fill(0);
    uint8_t* root = image.data() + kRootBlock * kCardBlockBytes;
    std::fill_n(root, kFormatMarkBytes, kFormatMark);
    std::memcpy(root + kRootFlagsOffset, kRootFlags, sizeof kRootFlags);
    std::memcpy(root + kFormatTimeOffset, kFormatTime, sizeof kFormatTime);
    uint8_t* media = root + kMediaInfoOffset;
    std::copy(kUnformattedMediaInfo.begin(), kUnformattedMediaInfo.end(), media);
    media[14] = kFormattedByte14;
    media[22] = kFormattedByte22;

    uint8_t* fat = image.data() + kFatBlock * kCardBlockBytes;
    const uint32_t first_directory = kDirectoryBlock - kDirectoryBlocks + 1;  // 241
    // 256 entries of 2 bytes fill the FAT block exactly. Blocks 0-240 are free, 253 links to 252
    // and so on down to 241, which ends the chain; 254 and 255 each end their own.
    for (uint32_t b = 0; b < kCardBlocks; ++b) {
        uint16_t entry = kFatFree;
        if (b == first_directory || b >= kFatBlock) {
            entry = kFatLast;
        } else if (b > first_directory) {
            entry = static_cast<uint16_t>(b - 1);  // the directory chain runs downwards
        }
        put_u16(fat + 2 * b, entry);
    }
}

// Only the 16 mark bytes are compared; the FAT and the rest of the root block are not checked.
bool MemoryCard::is_formatted() const {
    const uint8_t* root = image.data() + kRootBlock * kCardBlockBytes;
    return std::all_of(root, root + kFormatMarkBytes, [](uint8_t b) { return b == kFormatMark; });
}

}  // namespace korvo::maple
