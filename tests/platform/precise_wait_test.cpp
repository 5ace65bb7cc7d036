// The precise wait never returns early, returns at once for a past deadline,
// and reads KORVO_SPIN_MS as the spin time. How late it wakes is measured by
// bench/precise_wait_bench.cpp.
#include <gtest/gtest.h>

#include "platform/precise_wait.h"

namespace korvo::platform {
namespace {

TEST(PreciseWait, NeverReturnsBeforeTheDeadline) {
    for (int64_t wait_ns : {0LL, 1'000LL, 200'000LL, 2'000'000LL}) {
        const int64_t deadline = steady_now_ns() + wait_ns;
        precise_wait(deadline);
        EXPECT_GE(steady_now_ns(), deadline) << wait_ns;
    }
}

TEST(PreciseWait, PastDeadlineReturnsAtOnce) {
    const int64_t before = steady_now_ns();
    precise_wait(before - 5'000'000'000);
    precise_wait(0);
    EXPECT_LT(steady_now_ns() - before, 1'000'000);
}

TEST(PreciseWait, SpinTimeFromText) {
    struct Case {
        const char* text;
        int64_t microseconds;
    };
    const Case cases[] = {
        {nullptr, 0},      {"", 0},         {"0.5", 500},       {"2", 2000},      {"1.2345", 1234},
        {"0", 0},          {"-1", 0},       {"-0.5", 0},        {"abc", 0},       {"1ms", 0},
        {"nan", 0},        {"inf", 0},      {"1e400", 0},       {" 0.25 ", 250},  {"0.0001", 0},
        {"1e12", 86'400'000'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spin_microseconds_from(c.text), c.microseconds) << (c.text ? c.text : "(unset)");
    }
}

}  // namespace
}  // namespace korvo::platform
