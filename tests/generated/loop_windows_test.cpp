// Loops whose accesses one test at the head covers behave as when each
// access is tested alone: with their bases in RAM, across the end of a
// 16 MB view of RAM, below RAM, at a device, in the store queues and in two
// views at once, entered in their middle, with writes traced, with DT counts
// of zero and of nearly 2^31 cut short by an interrupt handler, and with
// interrupts passing through a loop.

#include <gtest/gtest.h>

#include "compare_modes.h"

namespace korvo::test {
namespace {

constexpr uint32_t kCases = 41;

TEST(LoopWindowsProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_on_console);
}

// The loops under the timer ran as meant: the handler cut the counts of
// zero and of nearly 2^31 short after the pointer had left RAM downwards,
// and the third loop ran its 500 iterations.
TEST(LoopWindowsProgram, InterruptsCutTheCountedLoops) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.ctx.r[0], kCases);
    for (uint32_t loop = 0; loop < 2; ++loop) {
        const uint32_t at = KORVO_GUEST_RESULTS + 4 * (kCases + 3 * loop);
        EXPECT_LT(read_word(run, at + 4), 0x8C000000u) << "loop " << loop << " left RAM";
        EXPECT_EQ(read_word(run, at + 8), 0u) << "loop " << loop << " ended by its count";
    }
    const uint32_t third = KORVO_GUEST_RESULTS + 4 * (kCases + 6);
    EXPECT_EQ(read_word(run, third + 8), 0u);
    EXPECT_NE(read_word(run, third), 0u);
}

}  // namespace
}  // namespace korvo::test
