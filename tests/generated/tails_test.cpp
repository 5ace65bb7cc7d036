// Blocks left part way through for the interpreter, where a device read
// or a traced store failed its RAM test: the block's exit sees what the
// interpreter left (T set by a branch's slot, PR read by a call's slot).

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(TailsProgram, TranslatedMatchesInterpreted) {
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_on_console);
}

TEST(TailsProgram, TheCodeAfterABranchSeesTheSlotsT) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, true);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS), 1u) << "T after the last pass's slot";
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 3u) << "T after three taken branches' slots";
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 16), 14u) << "the leaf doubles 7";
}

}  // namespace
}  // namespace korvo::test
