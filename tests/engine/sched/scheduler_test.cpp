/*
 * Steps a Scheduler through simulated time and compares the log of callbacks with the expected
 * order and times. A test adds events, which yields ids, arms them with a delay counted from now,
 * and calls run_until; during a callback now equals the event's deadline. Callbacks may arm events
 * or call run_until themselves, so several tests check that the outer call notices what happened
 * inside.
 */
#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvo::sched::Scheduler;

// The defaulted comparison lets a whole log be checked at once, order included.
struct EventRun {
    std::string name;
    uint64_t now;
    bool operator==(const EventRun&) const = default;
};

class SchedulerTest : public ::testing::Test {
protected:
    // Logs before running the extra action, so an event stands ahead of anything it runs in a
    // nested call. It also demands punctuality, so tests with late or throwing callbacks use
    // sched.add directly.
    uint32_t add(const std::string& name, std::function<void(uint64_t)> then = {}) {
        return sched.add(name, [this, name, then](uint64_t now, uint64_t late) {
            EXPECT_EQ(late, 0u);
            runs.push_back({name, now});
            if (then) then(now);
        });
    }
    Scheduler sched;
    std::vector<EventRun> runs;
};

TEST_F(SchedulerTest, EmptyOrIdleOnlyMovesTimeForward) {
    sched.run_until(100);
    EXPECT_EQ(sched.now, 100u);
    add("a");
    sched.run_until(50);  // behind now: nothing runs, now stays
    EXPECT_EQ(sched.now, 100u);
    EXPECT_EQ(sched.next_deadline(), Scheduler::kUnscheduled);
    EXPECT_TRUE(runs.empty());
}

// b and c are both due at 10; b runs first because its id is lower, though c was armed earlier. a
// at 30 is still included by run_until(30), while d at 31 waits.
TEST_F(SchedulerTest, DeadlineOrderLowestIdWinsTiesAndBoundaryIsInclusive) {
    const uint32_t a = add("a");
    const uint32_t b = add("b");
    const uint32_t c = add("c");
    const uint32_t d = add("d");
    sched.schedule(c, 10);
    sched.schedule(b, 10);
    sched.schedule(a, 30);
    sched.schedule(d, 31);
    EXPECT_EQ(sched.next_deadline(), 10u);
    sched.run_until(30);
    EXPECT_EQ(runs, (std::vector<EventRun>{{"b", 10}, {"c", 10}, {"a", 30}}));
    EXPECT_EQ(sched.now, 30u);
    EXPECT_EQ(sched.next_deadline(), 31u);
}

TEST_F(SchedulerTest, RearmingKeepsAnExactPeriodAndRunsAheadOfHigherIds) {
    // Declared ahead and captured by reference, because the id exists only once add has returned.
    uint32_t tick = 0;
    int zero_delay_left = 1;
    tick = add("tick", [&](uint64_t) { sched.schedule(tick, 7); });
    const uint32_t once = add("once", [&](uint64_t) {
        // A zero delay makes the event due at 14 again, and the same run_until call runs it a
        // second time.
        if (zero_delay_left-- > 0) sched.schedule(once, 0);
    });
    sched.schedule(tick, 7);
    sched.schedule(once, 14);
    sched.run_until(22);  // brought forward late: the period stays exact
    EXPECT_EQ(runs, (std::vector<EventRun>{{"tick", 7}, {"tick", 14}, {"once", 14}, {"once", 14},
                                      {"tick", 21}}));
    // 21 + 7, not 22 + 7: rearming counts from the deadline, not from the time asked for.
    EXPECT_EQ(sched.next_deadline(), 28u);
}

// An event holds one deadline, so the second call moves it from 5 to 9 instead of adding another.
TEST_F(SchedulerTest, ScheduleReplacesAndAllOnesUnschedules) {
    const uint32_t a = add("a");
    sched.schedule(a, 5);
    sched.schedule(a, 9);
    EXPECT_EQ(sched.next_deadline(), 9u);
    sched.schedule(a, Scheduler::kUnscheduled);
    EXPECT_EQ(sched.next_deadline(), Scheduler::kUnscheduled);
}

