#include "emitter/stack_window.h"

#include <algorithm>
#include <vector>

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

constexpr unsigned kStack = 15;

struct Access {
    uint32_t addr;
    int32_t offset;  // relative to R15 at the block's start
    uint32_t size;
};

unsigned size_of(Op op) {
    switch (op) {
    case kOpMovbPush: case kOpMovbPop: case kOpMovbStore: case kOpMovbLoad:
    case kOpMovbStoreDisp: case kOpMovbLoadDisp:
        return 1;
    case kOpMovwPush: case kOpMovwPop: case kOpMovwStore: case kOpMovwLoad:
    case kOpMovwStoreDisp: case kOpMovwLoadDisp:
        return 2;
    default: return 4;
    }
}

// What one instruction does with R15: the access it makes through it, if
// any, and how it moves it.
struct StackStep {
    bool access = false;
    int32_t offset = 0;  // of the access, relative to R15 before the instruction
    bool write = false;
    int32_t move = 0;
    bool unknown_after = false;  // R15 no longer known
};

StackStep step(const Instruction& i) {
    StackStep s;
    const int32_t size = static_cast<int32_t>(size_of(i.op));
    const bool through_n = i.n == kStack, through_m = i.m == kStack;
    switch (i.op) {
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
    case kOpStslPr: case kOpStslMach: case kOpStslMacl:
        if (!through_n) break;
        s = {true, -size, true, -size, false};
        return s;
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
        if (!through_m) break;
        // A pop into R15 itself leaves it holding the loaded word.
        s = {true, 0, false, i.n == kStack ? 0 : size, i.n == kStack};
        return s;
    case kOpLdslPr: case kOpLdslMach: case kOpLdslMacl: case kOpLdclGbr:
        if (!through_m) break;
        s = {true, 0, false, 4, false};
        return s;
    case kOpMovlStoreDisp:
        if (!through_n) break;
        s = {true, i.imm * 4, true, 0, false};
        return s;
    case kOpMovbStoreDisp: case kOpMovwStoreDisp:
        if (!through_m) break;
        s = {true, i.imm * size, true, 0, false};
        return s;
    case kOpMovlLoadDisp:
        if (!through_m) break;
        s = {true, i.imm * 4, false, 0, i.n == kStack};
        return s;
    case kOpMovbLoadDisp: case kOpMovwLoadDisp:  // these load R0
        if (!through_m) break;
        s = {true, i.imm * size, false, 0, false};
        return s;
    case kOpMovbStore: case kOpMovwStore: case kOpMovlStore:
        if (!through_n) break;
        s = {true, 0, true, 0, false};
        return s;
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad:
        if (!through_m) break;
        s = {true, 0, false, 0, i.n == kStack};
        return s;
    case kOpAddImm:
        if (!through_n) break;
        s.move = i.imm;
        return s;
    case kOpMov:
        s.unknown_after = through_n;
        return s;
    default: break;
    }
    // Anything else that names R15 may change it.
    s.unknown_after = through_n || through_m;
    return s;
}

}  // namespace

StackWindow plan_stack_window(const Block& b) {
    StackWindow window;
    std::vector<Access> accesses;
    int32_t delta = 0;  // R15 now, relative to its value at the block's start
    for (const Decoded& d : b.insns) {
        const StackStep s = step(d.insn);
        if (s.access) {
            // Pushes address R15 after their decrement; s.offset says so.
            accesses.push_back({d.addr, delta + s.offset, size_of(d.insn.op)});
            window.writes = window.writes || s.write;
        }
        if (s.unknown_after) break;
        delta += s.move;
    }
    if (accesses.size() < 2) return window;
    int32_t low = accesses.front().offset, high = low;
    for (const Access& a : accesses) {
        low = std::min(low, a.offset);
        high = std::max(high, a.offset + static_cast<int32_t>(a.size));
    }
    window.low = low;
    window.span = static_cast<uint32_t>(high - low);
    for (const Access& a : accesses) window.offsets[a.addr] = a.offset - low;
    return window;
}

}  // namespace korvo::emitter
