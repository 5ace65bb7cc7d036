#pragma once
// Waits until a deadline on the steady clock, precise to well under a
// millisecond. Times are nanoseconds of std::chrono::steady_clock.

#include <cstdint>

namespace korvo::platform {

int64_t steady_now_ns();

// Returns once the steady clock has reached `deadline_ns`; at once when it
// already has. With KORVO_SPIN_MS set, the last part of the wait is spent
// re-reading the clock instead of sleeping.
void precise_wait(int64_t deadline_ns);

// The spin time that KORVO_SPIN_MS's text asks for, in whole microseconds:
// a decimal number of milliseconds, fractions allowed, truncated. Null,
// unparsable, not finite or not positive gives 0 (no spinning); more than a
// day is held to a day.
int64_t spin_microseconds_from(const char* text);

// KORVO_SPIN_MS read once per process.
int64_t spin_microseconds();

}  // namespace korvo::platform
