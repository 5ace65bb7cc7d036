// Assembler text of decoded instructions, for traces and generated-code
// comments.

#include <array>
#include <cstdio>

#include "engine/sh4/decoder.h"

namespace korvo::sh4 {
namespace {

// Turns one decoded instruction into a line of SH-4 assembler text. disassemble() takes the name
// from this table, which is indexed by Op, and has operands() format the registers, immediates and
// addresses in source-then-destination order. Words without an operation are printed as raw data
// instead. The register-name arrays further down are indexed by an operation's distance from the
// first of its group, so the tables here and the order of the Op enumerators must change together.
// Nothing is kept between calls.
constexpr std::array<std::string_view, kOpCount + 1> kMnemonics = {
    ".word",
    "mov", "mov.w", "mov.l", "mov",
    "mov.b", "mov.w", "mov.l", "mov.b", "mov.w", "mov.l",
    "mov.b", "mov.w", "mov.l", "mov.b", "mov.w", "mov.l",
    "mov.l", "mov.l", "mov.b", "mov.w", "mov.b", "mov.w",
    "mov.b", "mov.w", "mov.l", "mov.b", "mov.w", "mov.l",
    "mov.b", "mov.w", "mov.l", "mov.b", "mov.w", "mov.l",
    "mova", "movt", "swap.b", "swap.w", "xtrct",
    "add", "add", "addc", "addv", "cmp/eq", "cmp/eq", "cmp/hs", "cmp/ge", "cmp/hi", "cmp/gt",
    "cmp/pz", "cmp/pl", "cmp/str", "div1", "div0s", "div0u", "dmuls.l", "dmulu.l", "dt",
    "exts.b", "exts.w", "extu.b", "extu.w", "mac.l", "mac.w", "mul.l", "muls.w", "mulu.w",
    "neg", "negc", "sub", "subc", "subv",
    "and", "and", "and.b", "not", "or", "or", "or.b", "tas.b", "tst", "tst", "tst.b",
    "xor", "xor", "xor.b",
    "rotl", "rotr", "rotcl", "rotcr", "shad", "shal", "shar", "shld",
    "shll", "shll2", "shll8", "shll16", "shlr", "shlr2", "shlr8", "shlr16",
    "bf", "bf.s", "bt", "bt.s", "bra", "braf", "bsr", "bsrf", "jmp", "jsr", "rts",
    "clrmac", "clrs", "clrt",
    "ldc", "ldc", "ldc", "ldc", "ldc", "ldc", "ldc", "ldc",
    "ldc.l", "ldc.l", "ldc.l", "ldc.l", "ldc.l", "ldc.l", "ldc.l", "ldc.l",
    "lds", "lds", "lds", "lds.l", "lds.l", "lds.l",
    "ldtlb", "movca.l", "nop", "ocbi", "ocbp", "ocbwb", "pref", "rte", "sets", "sett", "sleep",
    "stc", "stc", "stc", "stc", "stc", "stc", "stc", "stc",
    "stc.l", "stc.l", "stc.l", "stc.l", "stc.l", "stc.l", "stc.l", "stc.l",
    "sts", "sts", "sts", "sts.l", "sts.l", "sts.l", "trapa",
    "fldi0", "fldi1", "fmov", "fmov", "fmov", "fmov", "fmov", "fmov", "fmov",
    "flds", "fsts", "fabs", "fneg", "fadd", "fsub", "fmul", "fdiv", "fmac",
    "fcmp/eq", "fcmp/gt", "float", "ftrc", "fsqrt", "fsrra", "fcnvds", "fcnvsd",
    "fipr", "ftrv", "fsca", "fschg", "frchg",
    "lds", "lds", "lds.l", "lds.l", "sts", "sts", "sts.l", "sts.l",
};

// An initializer list that is too short still compiles and leaves empty views at the end of the
// array, so this looks for an empty entry at compile time.
constexpr bool every_operation_named() {
    for (std::string_view text : kMnemonics) {
        if (text.empty()) return false;
    }
    return true;
}
static_assert(every_operation_named());
// Checks the order at the start of several groups, which the count alone can't show. A name
// inserted in one group and dropped from another would keep the size right but shift the entries
// in between, and an anchor such as "mova" or "fipr" then fails the build.
static_assert(kMnemonics[kOpMova] == "mova" && kMnemonics[kOpAdd] == "add" &&
              kMnemonics[kOpAnd] == "and" && kMnemonics[kOpRotl] == "rotl" &&
              kMnemonics[kOpBf] == "bf" && kMnemonics[kOpClrmac] == "clrmac" &&
              kMnemonics[kOpLdtlb] == "ldtlb" && kMnemonics[kOpStcSr] == "stc" &&
              kMnemonics[kOpStsMach] == "sts" && kMnemonics[kOpTrapa] == "trapa" &&
              kMnemonics[kOpFldi0] == "fldi0" && kMnemonics[kOpFipr] == "fipr" &&
              kMnemonics[kOpLdsFpul] == "lds" && kMnemonics[kOpStslFpscr] == "sts.l");

// Control registers of the LDC/STC groups in each group's own order.
constexpr std::array<std::string_view, 7> kLdcRegs = {"sr", "gbr", "vbr", "ssr", "spc", "dbr", "sgr"};
// Differs from kLdcRegs in its last two entries: SGR comes before DBR here. Sharing one array
// would swap those two names in one of the groups.
constexpr std::array<std::string_view, 7> kStcRegs = {"sr", "gbr", "vbr", "ssr", "spc", "sgr", "dbr"};
// Serves both LDS and STS, in their register and memory forms, so these four groups need the same
// MACH, MACL, PR order.
constexpr std::array<std::string_view, 3> kMacRegs = {"mach", "macl", "pr"};
// Shared in the same way by the LDS and STS forms for FPUL and FPSCR.
constexpr std::array<std::string_view, 2> kFpuRegs = {"fpul", "fpscr"};

std::string reg(int number) { return "r" + std::to_string(number); }
std::string freg(int number) { return "fr" + std::to_string(number); }
std::string bank_reg(int number) { return "r" + std::to_string(number) + "_bank"; }
// Signed decimal, so an immediate of -1 reads "#-1".
std::string imm_text(int32_t value) { return "#" + std::to_string(value); }
// Lower-case hex without padding. The longest result, "0x" and eight digits, takes 11 bytes with
// its terminator and fits the buffer.
std::string address(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}
// Expects a displacement already scaled to bytes: 8 and "r15" give "@(8,r15)".
std::string disp_reg(int32_t disp, const std::string& base) {
    return "@(" + std::to_string(disp) + "," + base + ")";
}

// Access size of the MOV forms that scale their displacement.
int access_size(Op op) {
    switch (op) {
    case kOpMovbStoreDisp: case kOpMovbLoadDisp: case kOpMovbStoreGbr: case kOpMovbLoadGbr:
        return 1;
    case kOpMovwStoreDisp: case kOpMovwLoadDisp: case kOpMovwStoreGbr: case kOpMovwLoadGbr:
        return 2;
    // Covers the long GBR forms. The long register forms don't ask here; operands() multiplies
    // them by 4 itself.
    default:
        return 4;
    }
}

// Formats the operands without the mnemonic, and returns an empty string for operations that have
// none. pc is needed for the PC-relative forms, which print the resolved target rather than the
// encoded displacement.
std::string operands(const Instruction& i, uint32_t pc) {
    const std::string rm = reg(i.m);
    const std::string rn = reg(i.n);
    const Op op = i.op;
    switch (op) {
    case kOpMovImm: case kOpAddImm:
        return imm_text(i.imm) + "," + rn;
    // The literal's address is shown, computed by the same pc_relative_target() that the
    // interpreter loads from, so a trace names the location really read.
    case kOpMovwPc: case kOpMovlPc:
        return address(i.pc_relative_target(pc)) + "," + rn;
    case kOpMova:
        return address(i.pc_relative_target(pc)) + ",r0";
    case kOpMovbStore: case kOpMovwStore: case kOpMovlStore:
        return rm + ",@" + rn;
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad:
        return "@" + rm + "," + rn;
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
        return rm + ",@-" + rn;
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
        return "@" + rm + "+," + rn;
    // i.imm counts units, not bytes, so it is scaled here: an immediate of 3 with n = 15 and m = 4
    // gives "r4,@(12,r15)".
    case kOpMovlStoreDisp:
        return rm + "," + disp_reg(4 * i.imm, rn);
    case kOpMovlLoadDisp:
        return disp_reg(4 * i.imm, rm) + "," + rn;
    // In the byte and word displacement forms the base register is in m for stores as well as
    // loads, and the data register is fixed as R0. The long form above has its store base in n.
    case kOpMovbStoreDisp: case kOpMovwStoreDisp:
        return "r0," + disp_reg(access_size(op) * i.imm, rm);
    case kOpMovbLoadDisp: case kOpMovwLoadDisp:
        return disp_reg(access_size(op) * i.imm, rm) + ",r0";
    case kOpMovbStoreR0: case kOpMovwStoreR0: case kOpMovlStoreR0:
        return rm + ",@(r0," + rn + ")";
    case kOpMovbLoadR0: case kOpMovwLoadR0: case kOpMovlLoadR0:
        return "@(r0," + rm + ")," + rn;
    // With mov.w and an immediate of 5 the size is 2, which gives "r0,@(10,gbr)".
    case kOpMovbStoreGbr: case kOpMovwStoreGbr: case kOpMovlStoreGbr:
        return "r0," + disp_reg(access_size(op) * i.imm, "gbr");
    case kOpMovbLoadGbr: case kOpMovwLoadGbr: case kOpMovlLoadGbr:
        return disp_reg(access_size(op) * i.imm, "gbr") + ",r0";
    case kOpMovt: case kOpCmpPz: case kOpCmpPl: case kOpDt:
    case kOpRotl: case kOpRotr: case kOpRotcl: case kOpRotcr: case kOpShal: case kOpShar:
    case kOpShll: case kOpShll2: case kOpShll8: case kOpShll16:
    case kOpShlr: case kOpShlr2: case kOpShlr8: case kOpShlr16:
        return rn;
    case kOpCmpEqImm: case kOpAndImm: case kOpOrImm: case kOpTstImm: case kOpXorImm:
        return imm_text(i.imm) + ",r0";
    // The operand is the byte at GBR + R0, which the and, or and xor forms read and write back and
    // tst.b only reads.
    case kOpAndb: case kOpOrb: case kOpTstb: case kOpXorb:
        return imm_text(i.imm) + ",@(r0,gbr)";
    // The text has Rm first, although the interpreter reads through Rn first.
    case kOpMacl: case kOpMacw:
        return "@" + rm + "+,@" + rn + "+";
    case kOpTasb: case kOpOcbi: case kOpOcbp: case kOpOcbwb: case kOpPref:
        return "@" + rn;
    case kOpBf: case kOpBfs: case kOpBt: case kOpBts: case kOpBra: case kOpBsr:
        return address(i.pc_relative_target(pc));
    // The register of a register-based jump is decoded into m, not n, though it is the only
    // operand.
    case kOpBraf: case kOpBsrf:
        return rm;
    case kOpJmp: case kOpJsr:
        return "@" + rm;
    // The distance from kOpLdcSr picks the name: kOpLdcVbr is 2 further on and gives "vbr". This
    // holds only while the enumerators are consecutive and in the order of kLdcRegs.
    case kOpLdcSr: case kOpLdcGbr: case kOpLdcVbr: case kOpLdcSsr: case kOpLdcSpc:
    case kOpLdcDbr: case kOpLdcSgr:
        return rm + "," + std::string(kLdcRegs[op - kOpLdcSr]);
    case kOpLdclSr: case kOpLdclGbr: case kOpLdclVbr: case kOpLdclSsr: case kOpLdclSpc:
    case kOpLdclDbr: case kOpLdclSgr:
        return "@" + rm + "+," + std::string(kLdcRegs[op - kOpLdclSr]);
    // Banked registers carry their number in i.bank, outside the name arrays: bank 3 reads
    // "r3_bank".
    case kOpLdcBank:
        return rm + "," + bank_reg(i.bank);
    case kOpLdclBank:
        return "@" + rm + "+," + bank_reg(i.bank);
    case kOpLdsMach: case kOpLdsMacl: case kOpLdsPr:
        return rm + "," + std::string(kMacRegs[op - kOpLdsMach]);
    case kOpLdslMach: case kOpLdslMacl: case kOpLdslPr:
        return "@" + rm + "+," + std::string(kMacRegs[op - kOpLdslMach]);
    case kOpLdsFpul: case kOpLdsFpscr:
        return rm + "," + std::string(kFpuRegs[op - kOpLdsFpul]);
    case kOpLdslFpul: case kOpLdslFpscr:
        return "@" + rm + "+," + std::string(kFpuRegs[op - kOpLdslFpul]);
    // Indexed like the LDC group but through kStcRegs, because SGR and DBR change places here.
    case kOpStcSr: case kOpStcGbr: case kOpStcVbr: case kOpStcSsr: case kOpStcSpc:
    case kOpStcSgr: case kOpStcDbr:
        return std::string(kStcRegs[op - kOpStcSr]) + "," + rn;
    // The store forms with memory push, so they show a pre-decrement, where the LDC.L forms show a
    // post-increment.
    case kOpStclSr: case kOpStclGbr: case kOpStclVbr: case kOpStclSsr: case kOpStclSpc:
    case kOpStclSgr: case kOpStclDbr:
        return std::string(kStcRegs[op - kOpStclSr]) + ",@-" + rn;
    case kOpStcBank:
        return bank_reg(i.bank) + "," + rn;
    case kOpStclBank:
        return bank_reg(i.bank) + ",@-" + rn;
    case kOpStsMach: case kOpStsMacl: case kOpStsPr:
        return std::string(kMacRegs[op - kOpStsMach]) + "," + rn;
    case kOpStslMach: case kOpStslMacl: case kOpStslPr:
        return std::string(kMacRegs[op - kOpStslMach]) + ",@-" + rn;
    case kOpStsFpul: case kOpStsFpscr:
        return std::string(kFpuRegs[op - kOpStsFpul]) + "," + rn;
    case kOpStslFpul: case kOpStslFpscr:
        return std::string(kFpuRegs[op - kOpStslFpul]) + ",@-" + rn;
    case kOpMovca:
        return "r0,@" + rn;
    case kOpTrapa:
        return imm_text(i.imm);
    case kOpFldi0: case kOpFldi1: case kOpFabs: case kOpFneg: case kOpFsqrt: case kOpFsrra:
        return freg(i.n);
    // FPSCR isn't passed in, so operands are written as single registers even if the instruction
    // will run on doubles or pairs.
    case kOpFmov: case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv:
    case kOpFcmpEq: case kOpFcmpGt:
        return freg(i.m) + "," + freg(i.n);
    case kOpFmovLoad:
        return "@" + rm + "," + freg(i.n);
    case kOpFmovStore:
        return freg(i.m) + ",@" + rn;
    case kOpFmovPop:
        return "@" + rm + "+," + freg(i.n);
    case kOpFmovPush:
        return freg(i.m) + ",@-" + rn;
    case kOpFmovLoadR0:
        return "@(r0," + rm + ")," + freg(i.n);
    case kOpFmovStoreR0:
        return freg(i.m) + ",@(r0," + rn + ")";
    // FR0 is an implied factor of FMAC and has no field in the instruction, so its name is fixed.
    case kOpFmac:
        return "fr0," + freg(i.m) + "," + freg(i.n);
    case kOpFlds: case kOpFtrc:
        return freg(i.n) + ",fpul";
    case kOpFsts: case kOpFloat:
        return "fpul," + freg(i.n);
    // A double register is named after the first single register of its pair, so the number is
    // used unscaled: n = 4 is DR4, made of FR4 and FR5.
    case kOpFcnvds:
        return "dr" + std::to_string(i.n) + ",fpul";
    case kOpFcnvsd: case kOpFsca:
        return "fpul,dr" + std::to_string(i.n);
    case kOpFipr:
        return "fv" + std::to_string(i.m) + ",fv" + std::to_string(i.n);
    case kOpFtrv:
        return "xmtrx,fv" + std::to_string(i.n);
    // These are listed so that they don't reach the default, which would add two registers they
    // don't have.
    case kOpDiv0u: case kOpRts: case kOpClrmac: case kOpClrs: case kOpClrt: case kOpLdtlb:
    case kOpNop: case kOpRte: case kOpSets: case kOpSett: case kOpSleep: case kOpFschg:
    case kOpFrchg:
        return {};
    default:
        // Every remaining operation takes two general registers.
        return rm + "," + rn;
    }
}

}  // namespace

// The view refers to a string literal and so stays valid for the whole run. Values past the table
// give "?" rather than an out-of-range read.
std::string_view mnemonic(Op op) {
    // kOpCount itself is a valid index, because the table has kOpCount + 1 entries; hence > and
    // not >=.
    if (op > kOpCount) return "?";
    return kMnemonics[op];
}

// Builds the full line, for example "mov.l @r15+,r8". pc must be the address of the instruction
// itself, since branch targets and literal addresses are derived from it.
std::string disassemble(const Instruction& insn, uint32_t pc) {
    // Words that didn't decode keep their value in the text as ".word 0x" and at least four
    // digits. Testing the range here also keeps operands() from formatting an unknown operation
    // through its default.
    if (insn.op == kOpInvalid || insn.op > kOpCount) {
        char text[16];
        std::snprintf(text, sizeof text, ".word 0x%04x", insn.opcode);
        return text;
    }
    std::string text(mnemonic(insn.op));
    const std::string args = operands(insn, pc);
    // The separating space is added only with operands, so "rts" and "nop" have no trailing blank.
    if (!args.empty()) {
        text += ' ';
        text += args;
    }
    return text;
}

}  // namespace korvo::sh4
