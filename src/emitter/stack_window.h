#pragma once
// The accesses of a block that address the stack through R15 while R15 only
// moves by known amounts. One test of the whole span they touch, at the
// block's start, decides them all: when the span lies inside the RAM block,
// every access in it would pass its own test, so the block reaches them
// directly; otherwise each takes its usual sequence.

#include <cstdint>
#include <map>

#include "emitter/function_model.h"

namespace korvo::emitter {

struct StackWindow {
    int32_t low = 0;       // the lowest byte touched, relative to R15 at the block's start
    uint32_t span = 0;     // bytes from `low` to just past the highest byte touched
    bool writes = false;   // some access stores (the test then uses the write mask)
    std::map<uint32_t, int32_t> offsets;  // instruction address -> its access, relative to `low`
};

// Empty (no offsets) when fewer than two accesses qualify.
StackWindow plan_stack_window(const Block& b);

}  // namespace korvo::emitter
