/*
 * Follows the general registers through a run of instructions and keeps one fact for each:
 * unknown, a constant, a constant plus an unknown index, or a table entry. step() must see the
 * instructions in program order, since it works from the facts the earlier ones left. It models
 * literals, moves, adds, zero extensions and several load forms itself; for the rest,
 * written_registers() gives the mask of facts to drop. A load through a constant plus an index is
 * what produces a table entry.
 */
#include "emitter/register_facts.h"

#include "emitter/mov_forms.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

RegisterFact constant(uint32_t value) {
    RegisterFact f;
    f.kind = RegisterFact::kConstant;
    f.value = value;
    return f;
}

RegisterFact table_entry(uint32_t base, uint8_t size) {
    RegisterFact f;
    f.kind = RegisterFact::kTableEntry;
    f.value = base;
    f.size = size;
    return f;
}

}  // namespace

// On false `value` is left untouched, so test the result before using it.
bool fold_literal(const CodeImage& image, int segment, const Decoded& d, uint32_t& value) {
    const Segment& s = image.segments[segment];
    if (!s.fold_literals) return false;
    const uint32_t at = to_link(d.insn.pc_relative_target(d.addr));
    // The set is keyed by aligned word, so a MOV.W literal at 0x8C010006 is looked up as
    // 0x8C010004.
    if (s.written_words.count(at & ~3u)) return false;
    if (d.insn.op == kOpMovwPc) {
        if (!s.contains(at, 2)) return false;
        // MOV.W sign-extends: a stored 0xFFFE folds to 0xFFFFFFFE.
        value = static_cast<uint32_t>(static_cast<int16_t>(image.read16(segment, at)));
        return true;
    }
    if (!s.contains(at, 4)) return false;
    value = image.read32(segment, at);
    return true;
}

// An opcode without a case here yields 0, meaning that it writes no general register. One that
// does write must be listed, or stale facts survive it.
uint16_t written_registers(const Instruction& insn) {
    const uint16_t n = static_cast<uint16_t>(1u << insn.n);
    const uint16_t m = static_cast<uint16_t>(1u << insn.m);
    switch (insn.op) {
    case kOpMovImm: case kOpMovwPc: case kOpMovlPc: case kOpMov:
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad:
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
    case kOpMovlLoadDisp: case kOpMovbLoadR0: case kOpMovwLoadR0: case kOpMovlLoadR0:
    case kOpMovt: case kOpSwapb: case kOpSwapw: case kOpXtrct:
    case kOpAdd: case kOpAddImm: case kOpAddc: case kOpAddv: case kOpDiv1: case kOpDt:
    case kOpExtsb: case kOpExtsw: case kOpExtub: case kOpExtuw:
    case kOpNeg: case kOpNegc: case kOpSub: case kOpSubc: case kOpSubv:
    case kOpAnd: case kOpNot: case kOpOr: case kOpXor:
    case kOpRotl: case kOpRotr: case kOpRotcl: case kOpRotcr: case kOpShad: case kOpShal:
    case kOpShar: case kOpShld: case kOpShll: case kOpShll2: case kOpShll8: case kOpShll16:
    case kOpShlr: case kOpShlr2: case kOpShlr8: case kOpShlr16:
    case kOpStcSr: case kOpStcGbr: case kOpStcVbr: case kOpStcSsr: case kOpStcSpc:
    case kOpStcSgr: case kOpStcDbr: case kOpStcBank:
    case kOpStclSr: case kOpStclGbr: case kOpStclVbr: case kOpStclSsr: case kOpStclSpc:
    case kOpStclSgr: case kOpStclDbr: case kOpStclBank:
    case kOpStsMach: case kOpStsMacl: case kOpStsPr: case kOpStslMach: case kOpStslMacl:
    case kOpStslPr: case kOpStsFpul: case kOpStsFpscr: case kOpStslFpul: case kOpStslFpscr:
    case kOpFmovPush:
        return n;
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
    case kOpMacl: case kOpMacw:
        // A pop loads Rn and advances Rm; MAC advances both of its address registers.
        return static_cast<uint16_t>(n | m);
    case kOpMovbLoadDisp: case kOpMovwLoadDisp: case kOpMovbLoadGbr: case kOpMovwLoadGbr:
    case kOpMovlLoadGbr: case kOpMova: case kOpAndImm: case kOpOrImm: case kOpXorImm:
        // These forms have R0 as their fixed destination.
        return 1;
    case kOpLdcSr: case kOpLdclSr:
        return 0xFFFF;  // a bank change replaces R0-R7
    case kOpLdclGbr: case kOpLdclVbr: case kOpLdclSsr: case kOpLdclSpc: case kOpLdclDbr:
    case kOpLdclSgr: case kOpLdclBank: case kOpLdslMach: case kOpLdslMacl: case kOpLdslPr:
    case kOpLdslFpul: case kOpLdslFpscr: case kOpFmovPop:
        // Rm is the address register here, and the post-increment changes it.
        return m;
    default:
        return 0;
    }
}

