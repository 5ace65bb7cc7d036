#pragma once
// The accesses of a block whose addresses are the same sum of registers'
// values at the block's start, each times a constant, plus different
// constants: @Rn, @Rn+, @-Rn, @(disp,Rn) and @(R0,Rn) through registers
// that only move by known amounts or hold such sums (MOV, ADD, SUB, NEG,
// the left shifts, DT). One test of the whole span they touch, at the
// block's start, decides them all: when the span lies inside the RAM
// block, every access in it would pass its own test, so the block reaches
// them directly; otherwise each takes its usual sequence. The sums are
// taken modulo 2^32, as the guest computes its addresses.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "emitter/function_model.h"

namespace korvo::emitter {

// Register -> multiplier (never 0) of a sum of the registers' values at the
// block's start.
using LinearTerms = std::map<unsigned, uint32_t>;

struct AccessWindow {
    LinearTerms terms;     // the part of the accesses' addresses the registers give
    uint32_t low = 0;      // plus this: the lowest byte touched
    uint32_t span = 0;     // bytes from `low` to just past the highest byte touched
    bool writes = false;   // some access stores (the test then uses the write mask)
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

// Windows go to the sums with the most accesses (at least two each); a
// bounded number keeps the code of large images small.
constexpr size_t kMaxAccessWindows = 4;

// Accesses further apart than this from the first of their sum stay
// outside its window.
constexpr int64_t kMaxWindowReach = 0x10000;

// Accesses at the addresses in `skip` need no window.
AccessWindows plan_access_windows(const Block& b, const std::set<uint32_t>& skip = {});

}  // namespace korvo::emitter
