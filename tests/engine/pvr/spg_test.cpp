/*
 * Runs an Spg with a scheduler and interrupt controllers, line event by line event, and checks the
 * cycle at which its effects appear. The Spg keeps one event that fires at the end of a line,
 * moves the line counter on, raises interrupt bits and calls the frame hook. The tests jump from
 * deadline to deadline, so the scheduler's clock is the cycle of whatever has just happened. They
 * clear an interrupt bit after reading it, so a later raise shows as new.
 */
#include "engine/pvr/spg.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/holly/intc.h"
#include "engine/scheduler.h"
#include "engine/sh4/intc.h"

namespace {

using korvo::pvr::Spg;
using korvo::sched::Scheduler;
namespace irq = korvo::holly::irq;

// CPU cycles per line for the default load word 0x01060359: the low half 0x359 means 858 pixel
// clocks, and 858 x 200 / 13.5 = 12,711.1 is cut to a whole number.
constexpr uint64_t kLine = 12'711;
// The high half of the load word, 0x106, is the number of the last line, 262, hence 263 lines.
constexpr uint64_t kFrame = 263 * kLine;  // 3,342,993

class SpgTest : public ::testing::Test {
protected:
    SpgTest() {
        spg.on_vblank = [this] { hook_times.push_back(sched.now); };
        holly.write(korvo::holly::Intc::kIml6nrm, 0xFFFFFFFF, 4);
    }
    uint64_t deadline() const { return sched.deadlines[static_cast<uint32_t>(spg.line_event)]; }
    // Runs line by line and records the cycles at which `bit` was raised.
    std::vector<uint64_t> raised_at(uint32_t bit, uint64_t until) {
        std::vector<uint64_t> times;
        while (deadline() <= until) {
            sched.run_until(deadline());
            if (holly.test(bit)) {
                times.push_back(sched.now);
                holly.clear(bit);
            }
        }
        return times;
    }

