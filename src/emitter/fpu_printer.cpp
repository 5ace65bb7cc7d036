/*
 * Prints the C++ text for one SH-4 floating-point instruction at a time and tracks which PR and SZ
 * bits are known along the way. A known bit selects a single form while printing; an unknown one
 * yields code that tests ctx.fpscr at run time and marks the tracker as tested. Register operands
 * pass through the register cache, so the order of get, set and spill calls decides the order of
 * the printed lines. mode_after_block follows the same mode changes over a whole block without
 * printing, and has to agree with the printer about what each instruction does to the mode.
 */
#include "emitter/fpu_printer.h"

#include <cstdio>
#include <string>
#include <utility>

#include "emitter/instruction_printer.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

// These helpers return source text; the conversion itself happens when the printed code runs.
std::string as_float(const std::string& word) { return "sh4::as_float(" + word + ")"; }
std::string as_bits(const std::string& value) { return "sh4::as_bits(" + value + ")"; }
std::string index(unsigned n) { return std::to_string(n); }

// The guest address keeps locals of different instructions apart: "dr" at 0x8c010020 gives
// dr_8c010020. Two locals of one instruction in the same scope need different prefixes. The buffer
// leaves 22 characters for the prefix, and snprintf cuts off a longer name.
std::string temp(const Decoded& d, const char* what) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%08x", what, d.addr);
    return name;
}

// Lives for one instruction. It holds references to the instruction, the cache and the tracker, so
// it must not outlive them; changes to the mode reach the caller through the tracker.
class FpuPrinter {
public:
    FpuPrinter(const Decoded& d, RegisterCache& regs, FpuTracker& fpu, std::string ram_base)
        : d_(d), insn_(d.insn), regs_(regs), fpu_(fpu), ram_base_(std::move(ram_base)) {}

    void print();

private:
    void line(const std::string& text) { regs_.line(text); }
    std::string reg(unsigned r) { return regs_.get(r); }

    // FRn and FPUL live in locals like the integer registers, FRn as a
    // float (value) that is moved as its bits (fr, set_fr) where the
    // instruction moves words. The XD bank stays in the context: only paired
    // moves and FTRV use it.
    std::string value(unsigned n) { return regs_.get(kRegFr0 + n); }
    void set_value(unsigned n, const std::string& expr) { regs_.set(kRegFr0 + n, expr); }
    std::string fr(unsigned n) { return as_bits(value(n)); }
    void set_fr(unsigned n, const std::string& bits) { set_value(n, as_float(bits)); }
    std::string fpul() { return regs_.get(kRegFpul); }
    void set_fpul(const std::string& expr) { regs_.set(kRegFpul, expr); }
    // For code that works on the context's bank (or exchanges the banks).
    void banks_to_context() {
        // Has to be printed ahead of the line that uses ctx.fr, since a local may hold a newer
        // value than the context does.
        for (unsigned n = 0; n < 16; ++n) regs_.to_context(kRegFr0 + n);
    }
    // Before the two forms behind a run-time test: every word either form
    // may write is loaded first, so that whichever form runs leaves a valid
    // value in each local the other marks as written.
    void load_both_forms() {
        // value() is called here for its effect on the cache, and the returned text is dropped.
        // Masking with 14 finds the even half of the pair, so field 5 covers FR4 and FR5. In the
        // memory forms one field names an integer register; the float pair with the same number is
        // loaded as well.
        for (unsigned reg : {insn_.n, insn_.m}) {
            value(reg & 14);
            value((reg & 14) + 1);
        }
    }

