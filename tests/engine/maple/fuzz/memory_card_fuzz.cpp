// libFuzzer target of memory-card images as the program loads them from a
// file, then used through the card's command handler.
// Input: a flag byte (bits 0-1, the card file: 0 the image bytes padded with
// zeros to 128 KB, 1 the image bytes as they are, 2 no file, 3 a folder in
// its place), an operation count n (at most 32), n operations of 8 bytes,
// then the image bytes. An operation: the command (its value modulo 8 picks
// media information, block read, block write, get last error, set
// condition, device information, extended device information, or the byte
// itself), the data word count (bit 7: only 0 or 1 words in all), the
// location word (4 bytes), the function (its value modulo 4: storage,
// screen, controller, or the fill word), and the fill byte of the data words.
//
// A load succeeds exactly for a 128 KB file and takes its bytes; a block read
// answers the image's block; after the last operation the file holds the
// image, every accepted write having been saved.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/maple/memory_card.h"
#include "fuzz/check.h"
#include "fuzz/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using korvo::maple::MemoryCard;

constexpr size_t kOpBytes = 8;
constexpr size_t kMaxOps = 32;
constexpr uint8_t kCommands[] = {MemoryCard::kCmdMediaInfo,     MemoryCard::kCmdBlockRead,
                                 MemoryCard::kCmdBlockWrite,    MemoryCard::kCmdGetLastError,
                                 MemoryCard::kCmdSetCondition,  korvo::maple::kCmdDeviceInfo,
                                 korvo::maple::kCmdExtendedDeviceInfo};
constexpr uint32_t kFunctions[] = {korvo::maple::kFunctionStorage, korvo::maple::kFunctionScreen,
                                   korvo::maple::kFunctionController};

using korvo::fuzz::check;

const korvo::fuzz::ScratchFolder& scratch() {
    static const korvo::fuzz::ScratchFolder folder("memory-card-fuzz");
    return folder;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Makes the card file the flag asks for; its bytes, or nothing without one.
std::vector<uint8_t> make_card_file(const std::string& path, uint8_t mode, const uint8_t* image, size_t size) {
    if (mode == 2) return {};
    if (mode == 3) {
        fs::create_directories(path);
        return {};
    }
    std::vector<uint8_t> bytes(image, image + size);
    if (mode == 0) bytes.resize(korvo::maple::kCardBytes, 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void run_op(MemoryCard& card, const uint8_t* op) {
    const uint8_t command = op[0] % 8 < std::size(kCommands) ? kCommands[op[0] % 8] : op[0];
    const uint32_t location = op[2] | op[3] << 8 | op[4] << 16 | uint32_t{op[5]} << 24;
    const uint32_t fill = op[7] * 0x01010101u;
    const uint32_t function = op[6] % 4 < std::size(kFunctions) ? kFunctions[op[6] % 4] : fill;
    std::vector<uint32_t> data{function, location};
    data.resize((op[1] & 0x80) != 0 ? (op[1] & 1) : 2 + op[1], fill);

    std::vector<uint8_t> reply;
    const auto before = card.image;
    const uint8_t code = card.handle(command, data, reply);
    if (command == MemoryCard::kCmdBlockRead && code == korvo::maple::kReplyDataTransfer) {
        const uint32_t block = korvo::maple::location_block(location);
        check(reply.size() == 8 + korvo::maple::kCardBlockBytes);
        check(std::memcmp(reply.data() + 8, card.image.data() + block * korvo::maple::kCardBlockBytes,
                          korvo::maple::kCardBlockBytes) == 0);
    }
    if (command != MemoryCard::kCmdBlockWrite || function != korvo::maple::kFunctionStorage) {
        check(card.image == before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0] & 3;
    const size_t ops = std::min<size_t>({data[1], kMaxOps, (size - 2) / kOpBytes});
    const uint8_t* image = data + 2 + ops * kOpBytes;
    const std::string path = (scratch() / "card.bin").string();
    const std::vector<uint8_t> bytes = make_card_file(path, mode, image, size - 2 - ops * kOpBytes);

    MemoryCard card;
    const int loaded = card.load(path);
    if (mode == 2) check(loaded == korvo::maple::kCardMissing);
    if (mode == 3) check(loaded == korvo::maple::kCardUnreadable);
    if (mode < 2) {
        check(loaded == (bytes.size() == korvo::maple::kCardBytes ? korvo::maple::kCardLoaded
                                                                  : korvo::maple::kCardWrongSize));
    }
    check((loaded == korvo::maple::kCardLoaded) == !card.path.empty());
    if (loaded == korvo::maple::kCardLoaded) {
        check(std::equal(bytes.begin(), bytes.end(), card.image.begin(), card.image.end()));
    } else {
        check(std::all_of(card.image.begin(), card.image.end(), [](uint8_t b) { return b == 0; }));
    }
    (void)card.is_formatted();

    for (size_t i = 0; i < ops; ++i) run_op(card, data + 2 + i * kOpBytes);
    if (loaded == korvo::maple::kCardLoaded) {
        const std::vector<uint8_t> saved = file_bytes(path);
        check(std::equal(saved.begin(), saved.end(), card.image.begin(), card.image.end()));
    }
    scratch().clear();
    return 0;
}
