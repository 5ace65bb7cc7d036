// The control-flow guest program, translated and interpreted.

#include <gtest/gtest.h>

#include "compare_modes.h"

namespace korvo::test {
namespace {

TEST(ControlProgram, TranslatedComputesTheExpectedResults) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    const uint32_t results = KORVO_GUEST_RESULTS;
    // Each case has its own result word, four bytes after the last, so a wrong branch shows up by
    // name; the first must hold 101.
    const struct {
        uint32_t offset;
        uint32_t value;
        const char* what;
    } cases[] = {
        {0, 10 + 20 + 31 + 41 - 1, "BRAF jump table"},
        {4, 9 + 8 + 7, "JMP jump table"},
        {8, 15, "BRA into another function"},
        {12, 15, "branch back into an earlier function"},
        {16, 23, "code running into the next function"},
        {20, 5, "call into the middle of a loop"},
        {24, 2, "return that lands past its call"},
        {28, 144, "fib(12) through a register call"},
    };
    // EXPECT, not ASSERT, so one wrong word doesn't hide the state of the others.
    for (const auto& c : cases) EXPECT_EQ(read_word(run, results + c.offset), c.value) << c.what;
    // Whatever calls and unusual returns the program makes, PR must end at the harness's return
    // address.
    EXPECT_EQ(run.ctx.pr, kHarnessReturn);
}

TEST(ControlProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_bare);
}

}  // namespace
}  // namespace korvo::test
