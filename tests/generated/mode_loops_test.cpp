// Floating-point loops entered in each FPSCR mode, around a call that flips
// PR and under interrupts whose handler flips PR: the translated body runs
// them through its copies for a known mode and must end in the
// interpreter's state.

#include <gtest/gtest.h>

#include "guest_harness.h"

namespace korvo::test {
namespace {

// Where the timer's interrupts land in the third loop differs between the
// interpreter and translated code (with or without the copies), and with
// it the sums; they are compared with the values of the ordinary code below.
void forget_interrupted_sums(GuestOutcome& run) {
    for (unsigned fr : {6u, 7u, 10u}) run.ctx.fr[fr] = 0;
}

TEST(ModeLoopsProgram, TranslatedMatchesInterpreted) {
    for (bool trace_writes : {false, true}) {
        SCOPED_TRACE(trace_writes ? "tracing writes" : "inline writes");
        GuestOutcome translated = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, trace_writes);
        GuestOutcome interpreted = run_on_console(KORVO_GUEST_BINARY, Runner::kInterpreted, trace_writes);
        ASSERT_EQ(translated.error, "");
        forget_interrupted_sums(translated);
        forget_interrupted_sums(interpreted);
        EXPECT_EQ(compare_runs(translated, interpreted), "");
    }
}

// The words the loops leave: each mode gives its own sums, the call loop
// ends after nine flips in single precision, and the interrupted loop has
// been interrupted often enough to see both modes.
TEST(ModeLoopsProgram, EachModeGivesItsOwnSums) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    struct Case {
        unsigned index;
        uint32_t word;
        const char* what;
    };
    const Case cases[] = {
        {0, 0x41300000, "single: FR0 = 11.0"},
        {1, 0x00000000, "single: FR1 untouched"},
        {10, 0x00000000, "PR after nine flips by calls"},
        {12, 0x415C0000, "table loop: the even steps' sum"},
        {13, 0xC0300000, "table loop: the odd steps' sum"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4 * c.index), c.word) << c.what;
    // Pairs and doubles give other sums than single words.
    EXPECT_NE(read_word(run, KORVO_GUEST_RESULTS + 8), read_word(run, KORVO_GUEST_RESULTS));
    EXPECT_NE(read_word(run, KORVO_GUEST_RESULTS + 16), read_word(run, KORVO_GUEST_RESULTS));
    // The GCC-style switch to single precision gives the single sums.
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 32), 0x41300000u);
    EXPECT_GT(read_word(run, KORVO_GUEST_RESULTS + 64), 10u) << "interrupts";
    // DR6 as the ordinary code, which tests the mode at each instruction,
    // leaves it after the interrupted loop.
    EXPECT_EQ(run.ctx.fr[6], 0x40777000u);
    EXPECT_EQ(run.ctx.fr[7], 0x5e0ee002u);
    // The variant's switch of precision after a call added singles.
    EXPECT_EQ(run.ctx.fr[12], 0x3fc00000u);
    EXPECT_EQ(run.ctx.fr[13], 0x00000000u);
}

}  // namespace
}  // namespace korvo::test