    // DRn: the high word in FR[n], the low word in FR[n + 1].
    std::string read_dr(unsigned n) {
        n &= 14;
        const std::string high = fr(n), low = fr(n + 1);
        return "std::bit_cast<double>(uint64_t{" + high + "} << 32 | " + low + ")";
    }
    void write_dr(unsigned n, const std::string& value) {
        n &= 14;
        // The 64-bit result goes into a local before either half is assigned, because the
        // expression may read the same pair: in FADD DR2,DR2 a new FR2 would otherwise be used in
        // computing FR3. For 1.0, bits 0x3ff0000000000000, FR[n] gets 0x3ff00000 and FR[n + 1]
        // gets 0.
        const std::string bits = temp(d_, "dr");
        line("const uint64_t " + bits + " = std::bit_cast<uint64_t>(" + value + ");");
        set_fr(n, "static_cast<uint32_t>(" + bits + " >> 32)");
        set_fr(n + 1, "static_cast<uint32_t>(" + bits + ")");
    }

    // With SZ set, an even field names DRn and an odd one XD(n - 1); the XD
    // bank stays in the context.
    std::string pair_word(unsigned reg, unsigned half) {
        // Field 5 with half 1 gives (5 & 14) + 1 = 5 and, being odd, selects ctx.xf[5]; field 4
        // with half 1 selects FR5.
        const unsigned word = (reg & 14) + half;
        return (reg & 1) ? "ctx.xf[" + index(word) + "]" : fr(word);
    }
    void set_pair_word(unsigned reg, unsigned half, const std::string& expr) {
        const unsigned word = (reg & 14) + half;
        if (reg & 1) {
            line("ctx.xf[" + index(word) + "] = " + expr + ";");
        } else {
            set_fr(word, expr);
        }
    }

    // Whether the bit is known, and its value when it is.
    bool known(uint32_t) const { return fpu_.mode.known; }
    // Meaningful only after known() has returned true, as the bits of an undetermined mode are 0
    // and would read as a clear bit.
    bool set(uint32_t bit) const { return (fpu_.mode.bits & bit) != 0; }

    // Prints one form, or both behind a run-time test of the bit.
    template <typename Single, typename Double>
    void by_mode(uint32_t bit, Single single, Double wide) {
        // `wide` is the form for a set bit, `single` the one for a clear bit. With an unknown bit
        // both callbacks run while printing, so the cache records the writes of both although one
        // branch executes. print() calls load_both_forms beforehand for this reason. A local
        // declared inside a callback ends with its branch, so text needed afterwards must be
        // declared before the call.
        if (known(bit)) {
            if (set(bit)) {
                wide();
            } else {
                single();
            }
            return;
        }
        fpu_.tested = true;
        line("if (ctx.fpscr & " + hex_constant(bit) + ") {");
        wide();
        line("} else {");
        single();
        line("}");
    }

    // The size of an FMOV's memory transfer, as an expression.
    std::string transfer_size() {
        // The result is either a literal or the name of a local printed here. Callers ask for it
        // before the transfer, which keeps the local outside the braces of by_mode and usable for
        // the address update.
        if (known(kFpscrSz)) return set(kFpscrSz) ? "8u" : "4u";
        fpu_.tested = true;
        const std::string size = temp(d_, "size");
        line("const uint32_t " + size + " = (ctx.fpscr & " + hex_constant(kFpscrSz) + ") ? 8u : 4u;");
        return size;
    }

    void fmov_registers() {
        // Pairs start at even registers, so source and destination are either the same pair or
        // share no word. Writing half 0 therefore cannot spoil the half 1 still to be read.
        const unsigned n = insn_.n, m = insn_.m;
        by_mode(kFpscrSz, [&] { set_value(n, value(m)); },
                [&] {
                    set_pair_word(n, 0, pair_word(m, 0));
                    set_pair_word(n, 1, pair_word(m, 1));
                });
    }

    // Reads FRn (or its pair) from the address; the integer registers are in
    // the context during a memory call. A pair is two 32-bit reads, each
    // with its own test.
    void fmov_load(const std::string& addr) {
        const unsigned n = insn_.n;
        // The address is fixed in a local first, since it may be a sum such as R0 + Rm and is used
        // for both words of a pair. The word at the lower address goes to the even register, the
        // one 4 bytes up to the odd register.
        const std::string a = temp(d_, "addr");
        line("const uint32_t " + a + " = " + addr + ";");
        by_mode(kFpscrSz, [&] { set_fr(n, read_word(a)); },
                [&] {
                    const std::string second = temp(d_, "second");
                    set_pair_word(n, 0, read_word(a));
                    line("const uint32_t " + second + " = " + a + " + 4u;");
                    set_pair_word(n, 1, read_word(second));
                });
    }

