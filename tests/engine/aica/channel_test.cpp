// The channel generator: key on and off, pitch, sources, loops and levels.

#include <gtest/gtest.h>

#include <vector>

#include "mixer_fixture.h"

namespace korvo::aica {
namespace {

using test::MixerFixture;

constexpr uint32_t kPcm16 = 0, kPcm8 = 1, kAdpcm = 2, kAdpcmStream = 3;

struct Playing : MixerFixture {
    Playing() { common(0x2800, 15); }  // master volume at unity
};

TEST(AicaChannel, LevelsAndPan) {
    const struct {
        uint32_t direct;  // register 0x24: DISDL, DIPAN
        uint32_t tl;
        int16_t left, right;
    } cases[] = {
        {0x0F00, 0, 1000, 1000},  // full level, centre: the sample itself
        {0x0F1F, 0, 1000, 0},     // pan bit 4 attenuates the right side
        {0x0F0F, 0, 0, 1000},
        {0x0F08, 0, 62, 1000},    // pan 8: 64 units down on the left
        {0x0E00, 0, 707, 707},    // DISDL 14: 8 units, -3 dB
        {0x0F00, 16, 500, 500},   // TL 16: -6 dB
        {0x0000, 0, 0, 0},        // DISDL 0 is silent
    };
    for (const auto& c : cases) {
        Playing f;
        for (uint32_t i = 0; i < 16; ++i) f.put16(0x1000 + 2 * i, 1000);
        f.plain_channel(0, kPcm16, 0x1000, 0, 16, true);
        f.chan(0, 0x24, c.direct);
        f.chan(0, 0x28, c.tl << 8 | 0x20);
        f.key_on(0);
        f.sample();  // the attack's first sample is 160 units (60 dB) down
        const auto s = f.sample();
        EXPECT_EQ(s.left, c.left) << std::hex << c.direct << " TL " << c.tl;
        EXPECT_EQ(s.right, c.right) << std::hex << c.direct << " TL " << c.tl;
    }
}

TEST(AicaChannel, EffectSendGoesToItsMixInput) {
    Playing f;
    for (uint32_t i = 0; i < 16; ++i) f.put16(0x1000 + 2 * i, 1000);
    f.plain_channel(7, kPcm16, 0x1000, 0, 16, true);
    f.chan(7, 0x20, 0xF5);  // IMXL 15, ISEL 5
    f.key_on(7);
    f.sample();
    f.sample();
    EXPECT_EQ(f.mixer.mixs[5], 16000);
    EXPECT_EQ(f.mixer.mixs[4], 0);
}

TEST(AicaChannel, PitchStepAndInterpolation) {
    const struct {
        uint32_t pitch;  // register 0x18
        uint32_t samples;
        uint32_t position, phase;
    } cases[] = {
        {0x0000, 5, 5, 0},             // one sample per output sample
        {0x4000, 5, 0, 20},            // octave -8: 4/1024 a sample
        {0x7800, 3, 1, 512},           // octave -1: half a sample
        {0x0800 | 0x200, 2, 6, 0},     // octave 1, FNS 0x200: 3 samples
    };
    for (const auto& c : cases) {
        Playing f;
        f.plain_channel(0, kPcm16, 0x1000, 0, 1000, true);
        f.chan(0, 0x18, c.pitch);
        f.key_on(0);
        for (uint32_t i = 0; i < c.samples; ++i) f.sample();
        EXPECT_EQ(f.ch(0).position, c.position) << std::hex << c.pitch;
        EXPECT_EQ(f.ch(0).phase, c.phase) << std::hex << c.pitch;
    }
    // Half-way between 0 and 1000.
    Playing f;
    f.put16(0x1002, 1000);
    f.put16(0x1004, 1000);
    f.plain_channel(0, kPcm16, 0x1000, 0, 1000, true);
    f.chan(0, 0x18, 0x7800);
    f.key_on(0);
    f.sample();
    EXPECT_EQ(f.sample().left, 500);
}

TEST(AicaChannel, LoopAndEndRules) {
    const struct {
        uint32_t lsa, lea;
        bool loop;
        uint32_t samples;
        bool active;
        uint32_t position;
    } cases[] = {
        {2, 6, true, 6, true, 2},      // wraps to LSA at LEA
        {2, 6, true, 9, true, 5},
        {2, 6, false, 5, true, 5},
        {2, 6, false, 6, false, 0},    // ends at LEA
        {4, 4, true, 20, true, 4},     // one sample repeated
        {10, 5, true, 9, true, 9},     // LEA below LSA: plays on to LSA ...
        {10, 5, true, 10, false, 0},   // ... and ends there, looped or not
        {10, 5, false, 10, false, 0},
    };
    for (const auto& c : cases) {
        Playing f;
        f.plain_channel(0, kPcm16, 0x1000, c.lsa, c.lea, c.loop);
        f.key_on(0);
        for (uint32_t i = 0; i < c.samples; ++i) f.sample();
        const Channel& ch = f.ch(0);
        EXPECT_EQ(ch.active, c.active) << c.lsa << "," << c.lea << " loop " << c.loop << " n " << c.samples;
        EXPECT_EQ(ch.position, c.position) << c.lsa << "," << c.lea << " loop " << c.loop << " n " << c.samples;
        if (!c.active) {
            EXPECT_EQ(f.chan_reg(0, 0x00) & 0x4000, 0u);
            EXPECT_EQ(ch.eg_state, kRelease);
            EXPECT_TRUE(ch.loop_end_reached);
        }
    }
}

// A channel that ends part-way through a step of several samples stays
// ended: the rest of the step does not move it on from position 0.
TEST(AicaChannel, EndInsideAStepOfSeveralSamples) {
    Playing f;
    f.plain_channel(0, kPcm16, 0x1000, 0, 7, false);
    f.chan(0, 0x18, 0x0800 | 0x200);  // 3 samples per output sample
    f.key_on(0);
    f.sample();
    f.sample();
    EXPECT_EQ(f.ch(0).position, 6u);
    f.sample();
    EXPECT_FALSE(f.ch(0).active);
    EXPECT_EQ(f.ch(0).position, 0u);
    f.mixer.refresh_status(0x2814, false);  // CA of channel 0
    EXPECT_EQ(f.mixer.reg16(0x2814), 0u);
}

TEST(AicaChannel, NextSampleAtLoopEndIsLoopStart) {
    Playing f;
    for (int i = 0; i < 8; ++i) f.put16(0x1000 + 2 * i, static_cast<int16_t>(100 * (i + 1)));
    f.plain_channel(0, kPcm16, 0x1000, 2, 6, false);  // holds without the loop too
    f.key_on(0);
    for (int i = 0; i < 5; ++i) f.sample();
    EXPECT_EQ(f.ch(0).current, 600);
    EXPECT_EQ(f.ch(0).next, 300);
}

TEST(AicaChannel, WaveAddressesWrapAt2MB) {
    Playing f;
    f.put16(0x1FFFFC, 111);
    f.put16(0x1FFFFE, 222);
    f.put16(0x000000, 333);
    f.plain_channel(0, kPcm16, 0x1FFFFD, 0, 100, true);  // PCM16 drops bit 0 of SA
    EXPECT_EQ(f.ch(0).start, 0x1FFFFCu);
    f.key_on(0);
    f.sample();
    EXPECT_EQ(f.ch(0).current, 222);
    EXPECT_EQ(f.ch(0).next, 333);

    f.wave[0x1FFFFF] = 0x80;
    f.wave[0] = 0x7F;
    f.plain_channel(1, kPcm8, 0x1FFFFF, 0, 100, true);
    f.key_on(1);
    EXPECT_EQ(f.ch(1).current, -128 * 256);
    EXPECT_EQ(f.ch(1).next, 127 * 256);
}

TEST(AicaChannel, KeyExecuteOnlyFromTheHighByte) {
    Playing f;
    f.plain_channel(3, kPcm16, 0x1000, 0, 100, true);
    f.plain_channel(5, kPcm16, 0x1000, 0, 100, true);
    f.chan(3, 0x00, f.chan_reg(3, 0x00) | 0x4000);  // KYONB without KYONEX
    EXPECT_FALSE(f.ch(3).active);
    // KYONEX sitting in the high byte is not acted on by a low-byte write.
    f.regs[5 * 0x80 + 1] |= 0xC0;
    f.chan_byte(5, 0x00, f.regs[5 * 0x80]);
    EXPECT_FALSE(f.ch(3).active);
    EXPECT_FALSE(f.ch(5).active);
    f.chan_byte(5, 0x01, f.regs[5 * 0x80 + 1]);
    EXPECT_TRUE(f.ch(3).active);
    EXPECT_TRUE(f.ch(5).active);
    EXPECT_EQ(f.chan_reg(5, 0x00) & 0x8000, 0u);  // KYONEX cleared by the write
    EXPECT_EQ(f.mixer.key_ons, 2u);
}

TEST(AicaChannel, KeyOnDoesNotRetriggerASoundingChannel) {
    Playing f;
    f.plain_channel(0, kPcm16, 0x1000, 0, 100, true);
    f.key_on(0);
    for (int i = 0; i < 5; ++i) f.sample();
    f.key_on(0);
    EXPECT_EQ(f.ch(0).position, 5u);
    EXPECT_EQ(f.mixer.key_ons, 1u);
    f.key_off(0);
    f.sample();  // releasing, still active
    ASSERT_TRUE(f.ch(0).active);
    f.key_on(0);
    EXPECT_EQ(f.ch(0).position, 0u);
    EXPECT_EQ(f.ch(0).eg_state, kAttack);
    EXPECT_EQ(f.mixer.key_ons, 2u);
}

TEST(AicaChannel, AdpcmNibbleDecode) {
    const struct {
        uint32_t nibble;
        int32_t x, s;
        int32_t x_out, s_out;
    } cases[] = {
        {0, 0, 127, 15, 127},          // step floor 127
        {7, 0, 127, 238, 304},
        {15, 0, 127, -238, 304},
        {4, 100, 1000, 1225, 1199},
        {7, 32767, 24576, 32767, 24576},  // difference, sample and step clamp
        {8, -32768, 127, -32768, 127},
        {15, -30000, 24576, -32768, 24576},
    };
    for (const auto& c : cases) {
        int32_t x = c.x;
        int32_t s = c.s;
        adpcm_decode(c.nibble, x, s);
        EXPECT_EQ(x, c.x_out) << c.nibble << " " << c.x << " " << c.s;
        EXPECT_EQ(s, c.s_out) << c.nibble << " " << c.x << " " << c.s;
    }
}

// The samples an ADPCM channel produces over two passes of its loop.
std::vector<int32_t> adpcm_passes(uint32_t format, bool* saved) {
    Playing f;
    const uint8_t bytes[8] = {0x17, 0x7A, 0x3C, 0xF1, 0x59, 0x86, 0x2E, 0xD4};
    for (uint32_t i = 0; i < 8; ++i) f.wave[0x2000 + i] = bytes[i];
    f.plain_channel(0, format, 0x2000, 4, 12, true);
    f.key_on(0);
    std::vector<int32_t> out;
    for (int i = 0; i < 4 + 8 + 8; ++i) {
        out.push_back(f.ch(0).current);
        f.sample();
    }
    *saved = f.ch(0).adpcm_loop_saved;
    return out;
}

TEST(AicaChannel, AdpcmLoopReplaysTheLoopStartState) {
    bool saved = false;
    const std::vector<int32_t> adpcm = adpcm_passes(kAdpcm, &saved);
    EXPECT_TRUE(saved);
    for (int i = 4; i < 12; ++i) EXPECT_EQ(adpcm[i], adpcm[i + 8]) << "position " << i;

    const std::vector<int32_t> stream = adpcm_passes(kAdpcmStream, &saved);
    EXPECT_FALSE(saved);
    bool same = true;
    for (int i = 4; i < 12; ++i) same = same && stream[i] == stream[i + 8];
    EXPECT_FALSE(same);
    // The first pass decodes alike in both sources.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(adpcm[i], stream[i]) << "position " << i;
}

TEST(AicaChannel, AdpcmStreamEndsAtTheGroupOfFour) {
    Playing f;
    f.plain_channel(0, kAdpcmStream, 0x2000, 0, 5, false);
    f.key_on(0);
    for (int i = 0; i < 7; ++i) f.sample();
    EXPECT_TRUE(f.ch(0).active);
    EXPECT_EQ(f.ch(0).position, 7u);
    f.sample();
    EXPECT_FALSE(f.ch(0).active);
}

TEST(AicaChannel, MonitorRegisters) {
    Playing f;
    f.plain_channel(2, kPcm16, 0x1000, 0, 10, true);
    f.common(0x280C, 2u << 8);
    f.key_on(2);
    for (int i = 0; i < 10; ++i) f.sample();  // wrapped once
    f.mixer.refresh_status(0x2810, true);  // byte read of the low half keeps LP
    EXPECT_EQ(f.mixer.reg16(0x2810) & 0x8000, 0x8000u);
    f.mixer.refresh_status(0x2810, false);
    EXPECT_EQ(f.mixer.reg16(0x2810), 0x8000u | kDecay2 << 13);  // level 0 after DL 0
    f.mixer.refresh_status(0x2810, false);
    EXPECT_EQ(f.mixer.reg16(0x2810) & 0x8000, 0u);

    for (int i = 0; i < 5; ++i) f.sample();
    f.mixer.refresh_status(0x2814, false);
    EXPECT_EQ(f.mixer.reg16(0x2814), 5u);
    for (int i = 0; i < 3; ++i) f.sample();
    f.mixer.refresh_status(0x2815, true);
    EXPECT_EQ(f.mixer.reg16(0x2814), 7u);  // position 8 reads as LEA - 3

    f.key_off(2);
    f.ch(2).eg_level = 0x3C00000;
    f.mixer.refresh_status(0x2811, true);
    EXPECT_EQ(f.mixer.reg16(0x2810), static_cast<uint32_t>(kRelease) << 13 | 0x1FFF);

    f.mixer.refresh_status(0x2808, false);
    EXPECT_EQ(f.mixer.reg16(0x2808) & 0x1F00, 0x0900u);
}

TEST(AicaChannel, NoiseSource) {
    Playing f;
    f.chan(0, 0x00, 0x0400);  // SSCTL
    f.key_on(0);
    const uint32_t x1 = 12345u;
    const uint32_t x2 = x1 * 1103515245u + 12345u;
    EXPECT_EQ(f.ch(0).current, static_cast<int32_t>(x1) >> 16);
    EXPECT_EQ(f.ch(0).next, static_cast<int32_t>(x2) >> 16);
    EXPECT_EQ(f.ch(0).noise_state, x2);
}

}  // namespace
}  // namespace korvo::aica
