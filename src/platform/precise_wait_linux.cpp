// Linux: the steady clock is CLOCK_MONOTONIC, so an absolute
// clock_nanosleep on that clock sleeps to the deadline itself, with the
// kernel's high-resolution timers. Each waiting thread once narrows its timer
// slack (50 us by default, by which the kernel may defer a wake-up) to 1 ns.
#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/precise_wait.h"

namespace korvo::platform {

namespace {

void sleep_until(int64_t deadline_ns) {
    timespec when{};
    when.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
    when.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

}  // namespace

void precise_wait(int64_t deadline_ns) {
    thread_local const bool narrowed = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)narrowed;
    const int64_t spin_ns = spin_microseconds() * 1000;
    if (steady_now_ns() >= deadline_ns) return;
    if (spin_ns > 0) {
        if (steady_now_ns() < deadline_ns - spin_ns) sleep_until(deadline_ns - spin_ns);
        while (steady_now_ns() < deadline_ns) {
        }
        return;
    }
    sleep_until(deadline_ns);
}

}  // namespace korvo::platform
