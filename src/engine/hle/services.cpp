// The small services: system information, ROM font, flash and the system
// vector. Each answers within the call.

#include "engine/hle/bios.h"

namespace korvo::hle {
namespace {

// The console id sits at 0x1A056..0x1A05D, the region text at 0x1A000.
constexpr uint32_t kFlashConsoleId = 0x1A056;
constexpr uint32_t kConsoleIdBytes = 8;
constexpr uint32_t kRegionTextBytes = 5;

constexpr uint32_t kSysinfoLanguageCount = 10;
constexpr uint32_t kSysinfoIconBytes = 704;

constexpr uint32_t kSystemRomVersion = 0x00C0BEBC;

constexpr uint32_t kFlashOffsetMask = kFlashImageSize - 1;

}  // namespace

void Bios::sysinfo_call(sh4::Context& ctx, Memory& mem) {
    ctx.cycles += kServiceCycles;
    count("sysinfo");
    switch (ctx.r[7]) {
        case 0: {
            uint8_t record[kSysinfoRecordBytes] = {};
            for (uint32_t i = 0; i < kConsoleIdBytes; ++i) record[i] = flash[kFlashConsoleId + i];
            for (uint32_t i = 0; i < kRegionTextBytes; ++i) {
                record[kConsoleIdBytes + i] = flash[kFlashSystemId + i];
            }
            for (uint32_t i = 0; i < kSysinfoRecordBytes; ++i) mem.write8(kSysinfoRecord + i, record[i]);
            ctx.r[0] = 0;
            break;
        }
        case 2:
            ctx.r[0] = ctx.r[4] < kSysinfoLanguageCount ? kSysinfoIconBytes : kServiceError;
            break;
        case 3:
            ctx.r[0] = kSysinfoRecord;
            break;
        default:
            count("sysinfo.unknown");
            ctx.r[0] = kServiceError;
            break;
    }
}

void Bios::font_call(sh4::Context& ctx, Memory&) {
    ctx.cycles += kServiceCycles;
    count("font");
    switch (ctx.r[1]) {
        case 0: ctx.r[0] = kFontAddress; break;
        case 1:
        case 2: ctx.r[0] = 0; break;
        default: ctx.r[0] = kServiceError; break;
    }
}

// Offsets wrap inside the image. A byte count larger than the whole image
// is refused: it can only be a mistake, and it would otherwise run for
// billions of accesses inside one call.
void Bios::flashrom_call(sh4::Context& ctx, Memory& mem) {
    ctx.cycles += kServiceCycles;
    count("flashrom");
    const uint32_t offset = ctx.r[4];
    const uint32_t guest = ctx.r[5];
    const uint32_t bytes = ctx.r[6];
    switch (ctx.r[7]) {
        case 0: {
            uint32_t start = 0, size = 0;
            if (!flash_partition(offset, &start, &size)) {
                ctx.r[0] = kServiceError;
                break;
            }
            mem.write32(guest, start);
            mem.write32(guest + 4, size);
            ctx.r[0] = 0;
            break;
        }
        case 1:
            if (bytes > kFlashImageSize) {
                ctx.r[0] = kServiceError;
                break;
            }
            for (uint32_t i = 0; i < bytes; ++i) mem.write8(guest + i, flash[(offset + i) & kFlashOffsetMask]);
            ctx.r[0] = 0;
            break;
        case 2:
            if (bytes > kFlashImageSize) {
                ctx.r[0] = kServiceError;
                break;
            }
            // Flash cells can only be cleared by a write.
            for (uint32_t i = 0; i < bytes; ++i) flash[(offset + i) & kFlashOffsetMask] &= mem.read8(guest + i);
            ctx.r[0] = bytes;
            break;
        case 3:
            ctx.r[0] = kServiceError;
            for (uint32_t p = 0; p < kFlashPartitions; ++p) {
                uint32_t start = 0, size = 0;
                flash_partition(p, &start, &size);
                if (offset - start < size) {
                    flash_erase_partition(flash, p);
                    ctx.r[0] = 0;
                    break;
                }
            }
            break;
        default:
            count("flashrom.unknown");
            ctx.r[0] = kServiceError;
            break;
    }
}

void Bios::system_call(sh4::Context& ctx, Memory&) {
    ctx.cycles += kServiceCycles;
    count("sysmisc");
    switch (ctx.r[4]) {
        case 0: ctx.r[0] = kSystemRomVersion; break;
        case 2: ctx.r[0] = disc != nullptr ? 0 : kServiceError; break;
        default: ctx.r[0] = 0; break;
    }
}

}  // namespace korvo::hle
