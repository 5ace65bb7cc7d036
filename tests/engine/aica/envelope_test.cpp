// Amplitude envelope, filter and LFO of one channel.

#include <gtest/gtest.h>

#include "engine/aica/channel_step.h"
#include "mixer_fixture.h"

namespace korvo::aica {
namespace {

using test::MixerFixture;

TEST(AicaEnvelope, EffectiveRateWithKeyScaling) {
    const struct {
        uint32_t rate, krs, oct, fns;
        uint32_t expected;
    } cases[] = {
        {10, 15, 7, 0x3FF, 20},  // key scaling off
        {10, 0, 8, 0, 20},       // KRS 0, octave -8: nothing added
        {10, 0, 8, 0x200, 21},   // ... but FNS bit 9
        {10, 2, 0, 0, 24},       // octave 0: + 2 * (2 + 0)
        {10, 4, 2, 0x200, 33},   // 20 + 2 * (4 + 2) + 1
        {31, 14, 7, 0x200, 63},  // capped
        {0, 0, 15, 0, 0},        // octave -1 with KRS 0: 2 * -1 clamps to 0
    };
    for (const auto& c : cases) {
        MixerFixture f;
        f.chan(0, 0x14, c.krs << 10);
        f.chan(0, 0x18, c.oct << 11 | c.fns);
        EXPECT_EQ(f.ch(0).effective_rate(c.rate), c.expected)
            << "R " << c.rate << " KRS " << c.krs << " OCT " << c.oct << " FNS " << c.fns;
    }
}

// Attack, decay and release from key on, sample by sample.
TEST(AicaEnvelope, AttackRates) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.chan(0, 0x10, 0);  // AR 0: rate 0, divisor 0
    f.key_on(0);
    for (int i = 0; i < 10; ++i) f.sample();
    EXPECT_EQ(f.ch(0).eg_state, kAttack);
    EXPECT_EQ(f.ch(0).eg_level, 0x2800000);

    f.chan(0, 0x10, 31);  // rate 62: done in one sample
    f.key_off(0);
    f.sample();
    f.key_on(0);  // from release
    f.sample();
    EXPECT_EQ(f.ch(0).eg_level, 0);
    EXPECT_EQ(f.ch(0).eg_state, kDecay1);
}

TEST(AicaEnvelope, AttackCurveFollowsDivisor) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.chan(0, 0x10, 20);  // KRS 15: rate 40, divisor 5400291
    f.key_on(0);
    f.sample();
    // 0x2800000 - floor(0x2800000 * 65536 / 5400291) - 1
    EXPECT_EQ(f.ch(0).eg_level, 41943040 - 509005 - 1);
    EXPECT_EQ(f.ch(0).eg_state, kAttack);
}

TEST(AicaEnvelope, DecayLevelZeroEndsDecay1AtOnce) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.key_on(0);
    f.sample();  // attack done
    f.sample();  // first decay 1 step
    EXPECT_EQ(f.ch(0).eg_state, kDecay2);
}

TEST(AicaEnvelope, Decay2ToSilenceClearsKeyAndEndsOnNextSample) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.chan(0, 0x10, 31u << 11 | 31);  // D2R 31: fastest decay 2
    f.key_on(0);
    int samples = 0;
    while (f.ch(0).eg_state != kRelease && samples < 1000) {
        f.sample();
        ++samples;
    }
    ASSERT_EQ(f.ch(0).eg_state, kRelease);
    EXPECT_EQ(f.ch(0).eg_level, 0x3FF0000);
    EXPECT_TRUE(f.ch(0).active);
    EXPECT_EQ(f.chan_reg(0, 0x00) & 0x4000, 0u);
    f.sample();  // the release step with RR 0 finds the level silent
    EXPECT_FALSE(f.ch(0).active);
}

TEST(AicaEnvelope, KeyOffReleasesFromReachedLevel) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.chan(0, 0x14, 15u << 10 | 31 << 5 | 24);  // DL 31, RR 24: rate 48
    f.key_on(0);
    f.sample();
    f.sample();
    const int32_t level = f.ch(0).eg_level;
    f.key_off(0);
    EXPECT_EQ(f.ch(0).eg_state, kRelease);
    EXPECT_EQ(f.ch(0).feg_stage, 3u);
    f.sample();
    EXPECT_EQ(f.ch(0).eg_level, level + 35389);
}

