// The ARM7's run loop, fetch, condition test and decode table.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_alu.h"
#include "engine/aica/arm7_decode.h"
#include "engine/aica/arm7_transfer.h"

namespace korvo::aica {

namespace {

using namespace arm7_handlers;
using Handler = void (*)(Arm7&, uint32_t);

// The trace settings are shared by every core in the process.
Arm7Watch watch;
std::once_flag watch_once;

// Picks the handler for one decode index at compile time, turning the form bits into template
// arguments so that the handler need not test them. LDR r2,[r1,#4] is 0xE5912004: its index is
// 0x590, hi is 0x59, and the class kTransferImmediate gives single_transfer with P, U and L true,
// B and W false.
template <uint32_t Index>
constexpr Handler handler_for() {
    constexpr Arm7Class kClass = arm7_decode_class(Index);
    constexpr uint32_t hi = Index >> 4;
    constexpr uint32_t lo = Index & 0xF;
    constexpr bool b24 = (hi >> 4) & 1;
    constexpr bool b23 = (hi >> 3) & 1;
    constexpr bool b22 = (hi >> 2) & 1;
    constexpr bool b21 = (hi >> 1) & 1;
    constexpr bool b20 = hi & 1;
    constexpr uint32_t kOpcode = (hi >> 1) & 0xF;
    constexpr uint32_t kShiftType = (lo >> 1) & 3;
    if constexpr (kClass == Arm7Class::kDataImmediateShift) {
        return &data_processing<kOpcode, b20, kImmediateShift, kShiftType>;
    } else if constexpr (kClass == Arm7Class::kDataRegisterShift) {
        return &data_processing<kOpcode, b20, kRegisterShift, kShiftType>;
    } else if constexpr (kClass == Arm7Class::kDataImmediate) {
        return &data_processing<kOpcode, b20, kImmediate, 0>;
    } else if constexpr (kClass == Arm7Class::kMrs) {
        return &mrs<b22>;
    } else if constexpr (kClass == Arm7Class::kMsrRegister) {
        return &msr<b22, false>;
    } else if constexpr (kClass == Arm7Class::kMsrImmediate) {
        return &msr<b22, true>;
    } else if constexpr (kClass == Arm7Class::kMultiply) {
        return &multiply<b21, b20>;
    } else if constexpr (kClass == Arm7Class::kMultiplyLong) {
        return &multiply_long<b22, b21, b20>;
    } else if constexpr (kClass == Arm7Class::kSwap) {
        return &swap<b22>;
    } else if constexpr (kClass == Arm7Class::kLoadSigned) {
        // Bit 22 chooses an immediate offset here, where the single transfers take it as the byte
        // flag.
        return &load_signed<b24, b23, b22, b21, lo == 0b1111>;
    } else if constexpr (kClass == Arm7Class::kTransferImmediate) {
        return &single_transfer<b24, b23, b22, b21, b20, false, 0>;
    } else if constexpr (kClass == Arm7Class::kTransferRegister) {
        return &single_transfer<b24, b23, b22, b21, b20, true, kShiftType>;
    } else if constexpr (kClass == Arm7Class::kBlockTransfer) {
        return &block_transfer<b24, b23, b22, b21, b20>;
    } else if constexpr (kClass == Arm7Class::kBranch) {
        return &branch<b24>;
    } else if constexpr (kClass == Arm7Class::kSwi) {
        return &software_interrupt;
    } else {
        return &undefined;
    }
}

template <std::size_t... I>
constexpr std::array<Handler, sizeof...(I)> make_handlers(std::index_sequence<I...>) {
    return {handler_for<static_cast<uint32_t>(I)>()...};
}

constexpr std::array<Handler, 4096> kHandlers = make_handlers(std::make_index_sequence<4096>{});

// For each condition, bit f is set when the condition holds for the flags
// f = N:Z:C:V.
constexpr std::array<uint16_t, 16> make_condition_table() {
    // A bit left at zero means the condition fails. Condition 0 passes when Z is set, for f = 4-7
    // and 12-15, so its entry comes out as 0xF0F0.
    std::array<uint16_t, 16> table{};
    for (uint32_t cond = 0; cond < 16; ++cond) {
        for (uint32_t f = 0; f < 16; ++f) {
            const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
            bool pass = false;
            switch (cond) {
            case 0: pass = z; break;
            case 1: pass = !z; break;
            case 2: pass = c; break;
            case 3: pass = !c; break;
            case 4: pass = n; break;
            case 5: pass = !n; break;
            case 6: pass = v; break;
            case 7: pass = !v; break;
            case 8: pass = c && !z; break;
            case 9: pass = !c || z; break;
            case 10: pass = n == v; break;
            case 11: pass = n != v; break;
            case 12: pass = !z && n == v; break;
            case 13: pass = z || n != v; break;
            case 14: pass = true; break;
            // Entry 15 stays 0, so such an instruction never runs, though execute() still charges
            // its basic cost.
            default: pass = false; break;
            }
            if (pass) table[cond] = static_cast<uint16_t>(table[cond] | (1u << f));
        }
    }
    return table;
}

constexpr std::array<uint16_t, 16> kConditions = make_condition_table();

void print_watch_line(const Arm7& cpu) {
    std::fprintf(stderr, "arm7 @%08x:", cpu.pc);
    for (int i = 0; i < 15; ++i) std::fprintf(stderr, " r%d=%08x", i, cpu.r[i]);
    std::fprintf(stderr, " mode=%02x\n", cpu.mode);
}

// Fetch, charge the basic cost, test the condition and dispatch; inlined
// into the run loop.
[[gnu::always_inline]] inline void execute(Arm7& cpu) {
    uint32_t op;
    // The mask keeps the address on a word and inside the 2 MB wave RAM: a pc of 0x200004 fetches
    // from offset 4. The copy takes the bytes in host order, which relies on a little-endian host.
    std::memcpy(&op, cpu.bus->sound_ram() + (cpu.pc & 0x1FFFFC), 4);
    cpu.pc += 4;
    cpu.cycle_budget += 6;
    // Most instructions are unconditional; only the others read the flags.
    if ((op >> 28) != 0xE) {
        const uint32_t flags =
            (uint32_t{cpu.n} << 3) | (uint32_t{cpu.z} << 2) | (uint32_t{cpu.c} << 1) | uint32_t{cpu.v};
        if (!((kConditions[op >> 28] >> flags) & 1)) return;
    }
    kHandlers[arm7_decode_index(op)](cpu, op);
}

}  // namespace

// Runs until the budget, driven negative by the cycles granted, is paid back to zero or more. The
// overrun carries over: from 0, run(10) with two instructions of 6 goes -10, -4, 2, and the next
// run(10) starts at -8.
void Arm7::run(int32_t cycles) {
    if (!running) return;
    std::call_once(watch_once, [] { watch = parse_arm7_watch(std::getenv("KORVO_ARM7_WATCH")); });
    cycle_budget -= cycles;
    if (cycle_budget >= 0) return;
    while (running) {
        if (take_fiq) [[unlikely]] {
            ++fiqs;
            // Switches banks before r14 is written, so that the return address lands in FIQ's own
            // r14 and the interrupted code keeps its link register.
            switch_mode(kModeFiq, true);
            // Four past the next instruction, as FIQ code returns with SUBS pc, lr, #4:
            // interrupted before 0x1000, r14 becomes 0x1004.
            r[14] = pc + 4;
            irq_enabled = false;
            fiq_enabled = false;
            // Left set, it would enter the FIQ again on the next pass and overwrite r14.
            take_fiq = false;
            pc = kVectorFiq;
        }
        if (pc == watch.pc && watch.count > 0) [[unlikely]] {
            --watch.count;
            print_watch_line(*this);
        }
        // Operands read r15 as two instructions ahead, 0x108 for one at 0x100. It is renewed from
        // pc every time, so only a write to pc branches.
        r[15] = pc + 8;
        ++instructions;
        execute(*this);
        if (cycle_budget >= 0) return;
    }
}

// Bypasses what run() does around an instruction: no FIQ entry, no watch, no count, and r15 stays
// as the caller left it.
void Arm7::step() { execute(*this); }

}  // namespace korvo::aica