    void fmov_store(const std::string& addr) {
        const unsigned m = insn_.m;
        // Mirrors fmov_load: the even register's word goes to the address itself and the odd one's
        // to the address plus 4.
        const std::string a = temp(d_, "addr");
        line("const uint32_t " + a + " = " + addr + ";");
        by_mode(kFpscrSz, [&] { write_word(a, fr(m)); },
                [&] {
                    const std::string second = temp(d_, "second");
                    write_word(a, pair_word(m, 0));
                    line("const uint32_t " + second + " = " + a + " + 4u;");
                    write_word(second, pair_word(m, 1));
                });
    }

    // One 32-bit access at the local `a`; straight to RAM where a loop's
    // test has found it there.
    std::string read_word(const std::string& a) {
        if (!ram_base_.empty()) return "window_read32(loop_at(" + ram_base_ + ", " + a + "))";
        // The spill is printed now, while the access is merely returned as text. Call this before
        // printing the statement that contains the result; as an argument to line() or set_fr() it
        // is evaluated in time.
        regs_.spill_unless_inline("read_mask", a, 4);
        return "read_ram32(mem, ram, read_mask, " + a + ")";
    }
    void write_word(const std::string& a, const std::string& value) {
        if (!ram_base_.empty()) {
            line("window_write32(loop_at(" + ram_base_ + ", " + a + "), " + value + ");");
            return;
        }
        regs_.spill_unless_inline("write_mask", a, 4);
        line("write_ram32(mem, ram, write_mask, " + a + ", " + value + ");");
    }

    void arithmetic(const char* op) {
        const unsigned n = insn_.n, m = insn_.m;
        // FRn is the left operand, which matters for FSUB and FDIV: the result is FRn - FRm or FRn
        // / FRm.
        by_mode(kFpscrPr,
                [&] { set_value(n, value(n) + " " + op + " " + value(m)); },
                [&] { write_dr(n, read_dr(n) + " " + op + " " + read_dr(m)); });
    }

    void compare(const char* op) {
        const unsigned n = insn_.n, m = insn_.m;
        // T is the sole result, so an unknown mode needs one conditional expression instead of two
        // branches, and T is set once. Both operand texts are built even when the mode is known. A
        // NaN operand makes either comparison false and leaves T at 0.
        const std::string single = value(n) + " " + op + " " + value(m);
        const std::string wide = read_dr(n) + " " + op + " " + read_dr(m);
        if (known(kFpscrPr)) {
            regs_.set(kRegT, "(" + (set(kFpscrPr) ? wide : single) + ") ? 1u : 0u");
            return;
        }
        fpu_.tested = true;
        regs_.set(kRegT, "((ctx.fpscr & " + hex_constant(kFpscrPr) + ") ? (" + wide + ") : (" + single +
                             ")) ? 1u : 0u");
    }

    // LDS Rm,FPSCR: a constant value makes the mode known.
    void load_fpscr() {
        const std::string rm = reg(insn_.m);
        // A new FR bit exchanges the banks.
        banks_to_context();
        line("sh4::load_fpscr(ctx, " + rm + ");");
        // Without follows_copies an empty ModeBits is passed, which leaves a constant in Rm as the
        // only way to a known mode.
        fpu_.mode = mode_loaded_from(insn_.m, fpu_.facts, fpu_.follows_copies ? fpu_.bits : ModeBits{});
    }

    void push(const std::string& value) {
        const unsigned n = insn_.n;
        const std::string rn = reg(n);
        // Rn is lowered before the store, and reg(n) is asked for again so that the write uses the
        // new address: with Rn at 0x1000 the word lands at 0xffc.
        regs_.set(n, rn + " - 4u");
        write_word(reg(n), value);
    }