TEST_F(SchedulerTest, CallbackArmingAnotherEventBeforeTRunsItInTheSameCall) {
    uint32_t later = 0;
    // Armed at time 10 with delay 3, the other event falls due at 13, within the limit of 20.
    const uint32_t first = add("first", [&](uint64_t) { sched.schedule(later, 3); });
    later = add("later");
    sched.schedule(first, 10);
    sched.run_until(20);
    EXPECT_EQ(runs, (std::vector<EventRun>{{"first", 10}, {"later", 13}}));
}

TEST_F(SchedulerTest, NestedRunUntilIsSeenByTheOuterCall) {
    uint32_t inner = 0;
    const uint32_t outer = add("outer", [&](uint64_t now) {
        sched.schedule(inner, 1);
        // Moves now to 6, past the limit of 5 in the outer call, which must not set the time back
        // when it ends.
        sched.run_until(now + 1);
    });
    inner = add("inner");
    sched.schedule(outer, 5);
    sched.run_until(5);
    EXPECT_EQ(runs, (std::vector<EventRun>{{"outer", 5}, {"inner", 6}}));
    EXPECT_EQ(sched.now, 6u);
    EXPECT_EQ(sched.depth, 0u);
}

// The inner event runs while the outer one is being timed, so counting it too would measure the
// same span twice.
TEST_F(SchedulerTest, ProfilingTimesOnlyOutermostCallbacks) {
    uint32_t inner = 0;
    const uint32_t outer = add("outer", [&](uint64_t now) {
        sched.schedule(inner, 0);
        sched.run_until(now);
    });
    inner = add("inner");
    sched.schedule(outer, 1);
    sched.run_until(1);
    EXPECT_EQ(sched.events[outer].count, 0u);  // profiling off
    sched.profiling = true;
    sched.schedule(outer, 1);
    sched.run_until(2);
    EXPECT_EQ(sched.events[outer].count, 1u);
    EXPECT_EQ(sched.events[inner].count, 0u);
}

// The time stops at 40 instead of reaching 100, the run is still counted, and the event is already
// disarmed, so it does not fire again by itself.
TEST_F(SchedulerTest, ThrowingCallbackRestoresDepthAndLeavesNowAtItsDeadline) {
    const uint32_t bad = sched.add("bad", [](uint64_t, uint64_t) { throw std::runtime_error("stop"); });
    sched.profiling = true;
    sched.schedule(bad, 40);
    EXPECT_THROW(sched.run_until(100), std::runtime_error);
    EXPECT_EQ(sched.depth, 0u);
    EXPECT_EQ(sched.now, 40u);
    EXPECT_EQ(sched.events[bad].count, 1u);
    EXPECT_EQ(sched.next_deadline(), Scheduler::kUnscheduled);
}

// Adding an event without a function is accepted; the error appears only when its deadline is
// reached.
TEST_F(SchedulerTest, EmptyCallbackFailsWhenDue) {
    const uint32_t id = sched.add("empty", {});
    sched.schedule(id, 1);
    EXPECT_THROW(sched.run_until(1), std::bad_function_call);
    EXPECT_EQ(sched.depth, 0u);
}

TEST_F(SchedulerTest, WrappedDeadlineRunsLate) {
    std::vector<uint64_t> lates;
    const uint32_t id = sched.add("wrap", [&](uint64_t, uint64_t late) { lates.push_back(late); });
    sched.run_until(100);
    sched.schedule(id, ~uint64_t{0} - 50);  // now + delay wraps to 49
    // The limit equals now, yet the event runs because its deadline of 49 has passed, and 100 - 49
    // gives a lateness of 51.
    sched.run_until(100);
    EXPECT_EQ(lates, std::vector<uint64_t>{51});
}

}  // namespace
