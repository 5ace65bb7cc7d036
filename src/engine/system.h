#pragma once
// The emulated console as one object: memory map, scheduler, on-chip devices
// and the CPU context. It is the runtime's hooks object: it brings devices up
// to the CPU's time, runs interrupt and exception handlers as nested host
// calls, carries out RTE and runs untranslated code in the interpreter.

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "engine/context.h"
#include "engine/fault_log.h"
#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/pvr/spg.h"
#include "engine/runtime.h"
#include "engine/scheduler.h"
#include "engine/sh4/interpreter.h"
#include "engine/sh4/intc.h"
#include "engine/sh4/tmu.h"

namespace korvo {

class System final : public sh4::Hooks {
public:
    // Exception entry offsets from VBR.
    static constexpr uint32_t kGeneralVector = 0x100;
    static constexpr uint32_t kInterruptVector = 0x600;
    // EXPEVT code of TRAPA.
    static constexpr uint32_t kExpevtTrapa = 0x160;
    // Interrupts delivered by one check before the guest gets to run again.
    static constexpr uint32_t kMaxInterruptsPerCheck = 65;
    // Handlers running inside handlers. A real guest stays within a handful;
    // a handler that re-enables interrupts without acknowledging its source,
    // or a TRAPA inside the TRAPA handler, recurses without end and would
    // overflow the host stack.
    static constexpr uint32_t kMaxHandlerNesting = 256;
    static constexpr uint32_t kResetSr = 0x700000F0;      // MD, RB, BL, IMASK 15
    static constexpr uint32_t kResetFpscr = 0x00040001;   // DN, round toward zero
    static constexpr size_t kTaskSwitchLogSize = 8;
    static constexpr size_t kUntranslatedLogSize = 32;
    // The high-level BIOS entry points that interpreted handlers call natively.
    static constexpr uint32_t kBiosEntryLo = 0x8C001000;
    static constexpr uint32_t kBiosEntryHi = 0x8C00100C;

    struct TaskSwitch {
        uint32_t from_pc;
        uint32_t from_sp;
        uint32_t to_pc;
        uint32_t to_sp;
    };

    System();
    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Makes this the machine the runtime reaches and hooks up the catch-up
    // before device accesses.
    void install();
    // Runs the handler at VBR + offset as a nested call.
    void deliver_exception(sh4::Context& ctx, Memory& mem, uint32_t offset);

    void check_events(sh4::Context& ctx, Memory& mem) override;
    void trapa(sh4::Context& ctx, Memory& mem, uint32_t imm) override;
    void rte(sh4::Context& ctx, Memory& mem) override;
    void call_untranslated(sh4::Context& ctx, Memory& mem, uint32_t target) override;
    void resume_untranslated(sh4::Context& ctx, Memory& mem, uint32_t pc) override;
    bool in_interrupt() override { return irq_depth != 0; }

    mem::DcMemory memory;
    sched::Scheduler scheduler;
    sh4::Intc intc;
    sh4::Tmu tmu;
    holly::Intc holly_intc;
    pvr::Spg spg;
    sh4::Context ctx{};
    uint64_t interrupts = 0;
    uint64_t traps = 0;
    uint32_t irq_depth = 0;
    uint32_t max_irq_depth = 0;
    uint64_t task_switches = 0;
    bool interpret_handlers = false;
    bool syncing = false;
    std::vector<uint32_t> irq_spc_stack;
    std::vector<uint32_t> irq_r15_stack;
    std::vector<TaskSwitch> task_switch_log;
    std::vector<std::pair<uint32_t, uint32_t>> untranslated_calls;  // (target, from pc)
    FaultLog untranslated;
    sh4::InterpStats interp_stats;

private:
    void catch_up();
    void set_next_event(sh4::Context& ctx);
    void interpret_untranslated(sh4::Context& ctx, Memory& mem, uint32_t target, uint32_t stop);
};

}  // namespace korvo
