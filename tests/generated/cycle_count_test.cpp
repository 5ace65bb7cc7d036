// The countdown that translated code keeps its cycle count in: due exactly
// when the count has reached next_event, whatever next_event holds, and
// the count it hands back is the one it was given plus what was added.

#include <gtest/gtest.h>

#include "generated/runtime.h"

namespace korvo::generated {
namespace {

TEST(CycleCount, DueExactlyWhenTheCountReachesNextEvent) {
    struct Case {
        uint64_t cycles, next_event;
        uint32_t added;
        bool due;
    };
    const Case cases[] = {
        {0, 0, 0, true},                     // the first entry of a run
        {100, 101, 0, false},
        {100, 101, 1, true},                 // reached exactly
        {100, 105, 4, false},
        {100, 105, 9, true},                 // passed by a block without a check
        {200, 100, 0, true},                 // already past
        {200, 100, 7, true},
        {5, sh4::kNoEvent, 0xFFFFFFFF, false},  // no event: never due
        {~uint64_t{0} - 10, sh4::kNoEvent, 9, false},
        {~uint64_t{0} - 10, sh4::kNoEvent, 10, true},
        {uint64_t{1} << 40, (uint64_t{1} << 40) + 3, 3, true},
    };
    for (const Case& c : cases) {
        sh4::Context ctx{};
        ctx.cycles = c.cycles;
        ctx.next_event = c.next_event;
        CycleCount cycles(ctx);
        cycles += c.added;
        EXPECT_EQ(cycles.due(), c.due) << c.cycles << " + " << c.added << " against " << c.next_event;
        EXPECT_EQ(static_cast<uint64_t>(cycles), c.cycles + c.added);
    }
}

// Taking the count back reads next_event again: a yield or a call may have
// moved it either way.
TEST(CycleCount, ReloadReadsNextEventAgain) {
    sh4::Context ctx{};
    ctx.cycles = 1000;
    ctx.next_event = sh4::kNoEvent;
    CycleCount cycles(ctx);
    cycles += 50;
    ctx.cycles = cycles;
    ctx.next_event = 1060;
    cycles = ctx.cycles;
    cycles += 9;
    EXPECT_FALSE(cycles.due());
    cycles += 1;
    EXPECT_TRUE(cycles.due());
    EXPECT_EQ(static_cast<uint64_t>(cycles), 1060u);
    ctx.next_event = sh4::kNoEvent;
    cycles = uint64_t{1060};
    cycles += 1000;
    EXPECT_FALSE(cycles.due());
    EXPECT_EQ(static_cast<uint64_t>(cycles), 2060u);
}

}  // namespace
}  // namespace korvo::generated
