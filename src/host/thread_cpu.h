#pragma once
// What the platform can tell of the host CPU a thread has used: Linux
// counts the thread's CPU time, Windows its CPU cycles. The two are not
// the same thing and are never reported as each other.

#include <cstdint>
#include <string>

namespace korvo::host {

struct ThreadCpu {
    enum class Unit { kNone, kNanoseconds, kCycles };
    Unit unit = Unit::kNone;
    uint64_t amount = 0;
};

// The calling thread's use so far; kNone when the platform could not say.
ThreadCpu measure_thread_cpu();

// "game thread: S s CPU time" or "game thread: G G CPU cycles" and a line
// end; empty without a measure.
std::string game_thread_line(const ThreadCpu& use);

}  // namespace korvo::host
