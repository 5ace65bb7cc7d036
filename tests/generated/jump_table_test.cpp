// Jumps through BRAF tables continued in place: close targets (a table of
// labels), far targets (a switch), and rewritten entries that lead to a
// block between the targets or past the loop, translated against
// interpreted. The expected sums are the interpreter's.

#include <gtest/gtest.h>

#include "compare_modes.h"

namespace korvo::test {

namespace {

TEST(JumpTableProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_on_console);
}

TEST(JumpTableProgram, TranslatedComputesTheExpectedResults) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 0xf8291386u) << "first pass";
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 0x09cca793u) << "second pass, rewritten entries";
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 8), 0x329e83f2u) << "far table";
}

}  // namespace
}  // namespace korvo::test
