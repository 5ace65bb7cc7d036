#pragma once
// The sampling profiler of --profile: a thread of its own interrupts the
// thread that started it at a fixed interval, records its host call stack
// and counts each distinct stack; the counts go to a file when it stops.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace korvo::host {

constexpr uint32_t kMinProfileIntervalUs = 100;
constexpr uint32_t kMaxProfileFrames = 64;

// Samples the calling thread. A second start while one runs is ignored.
void start_profiler(const std::string& path, uint32_t interval_us);
// Ends sampling, writes the file and prints the summary; nothing without a profiler.
void stop_profiler();

uint32_t profile_interval(uint32_t requested);
// One frame of a stack text: "module+offset", or "?+address" outside every module.
std::string profile_frame(const char* module_path, uint64_t offset_or_address);

struct ProfileResult {
    std::string path;
    uint64_t samples = 0;
    uint64_t failed = 0;
    uint32_t interval_us = 0;
    double seconds = 0.0;
    std::unordered_map<std::string, uint64_t> histogram;  // stack text -> samples
};
// Writes the profile file and prints its summary, or that it could not be written.
void write_profile(const ProfileResult& result);

}  // namespace korvo::host
