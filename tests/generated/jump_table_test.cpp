// Jumps through BRAF tables continued in place: close targets (a table of
// labels), far targets (a switch), and rewritten entries that lead to a
// block between the targets or past the loop, then a far branch to a
// fixed address and calls through a register set by an earlier block,
// translated against interpreted. The expected sums are the interpreter's.

#include <gtest/gtest.h>

#include "compare_modes.h"
#include "engine/registry.h"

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
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 12), 0x329e83f2u + 15) << "three calls through a register";
}

// A far branch (BRAF to a fixed address further on in the function) leads
// to a block of the same function, as a table of one target does, not to a
// function of its own.
TEST(JumpTableProgram, AFarBranchStaysInItsFunction) {
    constexpr uint32_t kStart = 0x0C010000, kFarTarget = 0x0C0101CC;
    bool contained = false;
    for (const TranslatedFunction& row : registered_functions()) {
        EXPECT_NE(row.start, kFarTarget);
        contained = contained || (row.start == kStart && row.end > kFarTarget);
    }
    EXPECT_TRUE(contained);
}

// The close table keeps the targets it found in its own function, the far
// branch at the end continues in place and the calls through a register go
// straight to the function it holds, from one run to the next only while
// the registry's answers stay. Without hooks an address in the
// interpreter's window cannot run at all, so a jump or call that still went
// there on a kept answer would show as a run without the error.
TEST(JumpTableProgram, AWindowSetBetweenRunsIsSeenByTheNextJump) {
    const struct {
        const char* what;
        uint32_t lo, hi;
        const char* error;
    } cases[] = {
        {"the close table's cases", 0x0C010030, 0x0C01005E, "untranslated call target 0x0c0100"},
        {"the far branch's target", 0x0C0101CC, 0x0C0101CE, "untranslated call target 0x0c0101cc"},
        // Its calls through a register test for the function the register
        // is set to: only dispatch's own answer lets them call it.
        {"the function called through a register", 0x0C0101E2, 0x0C0101E4, "untranslated call target 0x0c0101e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestOutcome before = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
        set_interp_range(c.lo, c.hi);
        const GuestOutcome windowed = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
        set_interp_range(0, 0);
        const GuestOutcome after = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);

        ASSERT_EQ(before.error, "");
        EXPECT_EQ(read_word(before, KORVO_GUEST_RESULTS + 8), 0x329e83f2u);
        EXPECT_NE(windowed.error.find(c.error), std::string::npos) << windowed.error;
        EXPECT_EQ(compare_runs(after, before), "");
    }
}

}  // namespace
}  // namespace korvo::test
