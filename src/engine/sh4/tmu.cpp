/*
 * Derives each timer's count from scheduler.now instead of stepping it: a running channel stores
 * its count plus the steps elapsed, so a read is one subtraction. A change of prescaler, run state
 * or value rebases that sum under the new settings. The event armed for the next underflow reloads
 * the counter, sets the flag behind the interrupt line and arms again; a register read that finds
 * the count below zero does the same itself.
 */
#include "engine/sh4/tmu.h"

#include <string>

#include "engine/scheduler.h"
#include "engine/sh4/intc.h"

namespace korvo::sh4 {
namespace {

constexpr uint32_t kNoPrescaler = 0xFFFF;  // forces the shift to be derived afresh

// log2 of the cycles per count step for a TPSC value.
constexpr uint32_t prescaler_shift(uint32_t tpsc) { return tpsc <= 4 ? 4 + 2 * tpsc : 4; }

}  // namespace

Tmu::Tmu(sched::Scheduler& scheduler, Intc& intc) : scheduler(scheduler), intc(intc) {
    for (uint32_t n = 0; n < kChannels; ++n) {
        event_ids[n] = scheduler.add("tmu" + std::to_string(n),
                                     [this, n](uint64_t, uint64_t) { on_event(n); });
    }
    reset();
}

void Tmu::reset() {
    for (uint32_t n = 0; n < kChannels; ++n) {
        tcor[n] = 0xFFFFFFFF;
        tcr[n] = 0;
        // Matches no 3-bit TPSC value, so apply_tcr below cannot return early.
        prescaler_in_use[n] = kNoPrescaler;
        shift[n] = 4;
        running[n] = false;
        count_base[n] = 0xFFFFFFFF;
        scheduler.schedule(event_ids[n], sched::Scheduler::kUnscheduled);
        apply_tcr(n);
    }
    tstr = 0;
    tocr = 0;
}

int64_t Tmu::elapsed(uint32_t n) const { return static_cast<int64_t>(scheduler.now >> shift[n]); }

int64_t Tmu::counter(uint32_t n) const {
    return running[n] ? count_base[n] - elapsed(n) : count_base[n];
}

void Tmu::set_counter(uint32_t n, int64_t value) {
    if (running[n]) {
        count_base[n] = value + elapsed(n);
        arm(n);
    } else {
        count_base[n] = value;
        scheduler.schedule(event_ids[n], sched::Scheduler::kUnscheduled);
    }
}

// Arms the event for the cycle at which the count passes zero. A count that
// has already passed zero is due now.
void Tmu::arm(uint32_t n) {
    const int64_t count = count_base[n] - elapsed(n);
    uint64_t delay = 0;
    if (count >= 0) {
        // Cycles already spent in the current step. With shift 4, now 35 and count 2, phase is 3
        // and the delay 3 * 16 - 3 = 45, so the event falls at cycle 80, where the count becomes
        // -1.
        const uint64_t phase = scheduler.now & ((uint64_t{1} << shift[n]) - 1);
        delay = ((static_cast<uint64_t>(count) + 1) << shift[n]) - phase;
        if (delay >= kMaxDelay) delay = kMaxDelay;
    }
    scheduler.schedule(event_ids[n], delay);
}

void Tmu::update_line(uint32_t n) {
    const bool asserted = (tcr[n] & kTcrUnf) && (tcr[n] & kTcrUnie);
    intc.set_pending(Intc::kTmu0 + n, asserted);
}

void Tmu::apply_tcr(uint32_t n) {
    update_line(n);
    const uint32_t tpsc = tcr[n] & kTcrTpsc;
    if (tpsc == prescaler_in_use[n]) return;
    // Must be read before the shift changes, because count_base includes steps measured with the
    // old one.
    const int64_t value = counter(n);
    prescaler_in_use[n] = tpsc;
    shift[n] = prescaler_shift(tpsc);
    set_counter(n, value);
}

void Tmu::on_event(uint32_t n) {
    if (!running[n]) return;
    const int64_t count = counter(n);
    if (count < 0) underflow(n, count);
    else arm(n);  // the delay was capped; not there yet
}

void Tmu::underflow(uint32_t n, int64_t overdue) {
    tcr[n] |= kTcrUnf;
    update_line(n);
    // Several underflows missed at once count as one.
    int64_t value = static_cast<int64_t>(tcor[n]) + 1 + overdue;
    // A count of -1 reloads to exactly TCOR, and lateness carries over: TCOR 9 and overdue -3 give
    // 7. When more than a whole period was missed the sum is negative and the count restarts at 0.
    if (value < 0) value = 0;
    set_counter(n, value);
}

uint32_t Tmu::read(uint32_t addr, uint32_t) {
    if (addr == kTocr) return tocr;
    if (addr == kTstr) return tstr;
    // The word at kEnd - 4 would give channel 36 / 12 = 3, past the arrays.
    if (addr < kTcor0 || addr >= kEnd - 4) return 0;
    const uint32_t n = (addr - kTcor0) / kChannelStride;
    switch ((addr - kTcor0) % kChannelStride) {
        case 0: return tcor[n];
        case 4: {
            int64_t count = counter(n);
            if (count < 0) {
                underflow(n, count);
                count = counter(n);
            }
            return static_cast<uint32_t>(count);
        }
        case 8: return tcr[n];
        default: return 0;
    }
}

void Tmu::write(uint32_t addr, uint32_t value, uint32_t) {
    if (addr == kTocr) {
        tocr = static_cast<uint8_t>(value & kTocrWriteMask);
        return;
    }
    if (addr == kTstr) {
        tstr = static_cast<uint8_t>(value & kTstrWriteMask);
        for (uint32_t n = 0; n < kChannels; ++n) {
            const bool start = (tstr >> n) & 1;
            if (start == running[n]) continue;
            // Taken before running[n] flips, since counter and set_counter both use the flag to
            // interpret count_base.
            const int64_t count = counter(n);
            running[n] = start;
            set_counter(n, count);
        }
        return;
    }
    if (addr < kTcor0 || addr >= kEnd - 4) return;
    const uint32_t n = (addr - kTcor0) / kChannelStride;
    switch ((addr - kTcor0) % kChannelStride) {
        case 0: tcor[n] = value; break;
        case 4: set_counter(n, value); break;
        case 8: {
            const uint16_t mask = n == 2 ? kTcr2WriteMask : kTcrWriteMask;
            // With UNF set, writing 0x120 keeps it and writing 0x020 drops it; with UNF clear,
            // writing 0x120 stores 0x020.
            tcr[n] = static_cast<uint16_t>((value & mask) | (tcr[n] & value & kTcrUnf));
            apply_tcr(n);
            break;
        }
        default: break;
    }
}

}  // namespace korvo::sh4