    // Members are built in this order: holly refers to cpu_intc, and spg to sched and holly, so
    // each must stand after what it refers to.
    Scheduler sched;
    korvo::sh4::Intc cpu_intc;
    korvo::holly::Intc holly{cpu_intc};
    Spg spg{sched, holly};
    std::vector<uint64_t> hook_times;
};

TEST_F(SpgTest, DefaultsAndTheFirstLine) {
    ASSERT_EQ(sched.events.size(), 1u);
    EXPECT_EQ(sched.events[0].name, "spg-line");
    EXPECT_EQ(spg.read(Spg::kHblankInt, 4), 0x031D0000u);
    EXPECT_EQ(spg.read(Spg::kVblankInt, 4), 0x00150104u);
    EXPECT_EQ(spg.read(Spg::kControl, 4), 0u);
    EXPECT_EQ(spg.read(Spg::kHblank, 4), 0x007E0345u);
    EXPECT_EQ(spg.read(Spg::kLoad, 4), 0x01060359u);
    EXPECT_EQ(spg.read(Spg::kVblank, 4), 0x00150104u);
    EXPECT_EQ(spg.read(Spg::kWidth, 4), 0x07F1933Fu);
    EXPECT_EQ(spg.cycles_per_line, kLine);
    EXPECT_EQ(deadline(), kLine);
    sched.run_until(kLine);
    EXPECT_EQ(spg.line, 1u);
    sched.run_until(263 * kLine - 1);
    EXPECT_EQ(spg.line, 262u);
    EXPECT_EQ(spg.frames, 0u);
    sched.run_until(263 * kLine);
    EXPECT_EQ(spg.line, 0u);
    EXPECT_EQ(spg.frames, 1u);
}

TEST_F(SpgTest, BlankingInterruptsAndTheFrameHookAtExactCycles) {
    const uint64_t until = 3 * kFrame;
    std::vector<uint64_t> vblank_in, vblank_out, hblank;
    while (deadline() <= until) {
        sched.run_until(deadline());
        for (auto [bit, list] : {std::pair{irq::kVblankIn, &vblank_in},
                                 std::pair{irq::kVblankOut, &vblank_out},
                                 std::pair{irq::kHblank, &hblank}}) {
            if (holly.test(bit)) list->push_back(sched.now);
            holly.clear(bit);
        }
    }
    // The default 0x00150104 holds 0x104 = 260 as the vblank-in line and 0x15 = 21 as the
    // vblank-out line.
    EXPECT_EQ(vblank_in, (std::vector<uint64_t>{260 * kLine, 260 * kLine + kFrame,
                                                260 * kLine + 2 * kFrame}));
    EXPECT_EQ(vblank_out, (std::vector<uint64_t>{21 * kLine, 21 * kLine + kFrame,
                                                 21 * kLine + 2 * kFrame}));
    EXPECT_EQ(hook_times, vblank_out);
    EXPECT_TRUE(hblank.empty());
    EXPECT_EQ(spg.frames, 3u);
}

TEST_F(SpgTest, HblankModes) {
    struct Case {
        uint32_t setting;
        std::vector<uint32_t> lines;  // lines of the first 4 that raise bit 5
    };
    // Bits 12 and 13 select the mode; mode 0 compares the line with the number held from bit 16
    // up.
    const Case cases[] = {
        {0x00002000, {1, 2, 3, 4}},  // every line
        {0x00010000, {1}},           // on line 1
        {0x00001000, {}},            // mode 1: never
        {0x00003000, {}},            // mode 3: never
    };
    for (const Case& c : cases) {
        Scheduler s;
        korvo::sh4::Intc cpu;
        korvo::holly::Intc h{cpu};
        Spg g{s, h};
        g.write(Spg::kHblankInt, c.setting, 4);
        std::vector<uint32_t> lines;
        for (int i = 0; i < 4; ++i) {
            s.run_until(s.deadlines[0]);
            if (h.test(irq::kHblank)) lines.push_back(g.line);
            h.clear(irq::kHblank);
        }
        EXPECT_EQ(lines, c.lines) << std::hex << c.setting;
    }
}

TEST_F(SpgTest, InterlaceHalvesTheLineAndAlternatesTheField) {
    sched.run_until(kLine);
    spg.write(Spg::kControl, Spg::kControlInterlace, 4);
    EXPECT_EQ(spg.cycles_per_line, 6'355u);
    // The write reschedules the line from the current cycle with the new length, 12,711 / 2
    // rounded down.
    EXPECT_EQ(deadline(), kLine + 6'355);
    std::vector<uint8_t> fields;
    while (fields.size() < 3) {
        sched.run_until(deadline());
        if (spg.line == 0) fields.push_back(spg.field);
    }
    EXPECT_EQ(fields, (std::vector<uint8_t>{1, 0, 1}));
    spg.write(Spg::kControl, 0, 4);
    do sched.run_until(deadline());
    while (spg.line != 0);
    EXPECT_EQ(spg.field, 0);
}

TEST_F(SpgTest, PixelClockAndLineLengths) {
    struct Case {
        uint32_t load;
        uint32_t control;
        bool mhz27;
        uint64_t cycles;
    };
    const Case cases[] = {
        {0x01060359, 0, false, 12'711},
        {0x01060359, 0, true, 6'355},
        {0x020C0359, 0x10, false, 6'355},  // 525 lines interlaced
        {0x00000000, 0, false, 14},        // one pixel clock a line
        {0x00000000, 0x10, true, 3},       // the shortest line there is
    };
    for (const Case& c : cases) {
        spg.set_pixel_clock(c.mhz27);
        spg.write(Spg::kLoad, c.load, 4);
        spg.write(Spg::kControl, c.control, 4);
        EXPECT_EQ(spg.cycles_per_line, c.cycles) << std::hex << c.load;
        EXPECT_EQ(deadline(), sched.now + c.cycles);
    }
}

TEST_F(SpgTest, ZeroCountsKeepRunningLineByLine) {
    spg.write(Spg::kLoad, 0, 4);  // one line a frame of one pixel clock
    spg.write(Spg::kVblankInt, 0, 4);
    // Each 14-cycle line is a whole frame here, so exactly 1000 frames and hook calls fit.
    sched.run_until(14 * 1000);
    EXPECT_EQ(spg.frames, 1000u);
    EXPECT_EQ(hook_times.size(), 1000u);
    EXPECT_EQ(spg.line, 0u);
}

TEST_F(SpgTest, StatusWord) {
    const auto run_to_line = [this](uint32_t target) {
        while (spg.line != target) sched.run_until(deadline());
    };
    run_to_line(10);
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 10u);  // no blank seen yet since reset
    run_to_line(100);
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 100u);
    run_to_line(261);
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 0x2800u | 261);
    run_to_line(10);  // still inside the blank that began at 260
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 0x2800u | 10);
    run_to_line(21);
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 21u);
    spg.write(Spg::kStatus, 0xFFFFFFFF, 4);
    EXPECT_EQ(spg.read(Spg::kStatus, 4), 21u);
    EXPECT_EQ(spg.read(0x005F80C9, 1), 0u);
}

TEST_F(SpgTest, FewerLinesThanTheCurrentOneWrapsWithoutAFrame) {
    while (spg.line != 200) sched.run_until(deadline());
    spg.write(Spg::kLoad, (99u << 16) | 0x359, 4);
    sched.run_until(deadline());
    EXPECT_EQ(spg.line, 1u);
    EXPECT_EQ(spg.frames, 0u);
}

TEST_F(SpgTest, ResetRestartsButKeepsThePixelClock) {
    spg.set_pixel_clock(true);
    // Time moves on by five lines so that the last check can tell a line restarted at the current
    // cycle from one counted from zero.
    sched.run_until(5 * 6'355);
    spg.write(Spg::kVblankInt, 0, 4);
    spg.reset();
    EXPECT_EQ(spg.line, 0u);
    EXPECT_EQ(spg.vblank_int, Spg::kDefaultVblankInt);
    EXPECT_TRUE(spg.clock_27mhz);
    EXPECT_EQ(deadline(), 5 * 6'355 + 6'355u);
}

}  // namespace
