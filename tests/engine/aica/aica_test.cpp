// The chip's register map, timers, interrupts and sample clock.

#include <gtest/gtest.h>

#include "aica_fixture.h"

namespace korvo::aica {
namespace {

using test::AicaFixture;

constexpr uint32_t kScieb = 0x289C, kScipd = 0x28A0, kScire = 0x28A4, kScilv0 = 0x28A8;
constexpr uint32_t kMcieb = 0x28B4, kMcipd = 0x28B8, kMcire = 0x28BC;

TEST(Aica, SampleEventEvery4535CyclesFeedsTheSink) {
    AicaFixture f;
    f.sys.scheduler.run_until(4534);
    EXPECT_EQ(f.aica.samples, 0u);
    f.sys.scheduler.run_until(4535);
    EXPECT_EQ(f.aica.samples, 1u);
    f.sys.scheduler.run_until(4535 * 10 + 100);
    EXPECT_EQ(f.aica.samples, 10u);
    EXPECT_EQ(f.aica.mixer.samples, 10u);
    ASSERT_EQ(f.sunk.size(), 10u);
    EXPECT_EQ(f.sys.scheduler.events[f.aica.sample_event].name, "aica.sample");
}

TEST(Aica, ArmHeldAtStartAndReleasedFromReset) {
    AicaFixture f;
    EXPECT_FALSE(f.aica.arm.running);
    EXPECT_EQ(f.sh4_read(0x2C00), 1u);
    f.sh4_write(0x2C00, 0);
    EXPECT_TRUE(f.aica.arm.running);
    f.aica.arm.r[1] = 55;
    f.sh4_write(0x2C00, 0x0301);  // hold: no reset; the rest of the low byte is cleared
    EXPECT_FALSE(f.aica.arm.running);
    EXPECT_EQ(f.aica.arm.r[1], 55u);
    EXPECT_EQ(f.sh4_read(0x2C00), 0x0301u);
    f.sh4_write(0x2C00, 0xFE, 1);  // bit 0 clear: released, from reset
    EXPECT_TRUE(f.aica.arm.running);
    EXPECT_EQ(f.aica.arm.r[1], 0u);
    EXPECT_EQ(f.sh4_read(0x2C00, 1), 0u);
}

TEST(Aica, WideWritesStoreTheLowHalfword) {
    AicaFixture f;
    f.sh4_write(0x0088, 0x12345678, 4);  // channel 1, LSA
    EXPECT_EQ(f.sh4_read(0x0088, 4), 0x5678u);
    EXPECT_EQ(f.sh4_read(0x008A), 0u);
    EXPECT_EQ(f.aica.mixer.channels[1].loop_start, 0x5678u);
    EXPECT_EQ(f.aica.channel_writes, 1u);
    EXPECT_EQ(f.sh4_read(0x0089, 1), 0x56u);
}

TEST(Aica, SoftwareRequestToTheArm) {
    AicaFixture f;
    f.sh4_write(kScieb, 0x20);
    f.sh4_write(kScilv0, 0x20);
    f.sh4_write(kScilv0 + 8, 0x20);  // level 5
    f.sh4_write(kScipd, 0x20, 1);
    EXPECT_EQ(f.sh4_read(kScipd), 0x20u);
    EXPECT_TRUE(f.aica.arm.fiq_line);
    EXPECT_EQ(f.aica.arm.fiq_level, 5u);
    EXPECT_EQ(f.aica.sh4_to_arm_requests, 1u);
    f.sh4_write(kScire, 0x20);
    EXPECT_FALSE(f.aica.arm.fiq_line);

    f.sh4_write(kScipd, 0xFFFF);
    EXPECT_EQ(f.sh4_read(kScipd), 0x20u);
    f.sh4_write(kScipd, 0xFFDF);  // no bit 5: nothing at all
    EXPECT_EQ(f.aica.sh4_to_arm_requests, 2u);
}

TEST(Aica, PendingAndEnableWriteRules) {
    AicaFixture f;
    f.aica.regs[kScipd] = 0x40;
    f.aica.regs[kScipd + 1] = 0xF8;
    f.sh4_write(kScire, 0x0040);
    EXPECT_EQ(f.sh4_read(kScipd), 0xF800u);
    f.sh4_write(kScire, 0xFFFF);
    EXPECT_EQ(f.sh4_read(kScipd), 0xF800u);  // bits 15-11 are not SCIRE's

    f.sh4_write(kScieb, 0xFFFF);
    EXPECT_EQ(f.sh4_read(kScieb), 0x07FFu);
    f.sh4_write(kScieb, 0x5A, 1);  // a byte write clears bits 10-8
    EXPECT_EQ(f.sh4_read(kScieb), 0x005Au);
    f.sh4_write(kScieb + 1, 0x07, 1);  // other bytes are plain storage
    EXPECT_EQ(f.sh4_read(kScieb), 0x075Au);
}

TEST(Aica, TimerOverflowAndPrescale) {
    AicaFixture f;
    f.sh4_write(0x2890, 0x00FF);  // timer A, prescale 0, count 0xFF
    f.samples(1);
    EXPECT_EQ(f.sh4_read(0x2890) & 0xFF, 0u);
    EXPECT_EQ(f.sh4_read(kScipd) & 0x40, 0x40u);
    EXPECT_EQ(f.sh4_read(kMcipd) & 0x40, 0x40u);
    EXPECT_EQ(f.aica.timer_overflows, 1u);

    f.sh4_write(0x2894, 0x0700);  // timer B, prescale 7: a tick every 128 samples
    f.samples(127);
    EXPECT_EQ(f.sh4_read(0x2894) & 0xFF, 0u);
    f.samples(1);
    EXPECT_EQ(f.sh4_read(0x2894) & 0xFF, 1u);
    f.samples(100);
    f.sh4_write(0x2894, 0x0701);  // same prescale: the countdown keeps running
    f.samples(28);
    EXPECT_EQ(f.sh4_read(0x2894) & 0xFF, 2u);
    f.samples(100);
    f.sh4_write(0x2894, 0x0600);  // another prescale restarts it
    f.samples(63);
    EXPECT_EQ(f.sh4_read(0x2894) & 0xFF, 0u);
    f.samples(1);
    EXPECT_EQ(f.sh4_read(0x2894) & 0xFF, 1u);
    EXPECT_EQ(f.sh4_read(kScipd) & 0x80, 0u);  // timer B never wrapped
}

TEST(Aica, TimerCOverflowSetsBit8) {
    AicaFixture f;
    f.sh4_write(0x2898, 0x01FE);  // prescale 1, count 0xFE: two ticks, four samples
    f.samples(3);
    EXPECT_EQ(f.sh4_read(kScipd) & 0x100, 0u);
    f.samples(1);
    EXPECT_EQ(f.sh4_read(kScipd) & 0x100, 0x100u);
}

TEST(Aica, SampleBitKeepsTheFiqUpUntilCleared) {
    AicaFixture f;
    f.sh4_write(kScieb, 0x400);
    f.sh4_write(kScilv0, 0x80);
    f.sh4_write(kScilv0 + 4, 0x80);  // bit 10 takes bit 7's level: 3
    f.samples(1);
    EXPECT_TRUE(f.aica.arm.fiq_line);
    EXPECT_EQ(f.aica.arm.fiq_level, 3u);
    f.arm_write(kScire, 0x400);
    EXPECT_FALSE(f.aica.arm.fiq_line);
    f.samples(1);
    EXPECT_TRUE(f.aica.arm.fiq_line);
}

TEST(Aica, LowestPendingSourceChoosesTheLevel) {
    const struct {
        uint32_t pending;
        uint32_t level;
    } cases[] = {{0x0060, 1}, {0x0040, 2}, {0x0140, 2}, {0x0100, 4}, {0x0400, 4}, {0x0800, 0}};
    for (const auto& c : cases) {
        AicaFixture f;
        f.sh4_write(kScieb, 0x7FF);
        f.sh4_write(kScilv0, 0x20);      // bit 5: level 1
        f.sh4_write(kScilv0 + 4, 0x40);  // bit 6: level 2
        f.sh4_write(kScilv0 + 8, 0x80);  // bits 7 and up: level 4
        f.aica.regs[kScieb + 1] |= 0x08;  // bit 11, stored directly: no source of its own
        f.aica.regs[kScipd] = static_cast<uint8_t>(c.pending);
        f.aica.regs[kScipd + 1] = static_cast<uint8_t>(c.pending >> 8);
        f.aica.update_sci();
        EXPECT_TRUE(f.aica.arm.fiq_line) << std::hex << c.pending;
        EXPECT_EQ(f.aica.arm.fiq_pending_level, c.level) << std::hex << c.pending;
    }
}

TEST(Aica, Sh4InterruptRaisedOnceAndClearedWithTheLastSource) {
    AicaFixture f;
    f.sh4_write(kMcieb, 0x60);
    f.arm_write(kMcipd, 0x20);
    EXPECT_TRUE(f.sys.holly_intc.test(33));
    EXPECT_EQ(f.aica.arm_to_sh4_requests, 1u);
    f.sh4_write(0x2890, 0x00FF);
    f.samples(1);  // timer A adds a second source
    f.arm_write(kMcipd, 0x20);
    EXPECT_EQ(f.aica.sh4_irq_raises, 1u);
    f.sh4_write(kMcire, 0x20);
    EXPECT_TRUE(f.sys.holly_intc.test(33));
    f.sh4_write(kMcire, 0x40);
    EXPECT_FALSE(f.sys.holly_intc.test(33));
    EXPECT_EQ(f.aica.sh4_irq_raises, 1u);
}

TEST(Aica, ArmSideInterruptRegisters) {
    AicaFixture f;
    f.sh4_write(kScieb, 0x60);
    f.sh4_write(kScilv0 + 4, 0x20);  // bit 5: level 2
    f.sh4_write(kScilv0 + 8, 0x40);  // bit 6: level 4
    f.sh4_write(kScipd, 0x20);
    EXPECT_EQ(f.arm_read(0x2D00), 2u);
    EXPECT_EQ(f.arm_read(0x2D04), 0u);
    f.sh4_write(0x2890, 0x00FF);
    f.samples(1);  // timer A pending too; bit 5 still decides
    f.arm_write(kScire, 0x20);  // bit 6 remains
    f.arm_write(0x2D00, 7);     // ignored
    EXPECT_EQ(f.arm_read(0x2D00), 2u);
    f.arm_write(0x2D04, 2);     // bit 0 clear: ignored
    EXPECT_EQ(f.arm_read(0x2D00), 2u);
    f.arm_write(0x2D04, 1);     // acknowledged while pending: the new level at once
    EXPECT_EQ(f.arm_read(0x2D00), 4u);
    // The SH-4 side keeps those offsets as plain storage.
    f.sh4_write(0x2D04, 0x1234);
    EXPECT_EQ(f.sh4_read(0x2D04), 0x1234u);
    EXPECT_EQ(f.aica.arm_writes, 1u);  // 0x2D00 and 0x2D04 are not counted
}

TEST(Aica, DspAreaIgnoresTheUpperHalfOfEachSlot) {
    AicaFixture f;
    f.sh4_write(0x3002, 0x1234);
    f.sh4_write(0x4582, 0x1234);
    f.sh4_write(0x4002, 0x1234);
    EXPECT_EQ(f.sh4_read(0x3002), 0u);
    EXPECT_EQ(f.sh4_read(0x4582), 0u);
    EXPECT_EQ(f.aica.dsp_writes, 0u);
    EXPECT_EQ(f.aica.mixer.dsp_work_writes, 0u);
    f.aica.mixer.temp[0] = 0x123456;
    EXPECT_EQ(f.sh4_read(0x4004), 0x1234u);
    EXPECT_EQ(f.sh4_read(0x4006), 0u);
    EXPECT_EQ(f.sh4_read(0x4000, 4), 0x56u);

    f.sh4_write(0x3000, 0x8000);  // COEF 0
    f.sh4_write(0x3400 + 8, 0x1030, 4);  // MPRO step 0: marks the program
    EXPECT_EQ(f.aica.dsp_writes, 2u);
    EXPECT_TRUE(f.aica.mixer.dsp_dirty);
    f.samples(1);
    EXPECT_FALSE(f.aica.mixer.dsp_idle);
}

TEST(Aica, RingAndMonitorRegisters) {
    AicaFixture f;
    f.sh4_write(0x2804, 0x6005);  // RBL 3, RBP 5
    EXPECT_EQ(f.aica.mixer.ring_mask, 0xFFFFu);
    EXPECT_EQ(f.aica.mixer.ring_base, 5u * 2048);
    f.sh4_write(0x2805, 0x20, 1);  // either byte
    EXPECT_EQ(f.aica.mixer.ring_mask, 0x3FFFu);

    f.sh4_write(0x2808, 0xFFFF);
    EXPECT_EQ(f.sh4_read(0x2808), 0xE9FFu);
    f.sh4_write(0x280C, 9u << 8);
    f.aica.mixer.channels[9].loop_end_reached = true;
    EXPECT_EQ(f.sh4_read(0x2810) & 0x8000, 0x8000u);
    EXPECT_EQ(f.sh4_read(0x2810) & 0x8000, 0u);
}

TEST(Aica, DmaStartIsStoredOnly) {
    AicaFixture f;
    f.sh4_write(0x288C, 0x8001);
    EXPECT_EQ(f.sh4_read(0x288C), 0x8001u);
}

TEST(Aica, SampleOrderArmBeforeTimersBeforeMix) {
    // The sample's pending bit is set after the ARM7's slice: the sink sees
    // the mix of the sample, and the FIQ line rises after the sink.
    AicaFixture f;
    f.sh4_write(kScieb, 0x400);
    bool line_at_sink = true;
    f.aica.sample_sink = [&](int16_t, int16_t) { line_at_sink = f.aica.arm.fiq_line; };
    f.samples(1);
    EXPECT_FALSE(line_at_sink);
    EXPECT_TRUE(f.aica.arm.fiq_line);
}

}  // namespace
}  // namespace korvo::aica
