#pragma once
// Runs a random program under qemu-sh4 and in our interpreter and compares
// the records the two write.

#include <cstdint>
#include <string>
#include <vector>

#include "qemu_diff/random_program.h"

namespace korvo::sh4::qemu_diff {

struct RunOutput {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;  // what the program wrote to standard output
};

RunOutput run_under_qemu(const std::string& qemu, const RandomProgram& program, const std::string& path);
RunOutput run_in_interpreter(const RandomProgram& program);

// One line per differing sequence (at most max_reports), with its listing.
std::vector<std::string> compare_records(const RandomProgram& program, const std::vector<uint8_t>& qemu,
                                         const std::vector<uint8_t>& ours, int max_reports);

struct BatchResult {
    int sequences = 0;
    int mismatched = 0;
    // Runs (qemu's or ours) that did not end with exit status 0: their
    // records may be complete and agree, yet the batch has not passed.
    int failed_runs = 0;
    std::vector<std::string> reports;
};

// Generates the program for seed, runs both, compares.
BatchResult run_batch(const std::string& qemu, uint64_t seed, int sequences, const std::string& work_dir,
                      int max_reports);

}  // namespace korvo::sh4::qemu_diff
