#pragma once
// The per-sample steps of a channel's shaping units, inline in the render
// loop: amplitude envelope, filter, filter envelope and LFO.

#include <algorithm>

#include "engine/aica/channel.h"

namespace korvo::aica {

namespace step_detail {
constexpr int32_t kSilent = 0x3FF0000;
}  // namespace step_detail

inline void Channel::step_envelope() {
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
        if (eg_level >= step_detail::kSilent) {
            // Silent: the key reads as off, and the release step of the next
            // sample ends the channel.
            eg_level = step_detail::kSilent;
            eg_state = kRelease;
            clear_key_bit();
        }
        return;
    default:
        eg_level += static_cast<int32_t>(release_rate);
        if (eg_level >= step_detail::kSilent) end();
        return;
    }
}

inline int32_t Channel::filter(int32_t x) {
    if ((cutoff >> 16) != flt_coefficients.cutoff_step || flt_q != flt_coefficients.q) {
        update_filter_coefficients();
    }
    const FilterCoefficients& k = flt_coefficients;
    const int64_t carry = k.carry ? flt_residue : 0;
    const int64_t sum = k.a * flt_y1 + k.b * flt_y2 - (k.h * x + carry);
    flt_residue = -static_cast<int32_t>(sum & 0x3FFFFFFF);
    flt_y2 = flt_y1;
    flt_y1 = std::clamp(static_cast<int32_t>(sum >> 30), -0x80000, 0x7FFFF);
    return flt_y1;
}

inline void Channel::step_filter_envelope() {
    const uint32_t s = feg_stage;
    uint32_t target = 0;
    uint32_t rate = 0;
    if (s < 4) {
        target = feg_target[s];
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

inline void Lfo::step() {
    if (--countdown > 0) return;
    ++counter;
    countdown = period;
    derive();
}

}  // namespace korvo::aica
