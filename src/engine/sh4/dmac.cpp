#include "engine/sh4/dmac.h"

#include "engine/mem/dc_memory.h"
#include "engine/mem/dma_transfer.h"
#include "engine/memory.h"
#include "engine/sh4/guest_access.h"

namespace korvo::sh4 {
namespace {

// Unit size in bytes by TS; 0 for the reserved values 5 to 7.
constexpr uint32_t kUnitBytes[8] = {8, 1, 2, 4, 32, 0, 0, 0};

// Address step of a mode (SM or DM): 1 increments, 2 decrements, 0 and 3 hold.
constexpr uint32_t step(uint32_t mode, uint32_t unit) {
    if (mode == 1) return unit;
    if (mode == 2) return 0u - unit;
    return 0;
}

// Marks a channel's transfer as running, however the transfer is left.
class RunningScope {
public:
    explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningScope() { flag_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

Dmac::Dmac(mem::DcMemory& memory) : memory(memory), map_(memory) {}

uint32_t Dmac::read(uint32_t addr, uint32_t) {
    if (addr == kDmaor) return dmaor;
    const uint32_t n = (addr - kBase) / kChannelStride;
    if (addr < kBase || n >= kChannels) return 0;
    const Channel& ch = channels[n];
    switch (addr & 0xF) {
        case kSar: return ch.sar;
        case kDar: return ch.dar;
        case kDmatcr: return ch.dmatcr;
        default: return ch.chcr;
    }
}

void Dmac::write(uint32_t addr, uint32_t value, uint32_t) {
    if (addr == kDmaor) {
        dmaor = (value & kDmaorWriteMask) | (dmaor & value & kDmaorFlags);
        return;
    }
    const uint32_t n = (addr - kBase) / kChannelStride;
    if (addr < kBase || n >= kChannels) return;
    Channel& ch = channels[n];
    switch (addr & 0xF) {
        case kSar: ch.sar = value; break;
        case kDar: ch.dar = value; break;
        case kDmatcr: ch.dmatcr = value & kDmatcrMask; break;
        default: write_chcr(n, value); break;
    }
}

void Dmac::write_chcr(uint32_t n, uint32_t value) {
    Channel& ch = channels[n];
    const uint32_t mask = n < 2 ? kChcrWriteMask01 : kChcrWriteMask23;
    ch.chcr = (value & mask) | (ch.chcr & value & kChcrTe);
    const bool start = (value & kChcrDe) && !(ch.chcr & kChcrTe) && rs(value) == kRsAutoRequest &&
                       (dmaor & kDmaorDme) && !running_[n];
    if (start && !mem::refuse_nested_dma(map_, kBase + n * kChannelStride + kChcr)) transfer(n);
}

// Every access goes through the guest access sequences, so a transfer of any
// length and direction stays inside the memories it names: main RAM and each
// array of the memory map wrap at their ends, devices see plain accesses.
void Dmac::transfer(uint32_t n) {
    Channel& ch = channels[n];
    const uint32_t unit = kUnitBytes[ts(ch.chcr)];
    if (unit == 0) return;
    const uint32_t units = ch.dmatcr == 0 ? kMaxUnits : ch.dmatcr;
    const uint32_t src_step = step(sm(ch.chcr), unit);
    const uint32_t dst_step = step(dm(ch.chcr), unit);

    {
        RunningScope running(running_[n]);
        mem::DmaMovingScope moving(map_);
        for (uint32_t i = 0; i < units; ++i) {
            if (unit == 1) {
                guest_write8(memory, ch.dar, guest_read8(memory, ch.sar));
            } else if (unit == 2) {
                guest_write16(memory, ch.dar, guest_read16(memory, ch.sar));
            } else {
                for (uint32_t offset = 0; offset < unit; offset += 4) {
                    guest_write32(memory, ch.dar + offset, guest_read32(memory, ch.sar + offset));
                }
            }
            ch.sar += src_step;
            ch.dar += dst_step;
        }
    }
    ++transfers;
    finish(n);
}

void Dmac::complete(uint32_t channel) { finish(channel & 3); }

void Dmac::finish(uint32_t n) {
    Channel& ch = channels[n];
    ch.chcr |= kChcrTe;
    ch.dmatcr = 0;
    if ((ch.chcr & kChcrIe) && on_complete) on_complete(n);
}

}  // namespace korvo::sh4
