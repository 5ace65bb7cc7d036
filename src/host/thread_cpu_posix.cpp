/*
 * Reads the calling thread's CPU clock as one nanosecond count: 2 s and 5 ns give 2,000,000,005.
 */
#include <time.h>

#include "host/thread_cpu.h"

namespace korvo::host {

ThreadCpu measure_thread_cpu() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return {};
    return {ThreadCpu::Unit::kNanoseconds,
            static_cast<uint64_t>(t.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(t.tv_nsec)};
}

}  // namespace korvo::host
