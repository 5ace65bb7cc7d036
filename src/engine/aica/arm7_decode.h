#pragma once
// The ARM7's decode index and the instruction class behind each of its 4096
// values. The index is instruction bits 27-20 as its bits 11-4 and bits 7-4
// as its bits 3-0; nothing else of the word decides the class.

#include <cstdint>

namespace korvo::aica {

enum class Arm7Class : uint8_t {
    kUndefined,
    kDataImmediateShift,  // operand 2 is Rm shifted by an immediate
    kDataRegisterShift,   // operand 2 is Rm shifted by Rs
    kDataImmediate,       // operand 2 is a rotated immediate
    kMrs,
    kMsrRegister,
    kMsrImmediate,
    kMultiply,      // MUL, MLA
    kMultiplyLong,  // UMULL, UMLAL, SMULL, SMLAL
    kSwap,          // SWP, SWPB
    kLoadSigned,    // LDRSB, LDRSH
    kTransferImmediate,  // LDR, STR, LDRB, STRB with a 12-bit offset
    kTransferRegister,   // the same with a shifted register offset
    kBlockTransfer,      // LDM, STM
    kBranch,             // B, BL
    kSwi,
};

constexpr uint32_t arm7_decode_index(uint32_t instruction) {
    return ((instruction >> 16) & 0xFF0) | ((instruction >> 4) & 0xF);
}

constexpr Arm7Class arm7_decode_class(uint32_t index) {
    const uint32_t hi = index >> 4;  // bits 27-20
    const uint32_t lo = index & 0xF; // bits 7-4
    switch (hi >> 5) {
    case 0: {
        if (lo == 0b1001) {
            if ((hi & 0xFC) == 0x00) return Arm7Class::kMultiply;
            if ((hi & 0xF8) == 0x08) return Arm7Class::kMultiplyLong;
            if ((hi & 0xFB) == 0x10) return Arm7Class::kSwap;
            return Arm7Class::kUndefined;
        }
        // The halfword transfers: only the signed loads exist on this core.
        if (lo == 0b1011) return Arm7Class::kUndefined;
        if (lo == 0b1101 || lo == 0b1111) {
            return (hi & 1) ? Arm7Class::kLoadSigned : Arm7Class::kUndefined;
        }
        // Opcodes 8-11 without S: the PSR transfers, BX's slot among them.
        if ((hi & 0xF9) == 0x10) {
            if (lo != 0) return Arm7Class::kUndefined;
            return (hi & 2) ? Arm7Class::kMsrRegister : Arm7Class::kMrs;
        }
        return (lo & 1) ? Arm7Class::kDataRegisterShift : Arm7Class::kDataImmediateShift;
    }
    case 1:
        if ((hi & 0xF9) == 0x30) return (hi & 2) ? Arm7Class::kMsrImmediate : Arm7Class::kUndefined;
        return Arm7Class::kDataImmediate;
    case 2: return Arm7Class::kTransferImmediate;
    case 3: return (lo & 1) ? Arm7Class::kUndefined : Arm7Class::kTransferRegister;
    case 4: return Arm7Class::kBlockTransfer;
    case 5: return Arm7Class::kBranch;
    case 6: return Arm7Class::kUndefined;  // coprocessor data transfer
    default: return (hi & 0x10) ? Arm7Class::kSwi : Arm7Class::kUndefined;
    }
}

}  // namespace korvo::aica
