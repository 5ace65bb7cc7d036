// MAC.L and MAC.W whose first read is the timer's counter: the device sees
// the same cycle count translated as interpreted.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(MacDeviceProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_on_console);
}

TEST(MacDeviceProgram, TheCounterHasMovedBeforeEachRead) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    // The counter counts down from 0xFFFFFFFF; 160 cycles of loop later it
    // has moved, and MACL holds it times one.
    const uint32_t first = read_word(run, KORVO_GUEST_RESULTS);
    EXPECT_LT(first, 0xFFFFFFFFu);
    EXPECT_GT(first, 0xFFFFFF00u);
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 0xFFFFFFFFu) << "MACH: the sign of a negative product";
}

}  // namespace
}  // namespace korvo::test
