// A small SH-4 program of our own, run in the interpreter through the console
// object: it counts timer-unit underflows and vertical blanks in RAM.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/hle/bios.h"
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

std::vector<uint8_t> program_image(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Loads a program, boots the BIOS into the boot ROM's hand-over state and
// runs the program from its entry until the guest cycle count reaches `cycles`.
GuestRun run_program(const char* path, uint64_t cycles, bool interpret_handlers = false,
                     const std::function<void(System&)>& prepare = {}) {
    GuestRun run{std::make_unique<System>(), {}};
    System& sys = *run.sys;
    const std::vector<uint8_t> image = program_image(path);
    std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());
    if (prepare) prepare(sys);

    sys.install();
    sys.interpret_handlers = interpret_handlers;
    korvo::hle::Bios bios(sys);
    bios.boot(kLoadAddress);
    korvo::sh4::Context& ctx = sys.ctx;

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

// The timer program with its TMU0 constant and control word.
GuestRun run_timer_program(uint32_t timer_constant, uint32_t tcr, uint64_t cycles,
                           bool interpret_handlers = false) {
    return run_program(KORVO_TIMER_VBLANK_GUEST, cycles, interpret_handlers, [&](System& sys) {
        std::memcpy(sys.memory.main_ram + kResults + kParamConstant, &timer_constant, 4);
        std::memcpy(sys.memory.main_ram + kResults + kParamTcr, &tcr, 4);
    });
}

class GuestProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {KORVO_TIMER_VBLANK_GUEST, KORVO_TASK_SWITCH_GUEST}) {
            if (std::strlen(path) == 0) {
                GTEST_SKIP() << "no SH-4 cross toolchain: guest programs not built";
            }
            ASSERT_FALSE(program_image(path).empty()) << path;
        }
    }
};

// TMU0 with TPSC 1 (64 cycles a step) and a constant of 9,999 underflows
// every 640,000 cycles; the default sync registers give a frame every
// 3,342,993 cycles with vertical blank in at line 260 and out at line 21.
TEST_F(GuestProgramTest, CountsMatchTheDevicePeriods) {
    constexpr uint64_t kRun = 14'000'000;
    const GuestRun run = run_timer_program(9'999, 0x21, kRun);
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
    const GuestRun first = run_timer_program(9'999, 0x21, kRun);
    const GuestRun second = run_timer_program(9'999, 0x21, kRun);
    const GuestRun interpreted = run_timer_program(9'999, 0x21, kRun, true);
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
    const GuestRun run = run_timer_program(0, 0x20, kRun);
    const System& sys = *run.sys;
    EXPECT_GE(sys.ctx.cycles, kRun);
    EXPECT_GT(run.result(kTmuCount), kRun / 100);
    EXPECT_GT(run.result(kLoopPasses), 0u);
    EXPECT_EQ(sys.interrupts, run.result(kTmuCount) + run.result(kVblankOutCount) +
                                  run.result(kVblankInCount));
    EXPECT_EQ(sys.irq_depth, 0u);
}

// The vertical-blank-out handler switches between two tasks: each switch
// abandons the interrupted interpreter frames and the run resumes the other
// task in the interpreter.
TEST_F(GuestProgramTest, TaskSwitchingHandlerResumesTheOtherTask) {
    constexpr uint64_t kRun = 14'000'000;
    for (bool interpret_handlers : {false, true}) {
        const GuestRun run = run_program(KORVO_TASK_SWITCH_GUEST, kRun, interpret_handlers);
        const System& sys = *run.sys;
        SCOPED_TRACE(interpret_handlers ? "interpreted handlers" : "dispatched handlers");
        EXPECT_EQ(run.result(0x08), 5u);  // one switch per frame, at line 21
        EXPECT_EQ(sys.task_switches, 5u);
        EXPECT_EQ(sys.interrupts, 5u);
        EXPECT_GT(run.result(0x00), 100'000u);  // task A
        EXPECT_GT(run.result(0x04), 100'000u);  // task B
        ASSERT_EQ(sys.task_switch_log.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const System::TaskSwitch& s = sys.task_switch_log[i];
            const bool from_a = i % 2 == 0;
            EXPECT_EQ(s.from_sp, from_a ? 0x8C00F000u : 0x8C00E000u) << i;
            EXPECT_EQ(s.to_sp, from_a ? 0x8C00E000u : 0x8C00F000u) << i;
            if (i > 0) {
                EXPECT_EQ(s.to_pc, sys.task_switch_log[i - 1].from_pc) << i;
            }
        }
        // The entry, one resumption of the other task per switch, and the
        // handlers themselves when they are dispatched.
        EXPECT_EQ(sys.untranslated.total, interpret_handlers ? 1u + 5u : 1u + 5u + 5u);
        EXPECT_EQ(sys.irq_depth, 0u);
        EXPECT_TRUE(sys.irq_spc_stack.empty());
        EXPECT_GE(sys.ctx.cycles, kRun);
        EXPECT_LT(sys.ctx.cycles, kRun + 5);
        EXPECT_EQ(run.frame_hooks.size(), 5u);
    }
}

}  // namespace
