// The mix of the channels, the DSP returns, the master stage and clipping.

#include <gtest/gtest.h>

#include "mixer_fixture.h"

namespace korvo::aica {
namespace {

using test::MixerFixture;

// Channel 0 plays `left_value` on the left only, channel 1 `right_value` on
// the right only; both are past their attack.
void two_sides(MixerFixture& f, int16_t left_value, int16_t right_value) {
    for (uint32_t i = 0; i < 8; ++i) {
        f.put16(0x1000 + 2 * i, left_value);
        f.put16(0x2000 + 2 * i, right_value);
    }
    f.plain_channel(0, 0, 0x1000, 0, 8, true);
    f.plain_channel(1, 0, 0x2000, 0, 8, true);
    f.chan(0, 0x24, 0x0F1F);
    f.chan(1, 0x24, 0x0F0F);
    f.key_on(0);
    f.key_on(1);
    f.common(0x2800, 15);
    f.sample();
}

TEST(AicaMixer, MasterStage) {
    const struct {
        uint32_t master;
        int16_t left, right;
    } cases[] = {
        {0x000F, 1000, 3000},  // MVOL 15 is unity
        {0x800F, 2000, 2000},  // mono averages the sides
        {0x0000, 0, 0},        // MVOL 0 silences
        {0x000E, 707, 2121},   // -3 dB
        {0x010F, 250, 750},    // divide by 4 after the volume
        {0x810D, 250, 250},
    };
    for (const auto& c : cases) {
        MixerFixture f;
        two_sides(f, 1000, 3000);
        f.common(0x2800, c.master);
        const auto s = f.sample();
        EXPECT_EQ(s.left, c.left) << std::hex << c.master;
        EXPECT_EQ(s.right, c.right) << std::hex << c.master;
    }
}

TEST(AicaMixer, SoftClipCurve) {
    const struct {
        int32_t in, out;
    } cases[] = {{0, 0},           {24576, 24576},   {-24576, -24576}, {24577, 24577},
                 {32767, 30814},   {-32767, -30814}, {40000, 32396},   {2000000000, 32767}};
    for (const auto& c : cases) EXPECT_EQ(soft_clip_value(c.in), c.out) << c.in;
}

TEST(AicaMixer, ClampAndSoftClipOfTheOutput) {
    for (const bool soft : {false, true}) {
        MixerFixture f;
        two_sides(f, 32767, -32768);
        f.plain_channel(2, 0, 0x1000, 0, 8, true);  // a second left channel
        f.chan(2, 0x24, 0x0F1F);
        f.key_on(2);
        f.sample();
        f.mixer.soft_clip = &soft;
        const auto s = f.sample();
        EXPECT_EQ(s.left, soft ? 32766 : 32767) << soft;
        EXPECT_EQ(s.right, soft ? -30814 : -32768) << soft;
    }
}

TEST(AicaMixer, NonzeroSamplesCounted) {
    MixerFixture f;
    f.sample();
    two_sides(f, 1000, 0);  // its sample is the attack's first, 60 dB down: 0
    f.sample();
    EXPECT_EQ(f.mixer.samples, 3u);
    EXPECT_EQ(f.mixer.nonzero_samples, 1u);
}

// DSP program helpers: step i's four halfwords.
void dsp_step(MixerFixture& f, uint32_t i, uint32_t h0, uint32_t h1, uint32_t h2, uint32_t h3) {
    const uint32_t base = 0x3400 + 16 * i;
    f.common(base, h0);
    f.common(base + 4, h1);
    f.common(base + 8, h2);
    f.common(base + 12, h3);
    f.mixer.mark_program();
}

TEST(AicaDsp, AllZeroProgramIsIdleAndNotMixed) {
    MixerFixture f;
    two_sides(f, 1000, 3000);
    f.common(0x4580, 0x1000);  // EFREG 0
    f.common(0x2000, 0x0F00);
    const auto s = f.sample();
    EXPECT_TRUE(f.mixer.dsp_idle);
    EXPECT_EQ(f.mixer.mdec_ct, 1u);
    EXPECT_EQ(s.left, 1000);
    EXPECT_EQ(s.right, 3000);
}

TEST(AicaDsp, LastStepAloneRunsTheZeroStepsBeforeIt) {
    MixerFixture f;
    dsp_step(f, 127, 0, 0, 0x1030, 0);  // EWT to EFREG 0 with SHIFT 3
    f.mixer.temp[1] = 0x123400;         // T of the zero steps at MDEC_CT 1
    f.sample();
    EXPECT_EQ(f.mixer.step_count, 128);
    EXPECT_FALSE(f.mixer.dsp_idle);
    EXPECT_EQ(f.mixer.reg16(0x4580), 0x1234u);
    // The ring counter wraps from 1 to the ring length.
    EXPECT_EQ(f.mixer.mdec_ct, 0x8000u);
}

TEST(AicaDsp, EffectReturnsLevelAndPan) {
    const struct {
        uint32_t level_pan;
        int16_t left, right;
    } cases[] = {
        {0x0F00, 4096, 4096}, {0x0F1F, 4096, 0}, {0x0F0F, 0, 4096}, {0x0D00, 2048, 2048}, {0x0000, 0, 0},
    };
    for (const auto& c : cases) {
        MixerFixture f;
        f.common(0x2800, 15);
        dsp_step(f, 0, 0x0200, 0, 0, 0);  // reads TEMP, writes nothing
        f.common(0x4580 + 4 * 3, 0x1000);   // EFREG 3
        f.common(0x2000 + 4 * 3, c.level_pan);
        const auto s = f.sample();
        EXPECT_EQ(s.left, c.left) << std::hex << c.level_pan;
        EXPECT_EQ(s.right, c.right) << std::hex << c.level_pan;
    }
}

TEST(AicaDsp, MemoryReadOnOddStepsReachesMemsTwoStepsLater) {
    MixerFixture f;
    f.common(0x3200, 0x100);  // MADRS 0
    f.wave[0x200] = 0x34;     // sign 0, exponent 2, mantissa 0x234
    f.wave[0x201] = 0x12;
    f.mixer.mems[6] = 77;
    dsp_step(f, 1, 0, 0, 0xA000, 0);   // MRD, TABLE
    dsp_step(f, 2, 0, 0, 0xA000, 0);   // MRD on an even step does nothing
    dsp_step(f, 3, 0, 0x4A, 0, 0);     // IWT MEMS 5 <- RD[3]
    dsp_step(f, 4, 0, 0x4C, 0, 0);     // IWT MEMS 6 <- RD[0]
    f.sample();
    EXPECT_EQ(f.mixer.mems[5], 0x146800);
    EXPECT_EQ(f.mixer.mems[6], 0);
}

TEST(AicaDsp, MemoryWriteUsesTheRing) {
    MixerFixture f;
    f.common(0x2804, 0x0003);          // RBL 0 (8K words), ring at 3 * 2048
    f.mixer.update_ring();
    f.common(0x3200 + 4 * 2, 0x10);    // MADRS 2
    f.mixer.temp[1] = 0x100000;
    dsp_step(f, 1, 0, 0, 0x4030, 2u << 9);  // MWT with SHIFT 3, MASA 2
    f.sample();                             // ACC of step 0 is TEMP[1]
    // (0x10 + MDEC_CT 1) words into the ring.
    const uint32_t addr = 3 * 2048 + 2 * 0x11;
    EXPECT_EQ(f.wave[addr] | f.wave[addr + 1] << 8, 0x1000);
    EXPECT_EQ(f.mixer.mdec_ct, 0x2000u);
}

TEST(AicaDsp, MemoryWordFormat) {
    const struct {
        int32_t value;
        uint32_t word;
        int32_t back;
    } cases[] = {
        {0x7FFFFF, 0x07FF, 0x7FF800},  // exponent 0
        {0, 0x6000, 0},                // exponent 12
        {-1, 0xE7FF, -1},
        {0x400, 0x6400, 0x400},        // exponent 12 reads back without a hidden bit
        {0x100000, 0x1000, 0x100000},
        {-0x800000, 0x8000, -0x800000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dsp_value_to_word(c.value), c.word) << std::hex << c.value;
        EXPECT_EQ(dsp_word_to_value(c.word), c.back) << std::hex << c.word;
    }
}

TEST(AicaDsp, ShiftModesIntoTemp) {
    const struct {
        uint32_t shift;
        int32_t stored;
    } cases[] = {{0, 0x7FFFFF}, {1, 0x7FFFFF}, {2, -512}, {3, 0x7FFFFF00}};
    for (const auto& c : cases) {
        MixerFixture f;
        f.mixer.temp[1] = 0x7FFFFF00;
        dsp_step(f, 1, 0x0104, 0, c.shift << 4, 0);  // TWT to TEMP[2 + MDEC_CT]
        f.sample();
        EXPECT_EQ(f.mixer.temp[3], c.stored) << "shift " << c.shift;
    }
}

TEST(AicaDsp, ExternalInputsAreClearedBeforeEveryRun) {
    MixerFixture f;
    f.common(0x45C0, 0x1234);
    f.common(0x45C4, 0x5678);
    dsp_step(f, 0, 0, 0x8000 | 48u << 7 | 0x0008, 0, 0);  // X = EXTS 0, YRL
    f.sample();
    EXPECT_EQ(f.mixer.reg16(0x45C0), 0u);
    EXPECT_EQ(f.mixer.reg16(0x45C4), 0u);
}

TEST(AicaDsp, WorkRegisterWindow) {
    MixerFixture f;
    const struct {
        uint32_t offset, value, size;
        int32_t temp3, mixs1;
    } writes[] = {
        {0x401C, 0x8001, 2, static_cast<int32_t>(0xFF800100), 0},  // TEMP 3 high word, sign-extended
        {0x4018, 0x12AB, 2, static_cast<int32_t>(0xFF8001AB), 0},  // low word keeps 8 bits
        {0x4019, 0xFF, 1, static_cast<int32_t>(0xFF8001AB), 0},    // odd byte of the low word: ignored
        {0x401C, 0x55, 1, static_cast<int32_t>(0xFF8055AB), 0},    // bits 15-8
        {0x401D, 0x7F, 1, 0x007F55AB, 0},                          // bits 31-16, sign-extended byte
        {0x450C, 0xFFFE, 2, 0x007F55AB, -32},                      // MIXS 1: bits 31-4
        {0x4508, 0x1F, 2, 0x007F55AB, -17},                        // MIXS low word keeps 4 bits
    };
    for (const auto& w : writes) {
        f.mixer.write_dsp_work(w.offset, w.value, w.size);
        EXPECT_EQ(f.mixer.temp[3], w.temp3) << std::hex << w.offset;
        EXPECT_EQ(f.mixer.mixs[1], w.mixs1) << std::hex << w.offset;
    }
    EXPECT_EQ(f.mixer.dsp_work_writes, 7u);
    const struct {
        uint32_t offset, size, value;
    } reads[] = {
        {0x4018, 2, 0xAB}, {0x401C, 2, 0x7F55}, {0x401C, 1, 0x55}, {0x401D, 1, 0x7F},
        {0x4508, 2, 0xF},  {0x450C, 2, 0xFFFE}, {0x4400, 2, 0},
    };
    for (const auto& r : reads) EXPECT_EQ(f.mixer.read_dsp_work(r.offset, r.size), r.value) << std::hex << r.offset;
}

}  // namespace
}  // namespace korvo::aica
