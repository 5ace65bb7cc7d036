/*
 * Carries out the SH-4 instructions that don't branch. Interpreter::step switches on the decoded
 * operation, works directly on the context's registers and leaves memory accesses to an access
 * object, so the same code can serve the loop and a single instruction. Floating-point operations
 * pass on to execute_fpu, and branches are refused by returning false before anything changes.
 * Interpreter::execute is the stand-alone entry and supplies DirectAccess.
 */
#pragma once
// What each non-branch instruction does to the context and guest memory.
// Defined in a header so that the interpreter's loop can inline it.

#include <cmath>

#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/execute_fpu.h"
#include "engine/sh4/guest_access.h"
#include "engine/sh4/interpreter_core.h"
#include "engine/sh4/semantics.h"

namespace korvo::sh4 {
// Looks only at the low 8 bits: 0x80 becomes 0xFFFFFF80 and 0x17F becomes 0x7F.
inline uint32_t sign_extend8(uint32_t value) { return static_cast<uint32_t>(static_cast<int8_t>(value)); }
inline uint32_t sign_extend16(uint32_t value) { return static_cast<uint32_t>(static_cast<int16_t>(value)); }

// The shared access sequences, for one instruction on its own: the context
// is up to date, so calls need no preparation.
struct DirectAccess {
    // Both members are references, so the object must not outlive the context and memory it was
    // made from.
    Context& ctx;
    Memory& mem;

