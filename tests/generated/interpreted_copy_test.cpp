// Windowed blocks of a large function whose windows fail (at the edges of
// RAM, in the store-queue area, with writes traced) run through the
// interpreter, and end as when each access takes its own road.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(InterpretedCopyProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

TEST(InterpretedCopyProgram, StackInRamComputesTheResult) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], 4u) << "four stacks were tried";
    // R4 = 0: R8 = 3, R9 = 4 after the leaf, the byte 16 read back; 16 + 3 + 16.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 35u);
}

}  // namespace
}  // namespace korvo::test