    const Decoded& d_;
    const Instruction& insn_;
    RegisterCache& regs_;
    FpuTracker& fpu_;
    std::string ram_base_;
};

void FpuPrinter::print() {
    const unsigned n = insn_.n;
    const unsigned m = insn_.m;
    // Must precede the switch, because loads made inside one branch of a run-time test would not
    // have happened when the other branch runs.
    if (depends_on_mode(insn_.op) && !fpu_.mode.known) load_both_forms();
    switch (insn_.op) {
    case kOpFldi0: set_fr(n, "0x00000000u"); return;
    case kOpFldi1: set_fr(n, "0x3f800000u"); return;
    case kOpFmov: fmov_registers(); return;
    case kOpFmovLoad: fmov_load(reg(m)); return;
    case kOpFmovLoadR0: fmov_load(reg(0) + " + " + reg(m)); return;
    case kOpFmovPop: {
        const std::string size = transfer_size();
        const std::string rm = reg(m);
        fmov_load(rm);
        // FMOV.S @Rn+,FRn: the increment is of the address register.
        regs_.set(m, rm + " + " + size);
        return;
    }
    case kOpFmovStore: fmov_store(reg(n)); return;
    case kOpFmovStoreR0: fmov_store(reg(0) + " + " + reg(n)); return;
    case kOpFmovPush: {
        // The address register drops by the full transfer size first. With SZ set and Rn at
        // 0x1000, the pair is stored at 0xff8 and 0xffc.
        const std::string size = transfer_size();
        const std::string rn = reg(n);
        regs_.set(n, rn + " - " + size);
        fmov_store(reg(n));
        return;
    }
    case kOpFlds: set_fpul(fr(n)); return;
    case kOpFsts: set_fr(n, fpul()); return;
    // FABS and FNEG work on the sign bit alone. The sign of DRn sits in its high word, FR[n], so
    // one form serves both precisions and no mode test is needed.
    case kOpFabs: set_fr(n, fr(n) + " & 0x7fffffffu"); return;
    case kOpFneg: set_fr(n, fr(n) + " ^ 0x80000000u"); return;
    case kOpFadd: arithmetic("+"); return;
    case kOpFsub: arithmetic("-"); return;
    case kOpFmul: arithmetic("*"); return;
    case kOpFdiv: arithmetic("/"); return;
    case kOpFmac: {
        const std::string fr0 = value(0), frm = value(m), frn = value(n);
        set_value(n, "host_fmac(" + fr0 + ", " + frm + ", " + frn + ")");
        return;
    }
    case kOpFcmpEq: compare("=="); return;
    case kOpFcmpGt: compare(">"); return;
    case kOpFloat: {
        // FPUL is taken as a signed integer, so 0xffffffff converts to -1.0.
        const std::string integer = "static_cast<int32_t>(" + fpul() + ")";
        by_mode(kFpscrPr, [&] { set_value(n, "static_cast<float>(" + integer + ")"); },
                [&] { write_dr(n, "static_cast<double>(" + integer + ")"); });
        return;
    }
    case kOpFtrc:
        by_mode(kFpscrPr, [&] { set_fpul("sh4::ftrc(" + value(n) + ")"); },
                [&] { set_fpul("sh4::ftrc(" + read_dr(n) + ")"); });
        return;
    case kOpFsqrt:
        by_mode(kFpscrPr, [&] { set_value(n, "std::sqrt(" + value(n) + ")"); },
                [&] { write_dr(n, "std::sqrt(" + read_dr(n) + ")"); });
        return;
    case kOpFsrra: set_value(n, "sh4::fsrra(" + value(n) + ")"); return;
    // The two precision conversions are printed in one form whatever PR says, which is why
    // depends_on_mode leaves them out.
    case kOpFcnvsd: write_dr(n, "static_cast<double>(" + as_float(fpul()) + ")"); return;
    case kOpFcnvds: set_fpul(as_bits("static_cast<float>(" + read_dr(n) + ")")); return;
    // The vector instructions keep their shared definitions, which work on
    // the context's banks.
    case kOpFipr:
        banks_to_context();
        line("sh4::fipr(ctx.fr, " + index(m) + ", " + index(n) + ");");
        return;
    case kOpFtrv:
        banks_to_context();
        line("sh4::ftrv(ctx.fr, ctx.xf, " + index(n) + ");");
        return;
    case kOpFsca: {
        const std::string e = temp(d_, "fsca");
        // The mask keeps the index within 16 bits: an FPUL of 0x00012345 picks entry 0x2345.
        line("const sh4::FscaEntry& " + e + " = sh4::fsca_table()[" + fpul() + " & 0xffffu];");
        set_value(n, e + ".sine");
        set_value(n + 1, e + ".cosine");
        return;
    }
    case kOpFschg:
        // The context's FPSCR changes at run time so that later tests see the new SZ, and a known
        // mode is flipped in step. From a known mode of 0, the next FMOV is printed as a pair. An
        // unknown mode stays unknown.
        line("ctx.fpscr ^= " + hex_constant(kFpscrSz) + ";");
        if (fpu_.mode.known) fpu_.mode.bits ^= kFpscrSz;
        return;
    case kOpFrchg:
        // FR is not part of kFpscrMode, so the tracked mode stays as it is across the exchange.
        banks_to_context();
        line("sh4::frchg(ctx);");
        return;
    case kOpLdsFpul: set_fpul(reg(m)); return;
    case kOpLdslFpul: {
        const std::string rm = reg(m);
        set_fpul(read_word(rm));
        regs_.set(m, rm + " + 4u");
        return;
    }
    case kOpLdsFpscr: load_fpscr(); return;
    case kOpLdslFpscr: {
        const std::string rm = reg(m);
        // The loaded word waits in a local while Rm is advanced and the banks are stored, as
        // load_fpscr has to come after both. A value from memory says nothing about the mode at
        // print time, so it becomes undetermined.
        const std::string v = temp(d_, "fpscr");
        line("const uint32_t " + v + " = " + read_word(rm) + ";");
        regs_.set(m, rm + " + 4u");
        // A new FR bit exchanges the banks.
        banks_to_context();
        line("sh4::load_fpscr(ctx, " + v + ");");
        fpu_.mode = FpuMode::undetermined();
        return;
    }
    case kOpStsFpul: regs_.set(n, fpul()); return;
    case kOpStsFpscr: regs_.set(n, "ctx.fpscr"); return;
    case kOpStslFpul: push(fpul()); return;
    case kOpStslFpscr: push("ctx.fpscr"); return;
    default: return;
    }
}

}  // namespace