    // Reads return the value unextended; step() applies the sign extension where an instruction
    // asks for it.
    [[gnu::always_inline]] uint32_t read8(uint32_t a) { return guest_read8(mem, a); }
    uint32_t read16(uint32_t a) { return guest_read16(mem, a); }
    uint32_t read32(uint32_t a) { return guest_read32(mem, a); }
    void write8(uint32_t a, uint8_t value) { guest_write8(mem, a, value); }
    void write16(uint32_t a, uint16_t value) { guest_write16(mem, a, value); }
    void write32(uint32_t a, uint32_t value) { guest_write32(mem, a, value); }
    // Runs the body at once and passes its result on. Another access type can do work around the
    // body here, which is why step() wraps such calls.
    template <typename Call>
    auto call(Call&& body) { return body(); }
};

// One instruction; false, with nothing done, for a branch (the loop's work).
// Memory goes through access (see DirectAccess), and every call that can
// look at the context or throw goes through access.call.
template <typename Access>
[[gnu::always_inline]] inline bool Interpreter::step(Access& access, uint32_t pc, const Instruction& insn) {
    Context& ctx = access.ctx;
    uint32_t* const r = ctx.r;
    const unsigned n = insn.n;
    const unsigned m = insn.m;
    // Unsigned so that negative immediates work by wrapping: -4 becomes 0xFFFFFFFC, and adding
    // that subtracts 4 without signed overflow.
    const uint32_t imm = static_cast<uint32_t>(insn.imm);

    switch (insn.op) {
    // Data transfer
    case kOpMovImm: r[n] = imm; break;
    // Word literals are sign-extended, so 0x8000 loads as 0xFFFF8000; long literals need no
    // extension.
    case kOpMovwPc: r[n] = sign_extend16(access.read16(insn.pc_relative_target(pc))); break;
    case kOpMovlPc: r[n] = access.read32(insn.pc_relative_target(pc)); break;
    case kOpMov: r[n] = r[m]; break;
    case kOpMovbStore: access.write8(r[n], static_cast<uint8_t>(r[m])); break;
    case kOpMovwStore: access.write16(r[n], static_cast<uint16_t>(r[m])); break;
    case kOpMovlStore: access.write32(r[n], r[m]); break;
    case kOpMovbLoad: r[n] = sign_extend8(access.read8(r[m])); break;
    case kOpMovwLoad: r[n] = sign_extend16(access.read16(r[m])); break;
    case kOpMovlLoad: r[n] = access.read32(r[m]); break;
    case kOpMovbPush: r[n] -= 1; access.write8(r[n], static_cast<uint8_t>(r[m])); break;
    case kOpMovwPush: r[n] -= 2; access.write16(r[n], static_cast<uint16_t>(r[m])); break;
    case kOpMovlPush: r[n] -= 4; access.write32(r[n], r[m]); break;
    // If both operands name the same register, the loaded value wins and the increment is dropped.
    // The value is held in a local so that the address register can be advanced before Rn is
    // written.
    case kOpMovbPop: {
        const uint32_t value = sign_extend8(access.read8(r[m]));
        if (n != m) r[m] += 1;
        r[n] = value;
        break;
    }
    case kOpMovwPop: {
        const uint32_t value = sign_extend16(access.read16(r[m]));
        if (n != m) r[m] += 2;
        r[n] = value;
        break;
    }
    // Same rule with a step of 4: for mov.l @r4+,r4 the register ends up holding the loaded word,
    // not word + 4.
    case kOpMovlPop: {
        const uint32_t value = access.read32(r[m]);
        if (n != m) r[m] += 4;
        r[n] = value;
        break;
    }
    // Displacements are decoded in units of the access size and scaled here, so an immediate of 3
    // reaches 12 bytes past Rn.
    case kOpMovlStoreDisp: access.write32(r[n] + 4 * imm, r[m]); break;
    case kOpMovlLoadDisp: r[n] = access.read32(r[m] + 4 * imm); break;
    // The byte and word displacement stores have their base in m and always store R0, unlike the
    // long form, whose base is n.
    case kOpMovbStoreDisp: access.write8(r[m] + imm, static_cast<uint8_t>(r[0])); break;
    case kOpMovwStoreDisp: access.write16(r[m] + 2 * imm, static_cast<uint16_t>(r[0])); break;
    case kOpMovbLoadDisp: r[0] = sign_extend8(access.read8(r[m] + imm)); break;
    case kOpMovwLoadDisp: r[0] = sign_extend16(access.read16(r[m] + 2 * imm)); break;
    // R0 acts as an index, and the sum wraps at 32 bits, so a negative index works too.
    case kOpMovbStoreR0: access.write8(r[0] + r[n], static_cast<uint8_t>(r[m])); break;
    case kOpMovwStoreR0: access.write16(r[0] + r[n], static_cast<uint16_t>(r[m])); break;
    case kOpMovlStoreR0: access.write32(r[0] + r[n], r[m]); break;
    case kOpMovbLoadR0: r[n] = sign_extend8(access.read8(r[0] + r[m])); break;
    case kOpMovwLoadR0: r[n] = sign_extend16(access.read16(r[0] + r[m])); break;
    case kOpMovlLoadR0: r[n] = access.read32(r[0] + r[m]); break;
    case kOpMovbStoreGbr: access.write8(ctx.gbr + imm, static_cast<uint8_t>(r[0])); break;
    case kOpMovwStoreGbr: access.write16(ctx.gbr + 2 * imm, static_cast<uint16_t>(r[0])); break;
    case kOpMovlStoreGbr: access.write32(ctx.gbr + 4 * imm, r[0]); break;
    case kOpMovbLoadGbr: r[0] = sign_extend8(access.read8(ctx.gbr + imm)); break;
    case kOpMovwLoadGbr: r[0] = sign_extend16(access.read16(ctx.gbr + 2 * imm)); break;
    case kOpMovlLoadGbr: r[0] = access.read32(ctx.gbr + 4 * imm); break;
    // Yields the address itself; memory isn't read.
    case kOpMova: r[0] = insn.pc_relative_target(pc); break;
    // Relies on T being kept as exactly 0 or 1, as do the rotates that shift it back in.
    case kOpMovt: r[n] = ctx.t; break;
    // Swaps the two low bytes and keeps the upper half: 0x11223344 becomes 0x11224433.
    case kOpSwapb: r[n] = (r[m] & 0xFFFF0000) | ((r[m] & 0xFF) << 8) | ((r[m] >> 8) & 0xFF); break;
    case kOpSwapw: r[n] = (r[m] << 16) | (r[m] >> 16); break;
    // Takes the middle 32 bits of Rm:Rn. With Rm = 0x11112222 and Rn = 0x33334444 the result is
    // 0x22223333.
    case kOpXtrct: r[n] = (r[m] << 16) | (r[n] >> 16); break;

    // Arithmetic
    case kOpAdd: r[n] += r[m]; break;
    case kOpAddImm: r[n] += imm; break;
    // T is the carry in and also receives the carry out, so a 64-bit add works on the low words
    // first, with T cleared beforehand.
    case kOpAddc: r[n] = add_with_carry(r[n], r[m], ctx.t); break;
    case kOpAddv: r[n] = add_overflow(r[n], r[m], ctx.t); break;
    case kOpCmpEqImm: ctx.t = r[0] == imm; break;
    case kOpCmpEq: ctx.t = r[n] == r[m]; break;
    // HS and HI compare unsigned, GE and GT signed. With Rn = 0xFFFFFFFF and Rm = 1 the first two
    // set T and the other two clear it.
    case kOpCmpHs: ctx.t = r[n] >= r[m]; break;
    case kOpCmpGe: ctx.t = static_cast<int32_t>(r[n]) >= static_cast<int32_t>(r[m]); break;
    case kOpCmpHi: ctx.t = r[n] > r[m]; break;
    case kOpCmpGt: ctx.t = static_cast<int32_t>(r[n]) > static_cast<int32_t>(r[m]); break;
    case kOpCmpPz: ctx.t = static_cast<int32_t>(r[n]) >= 0; break;
    case kOpCmpPl: ctx.t = static_cast<int32_t>(r[n]) > 0; break;
    case kOpCmpStr: ctx.t = any_byte_equal(r[n], r[m]); break;
    // One step of a division, carried on through Q, M and T, so DIV0S or DIV0U has to prepare
    // these first.
    case kOpDiv1: r[n] = div1(ctx, r[n], r[m]); break;
    // Q takes the dividend's sign, M the divisor's, and T tells whether they differ. Rn =
    // 0x80000000 and Rm = 1 give Q = 1, M = 0 and T = 1. Q and M are bits 8 and 9 of SR, while T
    // has its own field.
    case kOpDiv0s: {
        const uint32_t q = r[n] >> 31;
        const uint32_t mbit = r[m] >> 31;
        ctx.sr = (ctx.sr & ~(kSrQ | kSrM)) | (q << 8) | (mbit << 9);
        ctx.t = q ^ mbit;
        break;
    }
    case kOpDiv0u: ctx.sr &= ~(kSrQ | kSrM); ctx.t = 0; break;
    // One factor is widened before multiplying so that the upper half isn't lost: -1 times 2 gives
    // MACH 0xFFFFFFFF and MACL 0xFFFFFFFE.
    case kOpDmuls: {
        const int64_t product = int64_t{static_cast<int32_t>(r[n])} * static_cast<int32_t>(r[m]);
        ctx.mach = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
        ctx.macl = static_cast<uint32_t>(product);
        break;
    }
    // Unsigned counterpart: 0xFFFFFFFF times 2 gives MACH 1 and MACL 0xFFFFFFFE.
    case kOpDmulu: {
        const uint64_t product = uint64_t{r[n]} * r[m];
        ctx.mach = static_cast<uint32_t>(product >> 32);
        ctx.macl = static_cast<uint32_t>(product);
        break;
    }
    // T is set when the count reaches 0. A count that starts at 0 wraps to 0xFFFFFFFF and leaves T
    // clear.
    case kOpDt: r[n] -= 1; ctx.t = r[n] == 0; break;
    case kOpExtsb: r[n] = sign_extend8(r[m]); break;
    case kOpExtsw: r[n] = sign_extend16(r[m]); break;
    case kOpExtub: r[n] = r[m] & 0xFF; break;
    case kOpExtuw: r[n] = r[m] & 0xFFFF; break;
    // Rn is read and advanced before Rm is used. If both are the same register, two consecutive
    // words are multiplied and it advances by 8 in total, so the order of these lines matters.
    case kOpMacl: {
        const uint32_t a = access.read32(r[n]);
        r[n] += 4;
        const uint32_t b = access.read32(r[m]);
        r[m] += 4;
        mac_l(ctx, static_cast<int32_t>(a), static_cast<int32_t>(b));
        break;
    }
    // As in MAC.L, but with steps of 2. The words are passed on as read, without sign extension
    // here.
    case kOpMacw: {
        const uint32_t a = access.read16(r[n]);
        r[n] += 2;
        const uint32_t b = access.read16(r[m]);
        r[m] += 2;
        mac_w(ctx, a, b);
        break;
    }
    case kOpMull: ctx.macl = r[n] * r[m]; break;
    // The product of two signed words fits in 32 bits, even -32768 squared (0x40000000). MACH is
    // left alone, as in MUL.L and MULU.W.
    case kOpMulsw:
        ctx.macl = static_cast<uint32_t>(int32_t{static_cast<int16_t>(r[n])} * static_cast<int16_t>(r[m]));
        break;
    case kOpMuluw: ctx.macl = (r[n] & 0xFFFF) * (r[m] & 0xFFFF); break;
    case kOpNeg: r[n] = 0 - r[m]; break;
    // Subtracts Rm and the borrow in T from 0, so a 64-bit negation can go on from the low word to
    // the high one.
    case kOpNegc: r[n] = subtract_with_borrow(0, r[m], ctx.t); break;
    case kOpSub: r[n] -= r[m]; break;
    case kOpSubc: r[n] = subtract_with_borrow(r[n], r[m], ctx.t); break;
    case kOpSubv: r[n] = subtract_overflow(r[n], r[m], ctx.t); break;

    // Logic
    case kOpAnd: r[n] &= r[m]; break;
    case kOpAndImm: r[0] &= imm; break;
    // The address is worked out once for the read and the write-back, and only the byte at GBR +
    // R0 changes.
    case kOpAndb: {
        const uint32_t a = ctx.gbr + r[0];
        access.write8(a, static_cast<uint8_t>(access.read8(a) & imm));
        break;
    }
    case kOpNot: r[n] = ~r[m]; break;
    case kOpOr: r[n] |= r[m]; break;
    case kOpOrImm: r[0] |= imm; break;
    case kOpOrb: {
        const uint32_t a = ctx.gbr + r[0];
        access.write8(a, static_cast<uint8_t>(access.read8(a) | imm));
        break;
    }
    // T reflects the byte before the write, and bit 7 is set in either case: a free lock of 0
    // gives T = 1 and becomes 0x80, and a second attempt gives T = 0.
    case kOpTasb: {
        const uint8_t value = access.read8(r[n]);
        ctx.t = value == 0;
        access.write8(r[n], static_cast<uint8_t>(value | 0x80));
        break;
    }
    case kOpTst: ctx.t = (r[n] & r[m]) == 0; break;
    case kOpTstImm: ctx.t = (r[0] & imm) == 0; break;
    case kOpTstb: ctx.t = (access.read8(ctx.gbr + r[0]) & imm) == 0; break;
    case kOpXor: r[n] ^= r[m]; break;
    case kOpXorImm: r[0] ^= imm; break;
    case kOpXorb: {
        const uint32_t a = ctx.gbr + r[0];
        access.write8(a, static_cast<uint8_t>(access.read8(a) ^ imm));
        break;
    }

    // Shifts
    case kOpRotl: ctx.t = r[n] >> 31; r[n] = (r[n] << 1) | ctx.t; break;
    case kOpRotr: ctx.t = r[n] & 1; r[n] = (r[n] >> 1) | (ctx.t << 31); break;
    // Rotates through T as a 33rd bit. The outgoing bit waits in a local, since the old T must
    // still be shifted in.
    case kOpRotcl: {
        const uint32_t out = r[n] >> 31;
        r[n] = (r[n] << 1) | ctx.t;
        ctx.t = out;
        break;
    }
    case kOpRotcr: {
        const uint32_t out = r[n] & 1;
        r[n] = (r[n] >> 1) | (ctx.t << 31);
        ctx.t = out;
        break;
    }
    case kOpShad:
        r[n] = static_cast<uint32_t>(shad(static_cast<int32_t>(r[n]), static_cast<int32_t>(r[m])));
        break;
    // Left shifts have no separate arithmetic form, so both set T to the old bit 31.
    case kOpShal: case kOpShll: ctx.t = r[n] >> 31; r[n] <<= 1; break;
    // The signed shift copies the sign bit down: 0x80000001 becomes 0xC0000000 with T = 1. SHLR
    // fills with 0 instead.
    case kOpShar: ctx.t = r[n] & 1; r[n] = static_cast<uint32_t>(static_cast<int32_t>(r[n]) >> 1); break;
    case kOpShld: r[n] = shld(r[n], static_cast<int32_t>(r[m])); break;
    case kOpShll2: r[n] <<= 2; break;
    case kOpShll8: r[n] <<= 8; break;
    case kOpShll16: r[n] <<= 16; break;
    case kOpShlr: ctx.t = r[n] & 1; r[n] >>= 1; break;
    case kOpShlr2: r[n] >>= 2; break;
    case kOpShlr8: r[n] >>= 8; break;
    case kOpShlr16: r[n] >>= 16; break;

    // System
    case kOpClrmac: ctx.mach = 0; ctx.macl = 0; break;
    case kOpClrs: ctx.sr &= ~kSrS; break;
    case kOpClrt: ctx.t = 0; break;
    // SR isn't assigned directly, because T is kept in ctx.t rather than with the other bits;
    // full_sr() is the counterpart that STC uses.
    case kOpLdcSr: write_sr(ctx, r[m]); break;
    case kOpLdcGbr: ctx.gbr = r[m]; break;
    case kOpLdcVbr: ctx.vbr = r[m]; break;
    case kOpLdcSsr: ctx.ssr = r[m]; break;
    case kOpLdcSpc: ctx.spc = r[m]; break;
    case kOpLdcDbr: ctx.dbr = r[m]; break;
    case kOpLdcBank: ctx.r_bank[insn.bank] = r[m]; break;
    case kOpLdclSr: write_sr(ctx, access.read32(r[m])); r[m] += 4; break;
    case kOpLdclGbr: ctx.gbr = access.read32(r[m]); r[m] += 4; break;
    case kOpLdclVbr: ctx.vbr = access.read32(r[m]); r[m] += 4; break;
    case kOpLdclSsr: ctx.ssr = access.read32(r[m]); r[m] += 4; break;
    case kOpLdclSpc: ctx.spc = access.read32(r[m]); r[m] += 4; break;
    case kOpLdclDbr: ctx.dbr = access.read32(r[m]); r[m] += 4; break;
    case kOpLdclBank: ctx.r_bank[insn.bank] = access.read32(r[m]); r[m] += 4; break;
    case kOpLdsMach: ctx.mach = r[m]; break;
    case kOpLdsMacl: ctx.macl = r[m]; break;
    case kOpLdsPr: ctx.pr = r[m]; break;
    case kOpLdslMach: ctx.mach = access.read32(r[m]); r[m] += 4; break;
    case kOpLdslMacl: ctx.macl = access.read32(r[m]); r[m] += 4; break;
    case kOpLdslPr: ctx.pr = access.read32(r[m]); r[m] += 4; break;
    // The cache isn't modelled here, so this is an ordinary store of R0, and the cache block
    // operations below do nothing.
    case kOpMovca: access.write32(r[n], r[0]); break;
    case kOpNop: case kOpOcbi: case kOpOcbp: case kOpOcbwb: break;
    // A prefetch matters only in the store queue area, where it flushes the queue to memory;
    // elsewhere it has no effect.
    case kOpPref:
        if (in_store_queue_area(r[n])) access.call([&]() __attribute__((always_inline)) { access.mem.sq_flush(r[n]); });
        break;
    case kOpSets: ctx.sr |= kSrS; break;
    case kOpSett: ctx.t = 1; break;
    case kOpSleep: access.call([&]() __attribute__((always_inline)) { sleep(pc, insn); }); break;
    case kOpStcSr: r[n] = full_sr(ctx); break;
    case kOpStcGbr: r[n] = ctx.gbr; break;
    case kOpStcVbr: r[n] = ctx.vbr; break;
    case kOpStcSsr: r[n] = ctx.ssr; break;
    case kOpStcSpc: r[n] = ctx.spc; break;
    case kOpStcSgr: r[n] = ctx.sgr; break;
    case kOpStcDbr: r[n] = ctx.dbr; break;
    case kOpStcBank: r[n] = ctx.r_bank[insn.bank]; break;
    // The system-register pushes lower Rn before storing, so Rn ends up pointing at the word just
    // written.
    case kOpStclSr: r[n] -= 4; access.write32(r[n], full_sr(ctx)); break;
    case kOpStclGbr: r[n] -= 4; access.write32(r[n], ctx.gbr); break;
    case kOpStclVbr: r[n] -= 4; access.write32(r[n], ctx.vbr); break;
    case kOpStclSsr: r[n] -= 4; access.write32(r[n], ctx.ssr); break;
    case kOpStclSpc: r[n] -= 4; access.write32(r[n], ctx.spc); break;
    case kOpStclSgr: r[n] -= 4; access.write32(r[n], ctx.sgr); break;
    case kOpStclDbr: r[n] -= 4; access.write32(r[n], ctx.dbr); break;
    case kOpStclBank: r[n] -= 4; access.write32(r[n], ctx.r_bank[insn.bank]); break;
    case kOpStsMach: r[n] = ctx.mach; break;
    case kOpStsMacl: r[n] = ctx.macl; break;
    case kOpStsPr: r[n] = ctx.pr; break;
    case kOpStslMach: r[n] -= 4; access.write32(r[n], ctx.mach); break;
    case kOpStslMacl: r[n] -= 4; access.write32(r[n], ctx.macl); break;
    case kOpStslPr: r[n] -= 4; access.write32(r[n], ctx.pr); break;
    // ctx.pc is set to this instruction's address first, because raise_trapa() receives the
    // context but not pc.
    case kOpTrapa:
        access.call([&]() __attribute__((always_inline)) {
            ctx.pc = pc;
            raise_trapa(ctx, access.mem, imm);
        });
        break;

    // FPU-system registers
    case kOpLdsFpul: ctx.fpul = r[m]; break;
    // Writing FPSCR goes through a helper, while FPUL is a plain copy. Reading either one back
    // below is also a plain copy.
    case kOpLdsFpscr: load_fpscr(ctx, r[m]); break;
    case kOpLdslFpul: ctx.fpul = access.read32(r[m]); r[m] += 4; break;
    case kOpLdslFpscr: load_fpscr(ctx, access.read32(r[m])); r[m] += 4; break;
    case kOpStsFpul: r[n] = ctx.fpul; break;
    case kOpStsFpscr: r[n] = ctx.fpscr; break;
    case kOpStslFpul: r[n] -= 4; access.write32(r[n], ctx.fpul); break;
    case kOpStslFpscr: r[n] -= 4; access.write32(r[n], ctx.fpscr); break;

    // The caller must carry out the branch itself; registers, T and memory are untouched at this
    // point.
    case kOpBf: case kOpBfs: case kOpBt: case kOpBts: case kOpBra: case kOpBraf: case kOpBsr:
    case kOpBsrf: case kOpJmp: case kOpJsr: case kOpRts: case kOpRte:
        return false;

    default:
        // Depends on the floating-point operations being one unbroken range of Op. A new one
        // placed outside it would end in the throw below.
        if (insn.op >= kOpFldi0 && insn.op <= kOpFrchg) {
            execute_fpu(access, pc, insn);
            break;
        }
        // Words that are not instructions, LDC to SGR, LDTLB.
        access.call([&]() __attribute__((always_inline)) { throw_unimplemented(ctx, insn.opcode, pc); });
    }
    return true;
}

// A branch can't be completed by this entry, so it throws, and step() has then changed nothing.
inline void Interpreter::execute(uint32_t pc, const Instruction& insn) {
    DirectAccess access{ctx_, mem_};
    if (!step(access, pc, insn)) throw_unimplemented(ctx_, insn.opcode, pc);
}

}  // namespace korvo::sh4
