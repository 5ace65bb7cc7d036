/*
 * Runs one floating-point instruction against the context's register banks, FPUL, FPSCR and T.
 * Interpreter::step hands over the operations from kOpFldi0 to kOpFrchg. Memory is reached through
 * the access object, while pair moves combine the helpers here with read_register_pair and
 * write_register_pair, which choose the bank. Registers hold raw 32-bit patterns, so arithmetic
 * converts them to host floats or doubles and back.
 */
#pragma once
// The floating-point instructions: single or double by FPSCR.PR, one word or
// a register pair by FPSCR.SZ, looked at when each instruction runs.
// Defined in a header so that the interpreter's loop can inline it.

#include <cmath>

#include "engine/runtime.h"
#include "engine/sh4/interpreter_core.h"
#include "engine/sh4/semantics.h"

namespace korvo::sh4 {

// With SZ set a register number names a pair: FR when even, XD when odd.
uint64_t read_register_pair(const Context& ctx, unsigned reg);
// The upper half goes to the even index and the lower half to the next one: register 5 writes
// xf[4] and xf[5].
void write_register_pair(Context& ctx, unsigned reg, uint64_t value);

namespace fpu_detail {

// Whatever isn't an add, subtract or multiply is divided, so callers must pass one of the four
// operations.
template <typename Float>
[[gnu::always_inline]] inline Float arithmetic(Op op, Float a, Float b) {
    switch (op) {
    case kOpFadd: return a + b;
    case kOpFsub: return a - b;
    case kOpFmul: return a * b;
    default: return a / b;
    }
}

// The 64-bit moves: the word at a pairs with the even register.
template <typename Access>
[[gnu::always_inline]] inline uint64_t read_pair(Access& access, uint32_t a) {
    // Read in a statement of its own to fix the order: the two operands of | could otherwise be
    // evaluated either way round, which a device could notice.
    const uint64_t first = access.read32(a);
    return first << 32 | access.read32(a + 4);
}

// Mirrors read_pair, lower address first, so a value that is loaded and stored again keeps its
// word order.
template <typename Access>
[[gnu::always_inline]] inline void write_pair(Access& access, uint32_t a, uint64_t value) {
    access.write32(a, static_cast<uint32_t>(value >> 32));
    access.write32(a + 4, static_cast<uint32_t>(value));
}

}  // namespace fpu_detail

template <typename Access>
[[gnu::always_inline]] inline void Interpreter::execute_fpu(Access& access, uint32_t pc,
                                                            const Instruction& insn) {
    using fpu_detail::arithmetic;
    using fpu_detail::read_pair;
    using fpu_detail::write_pair;
    Context& ctx = access.ctx;
    uint32_t* const r = ctx.r;
    uint32_t* const fr = ctx.fr;
    const unsigned n = insn.n;
    const unsigned m = insn.m;
    // Both modes are sampled before the switch, so a change made by FSCHG takes effect from the
    // next instruction.
    const bool pr = ctx.fpscr & kFpscrPr;
    const bool sz = ctx.fpscr & kFpscrSz;
    const uint32_t step = sz ? 8 : 4;

    switch (insn.op) {
    case kOpFldi0: fr[n] = 0x00000000; break;
    case kOpFldi1: fr[n] = 0x3F800000; break;
    // Moves copy bits without conversion. With SZ set, m = 2 and n = 5 copy fr[2] and fr[3] to
    // xf[4] and xf[5].
    case kOpFmov:
        if (sz) write_register_pair(ctx, n, read_register_pair(ctx, m));
        else fr[n] = fr[m];
        break;
    case kOpFmovLoad:
        if (sz) write_register_pair(ctx, n, read_pair(access, r[m]));
        else fr[n] = access.read32(r[m]);
        break;
    case kOpFmovStore:
        if (sz) write_pair(access, r[n], read_register_pair(ctx, m));
        else access.write32(r[n], fr[m]);
        break;
    // The load uses the old address; the pointer then moves by 8 for a pair or 4 for one word.
    case kOpFmovPop:
        if (sz) write_register_pair(ctx, n, read_pair(access, r[m]));
        else fr[n] = access.read32(r[m]);
        r[m] += step;
        break;
    // The pointer moves first, so a pair pushed from 0x1000 is written at 0xFF8 and 0xFFC.
    case kOpFmovPush:
        r[n] -= step;
        if (sz) write_pair(access, r[n], read_register_pair(ctx, m));
        else access.write32(r[n], fr[m]);
        break;
    case kOpFmovLoadR0:
        if (sz) write_register_pair(ctx, n, read_pair(access, r[0] + r[m]));
        else fr[n] = access.read32(r[0] + r[m]);
        break;
    case kOpFmovStoreR0:
        if (sz) write_pair(access, r[0] + r[n], read_register_pair(ctx, m));
        else access.write32(r[0] + r[n], fr[m]);
        break;
    case kOpFlds: ctx.fpul = fr[n]; break;
    case kOpFsts: fr[n] = ctx.fpul; break;
    // Only the sign bit changes. A double has its sign in the first register of the pair, so this
    // and FNEG serve both precisions.
    case kOpFabs: fr[n] &= 0x7FFFFFFF; break;
    case kOpFneg: fr[n] ^= 0x80000000; break;
    // Rn is the left operand and also the destination, which matters for FSUB and FDIV.
    case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv:
        if (pr) write_dr(fr, n, arithmetic(insn.op, read_dr(fr, n), read_dr(fr, m)));
        else fr[n] = as_bits(arithmetic(insn.op, as_float(fr[n]), as_float(fr[m])));
        break;
    case kOpFmac: fr[n] = as_bits(fmac(as_float(fr[0]), as_float(fr[m]), as_float(fr[n]))); break;
    // A comparison with a NaN is false and leaves T at 0, here and in FCMP/GT.
    case kOpFcmpEq:
        ctx.t = pr ? read_dr(fr, n) == read_dr(fr, m) : as_float(fr[n]) == as_float(fr[m]);
        break;
    case kOpFcmpGt:
        ctx.t = pr ? read_dr(fr, n) > read_dr(fr, m) : as_float(fr[n]) > as_float(fr[m]);
        break;
    // FPUL is taken as a signed integer: 0xFFFFFFFF becomes -1.0.
    case kOpFloat: {
        const int32_t value = static_cast<int32_t>(ctx.fpul);
        if (pr) write_dr(fr, n, static_cast<double>(value));
        else fr[n] = as_bits(static_cast<float>(value));
        break;
    }
    case kOpFtrc: ctx.fpul = pr ? ftrc(read_dr(fr, n)) : ftrc(as_float(fr[n])); break;
    case kOpFsqrt:
        if (pr) write_dr(fr, n, std::sqrt(read_dr(fr, n)));
        else fr[n] = as_bits(std::sqrt(as_float(fr[n])));
        break;
    case kOpFsrra: fr[n] = as_bits(fsrra(as_float(fr[n]))); break;
    case kOpFcnvsd: write_dr(fr, n, static_cast<double>(as_float(ctx.fpul))); break;
    case kOpFcnvds: ctx.fpul = as_bits(static_cast<float>(read_dr(fr, n))); break;
    case kOpFipr: fipr(fr, m, n); break;
    case kOpFtrv: ftrv(fr, ctx.xf, n); break;
    // Only the low 16 bits of the angle count, so 0x14000 and 0x4000 use the same entry. The sine
    // goes to the first register and the cosine to the next.
    case kOpFsca: {
        const FscaEntry& entry = fsca_table()[ctx.fpul & 0xFFFF];
        fr[n] = as_bits(entry.sine);
        fr[n + 1] = as_bits(entry.cosine);
        break;
    }
    case kOpFschg: ctx.fpscr ^= kFpscrSz; break;
    case kOpFrchg: frchg(ctx); break;
    default: access.call([&]() __attribute__((always_inline)) { throw_unimplemented(ctx, insn.opcode, pc); });
    }
}

}  // namespace korvo::sh4
