// A block's accesses through each of several base registers, tested once
// for their whole span, behave as when each is tested alone: with the bases
// in RAM, across the end of a 16 MB view of RAM, below RAM, at a device and
// in the store-queue area, and with a base overwritten mid-block; and twice
// through a pointer the block loads, there too.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(AccessWindowsProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

TEST(AccessWindowsProgram, BasesInRamComputeTheResult) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], 6u) << "six cases of mix were run";
    // spread: the three words at data through R4, the first two through R3, R5-R7.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 0x00030201u + 4u + 5u + 4u * (0x00030201u + 4u));
    // mix with every base in RAM: bytes 1 and 2 and word 3, the word 4 twice,
    // the words 10 and 20 of aux, then data's first two words through R6.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 6u + 4u + 4u + 10u + 20u + 0x00030201u + 4u);
    // chase through a pointer to aux.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 28), 10u + 20u);
}

}  // namespace
}  // namespace korvo::test
