// Floating-point guest code translated with its default-mode variants:
// results as IEEE arithmetic gives them, and every word of state the same
// as the interpreter's.

#include <gtest/gtest.h>

#include "guest_harness.h"

namespace korvo::test {
namespace {

// Reads the translated program's results[] from guest memory and checks them against fixed words.
// The indices follow the order of the put calls in run_kernels: put_double fills two, high word
// first, so harmonic(1000) takes 0 and 1 and its single-precision twin takes 2. Index 3, the
// multiply-add, is not listed.
TEST(FpuProgram, TranslatedComputesTheExpectedResults) {
    const GuestOutcome run = run_bare(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    const uint32_t results = KORVO_GUEST_RESULTS;
    struct Case {
        unsigned index;
        uint32_t word;
        const char* what;
    };
    const Case cases[] = {
        {0, 0x401df11f, "harmonic(1000) in double, high word"},
        {1, 0x45f4e618, "harmonic(1000) in double, low word"},
        {2, 0x40ef890a, "harmonic(1000) in single"},
        {4, 2, "FTRC 2.9f"},
        {5, 0xfffffffe, "FTRC -2.9f"},
        {6, 0, "FTRC -0.5f"},
        {7, 0x7fffffff, "FTRC 3e9f saturates"},
        {8, 0x80000000, "FTRC -3e9f saturates"},
        {9, 2, "FTRC 2.5"},
        {10, 0xfffffff9, "FTRC -7.25"},
        {11, 0x7fffffff, "FTRC 1e300 saturates"},
        {12, 0x7fffffff, "FTRC 3e9 saturates"},
    };
    // Entry 10 sits at results + 40; -7.25 truncates to -7, 0xfffffff9, where rounding down would
    // give 0xfffffff8.
    for (const Case& c : cases) {
        EXPECT_EQ(read_word(run, results + 4 * c.index), c.word) << c.what;
    }
    // PR (bit 19) must end clear, with DN (bit 18) set and rounding toward zero.
    EXPECT_EQ(run.ctx.fpscr, 0x00040001u);
}

TEST(FpuProgram, TranslatedMatchesInterpreted) {
    for (bool console : {false, true}) {
        SCOPED_TRACE(console ? "on the console" : "bare");
        // Both runners share one signature, so the same comparison serves either environment.
        const auto run = console ? run_on_console : run_bare;
        const GuestOutcome translated = run(KORVO_GUEST_BINARY, Runner::kTranslated, false);
        const GuestOutcome interpreted = run(KORVO_GUEST_BINARY, Runner::kInterpreted, false);
        EXPECT_EQ(translated.error, "");
        EXPECT_EQ(compare_runs(translated, interpreted), "");
    }
}

}  // namespace
}  // namespace korvo::test
