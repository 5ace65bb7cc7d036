// The sound generator's channel side and its per-sample mix.

#include "engine/aica/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/aica/probe.h"

namespace korvo::aica {

namespace {

constexpr int32_t kSilent = 0x3FF0000;
constexpr int32_t kSoftKnee = 24576;
constexpr float kSoftRange = 8191.0f;

}  // namespace

// Borrows regs and wave, which must outlive the mixer. reset() reads and changes regs at once, so
// the register file must be in place already.
Mixer::Mixer(uint8_t* regs, uint8_t* wave)
    : regs(regs), wave(wave), channels(std::make_unique<Channel[]>(kChannels)) {
    reset();
}

void Mixer::reset() {
    reset_dsp();
    // All channels get their pointers before any register is replayed, because key_execute() walks
    // the whole set.
    for (uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = channels[c];
        // The noise generator runs on across resets.
        const uint32_t noise = ch.noise_state;
        ch = Channel{};
        ch.noise_state = noise;
        ch.lfo.pm_row = &pitch_lfo_table()[0];
        ch.mixer = this;
        ch.wave = wave;
        ch.regs = regs + c * mreg::kChannelStride;
        ch.index = c;
    }
    // Rebuilds the derived state from the registers as they stand. The pass after it forces every
    // channel silent and released, whatever the replay may have started.
    for (uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = channels[c];
        for (uint32_t reg = 0; reg < mreg::kChannelStride; reg += 2) ch.write(reg, 2);
    }
    for (uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = channels[c];
        ch.active = false;
        ch.eg_state = kRelease;
        ch.clear_key_bit();
        ch.eg_level = kSilent;
        ch.position = 0;
    }
    key_ons = 0;
    samples = 0;
    nonzero_samples = 0;
}

void Mixer::write_channel(uint32_t channel, uint32_t reg, uint32_t size) {
    channel &= kChannels - 1;
    reg &= mreg::kChannelStride - 1;
    // The guest's value is already in the register, so the probe line shows the word after the
    // write.
    if (probe_window(samples)) {
        const uint32_t offset = channel * mreg::kChannelStride + (reg & ~1u);
        probe_write_line(channel, reg, size, reg16(offset), samples);
    }
    channels[channel].write(reg, size);
}

void Mixer::key_execute(uint32_t writer) {
    // KYONEX acts as a trigger: its bit, in the high byte, is cleared here so that it does not
    // stay set.
    channels[writer].regs[creg::kKeyFormat + 1] &= static_cast<uint8_t>(~(creg::kKeyExecute >> 8));
    for (uint32_t c = 0; c < kChannels; ++c) {
        Channel& ch = channels[c];
        const bool key = (ch.reg(creg::kKeyFormat) & creg::kKeyOn) != 0;
        // A key bit that agrees with the channel's state does nothing, so a note that still sounds
        // is not restarted and a released one is not released again.
        if (key && ch.eg_state == kRelease) {
            ch.key_on();
        } else if (!key && ch.eg_state != kRelease) {
            ch.key_off();
        }
    }
}

unsigned Mixer::active_channels() const {
    unsigned n = 0;
    for (uint32_t c = 0; c < kChannels; ++c) n += channels[c].active ? 1 : 0;
    return n;
}

void Mixer::refresh_status(uint32_t offset, bool byte_access) {
    Channel& ch = channels[(reg16(mreg::kMonitorSelect) >> 8) & 63];
    switch (offset & ~1u) {
    case mreg::kMidi:
        // No MIDI: input and output always empty.
        set_reg16(mreg::kMidi, (reg16(mreg::kMidi) & ~0x1F00u) | 0x0900u);
        return;
    case mreg::kMonitorEnvelope: {
        const uint32_t level = static_cast<uint32_t>(ch.eg_level >> 16);
        // Levels from 0x3C0 up read as all ones.
        const uint32_t eg = level >= 0x3C0 ? 0x1FFF : level;
        // With the loop end reached, state kDecay2 and level 0x123, the register reads 0xC123.
        set_reg16(mreg::kMonitorEnvelope, (ch.loop_end_reached ? 0x8000u : 0) | (ch.eg_state & 3) << 13 | eg);
        // A byte read of the low half leaves the loop flag for the read of
        // the high half, which holds it.
        if (!(byte_access && offset == mreg::kMonitorEnvelope)) ch.loop_end_reached = false;
        return;
    }
    case mreg::kMonitorPosition: {
        uint32_t position = ch.position;
        // The reported position goes no higher than loop_end - 3: with a loop end of 100, 98 reads
        // as 97. The test for at least 4 keeps the unsigned subtraction from wrapping.
        if (ch.loop_end >= 4 && ch.loop_end > ch.loop_start && ch.loop_end - 3 < position) {
            position = ch.loop_end - 3;
        }
        set_reg16(mreg::kMonitorPosition, position & 0xFFFF);
        return;
    }
    default:
        return;
    }
}

void Mixer::add_effect_returns(int32_t& left, int32_t& right) const {
    for (uint32_t i = 0; i < 16; ++i) {
        const int32_t v = static_cast<int16_t>(reg16(mreg::kEfreg + 4 * i));
        const uint32_t level_pan = reg16(mreg::kEffectOut + 4 * i);
        const int32_t a = (v * mix_gain[(level_pan >> 8) & 15]) >> 15;
        // Bit 4 of the pan picks the side that gets this second gain; the other side gets a as it
        // is. Pan 0x13 puts a on the left and a scaled by mix_gain[12] on the right.
        const int32_t b = (mix_gain[15 - (level_pan & 15)] * a) >> 15;
        if (level_pan & 0x10) {
            left += a;
            right += b;
        } else {
            left += b;
            right += a;
        }
    }
}

void Mixer::master_stage(int32_t& left, int32_t& right) const {
    const uint32_t master = reg16(mreg::kMaster);
    if (master & mreg::kMono) {
        // Summed in 64 bits, since the two sides together may not fit in 32.
        const int32_t mono = static_cast<int32_t>((int64_t{left} + right) >> 1);
        left = right = mono;
    }
    const int64_t volume = mix_gain[master & 15];
    left = static_cast<int32_t>((left * volume) >> 15);
    right = static_cast<int32_t>((right * volume) >> 15);
    if (master & mreg::kDivideBy4) {
        left >>= 2;
        right >>= 2;
    }
}

// The curve leaves the knee with slope 1, so there is no corner, and it cannot pass 24576 + 8191 =
// 32767. An input of 32767 gives 30814.
int32_t soft_clip_value(int32_t v) {
    const float a = std::fabs(static_cast<float>(v));
    if (!(a > static_cast<float>(kSoftKnee))) return v;
    const float y = std::tanh((a - static_cast<float>(kSoftKnee)) / kSoftRange) * kSoftRange +
                    static_cast<float>(kSoftKnee);
    const int32_t magnitude = static_cast<int32_t>(y);
    return v < 0 ? -magnitude : magnitude;
}

// The order matters: mixs is cleared before the channels add their sends, the DSP then works on
// those sends, its returns join the dry pair, and the master stage acts on the sum.
void Mixer::mix(int16_t& out_left, int16_t& out_right) {
    const uint64_t k = samples++;
    probing = probe_window(k);
    if (probing) probe_snapshot(regs);
    int32_t left = 0;
    int32_t right = 0;
    mixs.fill(0);
    // While probing, the channels go one at a time through Channel::mix() in place of
    // mix_channels().
    if (probing) {
        for (uint32_t c = 0; c < kChannels; ++c) {
            if (channels[c].active) channels[c].mix(left, right);
        }
    } else {
        mix_channels(left, right);
    }
    set_reg16(mreg::kExts, 0);
    set_reg16(mreg::kExts + 4, 0);
    run_dsp();
    const int32_t dry_left = left;
    const int32_t dry_right = right;
    // An idle run does not refresh EFREG, so what it still holds is kept out of the output.
    if (!dsp_idle) add_effect_returns(left, right);
    if (probing) probe_sample_line(k, dry_left, dry_right, left - dry_left, right - dry_right);
    master_stage(left, right);
    if (soft_clip != nullptr && *soft_clip) {
        left = soft_clip_value(left);
        right = soft_clip_value(right);
    }
    // Needed when soft clipping is off, since the sum can then exceed 16 bits and the casts below
    // would wrap it.
    left = std::clamp(left, -32768, 32767);
    right = std::clamp(right, -32768, 32767);
    if (left != 0 || right != 0) ++nonzero_samples;
    out_left = static_cast<int16_t>(left);
    out_right = static_cast<int16_t>(right);
}

}  // namespace korvo::aica