// Relies on the floating-point operations forming one unbroken run of the Op enumeration, from
// kOpFldi0 to kOpStslFpscr.
bool is_fpu_instruction(Op op) { return op >= kOpFldi0 && op <= kOpStslFpscr; }

// Has to list each operation that print() renders through by_mode, transfer_size or compare's
// test. One left out would skip load_both_forms, and mode_after_block would not report its
// run-time test.
bool depends_on_mode(Op op) {
    switch (op) {
    case kOpFmov: case kOpFmovLoad: case kOpFmovStore: case kOpFmovPop: case kOpFmovPush:
    case kOpFmovLoadR0: case kOpFmovStoreR0:
    case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv: case kOpFsqrt:
    case kOpFcmpEq: case kOpFcmpGt: case kOpFloat: case kOpFtrc:
        return true;
    default:
        return false;
    }
}

void print_fpu_instruction(const Decoded& d, RegisterCache& regs, FpuTracker& fpu, const std::string& ram_base) {
    // Updates the tracker's mode and tested flag only. Its facts and bits must describe the state
    // before this instruction, and advancing them is left to the caller.
    FpuPrinter(d, regs, fpu, ram_base).print();
}

FpuMode mode_loaded_from(unsigned m, const RegisterFacts& facts, const ModeBits& bits) {
    const RegisterFact& f = facts[m];
    // A constant is masked down to PR and SZ: 0x00140001 gives 0x00100000, that is SZ set and PR
    // clear.
    if (f.kind == RegisterFact::kConstant) return {true, f.value & kFpscrMode};
    if (bits[m]) return {true, *bits[m]};
    return FpuMode::undetermined();
}

