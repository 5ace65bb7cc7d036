#pragma once
// The SH-4 decode table: one word in, one operation number and its operand
// fields out. The interpreter, the disassembler and the emitter all decode
// through this one table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvo::sh4 {

using Op = uint8_t;

// Operation numbers: one per instruction form, 0 for a word that is not an
// instruction. The order is fixed; the emitter and the tests use the names.
enum : Op {
    kOpInvalid = 0,
    // Data transfer
    kOpMovImm,        // MOV #imm,Rn
    kOpMovwPc,        // MOV.W @(disp,PC),Rn
    kOpMovlPc,        // MOV.L @(disp,PC),Rn
    kOpMov,           // MOV Rm,Rn
    kOpMovbStore,     // MOV.B Rm,@Rn
    kOpMovwStore,
    kOpMovlStore,
    kOpMovbLoad,      // MOV.B @Rm,Rn
    kOpMovwLoad,
    kOpMovlLoad,
    kOpMovbPush,      // MOV.B Rm,@-Rn
    kOpMovwPush,
    kOpMovlPush,
    kOpMovbPop,       // MOV.B @Rm+,Rn
    kOpMovwPop,
    kOpMovlPop,
    kOpMovlStoreDisp, // MOV.L Rm,@(disp,Rn)
    kOpMovlLoadDisp,  // MOV.L @(disp,Rm),Rn
    kOpMovbStoreDisp, // MOV.B R0,@(disp,Rn)
    kOpMovwStoreDisp,
    kOpMovbLoadDisp,  // MOV.B @(disp,Rm),R0
    kOpMovwLoadDisp,
    kOpMovbStoreR0,   // MOV.B Rm,@(R0,Rn)
    kOpMovwStoreR0,
    kOpMovlStoreR0,
    kOpMovbLoadR0,    // MOV.B @(R0,Rm),Rn
    kOpMovwLoadR0,
    kOpMovlLoadR0,
    kOpMovbStoreGbr,  // MOV.B R0,@(disp,GBR)
    kOpMovwStoreGbr,
    kOpMovlStoreGbr,
    kOpMovbLoadGbr,   // MOV.B @(disp,GBR),R0
    kOpMovwLoadGbr,
    kOpMovlLoadGbr,
    kOpMova,
    kOpMovt,
    kOpSwapb,
    kOpSwapw,
    kOpXtrct,
    // Arithmetic
    kOpAdd,           // 40
    kOpAddImm,
    kOpAddc,
    kOpAddv,
    kOpCmpEqImm,
    kOpCmpEq,
    kOpCmpHs,
    kOpCmpGe,
    kOpCmpHi,
    kOpCmpGt,
    kOpCmpPz,
    kOpCmpPl,
    kOpCmpStr,
    kOpDiv1,
    kOpDiv0s,
    kOpDiv0u,
    kOpDmuls,
    kOpDmulu,
    kOpDt,
    kOpExtsb,
    kOpExtsw,
    kOpExtub,
    kOpExtuw,
    kOpMacl,
    kOpMacw,
    kOpMull,
    kOpMulsw,
    kOpMuluw,
    kOpNeg,
    kOpNegc,
    kOpSub,
    kOpSubc,
    kOpSubv,
    // Logic
    kOpAnd,           // 73
    kOpAndImm,
    kOpAndb,
    kOpNot,
    kOpOr,
    kOpOrImm,
    kOpOrb,
    kOpTasb,
    kOpTst,
    kOpTstImm,
    kOpTstb,
    kOpXor,
    kOpXorImm,
    kOpXorb,
    // Shifts
    kOpRotl,          // 87
    kOpRotr,
    kOpRotcl,
    kOpRotcr,
    kOpShad,
    kOpShal,
    kOpShar,
    kOpShld,
    kOpShll,
    kOpShll2,
    kOpShll8,
    kOpShll16,
    kOpShlr,
    kOpShlr2,
    kOpShlr8,
    kOpShlr16,
    // Branches
    kOpBf,            // 103
    kOpBfs,
    kOpBt,
    kOpBts,
    kOpBra,
    kOpBraf,
    kOpBsr,
    kOpBsrf,
    kOpJmp,
    kOpJsr,
    kOpRts,
    // System
    kOpClrmac,        // 114
    kOpClrs,
    kOpClrt,
    kOpLdcSr,
    kOpLdcGbr,
    kOpLdcVbr,
    kOpLdcSsr,
    kOpLdcSpc,
    kOpLdcDbr,
    kOpLdcSgr,
    kOpLdcBank,
    kOpLdclSr,        // 125
    kOpLdclGbr,
    kOpLdclVbr,
    kOpLdclSsr,
    kOpLdclSpc,
    kOpLdclDbr,
    kOpLdclSgr,
    kOpLdclBank,
    kOpLdsMach,       // 133
    kOpLdsMacl,
    kOpLdsPr,
    kOpLdslMach,
    kOpLdslMacl,
    kOpLdslPr,
    kOpLdtlb,         // 139
    kOpMovca,
    kOpNop,
    kOpOcbi,
    kOpOcbp,
    kOpOcbwb,
    kOpPref,
    kOpRte,
    kOpSets,
    kOpSett,
    kOpSleep,
    kOpStcSr,         // 150
    kOpStcGbr,
    kOpStcVbr,
    kOpStcSsr,
    kOpStcSpc,
    kOpStcSgr,
    kOpStcDbr,
    kOpStcBank,
    kOpStclSr,        // 158
    kOpStclGbr,
    kOpStclVbr,
    kOpStclSsr,
    kOpStclSpc,
    kOpStclSgr,
    kOpStclDbr,
    kOpStclBank,
    kOpStsMach,       // 166
    kOpStsMacl,
    kOpStsPr,
    kOpStslMach,
    kOpStslMacl,
    kOpStslPr,
    kOpTrapa,         // 172
    // Floating point
    kOpFldi0,         // 173
    kOpFldi1,
    kOpFmov,          // FMOV FRm,FRn
    kOpFmovLoad,      // FMOV.S @Rm,FRn
    kOpFmovStore,     // FMOV.S FRm,@Rn
    kOpFmovPop,       // FMOV.S @Rm+,FRn
    kOpFmovPush,      // FMOV.S FRm,@-Rn
    kOpFmovLoadR0,    // FMOV.S @(R0,Rm),FRn
    kOpFmovStoreR0,   // FMOV.S FRm,@(R0,Rn)
    kOpFlds,
    kOpFsts,
    kOpFabs,
    kOpFneg,
    kOpFadd,
    kOpFsub,
    kOpFmul,
    kOpFdiv,
    kOpFmac,
    kOpFcmpEq,
    kOpFcmpGt,
    kOpFloat,
    kOpFtrc,
    kOpFsqrt,
    kOpFsrra,
    kOpFcnvds,
    kOpFcnvsd,
    kOpFipr,
    kOpFtrv,
    kOpFsca,
    kOpFschg,
    kOpFrchg,
    kOpLdsFpul,       // 204
    kOpLdsFpscr,
    kOpLdslFpul,
    kOpLdslFpscr,
    kOpStsFpul,
    kOpStsFpscr,
    kOpStslFpul,
    kOpStslFpscr,     // 211
};

