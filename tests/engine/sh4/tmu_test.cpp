/*
 * Checks the three timer channels together with a scheduler and an interrupt controller, with time
 * moved by hand in cycles. The tests write registers through Tmu, advance the scheduler, and
 * compare the counters, the armed deadlines and the pending interrupt bits. Counters step on
 * multiples of the prescaler in absolute time, so an expected deadline depends on the cycle at
 * which a channel starts. The underflow comes one step after zero, so a count of n lasts n + 1
 * steps.
 */
#include "engine/sh4/tmu.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scheduler.h"
#include "engine/sh4/intc.h"

namespace {

using korvo::sched::Scheduler;
using korvo::sh4::Intc;
using korvo::sh4::Tmu;

constexpr uint32_t tcor(uint32_t n) { return Tmu::kTcor0 + Tmu::kChannelStride * n; }
constexpr uint32_t tcnt(uint32_t n) { return Tmu::kTcnt0 + Tmu::kChannelStride * n; }
constexpr uint32_t tcr(uint32_t n) { return Tmu::kTcr0 + Tmu::kChannelStride * n; }

class TmuTest : public ::testing::Test {
protected:
    // The scheduler's deadlines are indexed by event id, so the channel number has to go through
    // event_ids first.
    uint64_t deadline(uint32_t n) const { return sched.deadlines[tmu.event_ids[n]]; }
    bool line(uint32_t n) const { return (intc.pending >> (Intc::kTmu0 + n)) & 1; }
    uint32_t reg(uint32_t addr) { return tmu.read(addr, 4); }
    void set(uint32_t addr, uint32_t value) { tmu.write(addr, value, 4); }

    Scheduler sched;
    Intc intc;
    // Declared after sched and intc because members are constructed in order and Tmu takes both;
    // its events are registered by the time a test body starts.
    Tmu tmu{sched, intc};
};

TEST_F(TmuTest, ResetState) {
    ASSERT_EQ(sched.events.size(), 3u);
    EXPECT_EQ(sched.events[0].name, "tmu0");
    EXPECT_EQ(sched.events[2].name, "tmu2");
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(reg(tcnt(n)), 0xFFFFFFFFu);
        EXPECT_EQ(reg(tcor(n)), 0xFFFFFFFFu);
        EXPECT_EQ(reg(tcr(n)), 0u);
        EXPECT_EQ(deadline(n), Scheduler::kUnscheduled);
        EXPECT_FALSE(line(n));
    }
    EXPECT_EQ(reg(Tmu::kTstr), 0u);
    EXPECT_EQ(reg(Tmu::kTocr), 0u);
}

TEST_F(TmuTest, UnderflowReloadsAndRaisesTheLine) {
    sched.run_until(100);
    set(tcor(0), 1000);
    set(tcnt(0), 0);
    set(tcr(0), Tmu::kTcrUnie);  // TPSC 0: 16 cycles a step
    set(Tmu::kTstr, 1);
    EXPECT_EQ(deadline(0), 112u);  // the next multiple of 16
    sched.run_until(111);
    EXPECT_EQ(reg(tcnt(0)), 0u);
    EXPECT_FALSE(line(0));
    sched.run_until(112);
    EXPECT_EQ(reg(tcnt(0)), 1000u);
    EXPECT_EQ(reg(tcr(0)), uint32_t{Tmu::kTcrUnie | Tmu::kTcrUnf});
    EXPECT_TRUE(line(0));
    // From 1000 down to 0 takes 1,000 steps and the underflow one more: 112 + 16,016 = 16,128.
    EXPECT_EQ(deadline(0), 112u + 1001 * 16);
}

