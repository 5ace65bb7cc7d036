/*
 * Turns one decoded SH-4 instruction into C++ statements. print_instruction makes a Printer for
 * the site, whose switch on the operation asks the shared RegisterCache for operand names, hands
 * it new register values and appends other statements through it. Memory operands go through load
 * and store, which pick the cheapest access that the site's window, table or RAM base allows.
 * Before a call that may leave RAM or work on the context, the written registers are stored, and
 * cached copies that the call may change are dropped afterwards. Operations without a case of
 * their own are printed as a call of the interpreter.
 */
#include "emitter/instruction_printer.h"

#include <cstdio>

#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

// The instruction's address goes into the name, so temporaries of different instructions can share
// a scope; the prefix keeps several of one instruction apart. The prefix "at" at 0x0c010000 gives
// at_0c010000.
std::string temp(const Decoded& d, const char* what) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%08x", what, d.addr);
    return name;
}

// Byte and word reads fill a whole 32-bit register with their sign, as SH-4 loads do: a byte 0x80
// becomes 0xffffff80. A 4-byte value needs no wrapper.
std::string sext(unsigned size, const std::string& expr) {
    if (size == 1) return "sign_extend8(" + expr + ")";
    if (size == 2) return "sign_extend16(" + expr + ")";
    return expr;
}

// Sizes are in bytes here but in bits in the helper names, so size 2 gives guest_read16.
std::string read_call(unsigned size, const std::string& addr) {
    return "guest_read" + std::to_string(size * 8) + "(mem, " + addr + ")";
}

const char* narrow(unsigned size) {
    return size == 1 ? "uint8_t" : size == 2 ? "uint16_t" : "uint32_t";
}

// Prints the instructions of one site; every memory access first stores the
// written registers, so the context holds all earlier effects during it.
class Printer {
public:
    // The Printer keeps references into the site, so the site must outlive it. One Printer serves
    // one instruction, because printing changes ram_base_ and tail_taken_.
    explicit Printer(const InstructionSite& site)
        : d_(site.at), insn_(site.at.insn), image_(site.image), segment_(site.segment),
          regs_(site.regs), window_(site.window), table_(site.table), ram_base_(site.ram_base),
          index_r0_(site.index_r0), tail_(site.tail) {}

    // Whether the instruction's access leaves for the tail on a failed test.
    bool print();

private:
    void print_instruction_code();
    std::string reg(unsigned r) { return regs_.get(r); }
    void line(const std::string& text) { regs_.line(text); }

    // Displacements are encoded in units of the access size: an immediate of 3 in a 4-byte access
    // gives 0x0000000cu.
    std::string scaled(unsigned size) const { return hex_constant(static_cast<uint32_t>(insn_.imm) * size); }

