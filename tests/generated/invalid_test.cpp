// A run that ends at a word that is not an instruction, translated and
// interpreted.

#include <gtest/gtest.h>

#include "engine/registry.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

// The bad word at 0x0C01001E follows its branch at 0x0C01001C. PC and the message both name the
// slot, not the branch.
TEST(InvalidProgram, EndsAtTheWordInTheDelaySlot) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    EXPECT_EQ(run.error, "unimplemented instruction 0xffff at 0x0c01001e");
    EXPECT_EQ(run.ctx.pc, 0x0C01001Eu);
    EXPECT_EQ(run.ctx.r[5], 10u) << "the instruction before the branch ran";
    EXPECT_EQ(read_word(run, KORVO_GUEST_RESULTS + 4), 6u);
}

// The row must start exactly at the data's address; a function that merely contained it would have
// an earlier start.
TEST(InvalidProgram, DataFoundByThePointerScanTranslatesIntoAThrow) {
    const TranslatedFunction* row = find_containing_function(KORVO_GUEST_RESULTS, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->start, KORVO_GUEST_RESULTS);
}

// Tracing makes the write hashes comparable. compare_runs leaves PC out, but the error texts it
// compares carry the stopping address.
TEST(InvalidProgram, TranslatedMatchesInterpreted) {
    const GuestOutcome translated = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, true);
    const GuestOutcome interpreted = run_bare(KORVO_GUEST_BINARY, Runner::kInterpreted, true);
    EXPECT_EQ(compare_runs(translated, interpreted), "");
}

}  // namespace
}  // namespace korvo::test