TEST(AicaFilter, SwitchedByLpoffQAndLevels) {
    const struct {
        uint32_t level_reg;  // register 0x28
        uint32_t flv;        // all five levels
        uint32_t flv2;       // FLV2 alone
        bool on;
    } cases[] = {
        {0x0004, 0x1FFF, 0x1FFF, false},  // Q 4, wide open: bypass
        {0x0004, 0x1FF8, 0x1FF8, false},  // bits 2-0 do not count
        {0x0004, 0x1FFF, 0x1FF0, true},   // one level below the top
        {0x0005, 0x1FFF, 0x1FFF, true},   // other Q
        {0x0024, 0x0100, 0x0100, false},  // LPOFF
    };
    for (const auto& c : cases) {
        MixerFixture f;
        for (uint32_t n = 0; n < 5; ++n) f.chan(0, 0x2C + 4 * n, n == 2 ? c.flv2 : c.flv);
        f.chan(0, 0x28, c.level_reg);
        EXPECT_EQ(f.ch(0).filter_on, c.on) << std::hex << c.level_reg << " " << c.flv << " " << c.flv2;
    }
}

TEST(AicaFilter, ConstantInputSettlesInverted) {
    for (const uint32_t flv : {0x0C00u, 0x1400u, 0x1FFFu}) {
        MixerFixture f;
        f.chan(0, 0x2C, flv);
        f.chan(0, 0x28, 0x0008);  // Q 8
        Channel& ch = f.ch(0);
        ASSERT_TRUE(ch.filter_on);
        ch.cutoff = (flv << 16) & 0x1FFF0000;
        int32_t y = 0;
        for (int i = 0; i < 20000; ++i) y = ch.filter(100000);
        EXPECT_NEAR(y, -100000, 2) << std::hex << flv;
    }
}

TEST(AicaFilter, EnvelopeMovesThroughStagesAndHoldsInStage2) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    const uint32_t levels[5] = {0x100, 0x110, 0x108, 0x10C, 0x100};
    for (uint32_t n = 0; n < 5; ++n) f.chan(0, 0x2C + 4 * n, levels[n]);
    f.chan(0, 0x40, 31u << 8 | 31);  // FAR, FD1R: rate 62, 422706 per sample
    f.chan(0, 0x44, 31u << 8 | 31);
    f.chan(0, 0x28, 0x0004);
    f.key_on(0);
    EXPECT_EQ(f.ch(0).cutoff, 0x100u << 16);
    f.sample();
    EXPECT_EQ(f.ch(0).cutoff, (0x100u << 16) + 422706);
    for (int i = 0; i < 30; ++i) f.sample();
    EXPECT_EQ(f.ch(0).feg_stage, 2u);
    EXPECT_EQ(f.ch(0).cutoff, 0x10Cu << 16);
    f.key_off(0);
    for (int i = 0; i < 30; ++i) f.sample();
    EXPECT_EQ(f.ch(0).cutoff, 0x100u << 16);
}

TEST(AicaLfo, PeriodAndWaveforms) {
    const struct {
        uint32_t reg;
        int32_t period;
        uint8_t am;   // at counter 0
        int32_t pm;
    } cases[] = {
        {0x0000, 1020, 0, 1024},
        {31u << 10, 1, 0, 1024},
        {0x0318, 1, 0, 1024},             // both noise: period 1; ALFOS 0, PLFOS 0
        {0x031F, 1, 57 >> 1, 1024},       // noise am at counter 0 is 57, ALFOS 7
        {0x03FF, 1, 57 >> 1, 950},        // PLFOS 7: row 7 at the noise index 57
        {10u << 10, (8 - 2) * 32 - 4, 0, 1024},
    };
    for (const auto& c : cases) {
        MixerFixture f;
        f.chan(0, 0x1C, c.reg | 0x8000);
        const Lfo& lfo = f.ch(0).lfo;
        EXPECT_EQ(lfo.period, c.period) << std::hex << c.reg;
        EXPECT_EQ(lfo.am, c.am) << std::hex << c.reg;
        EXPECT_EQ(lfo.pm, c.pm) << std::hex << c.reg;
    }
}

TEST(AicaLfo, FastestRateStepsEverySampleAndKeyOnKeepsPhase) {
    MixerFixture f;
    f.plain_channel(0, 0, 0, 0, 100, true);
    f.chan(0, 0x1C, 0x8000 | 31u << 10 | 2u << 3 | 7);  // triangle AM, ALFOS 7
    f.key_on(0);
    for (int i = 0; i < 10; ++i) f.sample();
    EXPECT_EQ(f.ch(0).lfo.counter, 10);
    EXPECT_EQ(f.ch(0).lfo.am, 20 >> 1);
    f.key_off(0);
    f.ch(0).eg_level = 0x3FF0000;
    f.sample();  // the release ends the channel before its LFO step
    f.key_on(0);
    EXPECT_EQ(f.ch(0).lfo.counter, 10);
}

}  // namespace
}  // namespace korvo::aica