constexpr int kOpCount = 211;
static_assert(kOpStslFpscr == kOpCount);

// Row attribute: the form decodes but cannot run (LDC to SGR).
constexpr uint8_t kRowUnimplemented = 1;

// Which fields an operation's encoding fills.
enum OperandForm : uint8_t {
    kFormNone = 0,
    kFormN,           // n = bits 11-8
    kFormM,           // m = bits 11-8
    kFormNM,          // n = 11-8, m = 7-4
    kFormNMDisp4,     // n, m, imm = bits 3-0
    kFormMDisp4,      // m = 7-4, imm = bits 3-0
    kFormNImm8s,      // n, imm = bits 7-0 sign-extended
    kFormNDisp8,      // n, imm = bits 7-0 zero-extended
    kFormImm8s,       // imm = bits 7-0 sign-extended
    kFormImm8u,       // imm = bits 7-0 zero-extended
    kFormBranch8,     // imm = bits 7-0 sign-extended
    kFormBranch12,    // imm = bits 11-0 sign-extended
    kFormNBank,       // n = 11-8, bank = 6-4
    kFormMBank,       // m = 11-8, bank = 6-4
    kFormFipr,        // n = (11-10) * 4, m = (9-8) * 4
    kFormFtrv,        // n = (11-10) * 4
};

struct Instruction {
    Op op;
    uint16_t opcode;
    uint8_t n;
    uint8_t m;
    int32_t imm;
    uint8_t bank;
    uint8_t flags;

    // The address a PC-relative operation at pc names; 0 for the others.
    uint32_t pc_relative_target(uint32_t pc) const;
};

inline uint32_t Instruction::pc_relative_target(uint32_t pc) const {
    const uint32_t disp = static_cast<uint32_t>(imm);
    switch (op) {
    case kOpBf: case kOpBfs: case kOpBt: case kOpBts: case kOpBra: case kOpBsr: case kOpMovwPc:
        return pc + 4 + 2 * disp;
    case kOpMovlPc: case kOpMova:
        return (pc & ~3u) + 4 + 4 * disp;
    default:
        return 0;
    }
}

struct DecodeRow {
    uint16_t mask;
    uint16_t match;
    Op op;
    uint8_t form;
    uint8_t flags;
};

// The 211 rows, row i holding operation i + 1.
std::span<const DecodeRow> decode_rows();

Instruction decode(uint16_t opcode);
std::string_view mnemonic(Op op);
bool has_delay_slot(Op op);
std::string disassemble(const Instruction& insn, uint32_t pc);

}  // namespace korvo::sh4
