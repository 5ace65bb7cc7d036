// A switch through a jump table in a loop, interrupted by the timer. The
// translated code continues such a jump in place where dispatch would
// resume the same function in a new frame; either way the resumed code
// yields at its start, so the interrupts land on the same instructions.
// The expected values are those of the dispatched road. (The interpreter
// yields elsewhere: it checks only after backward jumps.)

#include <gtest/gtest.h>

#include "engine/registry.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

struct Expected {
    uint32_t sum, interrupts, interrupted_addresses;
    uint64_t cycles;
};

void expect_run(const GuestOutcome& run, const Expected& expected) {
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], expected.sum);
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), expected.sum);
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), expected.interrupts);
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 8), expected.interrupted_addresses);
    EXPECT_EQ(run.ctx.cycles, expected.cycles);
}

TEST(JumpLoopProgram, InterruptsLandWhereDispatchLetsThem) {
    for (bool trace_writes : {false, true}) {
        expect_run(run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, trace_writes), {0x0f25e5b3, 66, 0x18424346, 43587});
    }
}

// With the cases in the interpreter's window, their jumps go to the
// interpreter, which runs the rest of the loop.
TEST(JumpLoopProgram, CasesInTheInterpreterWindowGoToTheInterpreter) {
    set_interp_range(0x0C010100, 0x0C010200);
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    set_interp_range(0, 0);
    expect_run(run, {0x1ef16ceb, 66, 0x18423b4c, 43587});
}

}  // namespace
}  // namespace korvo::test