// Underflow cycles of a periodic channel: (TCOR + 1) steps apart, on step
// boundaries of absolute time.
TEST_F(TmuTest, PeriodFollowsPrescalerAndConstant) {
    struct Case {
        uint32_t tpsc;
        uint32_t constant;
        uint64_t start;
        std::vector<uint64_t> underflows;
    };
    const Case cases[] = {
        {0, 9, 0, {160, 320, 480}},
        {1, 9, 5, {640, 1280, 1920}},          // 64 cycles a step; started mid-step
        {2, 0, 256, {512, 768, 1024}},         // a constant of 0: every step
        {3, 2, 1000, {3072, 6144, 9216}},      // 1,024 cycles a step
        {4, 1, 0, {8192, 16384, 24576}},       // 4,096 cycles a step
        {5, 9, 0, {160, 320, 480}},            // TPSC 5-7 count like 0
    };
    // Each case needs a scheduler starting at cycle 0, since the step boundaries are absolute. In
    // the second case channel 1 starts at 5, steps first at 64, and underflows from 9 on the tenth
    // step, at 640.
    for (const Case& c : cases) {
        Scheduler s;
        Intc i;
        Tmu t{s, i};
        s.run_until(c.start);
        t.write(tcor(1), c.constant, 4);
        t.write(tcnt(1), c.constant, 4);
        t.write(tcr(1), c.tpsc, 4);
        t.write(Tmu::kTstr, 2, 4);
        for (uint64_t expected : c.underflows) {
            EXPECT_EQ(s.deadlines[t.event_ids[1]], expected) << "tpsc " << c.tpsc;
            s.run_until(expected);
            EXPECT_TRUE(t.tcr[1] & Tmu::kTcrUnf);
            // Without this the UNF check of the next round would pass on the old flag. Writing the
            // same TPSC leaves the count and the deadline as they are.
            t.write(tcr(1), c.tpsc, 4);  // clear UNF
        }
    }
}

TEST_F(TmuTest, SlowTimerRearmsAtTheCap) {
    set(tcr(2), 4);
    set(Tmu::kTstr, 4);
    // From 0xFFFFFFFF the underflow is 2^32 steps of 4,096 cycles away, or 2^44 cycles. The event
    // is armed for the cap instead and, when it runs there, only arms itself again.
    EXPECT_EQ(deadline(2), Tmu::kMaxDelay);
    sched.run_until(Tmu::kMaxDelay);
    EXPECT_EQ(deadline(2), 2 * Tmu::kMaxDelay);
    EXPECT_EQ(reg(tcr(2)), 4u);  // no underflow yet
    EXPECT_EQ(reg(tcnt(2)), 0xFFFFFFFFu - Tmu::kMaxDelay / 4096);
}

TEST_F(TmuTest, UnfCanOnlyBeClearedAndUnieGatesTheLine) {
    set(tcr(0), Tmu::kTcrUnf | Tmu::kTcrUnie);
    EXPECT_EQ(reg(tcr(0)), uint32_t{Tmu::kTcrUnie});
    set(tcnt(0), 0);
    set(Tmu::kTstr, 1);
    sched.run_until(16);
    ASSERT_TRUE(line(0));
    set(tcr(0), Tmu::kTcrUnf);  // UNIE off, UNF kept
    EXPECT_EQ(reg(tcr(0)), uint32_t{Tmu::kTcrUnf});
    // The line follows UNF and UNIE together: turning UNIE off lowers it but keeps the flag, so
    // turning UNIE on again raises it without a new underflow.
    EXPECT_FALSE(line(0));
    set(tcr(0), Tmu::kTcrUnf | Tmu::kTcrUnie);
    EXPECT_TRUE(line(0));
    set(tcr(0), Tmu::kTcrUnie);  // acknowledge
    EXPECT_FALSE(line(0));
}

TEST_F(TmuTest, PrescalerChangeKeepsTheCount) {
    set(tcnt(0), 1000);
    set(Tmu::kTstr, 1);
    sched.run_until(160);
    EXPECT_EQ(reg(tcnt(0)), 990u);
    set(tcr(0), 1);  // 64 cycles a step from here on
    EXPECT_EQ(reg(tcnt(0)), 990u);
    // Boundaries of 64 cycles after 160 are 192, 256 and so on up to 768, so ten steps fall before
    // cycle 800.
    sched.run_until(160 + 64 * 10);
    EXPECT_EQ(reg(tcnt(0)), 980u);
}

