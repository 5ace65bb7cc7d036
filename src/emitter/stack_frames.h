#pragma once
// The accesses through R15 of a function in which R15 moves only by known
// amounts (pushes, pops, ADD #imm) from its value at the start: at each of
// them R15 is that value plus a constant, so one test of every byte they
// touch decides them all. The test is made where a block first needs it,
// from R15 as it is there, and holds until anything outside the function's
// code may have moved R15 (a call, an event, a runtime call); the next
// frame access then makes it again. While it holds, the accesses go
// straight to RAM; a block that finds it failed leaves for its tail, or
// takes each access's usual sequence where it has no tail.

#include <cstdint>
#include <map>

#include "emitter/function_model.h"

namespace korvo::emitter {

struct StackAccess {
    int32_t depth = 0;   // R15 before the instruction, less R15 at the start
    int32_t offset = 0;  // of the bytes accessed, from the frame's `low`
};

struct StackFrame {
    int32_t low = 0;      // the lowest byte accessed, relative to R15 at the start
    uint32_t span = 0;    // bytes from `low` to just past the highest byte accessed
    bool writes = false;  // some access stores (the test then uses the write mask)
    std::map<uint32_t, StackAccess> accesses;  // by instruction address
    bool empty() const { return accesses.empty(); }
    const StackAccess* find(uint32_t addr) const {
        const auto at = accesses.find(addr);
        return at == accesses.end() ? nullptr : &at->second;
    }
};

// Frames spanning more than this get no test: accesses that far apart
// are unlikely to share one view of RAM, and the test would rarely pay.
constexpr uint32_t kMaxStackFrame = 0x10000;

StackFrame plan_stack_frame(const Function& fn);

}  // namespace korvo::emitter
