// A block's stack accesses, tested once for their whole span, behave as
// when each is tested alone: with the stack in RAM, across the end of a
// 16 MB view of RAM, partly below RAM and in the store-queue area.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(StackWindowProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

TEST(StackWindowProgram, StackInRamComputesTheResult) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], 4u) << "four stacks were tried";
    // R4 = 0: the word 3 and the byte 12 read back.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 15u);
    // R4 = 1: the span from 0x8CFFFFFC to 0x8D000004 is all RAM.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 4u + 16u);
}

}  // namespace
}  // namespace korvo::test
