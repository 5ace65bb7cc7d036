// The real-code program run in the interpreter and translated: both runs
// must print the expected text, exit with 0 and end in the same state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "guest_harness.h"
#include "guest_runner.h"

namespace korvo::test {
namespace {

std::string expected_output() {
    std::ifstream file(std::string(std::getenv("KORVO_TEST_DATA")) + "/expected_output.txt");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Finished {
    GuestOutcome outcome;
    std::string output;
    bool exited = false;
    uint32_t exit_status = 0;
    uint64_t untranslated_calls = 0;
};

Finished run_program(bool translated, uint32_t fpscr = 0x00080000) {
    RealcodeGuest guest(REALCODE_BINARY, REALCODE_SYMBOLS);
    Finished done;
    try {
        guest.run(guest.symbol("_start"), translated, fpscr);
    } catch (const std::exception& e) {
        done.outcome.error = e.what();
    }
    done.outcome.ctx = guest.ctx;
    done.outcome.ram.assign(guest.mem.main_ram, guest.mem.main_ram + mem::kMainRamSize);
    done.output = guest.output;
    done.exited = guest.exited;
    done.exit_status = guest.exit_status;
    done.untranslated_calls = guest.untranslated_calls;
    return done;
}

TEST(RealcodeRuns, TranslatedAndInterpretedPrintTheExpectedTextAndAgree) {
    const std::string expected = expected_output();
    ASSERT_FALSE(expected.empty());

    const Finished translated = run_program(true);
    EXPECT_EQ(translated.outcome.error, "");
    EXPECT_TRUE(translated.exited);
    EXPECT_EQ(translated.exit_status, 0u);
    EXPECT_EQ(translated.output, expected);
    // Every function is a text symbol the emitter was given.
    EXPECT_EQ(translated.untranslated_calls, 0u);

    const Finished interpreted = run_program(false);
    EXPECT_EQ(interpreted.outcome.error, "");
    EXPECT_TRUE(interpreted.exited);
    EXPECT_EQ(interpreted.exit_status, 0u);
    EXPECT_EQ(interpreted.output, expected);

    EXPECT_EQ(compare_runs(translated.outcome, interpreted.outcome), "");
}

// Rounding toward zero (FPSCR.RM = 1) from the start: the two still agree
// in every register, FP ones included, and in RAM.
TEST(RealcodeRuns, TranslatedAndInterpretedAgreeRoundingTowardZero) {
    constexpr uint32_t kTowardZero = 0x00080001;
    const Finished translated = run_program(true, kTowardZero);
    const Finished interpreted = run_program(false, kTowardZero);
    EXPECT_EQ(translated.outcome.error, interpreted.outcome.error);
    EXPECT_EQ(translated.exited, interpreted.exited);
    EXPECT_EQ(translated.exit_status, interpreted.exit_status);
    EXPECT_EQ(translated.output, interpreted.output);
    EXPECT_EQ(compare_runs(translated.outcome, interpreted.outcome), "");
}

}  // namespace
}  // namespace korvo::test
