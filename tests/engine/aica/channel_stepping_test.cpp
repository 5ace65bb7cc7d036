// A channel's stepping over many samples at once (arithmetic for PCM and
// noise, a tight decode loop for ADPCM) against a plain reference that takes
// every sample as its own step: output and channel state sample for sample.

#include <gtest/gtest.h>

#include <string>

#include "mixer_fixture.h"

namespace korvo::aica {
namespace {

using test::MixerFixture;

// Checks a channel's fetch by playing each combination of format, pitch and region on two Players
// with identical wave data and registers. One keeps the fetch the channel chose; the other gets
// reference_fetch, which moves the position one sample at a time, applies the link and end rules,
// and leaves reference_load to fill current and next. Any register write may replace the fetch
// pointer, so Player reinstalls the reference after each write and after key on. The two are
// compared after every output sample, and the first difference stops that combination only.
constexpr uint32_t kWaveMask = kWaveRamSize - 1;

// The stream source ends on a multiple of four, rounded up: a loop_end of 357 gives 360. The other
// sources use loop_end as written.
uint32_t reference_end(const Channel& ch, Source s) {
    return s == Source::kAdpcmStream ? (ch.loop_end + 3) & ~3u : ch.loop_end;
}

// Two samples share a byte, low nibble first: p = 5 takes the high nibble of byte start + 2.
uint32_t reference_nibble(const Channel& ch, uint32_t p) {
    const uint8_t byte = ch.wave[(ch.start + p / 2) & kWaveMask];
    return (p & 1) ? byte >> 4 : byte & 15;
}

// Decoding updates current and adpcm_step in place, so positions must be visited in order, each
// once. The first arrival at loop_start saves the state from before its nibble; later arrivals
// restore it, so every pass decodes alike. The stream source carries its running state across the
// loop.
void reference_decode_own(Channel& ch, Source s, uint32_t p) {
    if (s == Source::kAdpcm && p == ch.loop_start) {
        if (ch.adpcm_loop_saved) {
            ch.adpcm_step = ch.adpcm_loop_step;
            ch.current = ch.adpcm_loop_sample;
        } else {
            ch.adpcm_loop_saved = true;
            ch.adpcm_loop_step = ch.adpcm_step;
            ch.adpcm_loop_sample = ch.current;
        }
    }
    adpcm_decode(reference_nibble(ch, p), ch.current, ch.adpcm_step);
}

int32_t reference_sample(const Channel& ch, Source s, uint32_t p) {
    if (s == Source::kPcm8) return static_cast<int8_t>(ch.wave[(ch.start + p) & kWaveMask]) * 256;
    // This mask also clears bit 0, so a is even and a + 1 cannot run past the end of wave RAM.
    const uint32_t a = (ch.start + 2 * p) & (kWaveRamSize - 2);
    return static_cast<int16_t>(ch.wave[a] | ch.wave[a + 1] << 8);
}

void reference_load(Channel& ch, Source s) {
    const uint32_t p = ch.position;
    const uint32_t end = reference_end(ch, s);
    // The look-ahead wraps to loop_start even when the loop bit is off: with 100 and 357, position
    // 356 pairs with 100. When loop_start is not below the end, it is simply p + 1.
    const uint32_t q = p + 1 >= end && ch.loop_start < end ? ch.loop_start : p + 1;
    switch (s) {
    case Source::kPcm16:
    case Source::kPcm8:
        ch.current = reference_sample(ch, s, p);
        ch.next = reference_sample(ch, s, q);
        return;
    case Source::kNoise: {
        // The generator advances twice per load, however many positions the step crossed, and the
        // next load continues from x2.
        const uint32_t x1 = ch.noise_state * 1103515245u + 12345u;
        const uint32_t x2 = x1 * 1103515245u + 12345u;
        ch.current = static_cast<int32_t>(x1) >> 16;
        ch.next = static_cast<int32_t>(x2) >> 16;
        ch.noise_state = x2;
        return;
    }
    default: {
        reference_decode_own(ch, s, p);
        // The look-ahead decodes on copies, because position q is decoded again for real when the
        // channel reaches it. Across the loop it must start from the saved state, as that later
        // decode will.
        int32_t sample = ch.current;
        int32_t step = ch.adpcm_step;
        if (s == Source::kAdpcm && q == ch.loop_start && ch.adpcm_loop_saved) {
            sample = ch.adpcm_loop_sample;
            step = ch.adpcm_loop_step;
        }
        adpcm_decode(reference_nibble(ch, q), sample, step);
        ch.next = sample;
        return;
    }
    }
}

// One step per sample, as the hardware describes it.
void reference_fetch(Channel& ch, uint32_t samples) {
    const Source s = ch.source();
    const bool loop = (ch.reg(creg::kKeyFormat) & creg::kLoop) != 0;
    const uint32_t end = reference_end(ch, s);
    for (uint32_t left = samples; left > 0; --left) {
        ++ch.position;
        if (ch.link() && ch.eg_state == kAttack && ch.position >= ch.loop_start) ch.eg_state = kDecay1;
        if (ch.position >= end) {
            // Equal start and end still loop, repeating one position. With loop_start past the end
            // (3000 and 200), the channel plays on through 2999 and ends at 3000, looped or not.
            if (loop && ch.loop_start <= end) {
                ch.loop_end_reached = true;
                ch.position = ch.loop_start;
            } else if (!(ch.loop_start > end && ch.position < ch.loop_start)) {
                ch.end();
                return;
            }
        }
        // Each ADPCM sample depends on the one before, so skipped positions are decoded too. The
        // last is left to reference_load; decoding it here as well would apply its nibble twice.
        if ((s == Source::kAdpcm || s == Source::kAdpcmStream) && left > 1) {
            reference_decode_own(ch, s, ch.position);
            ch.next = 0;
        }
    }
    reference_load(ch, s);
}

struct Region {
    const char* name;
    uint32_t loop_start, loop_end;
    bool loop, link;
    // Loop registers written while the channel plays (at sample 700), or
    // none when both are 0.
    uint32_t later_start = 0, later_end = 0;
};

const Region kRegions[] = {
    {"WholeRangeLooping", 0, 0xFFFF, true, false},
    {"WholeRangeOneShot", 0, 0xFFFF, false, false},
    {"LoopOf257", 100, 357, true, false},
    {"LoopOf257Linked", 1000, 1257, true, true},
    {"OneShotOf1000", 0, 1000, false, false},
    {"OneShotLinked", 3000, 5000, false, true},
    {"LoopOfOne", 10, 11, true, false},
    {"LoopStartAtTheEnd", 50, 50, true, false},
    {"LoopStartPastTheEnd", 3000, 200, true, false},
    {"LoopStartPastTheEndOneShot", 3000, 200, false, false},
    {"EndMovedBelowThePosition", 0, 0xFFFF, true, false, 40, 90},
    {"EndMovedBelowThePositionOneShot", 0, 0xFFFF, false, false, 400, 90},
};

struct Pitch {
    const char* name;
    uint32_t value;  // register 0x18
};

// Bits 11 to 14 hold a signed octave and the low ten bits a fraction: 0x0A00 is 2 * (1 + 512/1024)
// = 3 samples per output sample, and 0x3BFF is 128 * 2047/1024, almost 256.
const Pitch kPitches[] = {
    {"Half", 0x7800}, {"One", 0x0000}, {"Three", 0x0A00}, {"Octave5", 0x2955},
    {"Octave7", 0x3800}, {"Top", 0x3BFF},
};

struct Format {
    const char* name;
    uint32_t pcms;
    bool noise;
};

const Format kFormats[] = {
    {"Pcm16", 0, false}, {"Pcm8", 1, false}, {"Adpcm", 2, false}, {"AdpcmStream", 3, false}, {"Noise", 0, true},
};

// A channel set up in one fixture; `reference` replaces its fetch after every
// register write (a write to the key or link register re-chooses it).
struct Player {
    Player(const Format& format, const Pitch& pitch, const Region& region, bool reference)
        : reference(reference) {
        // The fixed seed gives both players the same wave bytes.
        uint32_t seed = 12345;
        for (uint8_t& b : f.wave) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        f.common(0x2800, 15);
        f.plain_channel(0, format.pcms, 0x1235 * 2, region.loop_start, region.loop_end, region.loop);
        if (format.noise) write(0x00, f.chan_reg(0, 0x00) | creg::kNoise);
        if (region.link) {
            write(0x10, 12);  // a slow attack, so the link decides its end
            write(0x14, 15u << 10 | creg::kLoopLink);
        }
        write(0x18, pitch.value);
        f.key_on(0);
        // key_on does not go through write(), so the reference has to be put back by hand.
        choose();
    }
    void write(uint32_t reg, uint32_t value) {
        f.chan(0, reg, value);
        choose();
    }
    void choose() {
        if (reference) f.ch(0).fetch = &reference_fetch;
    }

