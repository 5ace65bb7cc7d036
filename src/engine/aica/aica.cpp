/*
 * Drives the sound chip from one self-renewing scheduler event and routes register accesses from
 * both processors into one byte array shared with the mixer. Each sample runs the ARM7, steps the
 * timers, marks pending bits, mixes, then recomputes both interrupt outputs. Both processors'
 * writes meet in write_register, which picks a rule by offset; a change to an enable or pending
 * register there recomputes the matching output at once, without waiting for the next sample.
 */
#include "engine/aica/aica.h"

#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/scheduler.h"

namespace korvo::aica {

Aica::Aica(sched::Scheduler& scheduler_, holly::Intc& intc_, mem::DcMemory& memory_)
    : arm(&arm_side), mixer(regs.data(), memory_.wave_ram), scheduler(scheduler_), intc(intc_), memory(memory_) {
    regs.fill(0);
    regs[kArmReset] = 1;  // the ARM7 starts held
    arm.reset();
    arm.set_running(false);
    mixer.reset();
    sample_event = scheduler.add("aica.sample", [this](uint64_t, uint64_t) {
        step_sample();
        scheduler.schedule(sample_event, kSamplePeriod);
    });
    scheduler.schedule(sample_event, kSamplePeriod);
}

// The event's callback captures `this`, so it must not fire after the object is gone.
Aica::~Aica() { scheduler.schedule(sample_event, sched::Scheduler::kUnscheduled); }

// The ARM7 runs first, so a request marked by the timers or the sample bit here reaches it in the
// next slice.
void Aica::step_sample() {
    ++samples;
    arm.run(kArmCyclesPerSample);
    step_timers();
    set_reg16(kScipd, reg16(kScipd) | kSamplePending);
    set_reg16(kMcipd, reg16(kMcipd) | kSamplePending);
    mixer.mix(out_left, out_right);
    if (sample_sink) sample_sink(out_left, out_right);
    update_sci();
    update_mci();
}

void Aica::step_timers() {
    for (uint32_t t = 0; t < 3; ++t) {
        // A timer counts up once per `timer_period` samples and requests an interrupt when its
        // 8-bit count wraps. With a period of 4 just begun and a count of 0xFE, that takes 8
        // samples. Counting then goes on from 0; nothing is reloaded.
        if (--timer_countdown[t] != 0) continue;
        timer_countdown[t] = timer_period[t];
        uint8_t& count = regs[kTimerA + 4 * t];
        if (++count != 0) continue;
        ++timer_overflows;
        const uint32_t bit = kTimerPendingA << t;
        set_reg16(kScipd, reg16(kScipd) | bit);
        set_reg16(kMcipd, reg16(kMcipd) | bit);
    }
}

void Aica::apply_prescale(uint32_t timer) {
    // The low three bits of the register's high byte give a power of two from 1 to 128 samples: 3
    // means 8.
    const uint32_t period = 1u << (regs[kTimerA + 4 * timer + 1] & 7);
    // Rewriting the same prescale leaves the running countdown alone.
    if (period == timer_period[timer]) return;
    timer_period[timer] = period;
    timer_countdown[timer] = period;
}

// The lowest pending source sets the level, one bit from each SCILV register. For timer A (bit 6),
// bit 6 set in SCILV0 and SCILV2 but clear in SCILV1 gives level 5.
void Aica::update_sci() {
    const uint32_t pending = reg16(kScieb) & reg16(kScipd);
    if (pending == 0) {
        arm.set_fiq(false, 0);
        return;
    }
    uint32_t level = 0;
    // The mask guarantees that the search below ends by bit 10; a request above that keeps level
    // 0.
    if (pending & kPendingClearable) {
        uint32_t bit = 0;
        while (!(pending & (1u << bit))) ++bit;
        // Sources from bit 7 up share bit 7's level.
        const uint32_t k = bit < 7 ? bit : 7;
        for (uint32_t i = 0; i < 3; ++i) level |= ((regs[kScilv0 + 4 * i] >> k) & 1) << i;
    }
    arm.set_fiq(true, level);
}

void Aica::update_mci() {
    const uint32_t pending = reg16(kMcieb) & reg16(kMcipd);
    // Holly's own bit records whether the request is up, so raising and counting happen on a
    // change, not on each call.
    const bool raised = intc.test(kHollyAicaBit);
    if (pending != 0 && !raised) {
        intc.raise(kHollyAicaBit);
        ++sh4_irq_raises;
    } else if (pending == 0 && raised) {
        intc.clear(kHollyAicaBit);
    }
}

void Aica::store(uint32_t offset, uint32_t value, uint32_t size) {
    if (size == 1) {
        regs[offset] = static_cast<uint8_t>(value);
        return;
    }
    set_reg16(offset & ~1u, value);
}

bool Aica::write_control(uint32_t offset, uint32_t value, uint32_t size) {
    switch (offset) {
    case kDmaControl:
        // Accepted, but no transfer is made.
        store(offset, value, size);
        return true;
    case kTimerA:
    case kTimerA + 4:
    case kTimerA + 8:
        store(offset, value, size);
        // The store must come first, because the prescale is read back from the register. Writing
        // 0x0340 sets the count to 0x40 and the period to 8, so 192 steps remain until the wrap.
        apply_prescale((offset - kTimerA) / 4);
        return true;
    case kScieb:
    case kMcieb:
        // Also for a byte write: the enable bits 10-8 follow the value.
        set_reg16(offset, (value & 0xFF) | (value & kEnableHighBits));
        // A source that was already pending takes effect as soon as it is enabled.
        offset == kScieb ? update_sci() : update_mci();
        return true;
    case kScipd:
    case kMcipd:
        // Only the software request can be raised by a write.
        if (value & kSoftwareRequest) {
            set_reg16(offset, reg16(offset) | kSoftwareRequest);
            if (offset == kScipd) {
                ++sh4_to_arm_requests;
                update_sci();
            } else {
                ++arm_to_sh4_requests;
                update_mci();
            }
        }
        return true;
    case kScire:
    case kMcire: {
        const uint32_t pending = offset == kScire ? kScipd : kMcipd;
        // Ones in the value clear pending bits 10-0, and higher bits stay. Pending 0x0440 with
        // 0x0040 written leaves 0x0400.
        set_reg16(pending, reg16(pending) & (~value | ~kPendingClearable));
        offset == kScire ? update_sci() : update_mci();
        return true;
    }
    default:
        return false;
    }
}

void Aica::write_register(uint32_t address, uint32_t value, uint32_t size) {
    const uint32_t offset = address & kOffsetMask;
    // Registers are 16 bits wide, so a 32-bit write keeps its low halfword.
    if (size == 4) size = 2;
    value &= 0xFFFF;
    if (offset < kChannelEnd) {
        ++channel_writes;
        store(offset, value, size);
        // Channels are 0x80 bytes apart: offset 0x0184 is channel 3, register 0x04.
        mixer.write_channel(offset >> 7, offset & 0x7F, size);
        return;
    }
    if (offset >= kDspArea) {
        // Only the low halfword of each 32-bit slot exists here.
        if (address & 2) return;
        if (offset >= kDspWork && offset <= kDspWorkLast) {
            // These values are handed to the mixer and not stored in `regs`; read() fetches them
            // from there too.
            mixer.write_dsp_work(offset, value, size);
            return;
        }
        ++dsp_writes;
        store(offset, value, size);
        // The decoded program holds COEF and MADRS as well as MPRO.
        if (offset <= kMproLast) mixer.mark_program();
        return;
    }
    if ((offset & 0x7FFC) == kRing) {
        store(offset, value, size);
        mixer.update_ring();
        return;
    }
    if (write_control(offset, value, size)) return;
    if ((offset & 0x7FFC) == kArmReset) {
        if (size == 1) {
            regs[offset] = static_cast<uint8_t>(value);
        } else {
            regs[kArmReset + 1] = static_cast<uint8_t>(value >> 8);
            regs[kArmReset] = static_cast<uint8_t>(value);
        }
        // Bit 0 alone is kept: 1 holds the core, 0 lets it run. Writing 0 again does not restart
        // it, as set_running resets only a held core.
        regs[kArmReset] &= 1;
        arm.set_running(regs[kArmReset] == 0);
        return;
    }
    store(offset, value, size);
}

uint32_t Aica::read(uint32_t address, uint32_t size) {
    const uint32_t offset = address & kOffsetMask;
    if (offset >= kMidi && offset < kMonitorEnd) mixer.refresh_status(offset, size == 1);
    if (offset >= kDspWork && offset <= kDspWorkLast) {
        // The upper halfword of a slot reads as 0, matching the writes dropped in write_register.
        if (address & 2) return 0;
        return mixer.read_dsp_work(offset, size == 1 ? 1 : 2);
    }
    if (size == 1) return regs[offset];
    return reg16(offset & ~1u);
}

void Aica::write(uint32_t address, uint32_t value, uint32_t size) {
    // Counted here and not in write_register, which the ARM7's side calls directly with its own
    // counter.
    ++sh4_writes;
    write_register(address, value, size);
}

uint8_t* AicaArmSide::sound_ram() { return chip.memory.wave_ram; }

uint32_t AicaArmSide::read(uint32_t address, uint32_t size) {
    switch (address & 0x7FFC) {
    case Aica::kArmIrqLevel: return chip.arm.fiq_level;
    case Aica::kArmIrqClear: return 0;
    default: return chip.read(address, size);
    }
}

void AicaArmSide::write(uint32_t address, uint32_t value, uint32_t size) {
    switch (address & 0x7FFC) {
    case Aica::kArmIrqLevel:
        return;
    case Aica::kArmIrqClear:
        // Acknowledging ends the latched FIQ; if the line is still up, ack_fiq latches it again
        // with the newest level.
        if (value & 1) chip.arm.ack_fiq();
        return;
    default:
        ++chip.arm_writes;
        chip.write_register(address & Aica::kOffsetMask, value, size);
        return;
    }
}

}  // namespace korvo::aica
