#pragma once
// The accesses of a block through one base register (@Rn, @Rn+, @-Rn,
// @(disp,Rn)) while that register only moves by known amounts. One test of
// the whole span they touch, at the block's start, decides them all: when
// the span lies inside the RAM block, every access in it would pass its own
// test, so the block reaches them directly; otherwise each takes its usual
// sequence.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "emitter/function_model.h"

namespace korvo::emitter {

struct AccessWindow {
    unsigned base = 0;     // the register the accesses go through
    int32_t low = 0;       // the lowest byte touched, relative to the base at the block's start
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

// Windows go to the registers with the most accesses (at least two each);
// a bounded number keeps the code of large images small.
constexpr size_t kMaxAccessWindows = 4;

// Accesses at the addresses in `skip` need no window.
AccessWindows plan_access_windows(const Block& b, const std::set<uint32_t>& skip = {});

}  // namespace korvo::emitter
