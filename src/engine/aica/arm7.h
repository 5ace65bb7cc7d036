#pragma once
// The sound chip's ARM7 (ARMv4, ARM state only): registers and their banks,
// the run loop with its cycle budget, the FIQ input and exception entries,
// and the memory map it sees. There is no Thumb state, no coprocessor and no
// IRQ source; the FIQ is the only interrupt.

#include <cstdint>

#include "engine/aica/arm_bus.h"

namespace korvo::aica {

class Arm7 {
public:
    // Mode numbers (CPSR bits 4-0).
    static constexpr uint32_t kModeUsr = 0x10;
    static constexpr uint32_t kModeFiq = 0x11;
    static constexpr uint32_t kModeIrq = 0x12;
    static constexpr uint32_t kModeSvc = 0x13;
    static constexpr uint32_t kModeAbt = 0x17;
    static constexpr uint32_t kModeUnd = 0x1B;
    static constexpr uint32_t kModeSys = 0x1F;

    // Exception vectors.
    static constexpr uint32_t kVectorUndefined = 0x04;
    static constexpr uint32_t kVectorSwi = 0x08;
    static constexpr uint32_t kVectorFiq = 0x1C;

    // Address bit 23 selects the register block over wave RAM.
    static constexpr uint32_t kRegisterSelect = 0x00800000;
    static constexpr uint32_t kRamMask = 0x001FFFFF;
    static constexpr uint32_t kRegisterMask = 0x7FFF;

    // A banked mode's own r13, r14 and SPSR.
    struct Bank {
        uint32_t r13 = 0;
        uint32_t r14 = 0;
        uint32_t spsr = 0;
    };
    // USR and SYS share r13 and r14 and have no SPSR.
    struct UserBank {
        uint32_t r13 = 0;
        uint32_t r14 = 0;
    };

    explicit Arm7(ArmBus* bus);

    void reset();
    // Run control from the chip's hold bit: releasing a held core restarts it
    // from reset; holding it keeps its state.
    void set_running(bool run);
    // Executes until the slice of `cycles` is paid for; an overshoot is
    // carried into the next slice.
    void run(int32_t cycles);
    // One instruction; r[15] holds its address + 8.
    void step();
    void switch_mode(uint32_t new_mode, bool save_cpsr);
    void pack_cpsr();
    void unpack_cpsr();
    void undefined_instruction();
    // The chip's FIQ request and the processor's acknowledge.
    void set_fiq(bool line, uint32_t level);
    void ack_fiq();

    uint32_t read8(uint32_t address);
    uint32_t read16(uint32_t address);
    uint32_t read32(uint32_t address);
    void write32(uint32_t address, uint32_t value);
    void write8(uint32_t address, uint32_t value);

    // Counters, read by the stop report; reset does not clear them.
    uint64_t instructions = 0;
    uint64_t fiqs = 0;
    uint64_t swis = 0;
    uint64_t undefined = 0;

    ArmBus* bus;  // not owned

    uint32_t r[16] = {};
    uint32_t cpsr = 0;  // exact only after pack_cpsr(); the flags below rule
    uint32_t spsr = 0;  // the current mode's; kept as it was in USR and SYS
    Bank bank_irq;
    UserBank bank_usr;
    Bank bank_svc;
    Bank bank_abt;
    Bank bank_und;
    // The r8-r12 set not in use: FIQ's own outside FIQ mode, the common set
    // inside it.
    uint32_t shadow[5] = {};
    Bank bank_fiq;
    uint32_t pc = 0;  // next instruction to execute

    bool take_fiq = false;  // fiq_latched && fiq_enabled
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;
    bool irq_enabled = true;
    bool fiq_enabled = false;
    bool running = false;
    uint32_t mode = kModeSvc;
    // Runs while negative: run() subtracts its slice, instructions add cost.
    int32_t cycle_budget = 0;

    bool fiq_line = false;
    bool fiq_latched = false;
    uint32_t fiq_pending_level = 0;
    uint32_t fiq_level = 0;  // read by the processor at register 0x2D00
};

// KORVO_ARM7_WATCH ("pc" or "pc,count"): the address to trace and how many
// times. Read once per process, on the first run of a running core.
struct Arm7Watch {
    uint32_t pc = 0xFFFFFFFF;
    int count = 0;
};
Arm7Watch parse_arm7_watch(const char* value);

}  // namespace korvo::aica
