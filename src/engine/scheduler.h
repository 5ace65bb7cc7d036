#pragma once
// Named device events with one deadline each, in SH-4 cycles.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvo::sched {

class Scheduler {
public:
    using Callback = std::function<void(uint64_t now, uint64_t late)>;

    struct Event {
        std::string name;
        Callback callback;
        uint64_t total_ns = 0;  // time spent in the callback while profiling
        uint64_t count = 0;     // timed calls
    };

    static constexpr uint64_t kUnscheduled = ~uint64_t{0};

    uint32_t add(std::string name, Callback callback);
    // Deadline = now + delay; a delay of ~0 unschedules.
    void schedule(uint32_t id, uint64_t delay) {
        deadlines[id] = delay == kUnscheduled ? kUnscheduled : now + delay;
    }
    uint64_t next_deadline() const;
    void run_until(uint64_t t);

    bool profiling = false;
    uint32_t depth = 0;
    std::vector<Event> events;
    std::vector<uint64_t> deadlines;
    uint64_t now = 0;

private:
    void run_one(uint32_t id, uint64_t late);
};

}  // namespace korvo::sched