    // The inline RAM path needs nothing of the context; before the memory
    // call of the other path the written registers are stored. With a tail
    // that path leaves for it, and the access itself has no other road.
    std::string spill_for(unsigned size, const char* mask, const std::string& addr) {
        // The address is put in a constant first because the range test and the access both use
        // it, and it must be computed just once.
        const std::string a = temp(d_, "at");
        line("const uint32_t " + a + " = " + addr + ";");
        regs_.spill_unless_inline(mask, a, size, tail_.empty() ? std::string() : "goto " + tail_ + ";");
        // load and store read this flag right after the call to choose the form of the access, and
        // print returns it to the caller.
        tail_taken_ = !tail_.empty();
        return a;
    }
    // Inside a window that passed its test the access goes straight
    // to its place; otherwise it takes the usual sequence.
    void load(unsigned size, unsigned dest, const std::string& addr) {
        const std::string bits = std::to_string(size * 8);
        // The roads are tried from the one with the least run-time testing to the general one.
        // With a RAM base, or a window that has already passed, no test and no spill are printed
        // at all.
        if (!ram_base_.empty()) {
            regs_.set(dest, sext(size, "window_read" + bits + "(loop_at(" + ram_base_ + ", " + addr + "))"));
            return;
        }
        if (window_ && window_->passed) {
            regs_.set(dest, sext(size, "window_read" + bits + "(" + window_->window + " + " +
                                           std::to_string(window_->offset) + ")"));
            return;
        }
        if (window_) {
            const std::string a = temp(d_, "at");
            line("const uint32_t " + a + " = " + addr + ";");
            // The read below is an expression assigned to a register, so the spill for the miss
            // path needs a statement of its own in front of it. When the window holds, nothing is
            // stored.
            line("if (!" + window_->ok + ") [[unlikely]] { " + regs_.spill_text() + "}");
            regs_.set(dest, sext(size, "(" + window_->ok + " ? window_read" + bits + "(" + window_->window + " + " +
                                           std::to_string(window_->offset) + ") : window_miss_read" + bits +
                                           "(mem, ram, read_mask, " + a + "))"));
            return;
        }
        if (table_) {
            // Offsets below the bound lie in the table, which passed its test.
            const std::string a = temp(d_, "at");
            const std::string offset = temp(d_, "table_offset");
            const std::string ok = temp(d_, "in_table");
            line("const uint32_t " + a + " = " + addr + ";");
            // The subtraction is unsigned, so a single comparison checks both ends: with base
            // 0x0c010000, the address 0x0c00fffe gives offset 0xfffffffe, which fails the bound
            // just as an address past the end does.
            line("const uint32_t " + offset + " = " + a + " - " + hex_constant(table_->base) + ";");
            line("const bool " + ok + " = " + offset + " < " + table_->bound + ";");
            line("if (!" + ok + ") [[unlikely]] { " + regs_.spill_text() + "}");
            // The low 24 bits of the table's base are its offset from the start of RAM: 0x0c012340
            // becomes 0x00012340.
            regs_.set(dest, sext(size, "(" + ok + " ? window_read" + bits + "(ram + " +
                                           hex_constant(table_->base & 0xFFFFFFu) + " + " + offset +
                                           ") : window_miss_read" + bits + "(mem, ram, read_mask, " + a + "))"));
            return;
        }
        // This call has to come before tail_taken_ is read, since it sets the flag. With a tail,
        // code after the goto only runs for addresses that passed the RAM test, so it can read at
        // the masked offset directly; without one, read_ram has to handle both cases.
        const std::string a = spill_for(size, "read_mask", addr);
        regs_.set(dest, sext(size, tail_taken_ ? "window_read" + bits + "(ram + ram_offset(read_mask, " + a + "))"
                                               : "read_ram" + bits + "(mem, ram, read_mask, " + a + ")"));
    }
    // Stores do not look at table_: a site that has only a table takes the general path at the
    // end.
    void store(unsigned size, const std::string& addr, const std::string& value) {
        const std::string bits = std::to_string(size * 8);
        // Registers hold 32 bits, so byte and word stores cut the value explicitly to the width
        // written.
        const std::string v = size == 4 ? value : std::string("static_cast<") + narrow(size) + ">(" + value + ")";
        if (!ram_base_.empty()) {
            line("window_write" + bits + "(loop_at(" + ram_base_ + ", " + addr + "), " + v + ");");
            return;
        }
        if (window_ && window_->passed) {
            line("window_write" + bits + "(" + window_->window + " + " + std::to_string(window_->offset) + ", " + v +
                 ");");
            return;
        }
        if (window_) {
            const std::string a = temp(d_, "at");
            line("const uint32_t " + a + " = " + addr + ";");
            // A store is a statement and not an expression, so unlike in load the spill can sit
            // inside the miss branch, next to the call that needs it.
            line("if (" + window_->ok + ") [[likely]] { window_write" + bits + "(" + window_->window + " + " +
                 std::to_string(window_->offset) + ", " + v + "); } else { " + regs_.spill_text() + "window_miss_write" +
                 bits + "(mem, ram, write_mask, " + a + ", " + v + "); }");
            return;
        }
        const std::string a = spill_for(size, "write_mask", addr);
        line(tail_taken_ ? "window_write" + bits + "(ram + ram_offset(write_mask, " + a + "), " + v + ");"
                         : "write_ram" + bits + "(mem, ram, write_mask, " + a + ", " + v + ");");
    }
    void push(unsigned size, unsigned n, unsigned m) {
        const std::string rn = reg(n);
        regs_.set(n, rn + " - " + std::to_string(size) + "u");
        store(size, reg(n), reg(m));
    }
    // When both registers are the same, the loaded value wins and the increment is dropped.
    // Otherwise the increment is printed after the load, so the address expression still sees the
    // old pointer.
    void pop(unsigned size, unsigned n, unsigned m) {
        const std::string rm = reg(m);
        load(size, n, rm);
        if (n != m) regs_.set(m, rm + " + " + std::to_string(size) + "u");
    }
    // T is kept as exactly 0 or 1. ROTCL, ROTCR and the SR stores rely on that when they shift it
    // or OR it straight into a word.
    void set_t(const std::string& condition) { regs_.set(kRegT, "(" + condition + ") ? 1u : 0u"); }
    // Read-modify-write of the byte at GBR + R0.
    void gbr_byte(const char* op) {
        const std::string a = temp(d_, "addr");
        line("const uint32_t " + a + " = " + reg(kRegGbr) + " + " + reg(0) + ";");
        // One flush covers both the read and the write, as no register changes between them. The
        // address constant likewise makes both accesses hit the same byte.
        regs_.flush();
        line("guest_write8(mem, " + a + ", static_cast<uint8_t>(guest_read8(mem, " + a + ") " + op +
             " " + hex_constant(static_cast<uint32_t>(insn_.imm)) + "));");
    }
    // A control-register load whose value comes from a register or memory.
    void load_control(const std::string& field, bool from_memory) {
        const unsigned m = insn_.m;
        if (!from_memory) {
            line("ctx." + field + " = " + reg(m) + ";");
            return;
        }
        const std::string rm = reg(m);
        // The context is brought up to date before the read, and the pointer moves only after it,
        // so a device reached by the read sees the old Rm.
        regs_.flush();
        line("ctx." + field + " = guest_read32(mem, " + rm + ");");
        regs_.set(m, rm + " + 4u");
    }
    void store_control(const std::string& value, bool to_memory) {
        const unsigned n = insn_.n;
        if (!to_memory) {
            regs_.set(n, value);
            return;
        }
        // The register is decremented first and the store then uses the new value as its address,
        // so a spill in front of the access already holds the decremented Rn.
        const std::string rn = reg(n);
        regs_.set(n, rn + " - 4u");
        store(4, reg(n), value);
    }
    void through_interpreter() {
        // The interpreter works on the context alone, so pending values must be there before the
        // call. It may change any register, hence all cached copies are dropped and later code
        // reads them again.
        regs_.flush();
        regs_.forget();
        char text[160];
        std::snprintf(text, sizeof text,
                      "execute_instruction(ctx, mem, %s, sh4::Instruction{%u, 0x%04x, %u, %u, %d, %u, %u});",
                      hex_constant(d_.addr).c_str(), insn_.op, insn_.opcode, insn_.n, insn_.m, insn_.imm,
                      insn_.bank, insn_.flags);
        line(text);
    }

