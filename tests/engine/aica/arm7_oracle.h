#pragma once
// Runs snippets of ARM code on qemu-arm (an ARMv4 model, user mode) and on
// our core, and compares registers r0-r14, the four flags and each snippet's
// data buffer. The snippets are assembled by arm-none-eabi-as into one image
// that both sides load at the same address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvo::aica::test {

struct OracleCase {
    std::string code;  // assembler lines, each ending in '\n'
    std::array<uint32_t, 15> regs{};
    // A register given an offset starts as the address of the case's data
    // buffer plus that offset.
    std::array<std::optional<int32_t>, 15> data_pointer{};
    uint32_t flags = 0;  // N, Z, C, V in bits 31-28
};

// Bytes of each case's data buffer, filled with pseudo-random words.
constexpr uint32_t kOracleDataSize = 768;

struct OracleResult {
    bool skipped = false;  // a tool is missing
    std::string error;     // the tools failed
    std::vector<std::string> mismatches;
};

// Whether qemu-arm and the assembler are there.
bool oracle_available();
OracleResult run_oracle(const std::vector<OracleCase>& cases, uint32_t data_seed);

}  // namespace korvo::aica::test
