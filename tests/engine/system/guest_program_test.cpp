// A small SH-4 program of our own, run in the interpreter through the console
// object: it counts timer-unit underflows and vertical blanks in RAM.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/system.h"

namespace {

using korvo::System;

constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kResults = 0x0F0000;  // main-RAM offset of the program's results block
constexpr uint64_t kLine = 12'711;
constexpr uint64_t kFrame = 263 * kLine;  // 3,342,993

// Word offsets in the results block.
enum Result : uint32_t {
    kTmuCount = 0x00,
    kVblankInCount = 0x04,
    kVblankOutCount = 0x08,
    kLoopPasses = 0x0C,
    kTraSeen = 0x10,
    kExpevtSeen = 0x14,
    kTrapCount = 0x18,
    kLogged = 0x1C,
    kParamConstant = 0x20,
    kParamTcr = 0x24,
    kLog = 0x40,
};
// Log entries.
constexpr uint32_t kTmu = 1, kIn = 3, kOut = 4;

struct StopRun {};

struct GuestRun {
    std::unique_ptr<System> sys;
    std::vector<uint64_t> frame_hooks;  // scheduler time of each per-frame hook

    uint32_t result(uint32_t offset) const {
        uint32_t word;
        std::memcpy(&word, sys->memory.main_ram + kResults + offset, 4);
        return word;
    }
    std::vector<uint32_t> log() const {
        std::vector<uint32_t> entries;
        for (uint32_t i = 0; i < result(kLogged) && i < 128; ++i) {
            entries.push_back(result(kLog + 4 * i));
        }
        return entries;
    }
};

std::vector<uint8_t> program_image() {
    std::ifstream file(KORVO_TIMER_VBLANK_GUEST, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Loads the program, sets the boot ROM's hand-over state and runs it from its
// entry until the guest cycle count reaches `cycles`.
GuestRun run_program(uint32_t timer_constant, uint32_t tcr, uint64_t cycles,
                bool interpret_handlers = false) {
    GuestRun run{std::make_unique<System>(), {}};
    System& sys = *run.sys;
    const std::vector<uint8_t> image = program_image();
    std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());
    std::memcpy(sys.memory.main_ram + kResults + kParamConstant, &timer_constant, 4);
    std::memcpy(sys.memory.main_ram + kResults + kParamTcr, &tcr, 4);

    sys.install();
    sys.interpret_handlers = interpret_handlers;
    korvo::sh4::Context& ctx = sys.ctx;
    ctx.pc = kLoadAddress;
    ctx.vbr = 0x8C000000;
    korvo::sh4::write_sr(ctx, 0x400000F1);
    korvo::sh4::write_fpscr(ctx, 0x00040001);
    ctx.r[15] = 0x8C00F400;
    ctx.next_event = 0;

    sys.spg.on_vblank = [&run] { run.frame_hooks.push_back(run.sys->scheduler.now); };
    const uint32_t stop = sys.scheduler.add("stop", [](uint64_t, uint64_t) { throw StopRun{}; });
    sys.scheduler.schedule(stop, cycles);
    try {
        korvo::run_guest(ctx, sys.memory, kLoadAddress);
        ADD_FAILURE() << "the program returned";
    } catch (const StopRun&) {
    }
    korvo::set_hooks(nullptr);
    return run;
}

class GuestProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::strlen(KORVO_TIMER_VBLANK_GUEST) == 0) {
            GTEST_SKIP() << "no SH-4 cross toolchain: guest program not built";
        }
        ASSERT_FALSE(program_image().empty()) << KORVO_TIMER_VBLANK_GUEST;
    }
    void TearDown() override { korvo::sh4::apply_host_fp_mode(0); }
};

