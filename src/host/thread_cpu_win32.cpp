/*
 * Reads the calling thread's cycle count; a failed query returns the default, kNone.
 */
#include <windows.h>

#include "host/thread_cpu.h"

namespace korvo::host {

ThreadCpu measure_thread_cpu() {
    ULONG64 cycles = 0;
    if (!QueryThreadCycleTime(GetCurrentThread(), &cycles)) return {};
    return {ThreadCpu::Unit::kCycles, static_cast<uint64_t>(cycles)};
}

}  // namespace korvo::host
