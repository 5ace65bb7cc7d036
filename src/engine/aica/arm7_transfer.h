/*
 * Moves data between the core's registers and memory. The opcode's form bits arrive as template
 * arguments, leaving register numbers, offsets and register lists to be read from op at run time.
 * The order of steps settles what happens when the base is also a data register: a load keeps the
 * loaded value, while what a store writes depends on when the base is updated. A handler branches
 * by setting cpu.pc, as the run loop rebuilds r15 before each instruction.
 */
#pragma once
// ARM7 handlers for single loads and stores, the signed loads, the swap and
// the block transfers. Each addressing form is its own template instance.
// Included only by the file that builds the decode table.

#include <cstdint>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_alu.h"

namespace korvo::aica::arm7_handlers {

// LDR, STR, LDRB, STRB. RegisterOffset selects Rm shifted by an immediate.
template <bool P, bool U, bool B, bool W, bool L, bool RegisterOffset, uint32_t Type>
void single_transfer(Arm7& cpu, uint32_t op) {
    uint32_t offset;
    if constexpr (RegisterOffset) {
        offset = shift_by_immediate<Type>(cpu.r[op & 0xF], (op >> 7) & 0x1F, cpu.c).value;
    } else {
        offset = op & 0xFFF;
    }
    const uint32_t rn = (op >> 16) & 0xF;
    const uint32_t rd = (op >> 12) & 0xF;
    const uint32_t base = cpu.r[rn];
    const uint32_t offset_address = U ? base + offset : base - offset;
    const uint32_t address = P ? offset_address : base;
    constexpr bool kWriteBack = !P || W;

    if constexpr (L) {
        const uint32_t value = B ? cpu.read8(address) : cpu.read32(address);
        cpu.cycle_budget += 4;
        cpu.r[rd] = value;
        // LDRT with an immediate offset writes r15 without branching.
        constexpr bool kBranches = !B && !(!P && W && !RegisterOffset);
        if constexpr (kBranches) {
            if (rd == 15) {
                cpu.pc = value & ~3u;
                cpu.cycle_budget += 2;
            }
        }
        if constexpr (kWriteBack) {
            // When both are the same register the loaded value wins: LDR r1,[r1],#4 leaves r1 with
            // what was read.
            if (rd != rn) cpu.r[rn] = offset_address;
        }
    } else {
        cpu.cycle_budget += 3;
        if constexpr (P && W) {
            // Pre-indexed write-back precedes the read of Rd, so with r1 = 0x100, STR r1,[r1,#4]!
            // stores 0x104 at 0x104; the post-indexed form stores the old 0x100 and updates
            // afterwards.
            cpu.r[rn] = offset_address;
        }
        const uint32_t value = cpu.r[rd];
        if constexpr (B) cpu.write8(address, value);
        else cpu.write32(address, value);
        if constexpr (!P) cpu.r[rn] = offset_address;
    }
}

// LDRSB (Halfword false) and LDRSH.
template <bool P, bool U, bool I, bool W, bool Halfword>
void load_signed(Arm7& cpu, uint32_t op) {
    // The immediate is split around bits 7-4: low twelve bits of 0x1D2 give 0x10 from bits 11-8
    // and 2 from bits 3-0, so 0x12.
    const uint32_t offset = I ? (((op >> 4) & 0xF0) | (op & 0xF)) : cpu.r[op & 0xF];
    const uint32_t rn = (op >> 16) & 0xF;
    const uint32_t rd = (op >> 12) & 0xF;
    const uint32_t base = cpu.r[rn];
    const uint32_t offset_address = U ? base + offset : base - offset;
    const uint32_t address = P ? offset_address : base;
    uint32_t value;
    if constexpr (Halfword) {
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(cpu.read16(address))));
    } else {
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(cpu.read8(address))));
    }
    cpu.r[rd] = value;
    if constexpr (!P || W) {
        if (rd != rn) cpu.r[rn] = offset_address;
    }
    cpu.cycle_budget += 4;
}

