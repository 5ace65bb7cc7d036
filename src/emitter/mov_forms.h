#pragma once
// The memory access of each MOV form, and of each FMOV form once the
// transfer size (SZ) is known: how many bytes it moves, through which
// registers it addresses memory, and whether it writes.

#include <cstdint>

#include "engine/sh4/decoder.h"

namespace korvo::emitter {

// Bytes one memory access of a MOV form moves: 1 for .B, 2 for .W, 4 for
// .L and every other access (the PR, MACH, MACL and GBR pushes and pops).
inline unsigned move_size(sh4::Op op) {
    using namespace korvo::sh4;
    switch (op) {
    case kOpMovbPush: case kOpMovbPop: case kOpMovbStore: case kOpMovbLoad: case kOpMovbStoreDisp:
    case kOpMovbLoadDisp: case kOpMovbStoreR0: case kOpMovbLoadR0:
        return 1;
    case kOpMovwPush: case kOpMovwPop: case kOpMovwStore: case kOpMovwLoad: case kOpMovwStoreDisp:
    case kOpMovwLoadDisp: case kOpMovwStoreR0: case kOpMovwLoadR0:
        return 2;
    default: return 4;
    }
}

// A MOV's address: `base` plus `offset` (relative to the base before the
// instruction; a push addresses it after its decrement), plus R0 for the
// indexed forms.
struct MovAddress {
    bool found = false;
    unsigned base = 0;
    int32_t offset = 0;
    bool plus_r0 = false;
    bool write = false;
};

inline MovAddress mov_address(const sh4::Instruction& i) {
    using namespace korvo::sh4;
    const int32_t size = static_cast<int32_t>(move_size(i.op));
    switch (i.op) {
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush: return {true, i.n, -size, false, true};
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad: return {true, i.m, 0, false, false};
    case kOpMovbStore: case kOpMovwStore: case kOpMovlStore: return {true, i.n, 0, false, true};
    case kOpMovlStoreDisp: return {true, i.n, i.imm * size, false, true};
    case kOpMovbStoreDisp: case kOpMovwStoreDisp: return {true, i.m, i.imm * size, false, true};
    case kOpMovbLoadDisp: case kOpMovwLoadDisp: case kOpMovlLoadDisp: return {true, i.m, i.imm * size, false, false};
    case kOpMovbStoreR0: case kOpMovwStoreR0: case kOpMovlStoreR0: return {true, i.n, 0, true, true};
    case kOpMovbLoadR0: case kOpMovwLoadR0: case kOpMovlLoadR0: return {true, i.m, 0, true, false};
    default: return {};
    }
}

// An FMOV's address as mov_address gives a MOV's, for a transfer of `size`
// bytes (4, or 8 for a pair with SZ set); not found for the other forms.
inline MovAddress fmov_address(const sh4::Instruction& i, unsigned size) {
    using namespace korvo::sh4;
    switch (i.op) {
    case kOpFmovLoad: case kOpFmovPop: return {true, i.m, 0, false, false};
    case kOpFmovLoadR0: return {true, i.m, 0, true, false};
    case kOpFmovStore: return {true, i.n, 0, false, true};
    case kOpFmovStoreR0: return {true, i.n, 0, true, true};
    case kOpFmovPush: return {true, i.n, -static_cast<int32_t>(size), false, true};
    default: return {};
    }
}

}  // namespace korvo::emitter
