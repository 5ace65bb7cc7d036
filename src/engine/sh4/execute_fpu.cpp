// The floating-point instructions: single or double by FPSCR.PR, one word or
// a register pair by FPSCR.SZ, looked at when each instruction runs.

#include <cmath>

#include "engine/runtime.h"
#include "engine/sh4/guest_access.h"
#include "engine/sh4/interpreter_core.h"
#include "engine/sh4/semantics.h"

namespace korvo::sh4 {
namespace {

// With SZ set an odd register number names the XD pair in the other bank.
uint32_t* pair_bank(Context& ctx, unsigned reg) { return (reg & 1) ? ctx.xf : ctx.fr; }

uint64_t read_pair(Context& ctx, unsigned reg) {
    const uint32_t* bank = pair_bank(ctx, reg);
    return uint64_t{bank[reg & 14]} << 32 | bank[(reg & 14) + 1];
}

void write_pair(Context& ctx, unsigned reg, uint64_t value) {
    uint32_t* bank = pair_bank(ctx, reg);
    bank[reg & 14] = static_cast<uint32_t>(value >> 32);
    bank[(reg & 14) + 1] = static_cast<uint32_t>(value);
}

template <typename Float>
Float arithmetic(Op op, Float a, Float b) {
    switch (op) {
    case kOpFadd: return a + b;
    case kOpFsub: return a - b;
    case kOpFmul: return a * b;
    default: return a / b;
    }
}

}  // namespace

void Interpreter::execute_fpu(uint32_t pc, const Instruction& insn) {
    Context& ctx = ctx_;
    Memory& mem = mem_;
    uint32_t* const r = ctx.r;
    uint32_t* const fr = ctx.fr;
    const unsigned n = insn.n;
    const unsigned m = insn.m;
    const bool pr = ctx.fpscr & kFpscrPr;
    const bool sz = ctx.fpscr & kFpscrSz;
    const uint32_t step = sz ? 8 : 4;

    switch (insn.op) {
    case kOpFldi0: fr[n] = 0x00000000; break;
    case kOpFldi1: fr[n] = 0x3F800000; break;
    case kOpFmov:
        if (sz) write_pair(ctx, n, read_pair(ctx, m));
        else fr[n] = fr[m];
        break;
    case kOpFmovLoad:
        if (sz) write_pair(ctx, n, guest_read_pair(mem, r[m]));
        else fr[n] = guest_read32(mem, r[m]);
        break;
    case kOpFmovStore:
        if (sz) guest_write_pair(mem, r[n], read_pair(ctx, m));
        else guest_write32(mem, r[n], fr[m]);
        break;
    case kOpFmovPop:
        if (sz) write_pair(ctx, n, guest_read_pair(mem, r[m]));
        else fr[n] = guest_read32(mem, r[m]);
        r[m] += step;
        break;
    case kOpFmovPush:
        r[n] -= step;
        if (sz) guest_write_pair(mem, r[n], read_pair(ctx, m));
        else guest_write32(mem, r[n], fr[m]);
        break;
    case kOpFmovLoadR0:
        if (sz) write_pair(ctx, n, guest_read_pair(mem, r[0] + r[m]));
        else fr[n] = guest_read32(mem, r[0] + r[m]);
        break;
    case kOpFmovStoreR0:
        if (sz) guest_write_pair(mem, r[0] + r[n], read_pair(ctx, m));
        else guest_write32(mem, r[0] + r[n], fr[m]);
        break;
    case kOpFlds: ctx.fpul = fr[n]; break;
    case kOpFsts: fr[n] = ctx.fpul; break;
    case kOpFabs: fr[n] &= 0x7FFFFFFF; break;
    case kOpFneg: fr[n] ^= 0x80000000; break;
    case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv:
        if (pr) write_dr(fr, n, arithmetic(insn.op, read_dr(fr, n), read_dr(fr, m)));
        else fr[n] = as_bits(arithmetic(insn.op, as_float(fr[n]), as_float(fr[m])));
        break;
    case kOpFmac: fr[n] = as_bits(fmac(as_float(fr[0]), as_float(fr[m]), as_float(fr[n]))); break;
    case kOpFcmpEq:
        ctx.t = pr ? read_dr(fr, n) == read_dr(fr, m) : as_float(fr[n]) == as_float(fr[m]);
        break;
    case kOpFcmpGt:
        ctx.t = pr ? read_dr(fr, n) > read_dr(fr, m) : as_float(fr[n]) > as_float(fr[m]);
        break;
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
    case kOpFsca: {
        const FscaEntry& entry = fsca_table()[ctx.fpul & 0xFFFF];
        fr[n] = as_bits(entry.sine);
        fr[n + 1] = as_bits(entry.cosine);
        break;
    }
    case kOpFschg: ctx.fpscr ^= kFpscrSz; break;
    case kOpFrchg: frchg(ctx); break;
    default: throw_unimplemented(ctx, insn.opcode, pc);
    }
}

}  // namespace korvo::sh4
