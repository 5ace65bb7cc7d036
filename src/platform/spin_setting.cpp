/*
 * Reads a steady nanosecond clock, and turns the KORVO_SPIN_MS setting from milliseconds into
 * whole microseconds, with 0 for text that is not a positive number.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/precise_wait.h"

namespace korvo::platform {

namespace {
constexpr double kOneDayMs = 86'400'000.0;
}

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t spin_microseconds_from(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    double ms = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || (end && *end != '\0')) return 0;
    if (!std::isfinite(ms) || ms <= 0.0) return 0;
    if (ms > kOneDayMs) ms = kOneDayMs;
    // The fraction is cut off: "1.5" gives 1500 and "0.0004" gives 0.
    return static_cast<int64_t>(ms * 1000.0);
}

int64_t spin_microseconds() {
    // The environment is read on the first call only; later changes have no effect.
    static const int64_t spin = spin_microseconds_from(std::getenv("KORVO_SPIN_MS"));
    return spin;
}

}  // namespace korvo::platform