TEST_F(TmuTest, StoppedCounterHoldsAndRestartsWhereItStopped) {
    set(tcnt(0), 500);
    set(Tmu::kTstr, 1);
    sched.run_until(16 * 100);
    set(Tmu::kTstr, 0);
    EXPECT_EQ(deadline(0), Scheduler::kUnscheduled);
    sched.run_until(1'000'000);
    EXPECT_EQ(reg(tcnt(0)), 400u);
    set(Tmu::kTstr, 1);
    // Cycle 1,000,000 is itself a multiple of 16, so the 401 steps, 400 down to zero and one to
    // underflow, are counted from there.
    EXPECT_EQ(deadline(0), 1'000'000u + 401 * 16);
}

TEST_F(TmuTest, StartingARunningChannelAgainChangesNothing) {
    set(tcnt(0), 100);
    set(Tmu::kTstr, 1);
    sched.run_until(40);
    const uint64_t armed = deadline(0);
    set(Tmu::kTstr, 3);
    // The deadline is 101 * 16 = 1,616. A restart that measured its steps from cycle 40 would move
    // it to 40 + 99 * 16 = 1,624.
    EXPECT_EQ(deadline(0), armed);
    EXPECT_NE(deadline(1), Scheduler::kUnscheduled);
}

TEST_F(TmuTest, LateReadPerformsTheUnderflow) {
    set(tcor(0), 99);
    set(tcnt(0), 0);
    set(tcr(0), Tmu::kTcrUnie);
    set(Tmu::kTstr, 1);
    // Time moves on without the event running: two steps past zero.
    sched.now = 32;
    // The read itself catches up: the underflow at 16 reloads 99 and the step at 32 leaves 98. The
    // line and the new deadline are checked after it because they result from this read.
    EXPECT_EQ(reg(tcnt(0)), 98u);
    EXPECT_TRUE(line(0));
    EXPECT_EQ(deadline(0), 32u + 99 * 16);
}

TEST_F(TmuTest, Tcr2KeepsBit9AndGapsReadZero) {
    set(tcr(0), 0x2FF);
    set(tcr(1), 0x2FF);
    set(tcr(2), 0x2FF);
    EXPECT_EQ(reg(tcr(0)), 0xFFu);
    EXPECT_EQ(reg(tcr(1)), 0xFFu);
    EXPECT_EQ(reg(tcr(2)), 0x2FFu);
    set(Tmu::kTocr, 0xFF);
    EXPECT_EQ(reg(Tmu::kTocr), 1u);
    set(Tmu::kTstr, 0xFF);
    EXPECT_EQ(reg(Tmu::kTstr), 7u);
    EXPECT_EQ(reg(0xFFD8002C), 0u);
    EXPECT_EQ(reg(0xFFD80001), 0u);
    set(0xFFD80009, 5);  // unaligned: ignored
    EXPECT_EQ(reg(tcor(0)), 0xFFFFFFFFu);
}

TEST_F(TmuTest, ResetStopsEverything) {
    set(tcor(0), 3);
    set(tcnt(0), 0);
    set(tcr(0), Tmu::kTcrUnie);
    set(Tmu::kTstr, 7);
    sched.run_until(16);
    ASSERT_TRUE(line(0));
    // Channel 0 has its line raised and channel 1 is merely running, so the reset has to both
    // lower a line and disarm pending events.
    tmu.reset();
    EXPECT_FALSE(line(0));
    EXPECT_EQ(deadline(0), Scheduler::kUnscheduled);
    EXPECT_EQ(deadline(1), Scheduler::kUnscheduled);
    EXPECT_EQ(reg(tcnt(0)), 0xFFFFFFFFu);
    EXPECT_EQ(reg(Tmu::kTstr), 0u);
}

}  // namespace
