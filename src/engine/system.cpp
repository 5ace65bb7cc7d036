/*
 * Keeps device time in step with the CPU's cycle count and nests guest exception handlers on the
 * host stack. catch_up, hooked to device accesses by install, and check_events advance the
 * scheduler to the CPU's cycles; check_events then delivers interrupts and sets the next check
 * time. deliver_exception pushes the interrupted SPC and R15, which rte compares with the current
 * ones to tell a plain return from a task switch. The syncing flag keeps catch_up from re-entering
 * the scheduler during callbacks.
 */
#include "engine/system.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/sh4/cpu_state.h"
#include "engine/sh4/host_fp.h"

namespace korvo {
namespace {

bool trace_interrupts() {
    static const bool enabled = std::getenv("KORVO_TRACE_NONLOCAL") != nullptr;
    return enabled;
}

// Sets a flag for the lifetime of a scope, however the scope is left.
class FlagScope {
public:
    // Saving the old value lets scopes nest: an inner one does not clear the flag for the outer.
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

System::System()
    : tmu(scheduler, intc), holly_intc(intc), spg(scheduler, holly_intc) {
    memory.map_p4(sh4::Intc::kBase, sh4::Intc::kEnd, &intc);
    memory.map_p4(sh4::Tmu::kBase, sh4::Tmu::kEnd, &tmu);
    memory.map_mmio(holly::Intc::kBase, holly::Intc::kEnd, &holly_intc);
    memory.map_mmio(pvr::Spg::kHblankInt, pvr::Spg::kRegsEnd, &spg);
    memory.map_mmio(pvr::Spg::kStatus, pvr::Spg::kStatusEnd, &spg);

    ctx.sr = kResetSr;
    sh4::write_fpscr(ctx, kResetFpscr);
    ctx.next_event = 0;

    tmu.reset();
    holly_intc.reset();
    spg.reset();
}

System::~System() {
    // Another System may have been installed since, and its hooks must stay.
    if (get_hooks() == this) set_hooks(nullptr);
}

void System::install() {
    set_hooks(this);
    memory.before_mmio = [this] { catch_up(); };
}

void System::catch_up() {
    if (syncing || scheduler.now >= ctx.cycles) return;
    FlagScope scope(syncing);
    // Device accesses come often and seldom find an event due: only the
    // callbacks are host work that needs the host's floating-point mode.
    if (scheduler.next_deadline() > ctx.cycles) {
        scheduler.run_until(ctx.cycles);
        return;
    }
    const sh4::HostFpScope host_mode;
    scheduler.run_until(ctx.cycles);
}

void System::set_next_event(sh4::Context& cpu) {
    // Only an interrupt that the current SR lets through makes the next check due at once;
    // otherwise it waits for the earliest scheduled event.
    const bool deliverable = intc.highest_pending(sh4::full_sr(cpu)).found;
    cpu.next_event = deliverable ? cpu.cycles : scheduler.next_deadline();
}

void System::check_events(sh4::Context& cpu, Memory& mem) {
    if (cpu.cycles > scheduler.now) {
        // Callbacks that touch device registers see their own time. They are
        // host code (devices, the host's per-frame hook); the handlers
        // delivered below are guest code again.
        FlagScope scope(syncing);
        const sh4::HostFpScope host_mode;
        scheduler.run_until(cpu.cycles);
    }
    for (uint32_t delivered = 0; delivered < kMaxInterruptsPerCheck; ++delivered) {
        // Picked afresh each time, since the handler just run may have changed SR or the pending
        // set. If the limit ends the loop with one still deliverable, set_next_event makes another
        // check due immediately.
        const sh4::Intc::Pending pick = intc.highest_pending(sh4::full_sr(cpu));
        if (!pick.found) break;
        memory.intevt = pick.intevt;
        ++interrupts;
        deliver_exception(cpu, mem, kInterruptVector);
    }
    set_next_event(cpu);
}

void System::trapa(sh4::Context& cpu, Memory& mem, uint32_t imm) {
    memory.tra = (imm & 0xFF) << 2;
    memory.expevt = kExpevtTrapa;
    ++traps;
    deliver_exception(cpu, mem, kGeneralVector);
    // The handler may have changed SR or device state, so the next check time is worked out again.
    set_next_event(cpu);
}

void System::deliver_exception(sh4::Context& cpu, Memory& mem, uint32_t offset) {
    if (irq_depth >= kMaxHandlerNesting) {
        const uint32_t code = offset == kInterruptVector ? memory.intevt : memory.expevt;
        char text[128];
        std::snprintf(text, sizeof text,
                      "exception handlers nested %u deep: code 0x%03x at pc 0x%08x", irq_depth,
                      code, cpu.pc);
        throw std::runtime_error(text);
    }
    const uint32_t sr = sh4::full_sr(cpu);
    cpu.ssr = sr;
    cpu.spc = cpu.pc;
    cpu.sgr = cpu.r[15];
    // BL holds off further interrupts until the handler clears it; SSR keeps the value from
    // before, which rte puts back.
    sh4::write_sr(cpu, sr | sh4::kSrMd | sh4::kSrRb | sh4::kSrBl);
    const uint32_t handler = cpu.vbr + offset;
    cpu.pc = handler;
    ++irq_depth;
    if (irq_depth > max_irq_depth) max_irq_depth = irq_depth;
    // Kept apart from cpu.spc and cpu.sgr, which a nested exception overwrites.
    irq_spc_stack.push_back(cpu.spc);
    irq_r15_stack.push_back(cpu.sgr);
    const uint32_t pr_at_entry = cpu.pr;
    const uint32_t r15_at_entry = cpu.r[15];
    if (trace_interrupts()) {
        std::fprintf(stderr, "irq: vector 0x%03x at pc 0x%08x pr 0x%08x r15 0x%08x nesting %u\n",
                     offset, cpu.spc, cpu.pr, cpu.r[15], irq_depth);
    }

    // The handler's end, by RTE or by an exception passing through.
    struct Leave {
        System& system;
        sh4::Context& cpu;
        uint32_t pr_at_entry;
        uint32_t r15_at_entry;
        // Runs on a throw as well as a normal return, so when a non-local return unwinds several
        // handlers each removes its own entries and the stacks stay as deep as irq_depth.
        ~Leave() {
            if (trace_interrupts()) {
                std::fprintf(stderr, "irq done: pr 0x%08x -> 0x%08x, r15 0x%08x -> 0x%08x\n",
                             pr_at_entry, cpu.pr, r15_at_entry, cpu.r[15]);
            }
            system.irq_spc_stack.pop_back();
            system.irq_r15_stack.pop_back();
            --system.irq_depth;
        }
    } leave{*this, cpu, pr_at_entry, r15_at_entry};

    if (interpret_handlers) {
        sh4::InterpOptions options;
        // call_native stays false, so only targets in this range leave the interpreter; other
        // functions the handler calls are interpreted too.
        options.native_lo = kBiosEntryLo;
        options.native_hi = kBiosEntryHi;
        sh4::interpret_in_guest(cpu, mem, 0, options, nullptr);
    } else {
        dispatch_guest(cpu, mem, handler);
    }
}

void System::rte(sh4::Context& cpu, Memory& mem) {
    // A handler has switched tasks when it returns to another address or stack than the one
    // interrupted: entered with SPC 0x8C010000, an RTE with SPC 0x8C020000 counts. Outside a
    // handler there is nothing to compare, so RTE is a plain return.
    const bool switches_task =
        !irq_spc_stack.empty() &&
        (cpu.spc != irq_spc_stack.back() || cpu.r[15] != irq_r15_stack.back());
    sh4::write_sr(cpu, cpu.ssr);
    cpu.pc = cpu.spc;
    if (!switches_task) return;
    ++task_switches;
    if (task_switch_log.size() < kTaskSwitchLogSize) {
        task_switch_log.push_back(
            {irq_spc_stack.back(), irq_r15_stack.back(), cpu.spc, cpu.r[15]});
    }
    // The host frames below belong to the interrupted task; returning normally would carry on in
    // them, so they are unwound instead.
    non_local_return(cpu, mem, cpu.spc);
}

void System::call_untranslated(sh4::Context& cpu, Memory& mem, uint32_t target) {
    // PR holds the return address, so the run ends when the function returns to its caller.
    interpret_untranslated(cpu, mem, target, cpu.pr);
}

void System::resume_untranslated(sh4::Context& cpu, Memory& mem, uint32_t pc) {
    // No transfer reaches this stop: only a handler's RTE or an exception ends it.
    interpret_untranslated(cpu, mem, pc, 0xFFFFFFFF);
}

void System::interpret_untranslated(sh4::Context& cpu, Memory& mem, uint32_t target,
                                    uint32_t stop) {
    untranslated.record(target, 4, false);
    // Logged before cpu.pc is overwritten, while it still tells where control came from.
    if (untranslated_calls.size() < kUntranslatedLogSize) {
        untranslated_calls.emplace_back(target, cpu.pc);
    }
    cpu.pc = target;
    sh4::InterpOptions options;
    options.call_native = true;

    // Counted also when the run leaves by an exception (a task switch's
    // non-local return is ordinary control flow here).
    struct AddStats {
        sh4::InterpStats& total;
        sh4::InterpStats run{};
        ~AddStats() {
            total.entries += run.entries;
            total.instructions += run.instructions;
            total.native_calls += run.native_calls;
        }
    } stats{interp_stats};
    sh4::interpret_in_guest(cpu, mem, stop, options, &stats.run);
}

}  // namespace korvo
