// The integer guest program, translated and interpreted.

#include <gtest/gtest.h>

#include "compare_modes.h"

namespace korvo::test {
namespace {

TEST(ArithProgram, TranslatedComputesTheExpectedResults) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    // Stops here on a failed run, since the result words would then say nothing about the
    // arithmetic.
    ASSERT_EQ(run.error, "");
    const uint32_t results = KORVO_GUEST_RESULTS;
    EXPECT_EQ(read_word(run, results + 0), 5050u);      // 1 + ... + 100
    EXPECT_EQ(read_word(run, results + 4), 3628800u);   // 10!
    EXPECT_EQ(read_word(run, results + 8), 2870u);      // 1^2 + ... + 20^2
    EXPECT_EQ(read_word(run, results + 12), 142857u);   // 1000000 / 7
    // Division truncates toward zero: -142.857 gives -142, compared as the unsigned word
    // 0xFFFFFF72.
    EXPECT_EQ(read_word(run, results + 16), static_cast<uint32_t>(-142));  // -1000 / 7
    EXPECT_EQ(run.ctx.pr, kHarnessReturn);
}

// Agreement alone would miss a mistake both runners share; the fixed values above cover that.
TEST(ArithProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

}  // namespace
}  // namespace korvo::test
