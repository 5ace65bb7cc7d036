#pragma once
// The accesses of a block whose addresses are the same sum of values, each
// times a constant, plus different constants: @Rn, @Rn+, @-Rn, @(disp,Rn)
// and @(R0,Rn) through registers that only move by known amounts or hold
// such sums (MOV, ADD, SUB, NEG, the left shifts, DT). The values are the
// registers' at the block's start and those the block's other instructions
// leave (a load, an AND): a value read back byte by byte through two
// registers is one sum. One test of the whole span they touch decides them
// all, at the block's start when the sum is of the start's values alone and
// otherwise just before the first of them: when the span lies inside the
// RAM block, every access in it would pass its own test, so the block
// reaches them directly; otherwise each takes its usual sequence. The sums
// are taken modulo 2^32, as the guest computes its addresses.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "emitter/function_model.h"

namespace korvo::emitter {

// Value -> multiplier (never 0) of a sum. Values below kRegisterCount are
// the registers' at the block's start; value_left(k, r) is the one the
// block's instruction k leaves in register r.
using LinearTerms = std::map<unsigned, uint32_t>;
constexpr unsigned kRegisterCount = 16;
constexpr unsigned value_left(size_t instruction, unsigned r) {
    return kRegisterCount * (static_cast<unsigned>(instruction) + 1) + r;
}

struct AccessWindow {
    LinearTerms terms;     // the part of the accesses' addresses the values give
    uint32_t low = 0;      // plus this: the lowest byte touched
    uint32_t span = 0;     // bytes from `low` to just past the highest byte touched
    bool writes = false;   // some access stores (the test then uses the write mask)
    // Whether the terms are the start's values alone, so that the test can
    // stand at the block's start; otherwise it stands before the first
    // access, whose address is then `first_base` (plus R0 where
    // `first_plus_r0`) plus `first_offset`, and the window starts
    // `from_first` bytes from there.
    bool at_start = true;
    uint32_t first_access = 0;  // its instruction's address
    unsigned first_base = 0;
    bool first_plus_r0 = false;
    int32_t first_offset = 0;
    int32_t from_first = 0;
};

// Where one covered access lies: its window and its offset from `low`.
struct WindowedAccess {
    size_t window = 0;
    int32_t offset = 0;
};

struct AccessWindows {
    std::vector<AccessWindow> windows;
    std::map<uint32_t, WindowedAccess> accesses;  // by instruction address
};

// The one plain access an instruction makes (a MOV form, or a push or pop
// of PR, MACH, MACL or GBR), and how it moves its base.
struct PlainAccess {
    bool found = false;
    unsigned base = 0;
    int32_t offset = 0;  // relative to the base before the instruction
    bool plus_r0 = false;
    bool write = false;
    int32_t move = 0;    // of the base by the access alone (a pop into its base: none)
};
PlainAccess plain_access(const sh4::Instruction& i);

// Windows go to the sums with the most accesses (at least two each); a
// bounded number keeps the code of large images small.
constexpr size_t kMaxAccessWindows = 4;

// Accesses further apart than this from the first of their sum stay
// outside its window.
constexpr int64_t kMaxWindowReach = 0x10000;

// Accesses at the addresses in `skip` need no window.
AccessWindows plan_access_windows(const Block& b, const std::set<uint32_t>& skip = {});

}  // namespace korvo::emitter
