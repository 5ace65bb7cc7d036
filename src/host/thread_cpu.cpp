/*
 * Formats a thread's measured CPU use as one report line, scaled by 1e9 and labelled by unit:
 * 1,500,000,000 ns reads "1.500 s".
 */
#include "host/thread_cpu.h"

#include <cstdio>

namespace korvo::host {

std::string game_thread_line(const ThreadCpu& use) {
    // A zero amount counts as no measure.
    if (use.unit == ThreadCpu::Unit::kNone || use.amount == 0) return {};
    char line[64];
    const double amount = static_cast<double>(use.amount) / 1e9;
    if (use.unit == ThreadCpu::Unit::kNanoseconds) {
        std::snprintf(line, sizeof line, "game thread: %.3f s CPU time\n", amount);
    } else {
        std::snprintf(line, sizeof line, "game thread: %.3f G CPU cycles\n", amount);
    }
    return line;
}

}  // namespace korvo::host