// The new value is worked out before anything is cleared, since source and target may be the same
// register. For example, STS FPSCR,R1 in mode 0 followed by XOR R2,R1 with R2 = 0x00080000 leaves
// R1 known as PR set, and LDS R1,FPSCR then gives a known mode.
void step_mode_bits(ModeBits& bits, const Decoded& d, const RegisterFacts& facts, FpuMode mode) {
    const Instruction& insn = d.insn;
    const unsigned n = insn.n, m = insn.m;
    const auto constant = [&](unsigned reg) -> std::optional<uint32_t> {
        if (facts[reg].kind != RegisterFact::kConstant) return std::nullopt;
        return facts[reg].value & kFpscrMode;
    };
    std::optional<uint32_t> result;
    unsigned target = n;
    switch (insn.op) {
    case kOpStsFpscr:
        if (mode.known) result = mode.bits;
        break;
    case kOpMov: result = bits[m]; break;
    case kOpXor:
        // The copy must be in Rn and the constant in Rm; with the roles swapped the result counts
        // as unknown.
        if (bits[n] && constant(m)) result = *bits[n] ^ *constant(m);
        break;
    case kOpAnd:
        if (bits[n] && constant(m)) result = *bits[n] & *constant(m);
        break;
    case kOpOr:
        if (bits[n] && constant(m)) result = *bits[n] | *constant(m);
        break;
    // The immediate forms touch only the low byte of R0; AND clears the rest.
    case kOpXorImm:
    case kOpOrImm: target = 0; result = bits[0]; break;
    // Known to be 0 even if nothing was known about R0 before.
    case kOpAndImm: target = 0; result = 0u; break;
    default: break;
    }
    // Every register the instruction writes is forgotten first, and then the target gets its
    // result. The result is empty for operations not handled above, so an unfamiliar write ends
    // what was known.
    const uint16_t written = written_registers(insn);
    for (unsigned reg = 0; reg < 16; ++reg) {
        if (written & (1u << reg)) bits[reg].reset();
    }
    if (written & (1u << target)) bits[target] = result;
}

FpuMode mode_after_block(const Block& b, FpuMode mode, const CodeImage& image, int segment, bool* tests,
                         bool follows_copies) {
    // Facts and copies start out empty in each block, so a copy of FPSCR taken in an earlier block
    // is not followed here.
    RegisterFacts facts(image, segment);
    ModeBits bits{};
    // With a delay slot the transfer is the second to last instruction: in a block of five it is
    // index 3 and the slot is 4. Without one the index lies past the end and matches nothing.
    const size_t transfer = b.has_slot ? b.insns.size() - 2 : b.insns.size();
    for (size_t i = 0; i < b.insns.size(); ++i) {
        const Decoded& d = b.insns[i];
        // Checked before the instruction changes the mode. The flag is set but never cleared, so
        // the caller initialises it and may collect over several blocks.
        if (tests && !mode.known && depends_on_mode(d.insn.op)) *tests = true;
        switch (d.insn.op) {
        case kOpFschg:
            if (mode.known) mode.bits ^= kFpscrSz;
            break;
        case kOpLdsFpscr: mode = mode_loaded_from(d.insn.m, facts, follows_copies ? bits : ModeBits{}); break;
        case kOpLdslFpscr: mode = FpuMode::undetermined(); break;
        default: break;
        }
        // The transfer is left out because step_mode_bits does not accept one; its slot is still
        // stepped. The bits move before the facts, since they need the constants as they were
        // ahead of the instruction.
        if (i != transfer) {
            step_mode_bits(bits, d, facts, mode);
            facts.step(d);
        }
    }
    return mode;
}

}  // namespace korvo::emitter