// Rd is written last, so when Rd and Rm are the same register memory still receives its old value.
template <bool B>
void swap(Arm7& cpu, uint32_t op) {
    const uint32_t address = cpu.r[(op >> 16) & 0xF];
    if constexpr (B) {
        const uint32_t t = cpu.read8(address) & 0xFF;
        cpu.write8(address, cpu.r[op & 0xF] & 0xFF);
        cpu.r[(op >> 12) & 0xF] = t;
    } else {
        const uint32_t t = cpu.read32(address);
        cpu.write32(address, cpu.r[op & 0xF]);
        cpu.r[(op >> 12) & 0xF] = t;
    }
}

struct BitCounts {
    uint8_t count[256];
    constexpr BitCounts() : count{} {
        // Each entry above 0 builds on a lower one already filled: count[11] is 1 + count[5] = 1 +
        // 2 = 3.
        for (uint32_t i = 0; i < 256; ++i) count[i] = static_cast<uint8_t>((i & 1) + count[i >> 1]);
    }
};
inline constexpr BitCounts kBitCounts{};

// The register a user-bank transfer names: r8-r12 of the common set, r13 and
// r14 of USR/SYS, whatever the current mode.
inline uint32_t& user_register(Arm7& cpu, uint32_t i) {
    if (i >= 8 && i <= 12 && cpu.mode == Arm7::kModeFiq) return cpu.shadow[i - 8];
    if (i >= 13 && i <= 14 && cpu.mode != Arm7::kModeUsr && cpu.mode != Arm7::kModeSys) {
        return i == 13 ? cpu.bank_usr.r13 : cpu.bank_usr.r14;
    }
    return cpu.r[i];
}

template <bool P, bool U, bool S, bool W, bool L>
void block_transfer(Arm7& cpu, uint32_t op) {
    const uint32_t list = op & 0xFFFF;
    const uint32_t count = kBitCounts.count[list & 0xFF] + kBitCounts.count[list >> 8];
    cpu.cycle_budget += 2;
    // An empty list costs 2 and touches neither memory nor the base.
    if (count == 0) return;
    cpu.cycle_budget += 2 * count;

    const uint32_t rn = (op >> 16) & 0xF;
    const uint32_t base = cpu.r[rn];
    uint32_t address;
    // The start is the lowest address used, since registers go in rising order whichever way the
    // base moves. With base 0x1000 and three registers it is 0x1004 or 0x1000 going up, 0xFF4 or
    // 0xFF8 going down, with P set or clear.
    if constexpr (U) address = P ? base + 4 : base;
    else address = P ? base - 4 * count : base - 4 * count + 4;
    address &= ~3u;
    const uint32_t final_base = U ? base + 4 * count : base - 4 * count;
    const bool base_listed = (list >> rn) & 1;

    if constexpr (L) {
        const bool loads_pc = (list >> 15) & 1;
        const bool user_bank = S && !loads_pc;
        uint32_t pc_value = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!((list >> i) & 1)) continue;
            const uint32_t value = cpu.read32(address);
            address += 4;
            if (i == 15) pc_value = value;
            else if (user_bank) user_register(cpu, i) = value;
            else cpu.r[i] = value;
        }
        if constexpr (W) {
            if (!base_listed) cpu.r[rn] = final_base;
        }
        if (loads_pc) {
            cpu.r[15] = pc_value;
            cpu.cycle_budget += 1;
            // The switch waits until the registers and the base are written, since they belong to
            // the mode that ran the instruction.
            if constexpr (S) cpu.switch_mode(cpu.spsr & 0x1F, false);
            cpu.pc = pc_value & ~3u;
        }
    } else {
        const uint32_t pc_stored = cpu.r[15] + 4;
        bool first = true;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!((list >> i) & 1)) continue;
            uint32_t value;
            if (i == 15) value = pc_stored;
            else if (S) value = user_register(cpu, i);
            else value = cpu.r[i];
            cpu.write32(address, value);
            address += 4;
            // Updating after the first store means a base listed first is stored with its old
            // value and one listed later with its new: STMDB r1!,{r0,r1} from 0x1000 stores 0xFF8
            // for r1.
            if (W && first) cpu.r[rn] = final_base;
            first = false;
        }
    }
}

}  // namespace korvo::aica::arm7_handlers
