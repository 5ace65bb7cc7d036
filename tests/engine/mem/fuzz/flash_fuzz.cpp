// libFuzzer target of flash images as the program loads them from a file
// (--flash), then read and written by the boot ROM's flash and system
// information services and the record writer they share.
// Input: a flag byte (bits 0-1, the file: 0 the image bytes padded with 0xFF
// to 128 KB, 1 the image bytes as they are, 2 no file, 3 a folder in its
// place; bit 2: the host names the file, so an image without the console's
// signature is kept as it is), a call count n (at most 24), n calls of 8
// bytes, then the image bytes. A call: its kind modulo 3 (system
// information, flash service, record write), then its arguments.
//
// A load takes a 128 KB file whole and leaves the flash untouched otherwise;
// a read hands out the flash's bytes; a write only clears bits; a written
// record is found again with its data and a valid check value.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/hle/bios.h"
#include "engine/mem/flash.h"
#include "engine/system.h"
#include "fuzz/check.h"
#include "fuzz/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using korvo::kFlashImageSize;

constexpr size_t kCallBytes = 8;
constexpr size_t kMaxCalls = 24;
constexpr uint32_t kGuest = 0x8C100000;  // guest RAM the services read and write
constexpr uint32_t kGuestOffset = 0x100000;
constexpr uint32_t kGuestBytes = 0x30000;
constexpr uint8_t kUntouched = 0xA5;

using korvo::fuzz::check;

struct Machine {
    korvo::System sys;
    korvo::hle::Bios bios{sys};
    korvo::fuzz::ScratchFolder scratch{"flash-fuzz"};
};

Machine& machine() {
    static Machine m;  // built once: its memory block is large
    return m;
}

bool signed_image(const uint8_t* flash) {
    return std::memcmp(flash + korvo::kFlashSignatureOffset, korvo::kFlashSignature.data(),
                       korvo::kFlashSignature.size()) == 0;
}

// Some block of the partition holds the record with a valid check value.
bool record_found(const uint8_t* flash, uint32_t partition, uint16_t id, const uint8_t (&data)[korvo::kFlashRecordData]) {
    uint32_t offset = 0, size = 0;
    check(korvo::flash_partition(partition, &offset, &size));
    for (uint32_t at = offset + korvo::kFlashBlockSize; at < offset + size; at += korvo::kFlashBlockSize) {
        const uint8_t* block = flash + at;
        const uint16_t crc = korvo::flash_crc(block, 2 + korvo::kFlashRecordData);
        if ((block[0] | block[1] << 8) == id && std::memcmp(block + 2, data, sizeof data) == 0 &&
            block[62] == (crc & 0xFF) && block[63] == crc >> 8) {
            return true;
        }
    }
    return false;
}

void run_call(Machine& m, const uint8_t* call) {
    korvo::sh4::Context ctx{};
    uint8_t* flash = m.sys.memory.flash;
    switch (call[0] % 3) {
        case 0: {
            ctx.r[7] = call[1] & 3;
            m.bios.sysinfo_call(ctx, m.sys.memory);
            if (ctx.r[7] == 0) {
                check(ctx.r[0] == 0);
                for (uint32_t i = 0; i < 8; ++i) check(m.sys.memory.read8(korvo::hle::kSysinfoRecord + i) == flash[0x1A056 + i]);
            }
            break;
        }
        case 1: {
            ctx.r[7] = call[1] & 3;
            ctx.r[4] = call[2] | call[3] << 8 | call[4] << 16;
            ctx.r[5] = kGuest + (uint32_t{call[5]} << 8);
            ctx.r[6] = call[6] == 0xFF ? kFlashImageSize + call[7] : uint32_t{call[6]} << 8 | call[7];
            std::vector<uint8_t> before(flash, flash + kFlashImageSize);
            m.bios.flashrom_call(ctx, m.sys.memory);
            const uint32_t bytes = ctx.r[6];
            if (ctx.r[7] == 1 && bytes <= kFlashImageSize) {
                check(ctx.r[0] == 0);
                for (uint32_t i = 0; i < bytes; ++i) {
                    check(m.sys.memory.read8(ctx.r[5] + i) == flash[(ctx.r[4] + i) % kFlashImageSize]);
                }
            }
            if (ctx.r[7] == 1 || (ctx.r[7] == 2 && bytes > kFlashImageSize)) {
                check(std::equal(before.begin(), before.end(), flash));
            }
            if (ctx.r[7] == 2) {
                for (uint32_t i = 0; i < kFlashImageSize; ++i) check((flash[i] & ~before[i]) == 0);
            }
            break;
        }
        default: {
            uint8_t data[korvo::kFlashRecordData];
            std::memset(data, call[4], sizeof data);
            data[0] = call[5];
            const uint32_t partition = call[1] % 6;
            const uint16_t id = static_cast<uint16_t>(call[2] | call[3] << 8);
            if (korvo::flash_write_record(korvo::FlashImage(flash, kFlashImageSize), partition, id, data)) {
                check(record_found(flash, partition, id, data));
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Machine& m = machine();
    const uint8_t mode = data[0] & 3;
    const size_t calls = std::min<size_t>({data[1], kMaxCalls, (size - 2) / kCallBytes});
    const uint8_t* image = data + 2 + calls * kCallBytes;
    const size_t image_size = size - 2 - calls * kCallBytes;
    const std::string path = (m.scratch / "flash.bin").string();
    std::vector<uint8_t> bytes(image, image + image_size);
    if (mode == 0) bytes.resize(kFlashImageSize, 0xFF);
    if (mode < 2) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    } else if (mode == 3) {
        fs::create_directories(path);
    }

    uint8_t* flash = m.sys.memory.flash;
    std::memset(flash, kUntouched, kFlashImageSize);
    std::memset(m.sys.memory.main_ram + kGuestOffset, 0, kGuestBytes);
    std::string error;
    const bool loaded = korvo::load_flash_file(path, korvo::FlashImage(flash, kFlashImageSize), error);
    check(loaded == (mode < 2 && bytes.size() == kFlashImageSize));
    if (loaded) {
        check(std::equal(bytes.begin(), bytes.end(), flash));
    } else {
        check(!error.empty() && std::all_of(flash, flash + kFlashImageSize, [](uint8_t b) { return b == kUntouched; }));
    }

    // An image without the console's signature is rebuilt in memory as the
    // factory image, wherever it came from; a signed one is kept as it is.
    const bool was_signed = signed_image(flash);
    std::vector<uint8_t> before(flash, flash + kFlashImageSize);
    m.bios.init_vectors();
    if (was_signed) {
        check(std::equal(before.begin(), before.end(), flash));
    } else {
        check(signed_image(flash));
    }

    for (size_t i = 0; i < calls; ++i) run_call(m, data + 2 + i * kCallBytes);
    m.scratch.clear();
    return 0;
}