    MixerFixture f;
    bool reference;
};

TEST(AicaChannelStepping, ManySamplesAtOnceMatchOneStepAtATime) {
    constexpr int kSamples = 2000;
    for (const Format& format : kFormats) {
        for (const Pitch& pitch : kPitches) {
            for (const Region& region : kRegions) {
                SCOPED_TRACE(std::string(format.name) + " " + pitch.name + " " + region.name);
                Player fast(format, pitch, region, false);
                Player slow(format, pitch, region, true);
                for (int i = 0; i < kSamples; ++i) {
                    // By now the position depends on pitch. For the one-shot move to 400 and 90,
                    // Half stands near 350 and plays on to 400, while One is already past 400 and
                    // ends at its next step.
                    if (i == 700 && region.later_end != 0) {
                        for (Player* p : {&fast, &slow}) {
                            p->write(0x08, region.later_start);
                            p->write(0x0C, region.later_end);
                        }
                    }
                    const auto a = fast.f.sample();
                    const auto b = slow.f.sample();
                    const Channel& x = fast.f.ch(0);
                    const Channel& y = slow.f.ch(0);
                    // Internal state is compared as well as output, since a quiet channel could
                    // hide a wrong position or decoder step. Register 0 is included because ending
                    // a channel clears its key bit.
                    const bool same = a.left == b.left && a.right == b.right && x.position == y.position &&
                                      x.phase == y.phase && x.current == y.current && x.next == y.next &&
                                      x.adpcm_step == y.adpcm_step && x.adpcm_loop_saved == y.adpcm_loop_saved &&
                                      x.adpcm_loop_step == y.adpcm_loop_step &&
                                      x.adpcm_loop_sample == y.adpcm_loop_sample && x.noise_state == y.noise_state &&
                                      x.active == y.active && x.eg_state == y.eg_state &&
                                      x.loop_end_reached == y.loop_end_reached &&
                                      fast.f.chan_reg(0, 0x00) == slow.f.chan_reg(0, 0x00);
                    if (!same) {
                        ADD_FAILURE() << "sample " << i << ": position " << x.position << " / " << y.position
                                      << ", current " << x.current << " / " << y.current << ", next " << x.next
                                      << " / " << y.next << ", active " << x.active << " / " << y.active
                                      << ", state " << x.eg_state << " / " << y.eg_state << ", output " << a.left
                                      << " / " << b.left;
                        break;
                    }
                    // Reading the loop flag clears it: compare each sample's.
                    fast.f.ch(0).loop_end_reached = slow.f.ch(0).loop_end_reached = false;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvo::aica
