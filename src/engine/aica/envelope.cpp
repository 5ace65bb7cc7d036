// The per-channel shaping units: amplitude envelope, resonant low-pass
// filter with its cutoff envelope, and the LFO.

#include <algorithm>

#include "engine/aica/channel.h"

namespace korvo::aica {

namespace {

constexpr int32_t kSilent = 0x3FF0000;
constexpr uint32_t kCutoffMask = 0x1FFF0000;

uint32_t flv(const Channel& ch, uint32_t n) { return ch.reg(creg::kFlv0 + 4 * n) & 0x1FFF; }

}  // namespace

uint32_t Channel::effective_rate(uint32_t rate) const {
    const uint32_t key_scale = (reg(creg::kEnvelope2) >> 10) & 15;
    if (key_scale == 15) return std::min(2 * rate, 63u);
    const uint32_t pitch = reg(creg::kPitch);
    const uint32_t octave = (pitch >> 11) & 15;
    const uint32_t fns_msb = (pitch >> 9) & 1;
    // (octave ^ 8) is the signed octave + 8, so t - 16 is 2 * (KRS + octave).
    const uint32_t t = 2 * (key_scale + (octave ^ 8));
    const uint32_t r = 2 * rate - 16 + fns_msb + std::max(t, 16u);
    return std::min(r, 63u);
}

void Channel::update_envelope_rates() {
    const uint32_t r1 = reg(creg::kEnvelope1);
    const uint32_t r2 = reg(creg::kEnvelope2);
    attack_div = attack_table[effective_rate(r1 & 31)];
    decay1_rate = decay_table[effective_rate((r1 >> 6) & 31)];
    decay_level = r2 & 0x3E0;
    decay2_rate = decay_table[effective_rate((r1 >> 11) & 31)];
    release_rate = decay_table[effective_rate(r2 & 31)];
}

void Channel::step_envelope() {
    switch (eg_state) {
    case kAttack: {
        if (attack_div == 0) return;
        const uint64_t q = (static_cast<uint64_t>(eg_level) << 16) / attack_div;
        eg_level = static_cast<int32_t>(eg_level - static_cast<int64_t>(q) - 1);
        if (eg_level <= 0xFFFF) {
            eg_level = 0;
            // A linked attack holds until the position reaches the loop start.
            if (!link()) eg_state = kDecay1;
        }
        return;
    }
    case kDecay1:
        eg_level += static_cast<int32_t>(decay1_rate);
        if (static_cast<uint32_t>(eg_level >> 16) >= decay_level) eg_state = kDecay2;
        return;
    case kDecay2:
        eg_level += static_cast<int32_t>(decay2_rate);
        if (eg_level >= kSilent) {
            // Silent: the key reads as off, and the release step of the next
            // sample ends the channel.
            eg_level = kSilent;
            eg_state = kRelease;
            clear_key_bit();
        }
        return;
    default:
        eg_level += static_cast<int32_t>(release_rate);
        if (eg_level >= kSilent) end();
        return;
    }
}

void Channel::update_filter() {
    const uint32_t level = reg(creg::kLevel);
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

int32_t Channel::filter(int32_t x) {
    const int64_t m = (cutoff >> 16) & 0x1FF;
    const uint32_t e = cutoff >> 25;
    const int64_t f = (m + 512) << (e + 5);
    const int64_t h = static_cast<int64_t>(
        ((static_cast<uint64_t>(m + 512) << (2 * e)) * static_cast<uint64_t>((m + 511) >> 3)) >> 17);
    const int64_t qf = (flt_q * f) / 4096;
    const int64_t a = (int64_t{1} << 31) - h - f - qf;
    const int64_t b = qf + f - (int64_t{1} << 30);
    const int64_t carry = e >= 1 ? flt_residue : 0;
    const int64_t sum = a * flt_y1 + b * flt_y2 - (h * x + carry);
    flt_residue = -static_cast<int32_t>(sum & 0x3FFFFFFF);
    flt_y2 = flt_y1;
    flt_y1 = std::clamp(static_cast<int32_t>(sum >> 30), -0x80000, 0x7FFFF);
    return flt_y1;
}

void Channel::step_filter_envelope() {
    const uint32_t s = feg_stage;
    uint32_t target = 0;
    uint32_t rate = 0;
    if (s < 4) {
        target = (flv(*this, s + 1) << 16) & kCutoffMask;
        rate = feg_rate[s];
    }
    if (target > cutoff) {
        cutoff += std::min(rate, target - cutoff);
    } else if (cutoff > target) {
        cutoff -= std::min(rate, cutoff - target);
    } else if (s <= 1) {
        // Stage 2 holds at FLV3 until the key goes off.
        feg_stage = s + 1;
    }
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
        lfo.period = (8 - lo) * (1 << (7 - hi)) - 4;
    }
    lfo.countdown = lfo.period;
    lfo.am_shift = static_cast<uint8_t>(8 - (r & 7));
    lfo.pm_row = &pitch_lfo_table()[(r >> 5) & 7];
    if (r & 0x8000) lfo.counter = 0;
    lfo.derive();
}

namespace {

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

void Lfo::step() {
    if (--countdown > 0) return;
    ++counter;
    countdown = period;
    derive();
}

}  // namespace korvo::aica
