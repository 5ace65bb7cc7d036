// The per-channel shaping units: amplitude envelope, resonant low-pass
// filter with its cutoff envelope, and the LFO.

#include <algorithm>

#include "engine/aica/channel.h"

namespace korvo::aica {

namespace {

uint32_t flv(const Channel& ch, uint32_t n) { return ch.reg(creg::kFlv0 + 4 * n) & 0x1FFF; }

}  // namespace

uint32_t Channel::effective_rate(uint32_t rate) const {
    const uint32_t key_scale = (reg(creg::kEnvelope2) >> 10) & 15;
    // KRS 15 turns key scaling off.
    if (key_scale == 15) return std::min(2 * rate, 63u);
    const uint32_t pitch = reg(creg::kPitch);
    const uint32_t octave = (pitch >> 11) & 15;
    const uint32_t fns_msb = (pitch >> 9) & 1;
    // (octave ^ 8) is the signed octave + 8, so t - 16 is 2 * (KRS + octave).
    const uint32_t t = 2 * (key_scale + (octave ^ 8));
    // The maximum with 16 stops scaling from lowering the rate, and it makes up for the - 16 even
    // where the unsigned difference wraps. Rate 10, KRS 2, OCT 1 and a clear top FNS bit give t 22
    // and a result of 26.
    const uint32_t r = 2 * rate - 16 + fns_msb + std::max(t, 16u);
    return std::min(r, 63u);
}

// The pitch and KRS enter these rates through effective_rate(), so a change to kPitch calls for
// this too.
void Channel::update_envelope_rates() {
    const uint32_t r1 = reg(creg::kEnvelope1);
    const uint32_t r2 = reg(creg::kEnvelope2);
    attack_div = attack_table[effective_rate(r1 & 31)];
    decay1_rate = decay_table[effective_rate((r1 >> 6) & 31)];
    // DL is left in its bit position, where it lines up with eg_level >> 16: a DL of 4 is level
    // 0x80.
    decay_level = r2 & 0x3E0;
    decay2_rate = decay_table[effective_rate((r1 >> 11) & 31)];
    release_rate = decay_table[effective_rate(r2 & 31)];
}

void Channel::update_filter() {
    const uint32_t level = reg(creg::kLevel);
    // Targets are set even with LPOFF, in the cutoff's format: FLV above bit 16, a fraction below
    // it.
    for (uint32_t s = 0; s < 4; ++s) feg_target[s] = (flv(*this, s + 1) << 16) & 0x1FFF0000;
    if (level & creg::kLpoff) {
        filter_on = false;
        return;
    }
    const uint32_t q = level & 31;
    bool any_level_below_top = false;
    for (uint32_t n = 0; n < 5; ++n) {
        if ((flv(*this, n) & 0x1FF8) != 0x1FF8) any_level_below_top = true;
    }
    // Wide open at every stage with flat resonance is a plain pass-through.
    filter_on = any_level_below_top || q != 4;
    if (!filter_on) return;
    flt_q = q_table[q];
    const uint32_t rates1 = reg(creg::kFilterRates1);
    const uint32_t rates2 = reg(creg::kFilterRates2);
    feg_rate[0] = decay_table[effective_rate((rates1 >> 8) & 31)];
    feg_rate[1] = decay_table[effective_rate(rates1 & 31)];
    feg_rate[2] = decay_table[effective_rate((rates2 >> 8) & 31)];
    feg_rate[3] = decay_table[effective_rate(rates2 & 31)];
}

void Channel::update_filter_coefficients() {
    FilterCoefficients& k = flt_coefficients;
    const int64_t m = (cutoff >> 16) & 0x1FF;
    const uint32_t e = cutoff >> 25;
    // The coefficients count in units of 2^-30, which filter() shifts out. A cutoff step of 0x1000
    // gives m 0, e 8, f 4194304 and h 16128.
    const int64_t f = (m + 512) << (e + 5);
    const int64_t h = static_cast<int64_t>(
        ((static_cast<uint64_t>(m + 512) << (2 * e)) * static_cast<uint64_t>((m + 511) >> 3)) >> 17);
    const int64_t qf = (flt_q * f) / 4096;
    k.cutoff_step = cutoff >> 16;
    k.q = flt_q;
    // a + b is 2^30 - h at any resonance, so while h is above 0 the gain for a steady input is -1:
    // full level, sign turned.
    k.a = (int64_t{1} << 31) - h - f - qf;
    k.b = qf + f - (int64_t{1} << 30);
    k.h = h;
    k.carry = e >= 1;
}

void Channel::setup_lfo() {
    const uint32_t r = reg(creg::kLfo);
    lfo.am_wave = (r >> 3) & 3;
    lfo.pm_wave = (r >> 8) & 3;
    if (lfo.am_wave == 3 && lfo.pm_wave == 3) {
        lfo.period = 1;
    } else {
        const int32_t freq = static_cast<int32_t>((r >> 10) & 31);
        const int32_t hi = freq >> 2;
        const int32_t lo = freq & 3;
        // Rates 0 and 31 give periods of 1020 samples and 1 sample, so the period never falls
        // below 1.
        lfo.period = (8 - lo) * (1 << (7 - hi)) - 4;
    }
    lfo.countdown = lfo.period;
    // Depth 0 shifts the 8-bit wave out entirely; depth 7 leaves values up to 127.
    lfo.am_shift = static_cast<uint8_t>(8 - (r & 7));
    lfo.pm_row = &pitch_lfo_table()[(r >> 5) & 7];
    if (r & 0x8000) lfo.counter = 0;
    lfo.derive();
}

namespace {

// Maps the 8-bit counter to 0-255 as a saw, square, triangle or scrambled wave. The scrambled one
// takes each value once in 256 counts, since 109 is odd, and then repeats the same order.
uint32_t wave_value(uint32_t wave, uint32_t c) {
    switch (wave) {
    case 0: return c;
    case 1: return c < 128 ? 0 : 255;
    case 2: return c < 128 ? 2 * c : 2 * (255 - c);
    default: return (c * 109 + 57) & 255;
    }
}

}  // namespace

void Lfo::derive() {
    am = static_cast<uint8_t>(wave_value(am_wave, counter) >> am_shift);
    pm = (*pm_row)[wave_value(pm_wave, counter)];
}

}  // namespace korvo::aica
