#pragma once
// Runs a guest program translated and interpreted from the same start state
// and keeps what the two runs leave behind, for comparison.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/context.h"

namespace korvo::test {

constexpr uint32_t kGuestLoad = 0x8C010000;
constexpr uint32_t kGuestEntry = 0x0C010000;
constexpr uint32_t kGuestStack = 0x0C800000;
constexpr uint32_t kHarnessReturn = 0x0C00FFF0;  // PR at the start: where the entry returns to

struct GuestOutcome {
    sh4::Context ctx{};
    std::vector<uint8_t> ram;  // main RAM at the end
    uint64_t write_hash = 0;
    std::string error;         // what a run that ended by exception said
};

enum class Runner { kTranslated, kInterpreted };

// Without hooks (the bare harness). With trace_writes every write goes
// through the memory map and is hashed; otherwise RAM is reached inline.
GuestOutcome run_bare(const std::filesystem::path& binary, Runner runner, bool trace_writes);

// On the console object (hooks installed). Interpreted runs interpret the
// exception handlers too and carry on after a task switch's non-local return.
GuestOutcome run_on_console(const std::filesystem::path& binary, Runner runner, bool trace_writes);

uint32_t read_word(const GuestOutcome& run, uint32_t addr);

// Empty when the two runs agree on registers, cycles, write hash and RAM;
// otherwise the first differences, one per line.
std::string compare_runs(const GuestOutcome& a, const GuestOutcome& b);

}  // namespace korvo::test