    // d_ and insn_ refer to the site's data, while ram_base_ and tail_ are copies; ram_base_ has
    // to be one because r0_indexed appends to it.
    const Decoded& d_;
    const Instruction& insn_;
    const CodeImage& image_;
    int segment_;
    RegisterCache& regs_;
    const WindowAccess* window_;
    const TableAccess* table_;
    std::string ram_base_;
    bool index_r0_;
    std::string tail_;
    bool tail_taken_ = false;  // a failed test leaves for tail_

    // The address of @(R0,Rn); with index_r0_ the base takes Rn instead.
    std::string r0_indexed(unsigned rn) {
        // Rn moves into the base and R0 alone becomes the address, so "base" turns into "base +
        // r4" for Rn = R4. The append must happen once per instruction and before load or store
        // looks at ram_base_, which holds because callers pass this result as an argument.
        // index_r0_ needs a non-empty ram_base_, or the remainder would be taken for a base.
        if (!index_r0_) return reg(0) + " + " + reg(rn);
        ram_base_ += " + " + reg(rn);
        return reg(0);
    }
};

// A true result means the printed text contains a goto to the site's tail, so the generated
// function must define that label.
bool Printer::print() {
    print_instruction_code();
    return tail_taken_;
}

// reg() gives the C++ name of a register, not a snapshot of its value. Each case must therefore
// print whatever still needs an old operand before the statement that overwrites it.
void Printer::print_instruction_code() {
    const unsigned n = insn_.n;
    const unsigned m = insn_.m;
    // Signed immediates become their 32-bit pattern, so adding -4 is printed as adding 0xfffffffcu
    // and wraps to the right result.
    const uint32_t imm = static_cast<uint32_t>(insn_.imm);
    switch (insn_.op) {
    // Data transfer
    case kOpMovImm: regs_.set(n, hex_constant(imm)); return;
    case kOpMovwPc:
    case kOpMovlPc: {
        uint32_t literal = 0;
        // A literal that can be resolved from the image becomes a constant and costs no memory
        // access; otherwise it is loaded at run time. The folded value is used as it stands, so
        // for MOV.W it must already be sign-extended.
        if (fold_literal(image_, segment_, d_, literal)) {
            regs_.set(n, hex_constant(literal));
        } else {
            load(insn_.op == kOpMovwPc ? 2 : 4, n, hex_constant(to_link(insn_.pc_relative_target(d_.addr))));
        }
        return;
    }
    case kOpMov: regs_.set(n, reg(m)); return;
    case kOpMovbStore: store(1, reg(n), reg(m)); return;
    case kOpMovwStore: store(2, reg(n), reg(m)); return;
    case kOpMovlStore: store(4, reg(n), reg(m)); return;
    case kOpMovbLoad: load(1, n, reg(m)); return;
    case kOpMovwLoad: load(2, n, reg(m)); return;
    case kOpMovlLoad: load(4, n, reg(m)); return;
    case kOpMovbPush: push(1, n, m); return;
    case kOpMovwPush: push(2, n, m); return;
    case kOpMovlPush: push(4, n, m); return;
    case kOpMovbPop: pop(1, n, m); return;
    case kOpMovwPop: pop(2, n, m); return;
    case kOpMovlPop: pop(4, n, m); return;
    case kOpMovlStoreDisp: store(4, reg(n) + " + " + scaled(4), reg(m)); return;
    case kOpMovlLoadDisp: load(4, n, reg(m) + " + " + scaled(4)); return;
    // The byte and word displacement forms have no room for a data register and use R0. Their base
    // register sits in the field decoded as m, for stores as well as loads.
    case kOpMovbStoreDisp: store(1, reg(m) + " + " + scaled(1), reg(0)); return;
    case kOpMovwStoreDisp: store(2, reg(m) + " + " + scaled(2), reg(0)); return;
    case kOpMovbLoadDisp: load(1, 0, reg(m) + " + " + scaled(1)); return;
    case kOpMovwLoadDisp: load(2, 0, reg(m) + " + " + scaled(2)); return;
    case kOpMovbStoreR0: store(1, r0_indexed(n), reg(m)); return;
    case kOpMovwStoreR0: store(2, r0_indexed(n), reg(m)); return;
    case kOpMovlStoreR0: store(4, r0_indexed(n), reg(m)); return;
    case kOpMovbLoadR0: load(1, n, r0_indexed(m)); return;
    case kOpMovwLoadR0: load(2, n, r0_indexed(m)); return;
    case kOpMovlLoadR0: load(4, n, r0_indexed(m)); return;
    case kOpMovbStoreGbr: store(1, reg(kRegGbr) + " + " + scaled(1), reg(0)); return;
    case kOpMovwStoreGbr: store(2, reg(kRegGbr) + " + " + scaled(2), reg(0)); return;
    case kOpMovlStoreGbr: store(4, reg(kRegGbr) + " + " + scaled(4), reg(0)); return;
    case kOpMovbLoadGbr: load(1, 0, reg(kRegGbr) + " + " + scaled(1)); return;
    case kOpMovwLoadGbr: load(2, 0, reg(kRegGbr) + " + " + scaled(2)); return;
    case kOpMovlLoadGbr: load(4, 0, reg(kRegGbr) + " + " + scaled(4)); return;
    case kOpMova: regs_.set(0, hex_constant(to_link(insn_.pc_relative_target(d_.addr)))); return;
    case kOpMovt: regs_.set(n, reg(kRegT)); return;
    case kOpSwapb: {
        const std::string rm = reg(m);
        // Only the two low bytes change places: 0x11223344 becomes 0x11224433.
        regs_.set(n, "(" + rm + " & 0xFFFF0000u) | (" + rm + " & 0xFFu) << 8 | (" + rm + " >> 8 & 0xFFu)");
        return;
    }
    case kOpSwapw: {
        const std::string rm = reg(m);
        regs_.set(n, rm + " << 16 | " + rm + " >> 16");
        return;
    }
    case kOpXtrct: {
        const std::string rm = reg(m), rn = reg(n);
        // Takes the middle 32 bits of the pair Rm:Rn: Rm = 0x11112222 and Rn = 0x33334444 give
        // 0x22223333.
        regs_.set(n, rm + " << 16 | " + rn + " >> 16");
        return;
    }

    // Arithmetic
    case kOpAdd: { const std::string rn = reg(n), rm = reg(m); regs_.set(n, rn + " + " + rm); return; }
    case kOpAddImm: { const std::string rn = reg(n); regs_.set(n, rn + " + " + hex_constant(imm)); return; }
    case kOpAddc:
    case kOpAddv:
    case kOpSubc:
    case kOpSubv: {
        // T is both an input and an output of the carry helpers, so it is fetched with modify,
        // which lets the helper write to it, and not with reg.
        const std::string rn = reg(n), rm = reg(m), t = regs_.modify(kRegT);
        const char* fn = insn_.op == kOpAddc ? "add_with_carry" : insn_.op == kOpAddv ? "add_overflow"
                         : insn_.op == kOpSubc ? "subtract_with_borrow" : "subtract_overflow";
        regs_.set(n, std::string(fn) + "(" + rn + ", " + rm + ", " + t + ")");
        return;
    }
    case kOpNegc: {
        const std::string rm = reg(m), t = regs_.modify(kRegT);
        regs_.set(n, "subtract_with_borrow(0u, " + rm + ", " + t + ")");
        return;
    }
    case kOpCmpEqImm: set_t(reg(0) + " == " + hex_constant(imm)); return;
    case kOpCmpEq:
    case kOpCmpHs:
    case kOpCmpGe:
    case kOpCmpHi:
    case kOpCmpGt: {
        const bool inclusive = insn_.op == kOpCmpEq || insn_.op == kOpCmpHs || insn_.op == kOpCmpGe;
        // The outcome is known without the value: equal, HS and GE hold for a register against
        // itself, HI and GT do not.
        if (n == m) {  // a register against itself
            regs_.set(kRegT, inclusive ? "1u" : "0u");
            return;
        }
        const std::string rn = reg(n), rm = reg(m);
        // GE and GT compare as signed, HS and HI as unsigned. For Rn = 0xffffffff and Rm = 1, HI
        // sets T but GT, which sees -1 > 1, clears it.
        const bool is_signed = insn_.op == kOpCmpGe || insn_.op == kOpCmpGt;
        const std::string a = is_signed ? "static_cast<int32_t>(" + rn + ")" : rn;
        const std::string b = is_signed ? "static_cast<int32_t>(" + rm + ")" : rm;
        const char* relation = insn_.op == kOpCmpEq ? " == " : inclusive ? " >= " : " > ";
        set_t(a + relation + b);
        return;
    }
    case kOpCmpPz: set_t("static_cast<int32_t>(" + reg(n) + ") >= 0"); return;
    case kOpCmpPl: set_t("static_cast<int32_t>(" + reg(n) + ") > 0"); return;
    case kOpCmpStr: { const std::string rn = reg(n), rm = reg(m); regs_.set(kRegT, "any_byte_equal(" + rn + ", " + rm + ")"); return; }
    case kOpDiv1: {
        // DIV1 keeps Q and T in the context.
        const std::string rn = reg(n), rm = reg(m);
        // div1 takes T from the context, so a newer local value is written there first. Afterwards
        // the context holds the new T, and the local copy is forgotten so that later code does not
        // use the old one.
        if (regs_.is_dirty(kRegT)) line("ctx.t = t;");
        regs_.set(n, "div1(ctx, " + rn + ", " + rm + ")");
        regs_.forget(kRegT);
        return;
    }
    case kOpDiv0s: {
        const std::string rn = reg(n), rm = reg(m);
        // Bit 8 of SR is Q and takes the sign of Rn, bit 9 is M and takes the sign of Rm. T
        // becomes their exclusive or, which is 1 when the operands differ in sign.
        line("ctx.sr = (ctx.sr & ~0x300u) | (" + rn + " >> 31) << 8 | (" + rm + " >> 31) << 9;");
        regs_.set(kRegT, "(" + rn + " ^ " + rm + ") >> 31");
        return;
    }
    case kOpDiv0u:
        line("ctx.sr &= ~0x300u;");
        regs_.set(kRegT, "0u");
        return;
    case kOpDmuls:
    case kOpDmulu: {
        const std::string rn = reg(n), rm = reg(m), p = temp(d_, "product");
        if (insn_.op == kOpDmuls) {
            // The operands are widened before multiplying, or the upper half would be lost. For
            // 0xffffffff times 2 the signed form gives MACH 0xffffffff, the unsigned one MACH 1;
            // MACL is 0xfffffffe in both.
            line("const uint64_t " + p + " = static_cast<uint64_t>(int64_t{static_cast<int32_t>(" + rn +
                 ")} * static_cast<int32_t>(" + rm + "));");
        } else {
            line("const uint64_t " + p + " = uint64_t{" + rn + "} * " + rm + ";");
        }
        regs_.set(kRegMach, "static_cast<uint32_t>(" + p + " >> 32)");
        regs_.set(kRegMacl, "static_cast<uint32_t>(" + p + ")");
        return;
    }
    case kOpDt: {
        const std::string rn = reg(n);
        regs_.set(n, rn + " - 1u");
        // The test has to follow the decrement, because DT sets T from the new value: Rn = 1
        // becomes 0 and sets T.
        set_t(rn + " == 0");
        return;
    }
    case kOpExtsb: regs_.set(n, "sign_extend8(" + reg(m) + ")"); return;
    case kOpExtsw: regs_.set(n, "sign_extend16(" + reg(m) + ")"); return;
    case kOpExtub: regs_.set(n, reg(m) + " & 0xFFu"); return;
    case kOpExtuw: regs_.set(n, reg(m) + " & 0xFFFFu"); return;
    case kOpMacl:
    case kOpMacw: {
        const unsigned size = insn_.op == kOpMacl ? 4 : 2;
        const std::string a = temp(d_, "a"), b = temp(d_, "b");
        // Both accumulate into the context's MACH:MACL. Either read may
        // reach a device, which must see the registers and cycles so far.
        const std::string rn = reg(n);
        regs_.flush();
        line("const uint32_t " + a + " = " + read_call(size, rn) + ";");
        // The first pointer moves before the second is used, which matters when both are the same
        // register: starting at 0x100, MAC.L reads 0x100 and 0x104 and leaves 0x108.
        regs_.set(n, rn + " + " + std::to_string(size) + "u");
        const std::string rm = reg(m);
        regs_.flush();
        line("const uint32_t " + b + " = " + read_call(size, rm) + ";");
        regs_.set(m, rm + " + " + std::to_string(size) + "u");
        // This last flush puts MACH and MACL in the context for the helper, which adds to them
        // there; the cached copies are forgotten after the call.
        regs_.flush();
        if (size == 4) {
            line("mac_l(ctx, static_cast<int32_t>(" + a + "), static_cast<int32_t>(" + b + "));");
        } else {
            line("mac_w(ctx, " + a + ", " + b + ");");
        }
        regs_.forget(kRegMach);
        regs_.forget(kRegMacl);
        return;
    }
    case kOpMull: { const std::string rn = reg(n), rm = reg(m); regs_.set(kRegMacl, rn + " * " + rm); return; }
    case kOpMulsw: {
        const std::string rn = reg(n), rm = reg(m);
        regs_.set(kRegMacl, "static_cast<uint32_t>(int32_t{static_cast<int16_t>(" + rn +
                                ")} * static_cast<int16_t>(" + rm + "))");
        return;
    }
    // Both halves are cut to 16 bits before multiplying, so the product fits: 0xffff times 0xffff
    // is 0xfffe0001.
    case kOpMuluw: { const std::string rn = reg(n), rm = reg(m); regs_.set(kRegMacl, "(" + rn + " & 0xFFFFu) * (" + rm + " & 0xFFFFu)"); return; }
    case kOpNeg: regs_.set(n, "0u - " + reg(m)); return;
    case kOpSub: { const std::string rn = reg(n), rm = reg(m); regs_.set(n, rn + " - " + rm); return; }

    // Logic
    case kOpAnd: { const std::string rn = reg(n), rm = reg(m); regs_.set(n, rn + " & " + rm); return; }
    case kOpOr: { const std::string rn = reg(n), rm = reg(m); regs_.set(n, rn + " | " + rm); return; }
    case kOpXor: { const std::string rn = reg(n), rm = reg(m); regs_.set(n, rn + " ^ " + rm); return; }
    case kOpAndImm: regs_.set(0, reg(0) + " & " + hex_constant(imm)); return;
    case kOpOrImm: regs_.set(0, reg(0) + " | " + hex_constant(imm)); return;
    case kOpXorImm: regs_.set(0, reg(0) + " ^ " + hex_constant(imm)); return;
    case kOpNot: regs_.set(n, "~" + reg(m)); return;
    case kOpAndb: gbr_byte("&"); return;
    case kOpOrb: gbr_byte("|"); return;
    case kOpXorb: gbr_byte("^"); return;
    case kOpTstb: {
        const std::string g = reg(kRegGbr), r0 = reg(0);
        // The memory read is part of the condition printed next, so the registers must be stored
        // before it.
        regs_.flush();
        set_t("(guest_read8(mem, " + g + " + " + r0 + ") & " + hex_constant(imm) + ") == 0");
        return;
    }
    case kOpTasb: {
        const std::string rn = reg(n), v = temp(d_, "byte");
        regs_.flush();
        line("const uint8_t " + v + " = guest_read8(mem, " + rn + ");");
        set_t(v + " == 0");
        // T is set between the two accesses and stored again here, so the context is complete
        // during the write as well. A byte of 0 sets T and is written back as 0x80.
        regs_.flush();
        line("guest_write8(mem, " + rn + ", static_cast<uint8_t>(" + v + " | 0x80u));");
        return;
    }
    case kOpTst: { const std::string rn = reg(n), rm = reg(m); set_t("(" + rn + " & " + rm + ") == 0"); return; }
    case kOpTstImm: set_t("(" + reg(0) + " & " + hex_constant(imm) + ") == 0"); return;

    // Shifts
    case kOpRotl: { const std::string rn = reg(n); regs_.set(kRegT, rn + " >> 31"); regs_.set(n, rn + " << 1 | " + rn + " >> 31"); return; }
    case kOpRotr: { const std::string rn = reg(n); regs_.set(kRegT, rn + " & 1u"); regs_.set(n, rn + " >> 1 | " + rn + " << 31"); return; }
    case kOpRotcl:
    case kOpRotcr: {
        const std::string rn = reg(n), t = reg(kRegT), c = temp(d_, "carry");
        const bool left = insn_.op == kOpRotcl;
        // The bit shifted out is saved first, since the new Rn still needs the old T. ROTCL of
        // 0x80000001 with T = 1 gives 0x00000003 and T = 1.
        line("const uint32_t " + c + " = " + (left ? rn + " >> 31" : rn + " & 1u") + ";");
        regs_.set(n, left ? rn + " << 1 | " + t : rn + " >> 1 | " + t + " << 31");
        regs_.set(kRegT, c);
        return;
    }
    case kOpShad: {
        const std::string rn = reg(n), rm = reg(m);
        // The count in Rm is signed, its sign choosing the direction of the shift, so it is passed
        // as an int32_t. SHAD also needs a signed operand to keep the sign when shifting right.
        regs_.set(n, "static_cast<uint32_t>(shad(static_cast<int32_t>(" + rn + "), static_cast<int32_t>(" + rm + ")))");
        return;
    }
    case kOpShld: {
        const std::string rn = reg(n), rm = reg(m);
        regs_.set(n, "shld(" + rn + ", static_cast<int32_t>(" + rm + "))");
        return;
    }
    case kOpShal:
    case kOpShll: { const std::string rn = reg(n); regs_.set(kRegT, rn + " >> 31"); regs_.set(n, rn + " << 1"); return; }
    // T takes the outgoing bit before Rn changes. The signed cast copies the sign downwards:
    // 0x80000000 becomes 0xc0000000, where SHLR gives 0x40000000.
    case kOpShar: { const std::string rn = reg(n); regs_.set(kRegT, rn + " & 1u"); regs_.set(n, "static_cast<uint32_t>(static_cast<int32_t>(" + rn + ") >> 1)"); return; }
    case kOpShlr: { const std::string rn = reg(n); regs_.set(kRegT, rn + " & 1u"); regs_.set(n, rn + " >> 1"); return; }
    case kOpShll2: regs_.set(n, reg(n) + " << 2"); return;
    case kOpShll8: regs_.set(n, reg(n) + " << 8"); return;
    case kOpShll16: regs_.set(n, reg(n) + " << 16"); return;
    case kOpShlr2: regs_.set(n, reg(n) + " >> 2"); return;
    case kOpShlr8: regs_.set(n, reg(n) + " >> 8"); return;
    case kOpShlr16: regs_.set(n, reg(n) + " >> 16"); return;

    // System
    case kOpClrmac: regs_.set(kRegMach, "0u"); regs_.set(kRegMacl, "0u"); return;
    // Bit 1 of SR is S, the saturation flag of the MAC instructions.
    case kOpClrs: line("ctx.sr &= ~2u;"); return;
    case kOpSets: line("ctx.sr |= 2u;"); return;
    case kOpClrt: regs_.set(kRegT, "0u"); return;
    case kOpSett: regs_.set(kRegT, "1u"); return;
    case kOpLdcSr:
    case kOpLdclSr: {
        // A bank change swaps R0-R7 and a mask change forces an event check.
        const std::string rm = reg(m);
        const std::string v = temp(d_, "sr");
        // write_sr works on the context, so the current registers must be stored before it and
        // every cached copy dropped after it.
        regs_.flush();
        line("const uint32_t " + v + " = " + (insn_.op == kOpLdcSr ? rm : "guest_read32(mem, " + rm + ")") + ";");
        line("write_sr(ctx, " + v + ");");
        regs_.forget();
        if (insn_.op == kOpLdclSr) {
            const std::string after = reg(m);
            regs_.set(m, after + " + 4u");
        }
        return;
    }
    case kOpLdcGbr: regs_.set(kRegGbr, reg(m)); return;
    case kOpLdclGbr: {
        const std::string rm = reg(m);
        load(4, kRegGbr, rm);
        regs_.set(m, rm + " + 4u");
        return;
    }
    // These registers are read and written directly in the context, whereas GBR, MACH, MACL and PR
    // go through the register cache.
    case kOpLdcVbr: load_control("vbr", false); return;
    case kOpLdcSsr: load_control("ssr", false); return;
    case kOpLdcSpc: load_control("spc", false); return;
    case kOpLdcDbr: load_control("dbr", false); return;
    case kOpLdcBank: load_control("r_bank[" + std::to_string(insn_.bank) + "]", false); return;
    case kOpLdclVbr: load_control("vbr", true); return;
    case kOpLdclSsr: load_control("ssr", true); return;
    case kOpLdclSpc: load_control("spc", true); return;
    case kOpLdclDbr: load_control("dbr", true); return;
    case kOpLdclBank: load_control("r_bank[" + std::to_string(insn_.bank) + "]", true); return;
    case kOpLdsMach: regs_.set(kRegMach, reg(m)); return;
    case kOpLdsMacl: regs_.set(kRegMacl, reg(m)); return;
    case kOpLdsPr: regs_.set(kRegPr, reg(m)); return;
    case kOpLdslMach:
    case kOpLdslMacl:
    case kOpLdslPr: {
        const unsigned dest = insn_.op == kOpLdslMach ? kRegMach : insn_.op == kOpLdslMacl ? kRegMacl : kRegPr;
        const std::string rm = reg(m);
        load(4, dest, rm);
        // The destination here is a system register and cannot be the pointer, so the increment
        // needs no test as in pop.
        regs_.set(m, rm + " + 4u");
        return;
    }
    // MOVCA.L is printed as an ordinary store of R0; its cache allocation leaves no trace in the
    // generated code, and neither do the cache block operations below.
    case kOpMovca: store(4, reg(n), reg(0)); return;
    case kOpNop:
    case kOpOcbi:
    case kOpOcbp:
    case kOpOcbwb:
        return;
    case kOpPref: {
        const std::string rn = reg(n);
        regs_.flush();
        // The flush reaches a device that may end the run: the report names
        // this instruction, as for every other access that leaves RAM.
        line("if (in_store_queue_area(" + rn + ")) {");
        line("    ctx.pc = " + hex_constant(d_.addr) + ";");
        line("    mem.sq_flush(" + rn + ");");
        line("}");
        return;
    }
    // The current T is kept apart from ctx.sr, so bit 0 of the stored word is replaced with it.
    case kOpStcSr: store_control("(ctx.sr & ~1u) | " + reg(kRegT), false); return;
    case kOpStclSr: store_control("(ctx.sr & ~1u) | " + reg(kRegT), true); return;
    case kOpStcGbr: store_control(reg(kRegGbr), false); return;
    case kOpStclGbr: store_control(reg(kRegGbr), true); return;
    case kOpStcVbr: store_control("ctx.vbr", false); return;
    case kOpStcSsr: store_control("ctx.ssr", false); return;
    case kOpStcSpc: store_control("ctx.spc", false); return;
    case kOpStcSgr: store_control("ctx.sgr", false); return;
    case kOpStcDbr: store_control("ctx.dbr", false); return;
    case kOpStcBank: store_control("ctx.r_bank[" + std::to_string(insn_.bank) + "]", false); return;
    case kOpStclVbr: store_control("ctx.vbr", true); return;
    case kOpStclSsr: store_control("ctx.ssr", true); return;
    case kOpStclSpc: store_control("ctx.spc", true); return;
    case kOpStclSgr: store_control("ctx.sgr", true); return;
    case kOpStclDbr: store_control("ctx.dbr", true); return;
    case kOpStclBank: store_control("ctx.r_bank[" + std::to_string(insn_.bank) + "]", true); return;
    case kOpStsMach: store_control(reg(kRegMach), false); return;
    case kOpStsMacl: store_control(reg(kRegMacl), false); return;
    case kOpStsPr: store_control(reg(kRegPr), false); return;
    case kOpStslMach: store_control(reg(kRegMach), true); return;
    case kOpStslMacl: store_control(reg(kRegMacl), true); return;
    case kOpStslPr: store_control(reg(kRegPr), true); return;

    default:
        // The floating-point unit and everything else without a rendering of
        // its own run the interpreter's definition of the instruction.
        through_interpreter();
        return;
    }
}

}  // namespace

// The suffix makes the constant unsigned, so arithmetic on it in the generated code wraps modulo
// 2^32 instead of overflowing. The text is 11 characters long and fits the buffer.
std::string hex_constant(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08xu", value);
    return text;
}

// The text starts a line comment, so the caller has to end the line before printing code. Address
// 0x0c010000 with opcode 0x4f22 starts as "// 0c010000  4f22".
std::string disassembly_comment(const Decoded& d) {
    char text[80];
    std::snprintf(text, sizeof text, "// %08x  %04x  ", d.addr, d.insn.opcode);
    return text + sh4::disassemble(d.insn, d.addr);
}

bool print_instruction(const InstructionSite& site) { return Printer(site).print(); }

}  // namespace korvo::emitter
