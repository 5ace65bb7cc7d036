#include "engine/holly/sysblock.h"

#include <cstring>

#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/mem/dma_transfer.h"
#include "engine/pvr/core.h"
#include "engine/sh4/dmac.h"
#include "engine/sh4/guest_access.h"

namespace korvo::holly {
namespace {

constexpr uint32_t kDmaChannel = 2;
constexpr uint32_t kStart = 1u << 0;
constexpr uint32_t kBurstBytes = 32;
constexpr uint32_t kVram64 = 0x04000000;
constexpr uint32_t kVram32 = 0x05000000;
constexpr uint32_t kVramOffsetMask = 0x00FFFFE0;
constexpr uint32_t kC2dstatAdvanceMask = 0x01FFFFE0;

}  // namespace

SysBlock::SysBlock(sh4::Dmac& dmac, Intc& holly_intc, mem::DcMemory& memory, pvr::Core& core)
    : dmac(dmac), holly_intc(holly_intc), memory(memory), core(core) {
    reg(kC2dstat) = kTaArea;
    reg(kSdstaw) = kSortBase;
    reg(kSdbaaw) = kSortBase;
    reg(kRevision) = kRevisionValue;
    reg(kRevision2) = kRevision2Value;
}

uint32_t SysBlock::read(uint32_t addr, uint32_t) {
    const uint32_t offset = (addr - kBase) & ~3u;
    if (offset >= kEnd - kBase) return 0;
    switch (offset) {
        case kC2dst:
        case kSdst:
        case kTfrem:
        case kFfst:
        case kSoftReset:
            return 0;
        case kRevision: return kRevisionValue;
        case kRevision2: return kRevision2Value;
        default: return reg(offset);
    }
}

void SysBlock::write(uint32_t addr, uint32_t value, uint32_t) {
    const uint32_t offset = addr - kBase;
    if (offset >= kEnd - kBase) return;
    if (offset & 3) {
        reg(offset & ~3u) = value;
        return;
    }
    switch (offset) {
        case kC2dstat: reg(offset) = (value & kC2dstatWriteMask) | kTaArea; break;
        case kC2dlen: reg(offset) = value & kC2dlenMask; break;
        case kC2dst:
            if (value & kStart) ch2_dma();
            break;
        case kSdstaw:
        case kSdbaaw: reg(offset) = (value & kSortWriteMask) | kSortBase; break;
        case kSdwlt:
        case kSdlas:
        case kDbreqm:
        case kLmmode0:
        case kLmmode1: reg(offset) = value & 1; break;
        case kSdst:
            if (value & kStart) ++sort_starts;
            break;
        case kBavlwc: reg(offset) = value & 0x1F; break;
        case kC2dpyrc: reg(offset) = value & 0x0F; break;
        case kDmaMaxBurst: reg(offset) = value & 3; break;
        case kTfrem:
        case kRevision:
        case kFfst:
        case kRevision2: break;
        case kSoftReset:
            if (value == kSoftResetCode && on_soft_reset) on_soft_reset();
            break;
        case kRbsplt: reg(offset) = value & 0x80000000; break;
        default: reg(offset) = value; break;
    }
}

void SysBlock::refuse(uint32_t dmaor, uint32_t sar2) {
    last_refused = {dmaor, sar2, reg(kC2dstat), reg(kC2dlen)};
    if (refused == 0) first_refused = last_refused;
    ++refused;
}

void SysBlock::ch2_dma() {
    if (mem::refuse_nested_dma(memory, kBase + kC2dst)) return;
    const uint32_t dmaor = dmac.dmaor;
    const uint32_t sar2 = dmac.channels[kDmaChannel].sar;
    if ((dmaor & kDmaorCheckMask) != kDmaorRequired) {
        refuse(dmaor, sar2);
        return;
    }
    if ((sar2 & kAreaMask) != kMainRamArea) {
        refuse(dmaor, sar2);
        dmac.dmaor |= sh4::Dmac::kDmaorAe;
        holly_intc.raise(irq::kCh2DmaDone);
        return;
    }

    const uint32_t source = sar2 & kSourceMask;
    const uint32_t len = reg(kC2dlen);
    const uint32_t destination = reg(kC2dstat);
    {
        mem::DmaMovingScope moving(memory);
        if (destination & kC2dstatDirect) {
            copy_direct(source, len);
        } else {
            copy_to_ta(source, len);
        }
    }
    if (destination & kC2dstatDirect) {
        reg(kC2dstat) = (((destination & kC2dstatAdvanceMask) + len) & kC2dstatWriteMask) | kTaArea;
        texture_bytes += len;
    } else {
        ta_bytes += len;
        if (destination & kC2dstatYuv) {
            ++yuv_dmas;
            holly_intc.raise(irq::kYuvDone);
        }
    }

    dmac.complete(kDmaChannel);
    reg(kC2dlen) = 0;
    ++transfers;
    holly_intc.raise(irq::kCh2DmaDone);
}

// Sources and destinations are bounded by construction: every word is read
// and written through the memory map, which keeps each access inside the
// memory it lands in (or hands it to a device).
void SysBlock::copy_direct(uint32_t source, uint32_t len) {
    const uint32_t c2dstat = reg(kC2dstat);
    const uint32_t bus_mode = reg(c2dstat & kC2dstatSecondBus ? kLmmode1 : kLmmode0);
    const uint32_t destination = (bus_mode ? kVram32 : kVram64) + (c2dstat & kVramOffsetMask);
    for (uint32_t offset = 0; offset < len; offset += 4) {
        memory.write32(destination + offset, guest_read32(memory, source + offset));
    }
}

void SysBlock::copy_to_ta(uint32_t source, uint32_t len) {
    const uint32_t target = (reg(kC2dstat) & kC2dstatAdvanceMask) | kTaArea;
    uint32_t words[pvr::Core::kParamWords];
    for (uint32_t offset = 0; offset + kBurstBytes <= len; offset += kBurstBytes) {
        const uint32_t addr = source + offset;
        if (in_area3(addr)) {
            // A burst is 32-byte aligned, so it never runs past the end of RAM.
            std::memcpy(words, memory.main_ram + (addr & (mem::kMainRamSize - 1)), kBurstBytes);
        } else {
            for (uint32_t i = 0; i < pvr::Core::kParamWords; ++i) words[i] = memory.read32(addr + 4 * i);
        }
        core.write_block32(target, words);
    }
}

}  // namespace korvo::holly
