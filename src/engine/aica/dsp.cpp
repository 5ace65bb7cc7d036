// The effect DSP: program decode, the per-sample run over the channels'
// effect sends with the ring buffer in wave RAM, and the guest's window on
// its work registers.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/aica/mixer.h"

namespace korvo::aica {

namespace {

constexpr int32_t kMax24 = 0x7FFFFF;
constexpr int32_t kMin24 = -0x800000;

// Adds through unsigned so that an overflow wraps; a signed overflow would be undefined.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrap_shl(int32_t a, uint32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

// The work window's register of an offset in 0x4000-0x457F, and how many
// low bits its low word holds.
template <class Value>
struct WorkRegister {
    Value* value;
    uint32_t low_bits;
};

}  // namespace

// Gives the ring a default; update_ring() takes it from the register. The dirty mark makes the
// next run_dsp() decode before it tests dsp_idle. mdec_ct must not be 0 between runs, as run_dsp()
// decrements it before comparing with 0.
void Mixer::reset_dsp() {
    temp.fill(0);
    mems.fill(0);
    mixs.fill(0);
    program.fill(DspStep{});
    step_count = 0;
    dsp_idle = true;
    dsp_dirty = true;
    ring_base = 0;
    ring_mask = 0x7FFF;
    mdec_ct = 1;
}

void Mixer::update_ring() {
    const uint32_t ring = reg16(mreg::kRing);
    // The mask counts 16-bit words and the base counts bytes: kRing 0x2001 gives a mask of 0x3FFF
    // and a base of 0x800.
    ring_mask = (8192u << ((ring >> 13) & 3)) - 1;
    ring_base = (ring & 0x3FF) * 2048;
}

// Turns the register image into program[]. The steps keep pointers into this mixer's mems and mixs
// and into regs, so they hold only while those stay in place.
void Mixer::decode_program() {
    dsp_idle = true;
    dsp_dirty = false;
    step_count = 0;
    // Static, since the decoded steps keep its address after the return.
    static constexpr int32_t kNoInput = 0;
    for (uint32_t i = 0; i < kDspSteps; ++i) {
        const uint32_t base = mreg::kMpro + 16 * i;
        DspStep& s = program[i];
        s = DspStep{};
        bool zero = true;
        for (uint32_t b = 0; b < 16; ++b) zero = zero && regs[base + b] == 0;
        // An all-zero step decodes like any other: it loads ACC with
        // TEMP[MDEC_CT] + TEMP[MDEC_CT] * FRC and stores nothing.
        const uint32_t h0 = reg16(base);
        const uint32_t h1 = reg16(base + 4);
        const uint32_t h2 = reg16(base + 8);
        const uint32_t h3 = reg16(base + 12);
        s.tra = static_cast<uint8_t>((h0 >> 9) & 0x7F);
        s.twa = static_cast<uint8_t>((h0 >> 1) & 0x7F);
        s.ysel = static_cast<uint8_t>((h1 >> 13) & 3);
        const uint32_t ira = (h1 >> 7) & 0x3F;
        s.iwt_to = &mems[(h1 >> 1) & 0x1F];
        s.efreg = regs + mreg::kEfreg + 4 * ((h2 >> 8) & 15);
        s.shift = static_cast<uint8_t>((h2 >> 4) & 3);
        const uint32_t masa = (h3 >> 9) & 0x3F;
        // As a factor, 4096 stands for 1: COEF 0x4000 becomes 2048, a half, and 0x8000 becomes
        // -4096.
        s.coef = static_cast<int16_t>(reg16(mreg::kCoef + 4 * i)) >> 3;
        s.madrs = reg16(mreg::kMadrs + 4 * masa) + ((h3 & 0x80) ? 1 : 0);
        if (ira < 32) {
            s.input = &mems[ira];
        } else if (ira < 48) {
            s.input = &mixs[ira - 32];
            s.input_shift = 4;
        } else {
            s.input = &kNoInput;
        }
        // SHIFT 0 and 1 saturate to 24 bits, 2 wraps, 3 passes ACC as it is.
        s.shift_left = s.shift == 1 || s.shift == 2 ? 1 : 0;
        const bool saturate = s.shift < 2;
        s.low = saturate ? kMin24 : INT64_MIN;
        s.high = saturate ? kMax24 : INT64_MAX;
        s.b_mask = (h2 & 0x2) ? 0 : ~0u;
        s.b_negate = (h2 & 0x4) ? ~0u : 0;
        // A read on odd step i lands in the slot that step i + 2 takes: step 1 fills slot 3 for
        // step 3. Even slots are never filled, so IWT on an even step loads 0.
        s.rd_take = static_cast<uint8_t>(i & 3);
        s.rd_fill = static_cast<uint8_t>((i & 3) ^ 2);
        uint16_t f = 0;
        auto set = [&f](bool on, uint16_t flag) {
            if (on) f |= flag;
        };
        set(h0 & 0x100, DspStep::kTwt);
        set(h1 & 0x8000, DspStep::kXsel);
        set(h1 & 0x40, DspStep::kIwt);
        set(h2 & 0x8000, DspStep::kTable);
        set(h2 & 0x4000, DspStep::kMwt);
        set(h2 & 0x2000, DspStep::kMrd);
        set(h2 & 0x1000, DspStep::kEwt);
        set(h2 & 0x80, DspStep::kAdrl);
        set(h2 & 0x40, DspStep::kFrcl);
        set(h2 & 0x8, DspStep::kYrl);
        set(h2 & 0x1, DspStep::kBsel);
        set(h3 & 0x100, DspStep::kAdreb);
        // Memory is reached on the odd steps only.
        set((i & 1) && (h2 & 0x6000), DspStep::kMemory);
        s.flags = f;
        // Zero steps between others still run. Those at the end are left out, which changes
        // nothing, as they would only alter the local acc.
        if (zero) continue;
        dsp_idle = false;
        step_count = static_cast<int32_t>(i + 1);
    }
}

// Runs after the channels have filled mixs and before mix() adds the EFREG returns. ACC, ADRS, Y
// and pending reads start at 0 in each run, while temp, mems, EFREG and wave RAM carry over. An
// idle program returns before mdec_ct moves.
void Mixer::run_dsp() {
    if (dsp_dirty) decode_program();
    if (dsp_idle) return;
    // What the loop uses on every step is held in locals: the stores to wave
    // RAM and EFREG go through byte pointers, which may alias any member.
    int32_t* const tmp = temp.data();
    uint8_t* const ram = wave;
    const uint32_t mdec = mdec_ct;
    const uint32_t ring = ring_mask;
    const uint32_t ring_at = ring_base;
    int32_t acc = 0;
    int32_t adrs = 0;
    // Y by YSEL: FRC, the step's COEF, YREG's high 13 and middle 12 bits.
    int32_t y_of[4] = {};
    int32_t rd[4] = {};
    const DspStep* const end = program.data() + step_count;
    for (const DspStep* s = program.data(); s != end; ++s) {
        const uint32_t f = s->flags;
        const int32_t inputs = wrap_shl(*s->input, s->input_shift);
        if (f & DspStep::kIwt) *s->iwt_to = rd[s->rd_take];
        // TEMP turns with mdec_ct, which falls by one per run: a value written at address n is
        // read at n + 1 in the next sample.
        const int32_t t = tmp[(s->tra + mdec) & 127];
        const uint32_t b_source = static_cast<uint32_t>((f & DspStep::kBsel) ? acc : t);
        // With b_negate all ones this is ~v + 1, so 5 becomes -5; with b_mask 0 it is 0 either
        // way.
        const int32_t b = static_cast<int32_t>(((b_source & s->b_mask) ^ s->b_negate) - s->b_negate);
        const int32_t x = (f & DspStep::kXsel) ? inputs : t;
        y_of[1] = s->coef;
        // Y is taken before YRL and FRCL update y_of, so what this step latches serves later
        // steps.
        const int32_t y = y_of[s->ysel];
        if (f & DspStep::kYrl) {
            y_of[2] = inputs >> 11;
            y_of[3] = (inputs >> 4) & 0xFFF;
        }
        // acc still holds the previous step's result, so the stores below lag the multiply by one
        // step. With SHIFT 1, 0x500000 doubles to 0xA00000 and is held at 0x7FFFFF.
        const int32_t shifted =
            static_cast<int32_t>(std::clamp(int64_t{acc} << s->shift_left, s->low, s->high));
        if (f & DspStep::kTwt) tmp[(s->twa + mdec) & 127] = shifted;
        if (f & DspStep::kFrcl) y_of[0] = s->shift == 3 ? shifted & 0xFFF : shifted >> 11;
        // The byte stores come last: they may alias the step and the state.
        uint8_t* stored = nullptr;
        if (f & DspStep::kMemory) {
            uint32_t a = s->madrs;
            if (f & DspStep::kAdreb) a += static_cast<uint32_t>(adrs) & 0xFFF;
            // A table address stands still. The other kind moves with mdec_ct, so a word written
            // at address n is found at n + 1 a sample later, which makes a delay line.
            const uint32_t word_index = (f & DspStep::kTable) ? (a & 0xFFFF) : ((a + mdec) & ring);
            // The ring may reach past the end of wave RAM: it wraps.
            uint8_t* const at = ram + ((word_index * 2 + ring_at) & (kWaveRamSize - 2));
            // The load comes before the deferred store, so a step with both MRD and MWT reads the
            // old word.
            if (f & DspStep::kMrd) rd[s->rd_fill] = dsp_word_to_value(at[0] | at[1] << 8);
            if (f & DspStep::kMwt) stored = at;
        }
        // The product needs 64 bits before the shift. With x 4096 and y 2048, 2048 is added to b.
        acc = wrap_add(b, static_cast<int32_t>((int64_t{x} * y) >> 12));
        // Latched after the memory address was formed, so ADRL acts from the next step on.
        if (f & DspStep::kAdrl) adrs = s->shift == 3 ? shifted >> 12 : inputs >> 16;
        uint8_t* const out = (f & DspStep::kEwt) ? s->efreg : nullptr;
        if (stored != nullptr) {
            const uint32_t word = dsp_value_to_word(shifted);
            stored[0] = static_cast<uint8_t>(word);
            stored[1] = static_cast<uint8_t>(word >> 8);
        }
        if (out != nullptr) {
            const uint32_t value = static_cast<uint32_t>(shifted >> 8);
            out[0] = static_cast<uint8_t>(value);
            out[1] = static_cast<uint8_t>(value >> 8);
        }
    }
    // The reload value is a multiple of both the ring length and 128, so it stands in for 0 and
    // neither TEMP nor the ring jumps.
    if (--mdec_ct == 0) mdec_ct = ring_mask + 1;
}

namespace {

// A register spans 8 bytes, with its low and high words 4 bytes apart: 0x4014 is the high word of
// temp[2]. The offset must lie from kTemp up to, but not including, kWorkEnd.
template <class M>
auto work_register(M& m, uint32_t offset) {
    using R = WorkRegister<std::remove_reference_t<decltype(m.temp[0])>>;
    if (offset < mreg::kMems) return R{&m.temp[(offset - mreg::kTemp) >> 3], 8};
    if (offset < mreg::kMixs) return R{&m.mems[(offset - mreg::kMems) >> 3], 8};
    return R{&m.mixs[(offset - mreg::kMixs) >> 3], 4};
}

}  // namespace

uint32_t Mixer::read_dsp_work(uint32_t offset, uint32_t size) const {
    const auto r = work_register(*this, offset);
    const uint32_t v = static_cast<uint32_t>(*r.value);
    // A TEMP value of 0x123456 reads as 0x56 in the low word and 0x1234 in the high word.
    const uint32_t word = (offset & 4) ? (v >> r.low_bits) & 0xFFFF : v & ((1u << r.low_bits) - 1);
    if (size != 1) return word;
    return (offset & 1) ? (word >> 8) & 0xFF : word & 0xFF;
}

void Mixer::write_dsp_work(uint32_t offset, uint32_t value, uint32_t size) {
    ++dsp_work_writes;
    const auto r = work_register(*this, offset);
    uint32_t v = static_cast<uint32_t>(*r.value);
    const uint32_t low_mask = (1u << r.low_bits) - 1;
    if (!(offset & 4)) {
        if (size == 1 && (offset & 1)) return;
        v = (v & ~low_mask) | (value & low_mask);
    } else if (size != 1) {
        // Sign extension fills the bits above the field, so 0x8000 written here makes the whole
        // 32-bit value negative, as the DSP's arithmetic expects.
        const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
        v = (v & low_mask) | (high << r.low_bits);
    } else if (!(offset & 1)) {
        const uint32_t field = 0xFFu << r.low_bits;
        v = (v & ~field) | ((value & 0xFF) << r.low_bits);
    } else {
        const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
        const uint32_t keep = (1u << (r.low_bits + 8)) - 1;
        v = (v & keep) | (high << (r.low_bits + 8));
    }
    *r.value = static_cast<int32_t>(v);
}

}  // namespace korvo::aica
