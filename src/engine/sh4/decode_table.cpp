// The decode rows and the per-word table built from them.

#include <array>
#include <mutex>

#include "engine/sh4/decoder.h"

namespace korvo::sh4 {
namespace {

// A word belongs to a row when word & mask equals match, so match may have no bit set outside
// mask, or the row could never be found. For example 0x6123 & 0xF00F is 0x6003, the row of kOpMov,
// and the masked-out digits 1 and 2 are its operands. flags stays 0 except on the two rows that
// load SGR.
constexpr DecodeRow row(uint16_t mask, uint16_t match, Op op, OperandForm form, uint8_t flags = 0) {
    return DecodeRow{mask, match, op, form, flags};
}

// Mask and match are the fixed bits of each encoding; one row per operation,
// in operation order.
constexpr std::array<DecodeRow, kOpCount> kRows = {{
    row(0xF000, 0xE000, kOpMovImm, kFormNImm8s),
    row(0xF000, 0x9000, kOpMovwPc, kFormNDisp8),
    row(0xF000, 0xD000, kOpMovlPc, kFormNDisp8),
    row(0xF00F, 0x6003, kOpMov, kFormNM),
    row(0xF00F, 0x2000, kOpMovbStore, kFormNM),
    row(0xF00F, 0x2001, kOpMovwStore, kFormNM),
    row(0xF00F, 0x2002, kOpMovlStore, kFormNM),
    row(0xF00F, 0x6000, kOpMovbLoad, kFormNM),
    row(0xF00F, 0x6001, kOpMovwLoad, kFormNM),
    row(0xF00F, 0x6002, kOpMovlLoad, kFormNM),
    row(0xF00F, 0x2004, kOpMovbPush, kFormNM),
    row(0xF00F, 0x2005, kOpMovwPush, kFormNM),
    row(0xF00F, 0x2006, kOpMovlPush, kFormNM),
    row(0xF00F, 0x6004, kOpMovbPop, kFormNM),
    row(0xF00F, 0x6005, kOpMovwPop, kFormNM),
    row(0xF00F, 0x6006, kOpMovlPop, kFormNM),
    row(0xF000, 0x1000, kOpMovlStoreDisp, kFormNMDisp4),
    row(0xF000, 0x5000, kOpMovlLoadDisp, kFormNMDisp4),
    row(0xFF00, 0x8000, kOpMovbStoreDisp, kFormMDisp4),
    row(0xFF00, 0x8100, kOpMovwStoreDisp, kFormMDisp4),
    row(0xFF00, 0x8400, kOpMovbLoadDisp, kFormMDisp4),
    row(0xFF00, 0x8500, kOpMovwLoadDisp, kFormMDisp4),
    row(0xF00F, 0x0004, kOpMovbStoreR0, kFormNM),
    row(0xF00F, 0x0005, kOpMovwStoreR0, kFormNM),
    row(0xF00F, 0x0006, kOpMovlStoreR0, kFormNM),
    row(0xF00F, 0x000C, kOpMovbLoadR0, kFormNM),
    row(0xF00F, 0x000D, kOpMovwLoadR0, kFormNM),
    row(0xF00F, 0x000E, kOpMovlLoadR0, kFormNM),
    row(0xFF00, 0xC000, kOpMovbStoreGbr, kFormImm8u),
    row(0xFF00, 0xC100, kOpMovwStoreGbr, kFormImm8u),
    row(0xFF00, 0xC200, kOpMovlStoreGbr, kFormImm8u),
    row(0xFF00, 0xC400, kOpMovbLoadGbr, kFormImm8u),
    row(0xFF00, 0xC500, kOpMovwLoadGbr, kFormImm8u),
    row(0xFF00, 0xC600, kOpMovlLoadGbr, kFormImm8u),
    row(0xFF00, 0xC700, kOpMova, kFormImm8u),
    row(0xF0FF, 0x0029, kOpMovt, kFormN),
    row(0xF00F, 0x6008, kOpSwapb, kFormNM),
    row(0xF00F, 0x6009, kOpSwapw, kFormNM),
    row(0xF00F, 0x200D, kOpXtrct, kFormNM),

    row(0xF00F, 0x300C, kOpAdd, kFormNM),
    row(0xF000, 0x7000, kOpAddImm, kFormNImm8s),
    row(0xF00F, 0x300E, kOpAddc, kFormNM),
    row(0xF00F, 0x300F, kOpAddv, kFormNM),
    row(0xFF00, 0x8800, kOpCmpEqImm, kFormImm8s),
    row(0xF00F, 0x3000, kOpCmpEq, kFormNM),
    row(0xF00F, 0x3002, kOpCmpHs, kFormNM),
    row(0xF00F, 0x3003, kOpCmpGe, kFormNM),
    row(0xF00F, 0x3006, kOpCmpHi, kFormNM),
    row(0xF00F, 0x3007, kOpCmpGt, kFormNM),
    row(0xF0FF, 0x4011, kOpCmpPz, kFormN),
    row(0xF0FF, 0x4015, kOpCmpPl, kFormN),
    row(0xF00F, 0x200C, kOpCmpStr, kFormNM),
    row(0xF00F, 0x3004, kOpDiv1, kFormNM),
    row(0xF00F, 0x2007, kOpDiv0s, kFormNM),
    row(0xFFFF, 0x0019, kOpDiv0u, kFormNone),
    row(0xF00F, 0x300D, kOpDmuls, kFormNM),
    row(0xF00F, 0x3005, kOpDmulu, kFormNM),
    row(0xF0FF, 0x4010, kOpDt, kFormN),
    row(0xF00F, 0x600E, kOpExtsb, kFormNM),
    row(0xF00F, 0x600F, kOpExtsw, kFormNM),
    row(0xF00F, 0x600C, kOpExtub, kFormNM),
    row(0xF00F, 0x600D, kOpExtuw, kFormNM),
    row(0xF00F, 0x000F, kOpMacl, kFormNM),
    row(0xF00F, 0x400F, kOpMacw, kFormNM),
    row(0xF00F, 0x0007, kOpMull, kFormNM),
    row(0xF00F, 0x200F, kOpMulsw, kFormNM),
    row(0xF00F, 0x200E, kOpMuluw, kFormNM),
    row(0xF00F, 0x600B, kOpNeg, kFormNM),
    row(0xF00F, 0x600A, kOpNegc, kFormNM),
    row(0xF00F, 0x3008, kOpSub, kFormNM),
    row(0xF00F, 0x300A, kOpSubc, kFormNM),
    row(0xF00F, 0x300B, kOpSubv, kFormNM),

    row(0xF00F, 0x2009, kOpAnd, kFormNM),
    row(0xFF00, 0xC900, kOpAndImm, kFormImm8u),
    row(0xFF00, 0xCD00, kOpAndb, kFormImm8u),
    row(0xF00F, 0x6007, kOpNot, kFormNM),
    row(0xF00F, 0x200B, kOpOr, kFormNM),
    row(0xFF00, 0xCB00, kOpOrImm, kFormImm8u),
    row(0xFF00, 0xCF00, kOpOrb, kFormImm8u),
    row(0xF0FF, 0x401B, kOpTasb, kFormN),
    row(0xF00F, 0x2008, kOpTst, kFormNM),
    row(0xFF00, 0xC800, kOpTstImm, kFormImm8u),
    row(0xFF00, 0xCC00, kOpTstb, kFormImm8u),
    row(0xF00F, 0x200A, kOpXor, kFormNM),
    row(0xFF00, 0xCA00, kOpXorImm, kFormImm8u),
    row(0xFF00, 0xCE00, kOpXorb, kFormImm8u),

    row(0xF0FF, 0x4004, kOpRotl, kFormN),
    row(0xF0FF, 0x4005, kOpRotr, kFormN),
    row(0xF0FF, 0x4024, kOpRotcl, kFormN),
    row(0xF0FF, 0x4025, kOpRotcr, kFormN),
    row(0xF00F, 0x400C, kOpShad, kFormNM),
    row(0xF0FF, 0x4020, kOpShal, kFormN),
    row(0xF0FF, 0x4021, kOpShar, kFormN),
    row(0xF00F, 0x400D, kOpShld, kFormNM),
    row(0xF0FF, 0x4000, kOpShll, kFormN),
    row(0xF0FF, 0x4008, kOpShll2, kFormN),
    row(0xF0FF, 0x4018, kOpShll8, kFormN),
    row(0xF0FF, 0x4028, kOpShll16, kFormN),
    row(0xF0FF, 0x4001, kOpShlr, kFormN),
    row(0xF0FF, 0x4009, kOpShlr2, kFormN),
    row(0xF0FF, 0x4019, kOpShlr8, kFormN),
    row(0xF0FF, 0x4029, kOpShlr16, kFormN),

    row(0xFF00, 0x8B00, kOpBf, kFormBranch8),
    row(0xFF00, 0x8F00, kOpBfs, kFormBranch8),
    row(0xFF00, 0x8900, kOpBt, kFormBranch8),
    row(0xFF00, 0x8D00, kOpBts, kFormBranch8),
    row(0xF000, 0xA000, kOpBra, kFormBranch12),
    row(0xF0FF, 0x0023, kOpBraf, kFormM),
    row(0xF000, 0xB000, kOpBsr, kFormBranch12),
    row(0xF0FF, 0x0003, kOpBsrf, kFormM),
    row(0xF0FF, 0x402B, kOpJmp, kFormM),
    row(0xF0FF, 0x400B, kOpJsr, kFormM),
    row(0xFFFF, 0x000B, kOpRts, kFormNone),

    row(0xFFFF, 0x0028, kOpClrmac, kFormNone),
    row(0xFFFF, 0x0048, kOpClrs, kFormNone),
    row(0xFFFF, 0x0008, kOpClrt, kFormNone),
    row(0xF0FF, 0x400E, kOpLdcSr, kFormM),
    row(0xF0FF, 0x401E, kOpLdcGbr, kFormM),
    row(0xF0FF, 0x402E, kOpLdcVbr, kFormM),
    row(0xF0FF, 0x403E, kOpLdcSsr, kFormM),
    row(0xF0FF, 0x404E, kOpLdcSpc, kFormM),
    row(0xF0FF, 0x40FA, kOpLdcDbr, kFormM),
    row(0xF0FF, 0x403A, kOpLdcSgr, kFormM, kRowUnimplemented),
    row(0xF08F, 0x408E, kOpLdcBank, kFormMBank),
    row(0xF0FF, 0x4007, kOpLdclSr, kFormM),
    row(0xF0FF, 0x4017, kOpLdclGbr, kFormM),
    row(0xF0FF, 0x4027, kOpLdclVbr, kFormM),
    row(0xF0FF, 0x4037, kOpLdclSsr, kFormM),
    row(0xF0FF, 0x4047, kOpLdclSpc, kFormM),
    row(0xF0FF, 0x40F6, kOpLdclDbr, kFormM),
    row(0xF0FF, 0x4036, kOpLdclSgr, kFormM, kRowUnimplemented),
    row(0xF08F, 0x4087, kOpLdclBank, kFormMBank),
    row(0xF0FF, 0x400A, kOpLdsMach, kFormM),
    row(0xF0FF, 0x401A, kOpLdsMacl, kFormM),
    row(0xF0FF, 0x402A, kOpLdsPr, kFormM),
    row(0xF0FF, 0x4006, kOpLdslMach, kFormM),
    row(0xF0FF, 0x4016, kOpLdslMacl, kFormM),
    row(0xF0FF, 0x4026, kOpLdslPr, kFormM),
    row(0xFFFF, 0x0038, kOpLdtlb, kFormNone),
    row(0xF0FF, 0x00C3, kOpMovca, kFormN),
    row(0xFFFF, 0x0009, kOpNop, kFormNone),
    row(0xF0FF, 0x0093, kOpOcbi, kFormN),
    row(0xF0FF, 0x00A3, kOpOcbp, kFormN),
    row(0xF0FF, 0x00B3, kOpOcbwb, kFormN),
    row(0xF0FF, 0x0083, kOpPref, kFormN),
    row(0xFFFF, 0x002B, kOpRte, kFormNone),
    row(0xFFFF, 0x0058, kOpSets, kFormNone),
    row(0xFFFF, 0x0018, kOpSett, kFormNone),
    row(0xFFFF, 0x001B, kOpSleep, kFormNone),
    row(0xF0FF, 0x0002, kOpStcSr, kFormN),
    row(0xF0FF, 0x0012, kOpStcGbr, kFormN),
    row(0xF0FF, 0x0022, kOpStcVbr, kFormN),
    row(0xF0FF, 0x0032, kOpStcSsr, kFormN),
    row(0xF0FF, 0x0042, kOpStcSpc, kFormN),
    row(0xF0FF, 0x003A, kOpStcSgr, kFormN),
    row(0xF0FF, 0x00FA, kOpStcDbr, kFormN),
    row(0xF08F, 0x0082, kOpStcBank, kFormNBank),
    row(0xF0FF, 0x4003, kOpStclSr, kFormN),
    row(0xF0FF, 0x4013, kOpStclGbr, kFormN),
    row(0xF0FF, 0x4023, kOpStclVbr, kFormN),
    row(0xF0FF, 0x4033, kOpStclSsr, kFormN),
    row(0xF0FF, 0x4043, kOpStclSpc, kFormN),
    row(0xF0FF, 0x4032, kOpStclSgr, kFormN),
    row(0xF0FF, 0x40F2, kOpStclDbr, kFormN),
    row(0xF08F, 0x4083, kOpStclBank, kFormNBank),
    row(0xF0FF, 0x000A, kOpStsMach, kFormN),
    row(0xF0FF, 0x001A, kOpStsMacl, kFormN),
    row(0xF0FF, 0x002A, kOpStsPr, kFormN),
    row(0xF0FF, 0x4002, kOpStslMach, kFormN),
    row(0xF0FF, 0x4012, kOpStslMacl, kFormN),
    row(0xF0FF, 0x4022, kOpStslPr, kFormN),
    row(0xFF00, 0xC300, kOpTrapa, kFormImm8u),

    row(0xF0FF, 0xF08D, kOpFldi0, kFormN),
    row(0xF0FF, 0xF09D, kOpFldi1, kFormN),
    row(0xF00F, 0xF00C, kOpFmov, kFormNM),
    row(0xF00F, 0xF008, kOpFmovLoad, kFormNM),
    row(0xF00F, 0xF00A, kOpFmovStore, kFormNM),
    row(0xF00F, 0xF009, kOpFmovPop, kFormNM),
    row(0xF00F, 0xF00B, kOpFmovPush, kFormNM),
    row(0xF00F, 0xF006, kOpFmovLoadR0, kFormNM),
    row(0xF00F, 0xF007, kOpFmovStoreR0, kFormNM),
    row(0xF0FF, 0xF01D, kOpFlds, kFormN),
    row(0xF0FF, 0xF00D, kOpFsts, kFormN),
    row(0xF0FF, 0xF05D, kOpFabs, kFormN),
    row(0xF0FF, 0xF04D, kOpFneg, kFormN),
    row(0xF00F, 0xF000, kOpFadd, kFormNM),
    row(0xF00F, 0xF001, kOpFsub, kFormNM),
    row(0xF00F, 0xF002, kOpFmul, kFormNM),
    row(0xF00F, 0xF003, kOpFdiv, kFormNM),
    row(0xF00F, 0xF00E, kOpFmac, kFormNM),
    row(0xF00F, 0xF004, kOpFcmpEq, kFormNM),
    row(0xF00F, 0xF005, kOpFcmpGt, kFormNM),
    row(0xF0FF, 0xF02D, kOpFloat, kFormN),
    row(0xF0FF, 0xF03D, kOpFtrc, kFormN),
    row(0xF0FF, 0xF06D, kOpFsqrt, kFormN),
    row(0xF0FF, 0xF07D, kOpFsrra, kFormN),
    row(0xF1FF, 0xF0BD, kOpFcnvds, kFormN),
    row(0xF1FF, 0xF0AD, kOpFcnvsd, kFormN),
    row(0xF0FF, 0xF0ED, kOpFipr, kFormFipr),
    row(0xF3FF, 0xF1FD, kOpFtrv, kFormFtrv),
    row(0xF1FF, 0xF0FD, kOpFsca, kFormN),
    row(0xFFFF, 0xF3FD, kOpFschg, kFormNone),
    row(0xFFFF, 0xFBFD, kOpFrchg, kFormNone),
    row(0xF0FF, 0x405A, kOpLdsFpul, kFormM),
    row(0xF0FF, 0x406A, kOpLdsFpscr, kFormM),
    row(0xF0FF, 0x4056, kOpLdslFpul, kFormM),
    row(0xF0FF, 0x4066, kOpLdslFpscr, kFormM),
    row(0xF0FF, 0x005A, kOpStsFpul, kFormN),
    row(0xF0FF, 0x006A, kOpStsFpscr, kFormN),
    row(0xF0FF, 0x4052, kOpStslFpul, kFormN),
    row(0xF0FF, 0x4062, kOpStslFpscr, kFormN),
}};

// Holds the table to the numbering of the Op enum, where 0 is kOpInvalid and real operations start
// at 1. decode reads the operation from the row itself, but code that indexes decode_rows() by op
// - 1 depends on this order.
constexpr bool rows_in_operation_order() {
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].op != i + 1) return false;
    }
    return true;
}
// Stops the build when a row is swapped, repeated or left out. A missing row at the end is caught
// too: kRows has kOpCount elements whatever is listed, and one without an initializer has op 0,
// which never equals i + 1.
static_assert(rows_in_operation_order());