// TMU0 with TPSC 1 (64 cycles a step) and a constant of 9,999 underflows
// every 640,000 cycles; the default sync registers give a frame every
// 3,342,993 cycles with vertical blank in at line 260 and out at line 21.
TEST_F(GuestProgramTest, CountsMatchTheDevicePeriods) {
    constexpr uint64_t kRun = 14'000'000;
    const GuestRun run = run_program(9'999, 0x21, kRun);
    const System& sys = *run.sys;

    EXPECT_EQ(run.result(kTmuCount), 21u);        // 640,000 x 21 = 13,440,000 plus the start
    EXPECT_EQ(run.result(kVblankInCount), 4u);    // 3,304,860 + k x 3,342,993
    EXPECT_EQ(run.result(kVblankOutCount), 5u);   // 266,931 + k x 3,342,993
    EXPECT_EQ(run.log(), (std::vector<uint32_t>{
                             kOut, kTmu, kTmu, kTmu, kTmu, kTmu, kIn,  kOut, kTmu, kTmu,
                             kTmu, kTmu, kTmu, kIn,  kOut, kTmu, kTmu, kTmu, kTmu, kTmu,
                             kIn,  kTmu, kOut, kTmu, kTmu, kTmu, kTmu, kIn,  kTmu, kOut}));
    EXPECT_EQ(run.frame_hooks,
              (std::vector<uint64_t>{21 * kLine, 21 * kLine + kFrame, 21 * kLine + 2 * kFrame,
                                     21 * kLine + 3 * kFrame, 21 * kLine + 4 * kFrame}));
    EXPECT_EQ(sys.spg.frames, 4u);

    EXPECT_EQ(run.result(kTrapCount), 1u);
    EXPECT_EQ(run.result(kTraSeen), 0x23u << 2);
    EXPECT_EQ(run.result(kExpevtSeen), 0x160u);
    EXPECT_GT(run.result(kLoopPasses), 1'000'000u);

    EXPECT_EQ(sys.interrupts, 30u);
    EXPECT_EQ(sys.traps, 1u);
    EXPECT_EQ(sys.max_irq_depth, 1u);
    EXPECT_EQ(sys.irq_depth, 0u);
    EXPECT_EQ(sys.task_switches, 0u);
    // The stop event runs at the first check at or after its cycle: the loop's
    // back-edge, at most one pass of four instructions later.
    EXPECT_GE(sys.ctx.cycles, kRun);
    EXPECT_LT(sys.ctx.cycles, kRun + 5);
    // The program and both handlers ran as untranslated code.
    EXPECT_EQ(sys.untranslated_calls.size(), 32u);
    EXPECT_EQ(sys.untranslated_calls[0], (std::pair<uint32_t, uint32_t>{kLoadAddress, kLoadAddress}));
    EXPECT_EQ(sys.untranslated.total, 1u + 1u + 30u);
    EXPECT_EQ(sys.interp_stats.entries, 32u);
}

TEST_F(GuestProgramTest, GuestTimeIsExact) {
    constexpr uint64_t kRun = 4'000'000;
    const GuestRun first = run_program(9'999, 0x21, kRun);
    const GuestRun second = run_program(9'999, 0x21, kRun);
    const GuestRun interpreted = run_program(9'999, 0x21, kRun, true);
    for (const GuestRun* other : {&second, &interpreted}) {
        EXPECT_EQ(std::memcmp(&first.sys->ctx, &other->sys->ctx, sizeof(korvo::sh4::Context)), 0);
        EXPECT_EQ(first.sys->ctx.cycles, other->sys->ctx.cycles);
        EXPECT_EQ(first.log(), other->log());
        EXPECT_EQ(first.sys->interrupts, other->sys->interrupts);
        EXPECT_EQ(std::memcmp(first.sys->memory.main_ram, other->sys->memory.main_ram,
                              korvo::mem::kMainRamSize),
                  0);
    }
    EXPECT_EQ(first.sys->interp_stats.instructions, second.sys->interp_stats.instructions);
}

// A constant of 0 at 16 cycles a step underflows faster than the handler
// runs: the interrupt is always pending again, and the guest still gets on.
TEST_F(GuestProgramTest, TimerStormStillAdvancesGuestTime) {
    constexpr uint64_t kRun = 1'000'000;
    const GuestRun run = run_program(0, 0x20, kRun);
    const System& sys = *run.sys;
    EXPECT_GE(sys.ctx.cycles, kRun);
    EXPECT_GT(run.result(kTmuCount), kRun / 100);
    EXPECT_GT(run.result(kLoopPasses), 0u);
    EXPECT_EQ(sys.interrupts, run.result(kTmuCount) + run.result(kVblankOutCount) +
                                  run.result(kVblankInCount));
    EXPECT_EQ(sys.irq_depth, 0u);
}

}  // namespace
