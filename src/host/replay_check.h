#pragma once
// The replay-check record: what a comparison of translated calls against the
// interpreter fills in. The runtime only keeps its address; nothing in this
// program compares yet, so its counters stay at zero.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvo {
class System;
}

struct ReplayCheck {
    std::vector<uint32_t> only;  // --replay-only functions; empty: every function
    bool self_check = false;
    uint64_t compared = 0;
    uint64_t skipped_device_writes = 0;
    uint64_t skipped_interrupts = 0;
    uint64_t skipped_non_local = 0;
    uint64_t skipped_too_long = 0;
    uint64_t wrong_fp_mode = 0;
    std::vector<uint32_t> wrong_fp_mode_functions;
    std::vector<std::pair<uint32_t, std::string>> disagreements;
};
