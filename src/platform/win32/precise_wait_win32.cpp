// Windows: one high-resolution waitable timer per thread, set in
// 100-nanosecond units; whole-millisecond sleeps only when the timer is
// missing or refuses the due time.
#include <windows.h>

#include <cstdint>

#include "platform/precise_wait.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace korvo::platform {

namespace {

// Keeps the millisecond count well inside a DWORD; a longer wait continues on the next pass of the
// loop.
constexpr int64_t kOneDayMs = 86'400'000;

struct ThreadTimer {
    // Null if the system refuses the high-resolution flag; sleep_until then falls back to Sleep.
    HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
    ~ThreadTimer() {
        if (handle) CloseHandle(handle);
    }
};

void sleep_until(HANDLE timer, int64_t deadline_ns) {
    int64_t now = steady_now_ns();
    if (now >= deadline_ns) return;
    if (timer) {
        LARGE_INTEGER due{};
        // The negative sign makes it relative: with 1,234,567 ns left the due time is -12,345.
        due.QuadPart = -((deadline_ns - now) / 100);  // relative, 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
            return;
        }
    }
    while ((now = steady_now_ns()) < deadline_ns) {
        // Rounded up, so 1,200,000 ns left sleeps 2 ms and a last fraction does not turn into a
        // busy loop of Sleep(0).
        int64_t ms = (deadline_ns - now + 999'999) / 1'000'000;
        if (ms > kOneDayMs) ms = kOneDayMs;
        Sleep(static_cast<DWORD>(ms));
    }
}

}  // namespace

void precise_wait(int64_t deadline_ns) {
    thread_local ThreadTimer timer;
    const int64_t spin_ns = spin_microseconds() * 1000;
    if (spin_ns > 0) {
        // With a spin of 500 microseconds the thread sleeps until 500,000 ns before the deadline
        // and burns the rest, trading CPU time for a sharper wake-up.
        if (steady_now_ns() < deadline_ns - spin_ns) sleep_until(timer.handle, deadline_ns - spin_ns);
        while (steady_now_ns() < deadline_ns) {
        }
        return;
    }
    sleep_until(timer.handle, deadline_ns);
}

}  // namespace korvo::platform
