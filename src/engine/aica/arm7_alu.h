#pragma once
// ARM7 handlers for data processing, PSR transfer, multiplies, branches and
// the software interrupt. Each is a template fixed on the decode bits it
// depends on, so only register values are tested at run time. Included only
// by the file that builds the decode table.

#include <cstdint>

#include "engine/aica/arm7.h"

namespace korvo::aica::arm7_handlers {

enum Shift : uint32_t { kLsl = 0, kLsr = 1, kAsr = 2, kRor = 3 };

struct Shifted {
    uint32_t value;
    bool carry;
};

inline uint32_t ror32(uint32_t x, uint32_t n) {
    n &= 31;
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

// Rm shifted by an immediate amount (bits 11-7); LSR and ASR by 0 mean by 32,
// ROR by 0 is RRX through C.
template <uint32_t Type>
inline Shifted shift_by_immediate(uint32_t rm, uint32_t amount, bool c) {
    if constexpr (Type == kLsl) {
        if (amount == 0) return {rm, c};
        return {rm << amount, ((rm >> (32 - amount)) & 1) != 0};
    } else if constexpr (Type == kLsr) {
        if (amount == 0) return {0, (rm >> 31) != 0};
        return {rm >> amount, ((rm >> (amount - 1)) & 1) != 0};
    } else if constexpr (Type == kAsr) {
        if (amount == 0) return {(rm >> 31) ? 0xFFFFFFFFu : 0u, (rm >> 31) != 0};
        return {static_cast<uint32_t>(static_cast<int32_t>(rm) >> amount),
                ((rm >> (amount - 1)) & 1) != 0};
    } else {
        if (amount == 0) return {(uint32_t{c} << 31) | (rm >> 1), (rm & 1) != 0};
        return {ror32(rm, amount), ((rm >> (amount - 1)) & 1) != 0};
    }
}

// Rm shifted by the low byte of Rs.
template <uint32_t Type>
inline Shifted shift_by_register(uint32_t rm, uint32_t a, bool c) {
    if (a == 0) return {rm, c};
    if constexpr (Type == kLsl) {
        if (a < 32) return {rm << a, ((rm >> (32 - a)) & 1) != 0};
        if (a == 32) return {0, (rm & 1) != 0};
        return {0, false};
    } else if constexpr (Type == kLsr) {
        if (a < 32) return {rm >> a, ((rm >> (a - 1)) & 1) != 0};
        if (a == 32) return {0, (rm >> 31) != 0};
        return {0, false};
    } else if constexpr (Type == kAsr) {
        if (a < 32) {
            return {static_cast<uint32_t>(static_cast<int32_t>(rm) >> a), ((rm >> (a - 1)) & 1) != 0};
        }
        return {(rm >> 31) ? 0xFFFFFFFFu : 0u, (rm >> 31) != 0};
    } else {
        const uint32_t k = a & 31;
        if (k == 0) return {rm, (rm >> 31) != 0};
        return {ror32(rm, k), ((rm >> (k - 1)) & 1) != 0};
    }
}

enum Operand2 : uint32_t { kImmediate, kImmediateShift, kRegisterShift };

// x + y + carry_in as a 33-bit sum: the carry out of bit 31 and the signed
// overflow. Subtractions come here as x + NOT y + carry.
struct Sum {
    uint32_t value;
    bool carry;
    bool overflow;
};

inline Sum add_with_carry(uint32_t x, uint32_t y, uint32_t carry_in) {
    const uint64_t sum = uint64_t{x} + y + carry_in;
    const uint32_t value = static_cast<uint32_t>(sum);
    return {value, (sum >> 32) != 0, (((x ^ value) & (y ^ value)) >> 31) != 0};
}

// An exception return: the CPSR comes back from the SPSR.
inline void restore_cpsr(Arm7& cpu) {
    cpu.cycle_budget += 1;
    cpu.switch_mode(cpu.spsr & 0x1F, false);
}

template <uint32_t Opcode, bool S, uint32_t Form, uint32_t Type>
void data_processing(Arm7& cpu, uint32_t op) {
    constexpr bool kTest = Opcode >= 8 && Opcode <= 11;
    constexpr bool kLogical = Opcode <= 1 || Opcode == 8 || Opcode == 9 || Opcode >= 12;
    constexpr bool kReadsRn = Opcode != 13 && Opcode != 15;

    Shifted op2;
    if constexpr (Form == kImmediate) {
        const uint32_t rotate = ((op >> 8) & 0xF) * 2;
        const uint32_t value = ror32(op & 0xFF, rotate);
        op2 = {value, rotate == 0 ? cpu.c : (value >> 31) != 0};
    } else if constexpr (Form == kImmediateShift) {
        op2 = shift_by_immediate<Type>(cpu.r[op & 0xF], (op >> 7) & 0x1F, cpu.c);
    } else {
        // Rs is read before the pipeline advances; Rn and Rm see address + 12.
        const uint32_t amount = cpu.r[(op >> 8) & 0xF] & 0xFF;
        cpu.r[15] += 4;
        cpu.cycle_budget += 1;
        op2 = shift_by_register<Type>(cpu.r[op & 0xF], amount, cpu.c);
    }
    const uint32_t rn = kReadsRn ? cpu.r[(op >> 16) & 0xF] : 0;
    const uint32_t rd = (op >> 12) & 0xF;

    Sum sum{0, false, false};
    uint32_t result;
    if constexpr (Opcode == 0 || Opcode == 8) result = rn & op2.value;
    else if constexpr (Opcode == 1 || Opcode == 9) result = rn ^ op2.value;
    else if constexpr (Opcode == 12) result = rn | op2.value;
    else if constexpr (Opcode == 13) result = op2.value;
    else if constexpr (Opcode == 14) result = rn & ~op2.value;
    else if constexpr (Opcode == 15) result = ~op2.value;
    else {
        if constexpr (Opcode == 2 || Opcode == 10) sum = add_with_carry(rn, ~op2.value, 1);
        else if constexpr (Opcode == 3) sum = add_with_carry(op2.value, ~rn, 1);
        else if constexpr (Opcode == 4 || Opcode == 11) sum = add_with_carry(rn, op2.value, 0);
        else if constexpr (Opcode == 5) sum = add_with_carry(rn, op2.value, cpu.c);
        else if constexpr (Opcode == 6) sum = add_with_carry(rn, ~op2.value, cpu.c);
        else sum = add_with_carry(op2.value, ~rn, cpu.c);
        result = sum.value;
    }

    if constexpr (!kTest) {
        if (rd == 15) {
            // The result is a jump target; with S the CPSR comes back from
            // the SPSR instead of taking the operation's flags.
            cpu.r[15] = result;
            cpu.pc = result & ~3u;
            if constexpr (S) restore_cpsr(cpu);
            return;
        }
        cpu.r[rd] = result;
    }
    if constexpr (S) {
        cpu.n = (result >> 31) != 0;
        cpu.z = result == 0;
        if constexpr (kLogical) {
            cpu.c = op2.carry;
        } else {
            cpu.c = sum.carry;
            cpu.v = sum.overflow;
        }
        if constexpr (kTest) {
            // The flags are replaced from the SPSR at once; execution goes on
            // with the next instruction (pc was already advanced by the fetch)
            // rather than skipping it, which the pipelined r[15] would do.
            if (rd == 15) restore_cpsr(cpu);
        }
    }
}

template <bool Spsr>
void mrs(Arm7& cpu, uint32_t op) {
    uint32_t value;
    if constexpr (Spsr) {
        value = cpu.spsr;
    } else {
        cpu.pack_cpsr();
        value = cpu.cpsr;
    }
    cpu.r[(op >> 12) & 0xF] = value;
}

template <bool Spsr, bool Immediate>
void msr(Arm7& cpu, uint32_t op) {
    const uint32_t operand =
        Immediate ? ror32(op & 0xFF, ((op >> 8) & 0xF) * 2) : cpu.r[op & 0xF];
    if constexpr (Spsr) {
        if (cpu.mode < 0x11 || cpu.mode > 0x1E) return;
        for (uint32_t field = 0; field < 4; ++field) {
            if (op & (1u << (16 + field))) {
                const uint32_t mask = 0xFFu << (8 * field);
                cpu.spsr = (cpu.spsr & ~mask) | (operand & mask);
            }
        }
    } else {
        cpu.pack_cpsr();
        uint32_t value = cpu.cpsr;
        // USR may change only the flags.
        const uint32_t first_field = cpu.mode >= 0x11 ? 0 : 3;
        for (uint32_t field = first_field; field < 4; ++field) {
            if (op & (1u << (16 + field))) {
                const uint32_t mask = 0xFFu << (8 * field);
                value = (value & ~mask) | (operand & mask);
            }
        }
        value |= 0x10;
        cpu.switch_mode(value & 0x1F, false);
        cpu.cpsr = value;
        cpu.unpack_cpsr();
    }
}

// Significant bytes of a multiplier, 1 to 4.
inline uint32_t multiplier_bytes(uint32_t measure) {
    if (measure < (1u << 8)) return 1;
    if (measure < (1u << 16)) return 2;
    if (measure < (1u << 24)) return 3;
    return 4;
}

inline uint32_t signed_measure(uint32_t rs) {
    return rs ^ static_cast<uint32_t>(static_cast<int32_t>(rs) >> 31);
}

template <bool Accumulate, bool S>
void multiply(Arm7& cpu, uint32_t op) {
    const uint32_t rs = cpu.r[(op >> 8) & 0xF];
    uint32_t result = cpu.r[op & 0xF] * rs;
    if constexpr (Accumulate) result += cpu.r[(op >> 12) & 0xF];
    cpu.r[(op >> 16) & 0xF] = result;
    if constexpr (S) {
        cpu.n = (result >> 31) != 0;
        cpu.z = result == 0;
    }
    cpu.cycle_budget += (Accumulate ? 2 : 1) + multiplier_bytes(signed_measure(rs));
}

template <bool Signed, bool Accumulate, bool S>
void multiply_long(Arm7& cpu, uint32_t op) {
    const uint32_t rm = cpu.r[op & 0xF];
    const uint32_t rs = cpu.r[(op >> 8) & 0xF];
    const uint32_t lo = (op >> 12) & 0xF;
    const uint32_t hi = (op >> 16) & 0xF;
    uint64_t result;
    if constexpr (Signed) {
        result = static_cast<uint64_t>(int64_t{static_cast<int32_t>(rm)} * static_cast<int32_t>(rs));
    } else {
        result = uint64_t{rm} * rs;
    }
    if constexpr (Accumulate) result += (uint64_t{cpu.r[hi]} << 32) | cpu.r[lo];
    cpu.r[lo] = static_cast<uint32_t>(result);
    cpu.r[hi] = static_cast<uint32_t>(result >> 32);
    if constexpr (S) {
        cpu.n = (result >> 63) != 0;
        cpu.z = result == 0;
    }
    cpu.cycle_budget += (Accumulate ? 2 : 1) + multiplier_bytes(Signed ? signed_measure(rs) : rs);
}

template <bool Link>
void branch(Arm7& cpu, uint32_t op) {
    const uint32_t offset = static_cast<uint32_t>(static_cast<int32_t>(op << 8) >> 6);
    if constexpr (Link) cpu.r[14] = cpu.r[15] - 4;
    cpu.pc = cpu.r[15] + offset;
    cpu.cycle_budget += 3;
}

inline void software_interrupt(Arm7& cpu, uint32_t) {
    cpu.cycle_budget += 3;
    ++cpu.swis;
    const uint32_t address = cpu.r[15] - 8;
    cpu.switch_mode(Arm7::kModeSvc, true);
    cpu.r[14] = address + 4;
    cpu.irq_enabled = false;
    cpu.pc = Arm7::kVectorSwi;
}

inline void undefined(Arm7& cpu, uint32_t) { cpu.undefined_instruction(); }

}  // namespace korvo::aica::arm7_handlers