void RegisterFacts::forget_written(const Instruction& insn) {
    const uint16_t written = written_registers(insn);
    for (unsigned i = 0; i < 16; ++i) {
        if (written & (1u << i)) facts_[i] = RegisterFact{};
    }
}

void RegisterFacts::step(const Decoded& d) {
    const Instruction& insn = d.insn;
    RegisterFact& rn = facts_[insn.n];
    // Copies, so they still hold the facts from before the instruction when Rn is the same
    // register.
    const RegisterFact rm = facts_[insn.m];
    const RegisterFact r0 = facts_[0];
    uint32_t literal = 0;
    switch (insn.op) {
    case kOpMovImm:
        rn = constant(static_cast<uint32_t>(insn.imm));
        return;
    case kOpMovwPc:
    case kOpMovlPc:
        rn = fold_literal(image_, segment_, d, literal) ? constant(literal) : RegisterFact{};
        return;
    case kOpMova:
        // MOVA yields an address and reads no memory, so it does not go through fold_literal().
        facts_[0] = constant(to_link(insn.pc_relative_target(d.addr)));
        return;
    case kOpMov:
        rn = rm;
        return;
    case kOpAddImm:
        if (rn.kind == RegisterFact::kConstant) {
            // Unsigned addition wraps as the register does: 0x8C010000 with an immediate of -4
            // gives 0x8C00FFFC.
            rn.value += static_cast<uint32_t>(insn.imm);
        } else if (rn.kind == RegisterFact::kTableEntry) {
            rn.addend += static_cast<uint32_t>(insn.imm);
        } else {
            rn = RegisterFact{};
        }
        return;
    case kOpAdd: {
        const RegisterFact old = rn;
        if (old.kind == RegisterFact::kConstant && rm.kind == RegisterFact::kConstant) {
            rn.value += rm.value;
        } else if (old.kind == RegisterFact::kTableEntry && rm.kind == RegisterFact::kConstant) {
            rn.addend += rm.value;
        } else if (old.kind == RegisterFact::kConstant && rm.kind == RegisterFact::kTableEntry) {
            // Addition commutes, so the entry's fact moves into Rn and Rn's old constant joins the
            // addend.
            rn = rm;
            rn.addend += old.value;
        } else if (old.kind == RegisterFact::kConstant && rm.kind == RegisterFact::kUnknown) {
            // The constant stays in `value` as the base; the unknown operand becomes the index.
            rn.kind = RegisterFact::kIndexed;
        } else if (old.kind == RegisterFact::kUnknown && rm.kind == RegisterFact::kConstant) {
            rn = rm;
            rn.kind = RegisterFact::kIndexed;
        } else {
            rn = RegisterFact{};
        }
        return;
    }
    case kOpMovbLoadR0:
    case kOpMovwLoadR0:
    case kOpMovlLoadR0:
        // When both registers are constant, R0 counts as the table. table_base() in
        // table_reads.cpp chooses in the same order, and find_table_read() relies on the two bases
        // being equal.
        if (r0.kind == RegisterFact::kConstant) {
            rn = table_entry(r0.value, move_size(insn.op));
        } else if (rm.kind == RegisterFact::kConstant) {
            rn = table_entry(rm.value, move_size(insn.op));
        } else {
            rn = RegisterFact{};
        }
        return;
    case kOpMovbLoad:
    case kOpMovwLoad:
    case kOpMovlLoad:
    case kOpMovbPop:
    case kOpMovwPop:
    case kOpMovlPop: {
        const RegisterFact loaded = rm.kind == RegisterFact::kIndexed
                                        ? table_entry(rm.value, move_size(insn.op))
                                        : RegisterFact{};
        // Clearing comes first because the mask includes Rn and would otherwise erase `loaded`.
        // For a pop it also drops Rm, which has moved.
        forget_written(insn);
        facts_[insn.n] = loaded;
        return;
    }
    case kOpExtub:
    case kOpExtuw: {
        const uint8_t size = insn.op == kOpExtub ? 1 : 2;
        // Byte and word loads sign-extend, so an entry starts as signed. Zero extension at its own
        // width turns a loaded 0xFFFFFF80 back into 0x80. With an addend or another width, the
        // result is no longer the plain entry.
        if (rm.kind == RegisterFact::kTableEntry && rm.size == size && rm.addend == 0) {
            rn = rm;
            rn.is_signed = false;
        } else {
            rn = RegisterFact{};
        }
        return;
    }
    default:
        forget_written(insn);
        return;
    }
}

}  // namespace korvo::emitter
