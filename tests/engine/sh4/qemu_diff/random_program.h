#pragma once
// Random but valid user-mode SH-4 instruction sequences, packed into one
// freestanding program. Each sequence loads a chosen state, runs, and writes
// a record of its registers and scratch buffer to standard output; the same
// program runs under qemu-sh4 and in our interpreter.

#include <cstdint>
#include <string>
#include <vector>

#include "qemu_diff/elf_image.h"

namespace korvo::sh4::qemu_diff {

// One record per sequence: 64 scratch words, R0-R15, MACH, MACL, FPUL,
// FPSCR, T, PR, the active FR bank and the other bank.
constexpr uint32_t kScratchWords = 64;
constexpr uint32_t kRecordWords = kScratchWords + 16 + 6 + 32;
constexpr uint32_t kRecordBytes = kRecordWords * 4;

struct RandomProgram {
    GuestImage image;
    int sequences = 0;
    std::vector<uint32_t> sequence_start;  // address of each sequence's prologue
    std::vector<uint32_t> body_start;      // first randomly generated instruction
    std::vector<uint32_t> sequence_end;
};

// The same seed gives the same program on every host.
RandomProgram generate_program(uint64_t seed, int sequences);

// Disassembly of one sequence's random part, for failure reports.
std::string listing(const RandomProgram& program, int sequence);

}  // namespace korvo::sh4::qemu_diff
