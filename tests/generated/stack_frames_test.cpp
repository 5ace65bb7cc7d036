// A function's stack accesses, tested once for all of them, behave as when
// each is tested alone: through a loop with a call, after a callee that
// moves R15, and with the stack at the edges of RAM.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(StackFramesProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

TEST(StackFramesProgram, AccessesAfterAMovedStackGoWhereR15Is) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], 4u) << "four stacks were tried";
    // The loop's sum 60 + 5 * R4; then three times it, the mark 0x4D, R4
    // and the five passes.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 262u);
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 278u) << "the stack across the end of a view of RAM";
}

}  // namespace
}  // namespace korvo::test
