/*
 * Runs callbacks in order of their deadlines on a clock that moves only as far as run_until is
 * asked to take it. An id from add indexes both events and deadlines, so the two vectors must grow
 * together. schedule sets a deadline relative to now, next_deadline finds the earliest, and
 * run_until fires each due event through run_one, which can also time it.
 */
#include "engine/scheduler.h"

#include <chrono>

namespace korvo::sched {
namespace {

uint64_t steady_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

uint32_t Scheduler::add(std::string name, Callback callback) {
    events.push_back(Event{std::move(name), std::move(callback), 0, 0});
    deadlines.push_back(kUnscheduled);
    return static_cast<uint32_t>(events.size() - 1);
}

uint64_t Scheduler::next_deadline() const {
    uint64_t best = kUnscheduled;
    for (uint64_t d : deadlines) best = d < best ? d : best;
    return best;
}

void Scheduler::run_until(uint64_t t) {
    for (;;) {
        // Lowest deadline; among equal deadlines the lowest id wins.
        const size_t n = deadlines.size();
        size_t id = n;
        uint64_t best = kUnscheduled;
        for (size_t i = 0; i < n; ++i) {
            if (deadlines[i] < best) {
                best = deadlines[i];
                id = i;
            }
        }
        if (id == n || best > t) break;
        uint64_t late = 0;
        if (now < best) now = best;
        else late = now - best;
        // Cleared before the call so that a callback can schedule its own event again; clearing it
        // afterwards would wipe out the new deadline.
        deadlines[id] = kUnscheduled;
        run_one(static_cast<uint32_t>(id), late);
    }
    if (now < t) now = t;
}

void Scheduler::run_one(uint32_t id, uint64_t late) {
    // Restores the nesting depth however the callback leaves.
    struct DepthGuard {
        uint32_t& depth;
        ~DepthGuard() { --depth; }
    };
    Event& event = events[id];
    // Only outermost callbacks are timed: a callback run by a nested run_until already counts in
    // the outer one's time.
    const bool timed = profiling && depth == 0;
    ++depth;
    DepthGuard guard{depth};
    if (!timed) {
        event.callback(now, late);
        return;
    }
    struct TimeGuard {
        Event& event;
        uint64_t start;
        ~TimeGuard() {
            event.total_ns += steady_ns() - start;
            event.count += 1;
        }
    };
    TimeGuard timer{event, steady_ns()};
    event.callback(now, late);
}

}  // namespace korvo::sched
