/*
 * Carries out guest-programmed copies between system memory and the G2 bus. A register write is
 * split into channel and register, and a start write leads through `transfer` to `copy`, which
 * moves the data at once. `complete` then updates the registers and raises the interrupt, either
 * directly or from the channel's scheduled event. The start register and `copying_` together keep
 * a channel from starting twice.
 */
#include "engine/holly/g2dma.h"

#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/mem/dma_transfer.h"
#include "engine/scheduler.h"
#include "engine/sh4/guest_access.h"

namespace korvo::holly {
namespace {

constexpr uint32_t kRegsPerChannel = G2Dma::kChannelStride / 4;
constexpr uint32_t kStartBit = 1u << 0;

}  // namespace

G2Dma::G2Dma(sched::Scheduler& scheduler, Intc& holly_intc, mem::DcMemory& memory)
    : scheduler(scheduler), holly_intc(holly_intc), memory(memory) {
    for (uint32_t c = 0; c < kChannels; ++c) reg(c, kStatus) = kStatusIdle;
    regs[(kId - kBase) / 4] = kIdValue;
    for (uint32_t c = 0; c < kChannels; ++c) {
        events[c] = static_cast<int32_t>(scheduler.add("g2dma", [this, c](uint64_t, uint64_t) { complete(c); }));
    }
}

uint32_t G2Dma::read(uint32_t addr, uint32_t) {
    // An address below the base wraps to a huge index, so the one bound check covers both sides.
    const uint32_t index = (addr - kBase) / 4;
    return index < kWords ? regs[index] : 0;
}

void G2Dma::write(uint32_t addr, uint32_t value, uint32_t) {
    const uint32_t index = (addr - kBase) / 4;
    if (index >= kWords || (addr & ~3u) == kId) return;
    if (index < kChannels * kRegsPerChannel) {
        // For example, 0x005F7838 is word 14, which is channel 1, register 6: its start register.
        write_channel(index / kRegsPerChannel, index % kRegsPerChannel, value);
    } else {
        regs[index] = value;
    }
}

void G2Dma::write_channel(uint32_t c, uint32_t r, uint32_t value) {
    switch (r) {
        case kG2Address:
        case kSysAddress: reg(c, r) = value & kAddressMask; break;
        case kLength: reg(c, r) = value & kLengthWriteMask; break;
        case kDirection:
        case kTrigger:
        case kEnable: reg(c, r) = value & 1; break;
        case kStart:
            // A start while a transfer is pending or copying is ignored.
            if ((value & kStartBit) && reg(c, kStart) == 0 && !copying_[c] &&
                !mem::refuse_nested_dma(memory, kBase + c * kChannelStride + kStart * 4)) {
                transfer(c);
            }
            break;
        // The guest sets only bit 0; the idle bit is kept, as `transfer` and `complete` own it.
        case kStatus: reg(c, r) = (value & 1) | (reg(c, r) & kStatusIdle); break;
        default: break;
    }
}

void G2Dma::transfer(uint32_t c) {
    if (reg(c, kEnable) != 1) return;
    const uint32_t g2 = reg(c, kG2Address);
    const uint32_t sys = reg(c, kSysAddress);
    const uint32_t len = reg(c, kLength) & kLengthBytes;
    const uint32_t g2_area = (g2 >> 26) & 7;
    // A system address of 0x0C010000 masks to 0x04000000 and passes; 0x14000000 keeps bit 28 and
    // is refused.
    if ((sys & kSysAreaMask) != kSysAreaAllowed || (g2_area != 0 && g2_area != 3) || len == 0) {
        ++refused;
        reg(c, kEnable) = 0;
        reg(c, kStart) = 0;
        holly_intc.raise(irq::kG2DmaRefused);
        return;
    }

    const bool to_system = reg(c, kDirection) == kDirectionToSystem;
    const uint32_t source = to_system ? g2 : sys;
    const uint32_t destination = to_system ? sys : g2;
    // The start register is still 0 during the copy, so this flag alone blocks a restart from a
    // copied word. It must also drop on an exception, or the channel could not start again.
    copying_[c] = true;
    try {
        mem::DmaMovingScope moving(memory);
        copy(source, destination, len);
    } catch (...) {
        copying_[c] = false;
        throw;
    }
    copying_[c] = false;
    ++transfers;
    bytes += len;
    if ((destination & kWaveRamMask) == kWaveRam) sound_bytes += len;

    reg(c, kStart) = 1;
    reg(c, kStatus) &= ~kStatusIdle;
    // 128 bytes end here; 256 bytes stay pending for 1,024 cycles.
    if (len > kImmediateBytes) {
        scheduler.schedule(static_cast<uint32_t>(events[c]), uint64_t{len} * kCyclesPerByte);
    } else {
        complete(c);
    }
}

// Word by word through the memory map, which keeps every access inside the
// memory it lands in whatever the length (up to 512 MB) and addresses.
void G2Dma::copy(uint32_t source, uint32_t destination, uint32_t len) {
    for (uint32_t offset = 0; offset < len; offset += 4) {
        guest_write32(memory, destination + offset, guest_read32(memory, source + offset));
    }
}

void G2Dma::complete(uint32_t c) {
    // Read before it is zeroed, since it holds both the byte count and the disable flag:
    // 0x80000100 advances both addresses by 0x100 and turns the channel off.
    const uint32_t t = reg(c, kLength);
    if (t & kLengthDisableAtEnd) reg(c, kEnable) = 0;
    reg(c, kG2Address) += t & kLengthBytes;
    reg(c, kSysAddress) += t & kLengthBytes;
    reg(c, kLength) = 0;
    reg(c, kStart) = 0;
    reg(c, kStatus) |= kStatusIdle;
    holly_intc.raise(irq::kG2DmaDone0 + c);
}

}  // namespace korvo::holly