// Row index + 1 for every word, 0 for words that are not instructions.
struct WordTable {
    // Covers the whole range of uint16_t, so an opcode can index it without a bounds check. One
    // byte is enough because the largest value stored is 211; more than 255 rows would need a
    // wider type.
    std::array<uint8_t, 65536> entry;
};

// Fills the table on the first call by trying the rows against each of the 65536 words. call_once
// makes other threads that arrive during the fill wait until it is complete; after that the table
// is only read, so it needs no lock.
const WordTable& build_decode_table() {
    static WordTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        table.entry.fill(0);
        // The counter is wider than the words it counts: a uint16_t would wrap from 0xFFFF to 0
        // and the loop would not end.
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            for (size_t i = 0; i < kRows.size(); ++i) {
                if ((word & kRows[i].mask) == kRows[i].match) {
                    table.entry[word] = static_cast<uint8_t>(i + 1);
                    // The first match wins. The present patterns do not overlap: 0xF3FD, for
                    // instance, has bits 9-8 equal to 3, while the FTRV row requires 1 there and
                    // the FSCA row requires bit 8 clear. A new row that overlapped an earlier one
                    // would lose the shared words to it.
                    break;
                }
            }
        }
    });
    return table;
}

// Flips the sign bit, then subtracts its weight, which borrows through the upper bits only if the
// sign was set. With 8 bits, 0xFE becomes 0x7E, and 0x7E - 0x80 is -2; 0x05 becomes 0x85, and 0x85
// - 0x80 is 5. value must have no bits set above the field, so callers mask it first.
int32_t sign_extend(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace

// The span views kRows itself, which has static storage, so it stays valid for the life of the
// program.
std::span<const DecodeRow> decode_rows() { return kRows; }

// Looks the word up in the prebuilt table, copies the operation and flags from its row, and lets
// the row's form say which bits become operands. Fields that the form does not fill stay 0 from
// the initializer, so a 0 in n or m can mean register 0 or no operand; only the operation tells
// them apart.
Instruction decode(uint16_t opcode) {
    // Keeps the reference, so only the first decode goes through call_once.
    static const WordTable& table = build_decode_table();
    Instruction insn{};
    insn.opcode = opcode;
    const uint8_t index = table.entry[opcode];
    // An unknown word comes back with op kOpInvalid, but with opcode set so that the caller can
    // still report it.
    if (index == 0) return insn;
    const DecodeRow& r = kRows[index - 1];
    insn.op = r.op;
    // A row marked kRowUnimplemented decodes like any other, operands included; refusing to run it
    // is left to the caller.
    insn.flags = r.flags;
    // The two register positions in a word, bits 11-8 and 7-4. Which one is n and which is m
    // depends on the form: a single operand in bits 11-8 is n for kFormN but m for kFormM.
    const uint8_t high = (opcode >> 8) & 0xF;
    const uint8_t mid = (opcode >> 4) & 0xF;
    switch (r.form) {
    case kFormNone: break;
    // The FCNVDS, FCNVSD and FSCA rows also use this form, but their mask 0xF1FF fixes bit 8 at 0,
    // so n is even for them.
    case kFormN: insn.n = high; break;
    case kFormM: insn.m = high; break;
    case kFormNM: insn.n = high; insn.m = mid; break;
    case kFormNMDisp4: insn.n = high; insn.m = mid; insn.imm = opcode & 0xF; break;
    // The register goes to m even for the two stores, where it is the base address being written
    // to. The displacement is kept as encoded, not scaled by the operand size.
    case kFormMDisp4: insn.m = mid; insn.imm = opcode & 0xF; break;
    case kFormNImm8s: insn.n = high; insn.imm = sign_extend(opcode & 0xFF, 8); break;
    // Kept unscaled, since pc_relative_target applies the operand size. 0xD102 gives n = 1 and imm
    // = 2; at pc 0x1002 the target is 0x1000 + 4 + 4 * 2 = 0x100C.
    case kFormNDisp8: insn.n = high; insn.imm = opcode & 0xFF; break;
    case kFormImm8s: insn.imm = sign_extend(opcode & 0xFF, 8); break;
    case kFormImm8u: insn.imm = opcode & 0xFF; break;
    // Counted in instructions, not bytes. 0x8BFE gives imm = -2, and pc + 4 + 2 * -2 is pc, a
    // branch to itself.
    case kFormBranch8: insn.imm = sign_extend(opcode & 0xFF, 8); break;
    // The sign is bit 11 here, so the range is -2048 (0xA800) to 2047 (0xA7FF).
    case kFormBranch12: insn.imm = sign_extend(opcode & 0xFFF, 12); break;
    // The & 7 drops bit 7, which the row's match fixes at 1. 0x0192 has 9 in bits 7-4 and gives n
    // = 1, bank = 1.
    case kFormNBank: insn.n = high; insn.bank = mid & 7; break;
    case kFormMBank: insn.m = high; insn.bank = mid & 7; break;
    // Each two-bit field selects a vector of four registers, and the multiplication turns it into
    // the number of the first one. For 0xF9ED, high is 9, binary 1001, so n = 8 and m = 4.
    case kFormFipr: insn.n = (high >> 2) * 4; insn.m = (high & 3) * 4; break;
    // Bits 9-8 are part of the fixed pattern here, so only the upper two bits hold an operand:
    // 0xF5FD gives n = 4.
    case kFormFtrv: insn.n = (high >> 2) * 4; break;
    }
    return insn;
}

// True for the operations whose following instruction executes before control moves to the target.
// Plain BF and BT are left out, unlike their /S forms, and so is TRAPA. A new delayed branch must
// be added to this list, since the default answer is false.
bool has_delay_slot(Op op) {
    switch (op) {
    case kOpBfs: case kOpBts: case kOpBra: case kOpBraf: case kOpBsr:
    case kOpBsrf: case kOpJmp: case kOpJsr: case kOpRts: case kOpRte:
        return true;
    default:
        return false;
    }
}

}  // namespace korvo::sh4
