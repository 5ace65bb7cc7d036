#pragma once
// The SH-4's timer unit: three 32-bit down-counters with reload constants,
// prescalers and underflow interrupts. Counters are computed from guest time;
// one scheduler event per running channel marks its next underflow.

#include <cstdint>

#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}

namespace korvo::sh4 {

class Intc;

class Tmu final : public mem::MmioHandler {
public:
    static constexpr uint32_t kChannels = 3;
    // P4 registers; channel n's TCOR, TCNT and TCR are 12 * n bytes apart.
    static constexpr uint32_t kBase = 0xFFD80000;
    static constexpr uint32_t kEnd = 0xFFD80030;
    static constexpr uint32_t kTocr = 0xFFD80000;
    static constexpr uint32_t kTstr = 0xFFD80004;
    static constexpr uint32_t kTcor0 = 0xFFD80008;
    static constexpr uint32_t kTcnt0 = 0xFFD8000C;
    static constexpr uint32_t kTcr0 = 0xFFD80010;
    static constexpr uint32_t kChannelStride = 12;

    static constexpr uint8_t kTocrWriteMask = 0b0000'0001;
    static constexpr uint8_t kTstrWriteMask = 0b0000'0111;
    static constexpr uint16_t kTcrWriteMask = 0b0000'0000'1111'1111;
    static constexpr uint16_t kTcr2WriteMask = 0b0000'0010'1111'1111;  // keeps ICPE bit 9
    static constexpr uint16_t kTcrTpsc = 0b0000'0000'0000'0111;
    static constexpr uint16_t kTcrUnie = 1u << 5;
    static constexpr uint16_t kTcrUnf = 1u << 8;  // cleared by writing 0, never set by a write

    // Longest delay an event is armed with; a slower timer re-arms.
    static constexpr uint64_t kMaxDelay = 200'000'000;

    Tmu(sched::Scheduler& scheduler, Intc& intc);

    void reset();
    void apply_tcr(uint32_t channel);
    // `overdue` < 0 is the counter value that has run past zero.
    void underflow(uint32_t channel, int64_t overdue);

    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    sched::Scheduler& scheduler;
    Intc& intc;
    uint32_t event_ids[kChannels] = {};
    uint32_t tcor[kChannels] = {};
    uint32_t prescaler_in_use[kChannels] = {};
    uint16_t tcr[kChannels] = {};
    uint8_t tstr = 0;
    uint8_t tocr = 0;
    uint32_t shift[kChannels] = {};
    bool running[kChannels] = {};
    int64_t count_base[kChannels] = {};  // stopped: the count; running: count + (now >> shift)

private:
    int64_t elapsed(uint32_t channel) const;
    int64_t counter(uint32_t channel) const;
    void set_counter(uint32_t channel, int64_t value);
    void arm(uint32_t channel);
    void on_event(uint32_t channel);
    void update_line(uint32_t channel);
};

}  // namespace korvo::sh4
