// The console object with handlers that stand in for translated vector code:
// host rows at VBR + 0x100 and VBR + 0x600 that end with a translated RTE.

#include "engine/system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "engine/registry.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/host_fp.h"

namespace {

using korvo::System;
using korvo::sh4::Context;
using HollyIntc = korvo::holly::Intc;
namespace irq = korvo::holly::irq;

// Away from the default vector base so these rows meet no other test's code.
constexpr uint32_t kVbr = 0x8C100000;
// The guest position that SetUp loads. A handler that ends with a plain RTE must bring pc back to
// exactly this value, and a task switch is recognised by a difference from it or from kGuestSp.
constexpr uint32_t kGuestPc = 0x8C010ABC;
constexpr uint32_t kGuestSp = 0x8C00F000;
// The exception event register of the CPU core. Unlike a timer or video register, reading it does
// not bring the scheduler up to date.
constexpr uint32_t kIntevtAddr = 0xFF000028;
// Guest cycles in one scan line with the reset sync registers. It is also the first deadline of a
// new system, so next_event == kLine below means that nothing earlier is due.
constexpr uint64_t kLine = 12'711;

using Handler = std::function<void(Context&, korvo::Memory&)>;
// Globals because the registered rows are plain functions and cannot capture anything. A test
// assigns the body it needs; an empty one gives a handler that does nothing but RTE.
Handler g_interrupt_handler;
Handler g_exception_handler;

// A handler body followed by the translated form of RTE.
void run_handler(const Handler& body, Context& ctx, korvo::Memory& mem) {
    if (body) body(ctx, mem);
    // A true result ends the row as an ordinary host return, so its caller goes on where it was.
    // On false there is no host frame to return to, and the row leaves toward ctx.pc, which the
    // RTE has just set.
    if (korvo::execute_rte(ctx, mem)) return;
    korvo::non_local_return(ctx, mem, ctx.pc);
}
void interrupt_row(Context& ctx, korvo::Memory& mem) { run_handler(g_interrupt_handler, ctx, mem); }
void exception_row(Context& ctx, korvo::Memory& mem) { run_handler(g_exception_handler, ctx, mem); }

// SetUp calls this for each test, but the registry outlives a single fixture. The initialiser of a
// function-local static runs once per process, so the same addresses are not registered twice.
void register_vector_rows() {
    static const bool registered = [] {
        // Static storage keeps the rows valid until the process ends, whatever the registry holds
        // on to.
        static const korvo::TranslatedFunction rows[] = {
            {kVbr + System::kGeneralVector, exception_row, nullptr, 0, 0, nullptr},
            {kVbr + System::kInterruptVector, interrupt_row, nullptr, 0, 0, nullptr},
        };
        // The count is written by hand and must follow the number of rows above.
        korvo::register_translated(rows, 2);
        return true;
    }();
    (void)registered;
}

// Gives each test an installed system whose guest is stopped at kGuestPc with interrupts open.
// Tests put work into the two global handlers, cause an event with raise_vblank or trapa, and look
// at the context once the nested handler call is over.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_vector_rows();
        sys = std::make_unique<System>();
        sys->install();
        Context& ctx = sys->ctx;
        // Handlers are looked up from VBR, so this must agree with the registered rows: 0x8C100000
        // + 0x600 = 0x8C100600 for an interrupt.
        ctx.vbr = kVbr;
        ctx.pc = kGuestPc;
        ctx.r[15] = kGuestSp;
        korvo::sh4::write_sr(ctx, 0x40000000);  // privileged, bank 0, unmasked
        // Must follow write_sr, whose value has bit 0 clear. The full SR is then 0x40000001, which
        // lets a test see that T survives entry and return.
        ctx.t = 1;
    }
    // The handlers usually capture locals of the test by reference, so they are dropped before
    // another test could call them. RunawayHandlerNestingEndsTheRun also calls this by hand;
    // resetting an already empty pointer does nothing.
    void TearDown() override {
        g_interrupt_handler = nullptr;
        g_exception_handler = nullptr;
        sys.reset();
    }
    // Does what guest code does at a check point: runs due events, then delivers whatever
    // interrupt the SR lets in.
    void check() { sys->check_events(sys->ctx, sys->memory); }
    // Vertical blank in, routed to level 4.
    void raise_vblank() {
        sys->memory.write32(HollyIntc::kIml4nrm, 1u << irq::kVblankIn);
        sys->holly_intc.raise(irq::kVblankIn);
    }
    // Writing a 1 clears that status bit. A handler that leaves this out finds the same request
    // pending again as soon as its RTE has reopened interrupts.
    void acknowledge_vblank(korvo::Memory& mem) {
        mem.write32(HollyIntc::kIstnrm, 1u << irq::kVblankIn);
    }

    std::unique_ptr<System> sys;
};

TEST_F(SystemTest, ResetState) {
    // A second system, since SetUp has already changed the registers of the fixture's own. It is
    // not installed, and it is read directly.
    System fresh;
    // MD, RB and BL set with IMASK 15: a new CPU is privileged, on register bank 1 and accepts no
    // interrupt.
    EXPECT_EQ(korvo::sh4::full_sr(fresh.ctx), 0x700000F0u);
    // Bit 18 flushes denormals and the low bits 01 round toward zero.
    EXPECT_EQ(fresh.ctx.fpscr, 0x00040001u);
    EXPECT_EQ(fresh.ctx.next_event, 0u);
    EXPECT_EQ(fresh.ctx.pc, 0u);
    EXPECT_EQ(fresh.ctx.cycles, 0u);
    EXPECT_FALSE(fresh.in_interrupt());
    // The guest's mode is set where guest code starts, not here.
    EXPECT_EQ(_mm_getcsr() & korvo::sh4::mxcsr::kModeBits, 0u);
    std::vector<std::string> names;
    for (const auto& event : fresh.scheduler.events) names.push_back(event.name);
    EXPECT_EQ(names, (std::vector<std::string>{"tmu0", "tmu1", "tmu2", "spg-line"}));
    // The timers are idle after reset, so the earliest event is the end of the first scan line.
    EXPECT_EQ(fresh.scheduler.next_deadline(), kLine);
    // Each on-chip device answers at its registers.
    EXPECT_EQ(fresh.memory.read32(korvo::sh4::Tmu::kTcor0), 0xFFFFFFFFu);
    EXPECT_EQ(fresh.memory.read32(korvo::pvr::Spg::kLoad), 0x01060359u);
    EXPECT_EQ(fresh.memory.read32(korvo::pvr::Spg::kStatus), 0u);
    fresh.memory.write16(korvo::sh4::Intc::kIpra, 0x1234);
    EXPECT_EQ(fresh.intc.ipra, 0x1234);
    fresh.memory.write32(HollyIntc::kIml6ext, 5);
    EXPECT_EQ(fresh.holly_intc.iml6ext, 5u);
    // An access that no device claims would be counted here, so zero shows that the addresses used
    // above are mapped.
    EXPECT_EQ(fresh.memory.faults.total, 0u);
}

TEST_F(SystemTest, InstallAndUninstall) {
    EXPECT_EQ(korvo::get_hooks(), sys.get());
    { System other; }  // never installed: leaves the pointer alone
    EXPECT_EQ(korvo::get_hooks(), sys.get());
    // Destroying the installed system takes the pointer with it, so no hook can be called on a
    // dead object.
    sys.reset();
    EXPECT_EQ(korvo::get_hooks(), nullptr);
}

TEST_F(SystemTest, DeviceAccessCatchesUpButCcnAccessDoesNot) {
    // The guest clock runs ahead of the scheduler until something makes the scheduler catch up: 3
    // x 12,711 + 5 = 38,138 against 0.
    sys->ctx.cycles = 3 * kLine + 5;
    sys->memory.read32(kIntevtAddr);
    EXPECT_EQ(sys->scheduler.now, 0u);
    EXPECT_EQ(sys->memory.read32(korvo::pvr::Spg::kStatus), 3u);
    EXPECT_EQ(sys->scheduler.now, 3 * kLine + 5);
}

TEST_F(SystemTest, DeviceAccessInsideACallbackSeesTheCallbacksTime) {
    std::vector<uint64_t> seen;
    const uint32_t probe = sys->scheduler.add("probe", [&](uint64_t, uint64_t) {
        // When this runs, ctx.cycles is already 500. The read must not begin another catch-up from
        // inside the first one: the callback has to see its own time, 100.
        sys->memory.read32(korvo::sh4::Tmu::kTcnt0);
        seen.push_back(sys->scheduler.now);
    });
    // Delays count from the scheduler's present time, here 0 + 100. After the read below has moved
    // it to 500, the same delay gives 600.
    sys->scheduler.schedule(probe, 100);
    sys->ctx.cycles = 500;
    sys->memory.read32(korvo::sh4::Tmu::kTcnt0);  // through the catch-up
    sys->scheduler.schedule(probe, 100);          // at 600
    sys->ctx.cycles = 900;
    check();  // through the event check
    EXPECT_EQ(seen, (std::vector<uint64_t>{100, 600}));
    EXPECT_EQ(sys->scheduler.now, 900u);
}

// A request is accepted only if its level is above IMASK, so level 4 is also refused at IMASK 4. A
// refused request must not keep next_event at the present cycle, or the guest would stop for a
// useless check again and again.
TEST_F(SystemTest, NothingDeliverableLeavesNextEventAtTheNextDeadline) {
    raise_vblank();
    for (uint32_t sr : {0x400000F0u, 0x50000000u, 0x40000040u}) {  // IMASK 15, BL, IMASK 4
        korvo::sh4::write_sr(sys->ctx, sr);
        check();
        EXPECT_EQ(sys->interrupts, 0u) << std::hex << sr;
        EXPECT_EQ(sys->ctx.next_event, kLine) << std::hex << sr;
    }
}

TEST_F(SystemTest, InterruptRunsTheHandlerAsANestedCall) {
    Context& ctx = sys->ctx;
    // The two banks hold different values so that the bank switch shows: the handler must read
    // 0x2222, and the interrupted code must get 0x1111 back.
    ctx.r[0] = 0x1111;
    ctx.r_bank[0] = 0x2222;
    ctx.pr = 0x8C012000;
    // Copied while the handler runs, because RTE has put pc, SR and the register bank back by the
    // time check returns.
    struct Seen {
        uint32_t pc, sr, ssr, spc, sgr, intevt, r0, depth;
        bool inside;
    } seen{};
    g_interrupt_handler = [&](Context& c, korvo::Memory& mem) {
        seen = {c.pc,  korvo::sh4::full_sr(c), c.ssr, c.spc, c.sgr, mem.read32(kIntevtAddr),
                c.r[0], sys->irq_depth, sys->in_interrupt()};
        acknowledge_vblank(mem);
        // The one cost in this test. Entry and return add no cycles, so the clock must end at
        // exactly 10.
        c.cycles += 10;
    };
    raise_vblank();
    check();
    EXPECT_EQ(seen.pc, kVbr + 0x600);
    EXPECT_EQ(seen.sr, 0x70000001u);  // MD, RB, BL; T kept
    EXPECT_EQ(seen.ssr, 0x40000001u);
    EXPECT_EQ(seen.spc, kGuestPc);
    EXPECT_EQ(seen.sgr, kGuestSp);
    // External interrupt codes start at 0x200 for level 15 and go up by 0x20 for each level below
    // it: 0x200 + 11 x 0x20 = 0x360 for level 4.
    EXPECT_EQ(seen.intevt, 0x360u);
    EXPECT_EQ(seen.r0, 0x2222u);
    EXPECT_EQ(seen.depth, 1u);
    EXPECT_TRUE(seen.inside);

    EXPECT_EQ(sys->interrupts, 1u);
    EXPECT_EQ(ctx.pc, kGuestPc);
    EXPECT_EQ(korvo::sh4::full_sr(ctx), 0x40000001u);
    EXPECT_EQ(ctx.r[0], 0x1111u);
    EXPECT_EQ(ctx.cycles, 10u);
    EXPECT_EQ(ctx.next_event, kLine);
    EXPECT_FALSE(sys->in_interrupt());
    EXPECT_TRUE(sys->irq_spc_stack.empty());
    EXPECT_TRUE(sys->irq_r15_stack.empty());
    EXPECT_EQ(sys->max_irq_depth, 1u);
    EXPECT_EQ(sys->task_switches, 0u);
}

// A request nobody acknowledges is pending again after each RTE. The limit on deliveries makes
// check_events return, so that the guest can execute something between two bursts.
TEST_F(SystemTest, UnacknowledgedInterruptIsDeliveredAtMost65TimesPerCheck) {
    int entries = 0;
    g_interrupt_handler = [&](Context& c, korvo::Memory&) {
        ++entries;
        c.cycles += 2;
    };
    raise_vblank();
    check();
    EXPECT_EQ(entries, 65);
    EXPECT_EQ(sys->interrupts, 65u);
    // 65 entries of 2 cycles each give the 130 cycles below.
    EXPECT_EQ(sys->ctx.cycles, 130u);
    // The request is still pending, so the next check is due at once and not at the next scan
    // line.
    EXPECT_EQ(sys->ctx.next_event, sys->ctx.cycles);
    sys->ctx.cycles += 3;  // the guest gets on between bursts
    check();
    EXPECT_EQ(entries, 130);
    EXPECT_EQ(sys->ctx.pc, kGuestPc);
}

TEST_F(SystemTest, TrapaEntersTheGeneralVector) {
    uint32_t pc = 0, tra = 0, expevt = 0;
    bool inside = false;
    g_exception_handler = [&](Context& c, korvo::Memory& mem) {
        pc = c.pc;
        tra = mem.read32(0xFF000020);
        expevt = mem.read32(0xFF000024);
        inside = sys->in_interrupt();
    };
    sys->trapa(sys->ctx, sys->memory, 0x123);  // only the low 8 bits count
    EXPECT_EQ(pc, kVbr + 0x100);
    // 0x123 is cut to 0x23, and the register holds the trap number shifted left by two: 0x23 x 4 =
    // 0x8C.
    EXPECT_EQ(tra, 0x8Cu);
    EXPECT_EQ(expevt, 0x160u);
    EXPECT_TRUE(inside);
    EXPECT_EQ(sys->traps, 1u);
    EXPECT_EQ(sys->interrupts, 0u);
    // The return address is what ctx.pc held when trapa was called. Nothing is added for the TRAPA
    // instruction, so a caller must set pc to the place where it wants to go on.
    EXPECT_EQ(sys->ctx.pc, kGuestPc);
    EXPECT_EQ(sys->ctx.next_event, kLine);
}

TEST_F(SystemTest, HandlersNestAsHostRecursion) {
    std::vector<uint32_t> depths;
    g_exception_handler = [&](Context&, korvo::Memory&) { depths.push_back(sys->irq_depth); };
    g_interrupt_handler = [&](Context& c, korvo::Memory& mem) {
        depths.push_back(sys->irq_depth);
        acknowledge_vblank(mem);
        // A handler that lets exceptions nest keeps its own SSR and SPC.
        const uint32_t ssr = c.ssr, spc = c.spc;
        // A position inside the handler, which becomes the return address of the nested trap.
        c.pc = kVbr + 0x6F0;
        sys->trapa(c, mem, 1);
        // The nested trap has overwritten both. If they stayed so, this handler's own RTE would
        // aim at 0x8C1006F0 instead of kGuestPc and would count as a task switch.
        c.ssr = ssr;
        c.spc = spc;
        depths.push_back(sys->irq_depth);
    };
    raise_vblank();
    check();
    // Depth 1 in the interrupt, 2 in the trap inside it, and 1 again once the trap has returned.
    EXPECT_EQ(depths, (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(sys->max_irq_depth, 2u);
    EXPECT_EQ(sys->irq_depth, 0u);
    EXPECT_EQ(sys->ctx.pc, kGuestPc);
    EXPECT_EQ(sys->task_switches, 0u);
}

// An RTE returns to the interrupted code only if both pc and stack pointer match what was saved on
// entry. A difference in either one means the guest has changed tasks, and the host frames of the
// old task are abandoned by throwing.
TEST_F(SystemTest, RteToAnotherTaskIsANonLocalReturn) {
    struct Case {
        uint32_t new_spc;
        uint32_t new_sp;
    };
    // A new pc, a new stack, and both.
    const Case cases[] = {{0x8C020000, kGuestSp}, {kGuestPc, 0x8C00E000}, {0x8C030000, 0x8C00D000}};
    for (const Case& c : cases) {
        g_interrupt_handler = [&](Context& ctx, korvo::Memory& mem) {
            acknowledge_vblank(mem);
            ctx.spc = c.new_spc;
            ctx.r[15] = c.new_sp;
        };
        // The case before left the context on another task. Both values go back so that the saved
        // pair is the same for each case.
        sys->ctx.pc = kGuestPc;
        sys->ctx.r[15] = kGuestSp;
        raise_vblank();
        uint32_t target = 0;
        try {
            check();
            ADD_FAILURE() << "no task switch";
        } catch (const korvo::sh4::NonLocalReturn& ret) {
            target = ret.target;
        }
        EXPECT_EQ(target, c.new_spc);
        // The context already describes the new task when the exception arrives, so the catcher
        // only has to start running at the target.
        EXPECT_EQ(sys->ctx.pc, c.new_spc);
        // The nesting is undone although the handler was left by an exception. A leftover entry
        // would be compared with the next handler's RTE.
        EXPECT_EQ(sys->irq_depth, 0u);
        EXPECT_TRUE(sys->irq_spc_stack.empty());
        EXPECT_TRUE(sys->irq_r15_stack.empty());
    }
    EXPECT_EQ(sys->task_switches, 3u);
    ASSERT_EQ(sys->task_switch_log.size(), 3u);
    const System::TaskSwitch& last = sys->task_switch_log[2];
    EXPECT_EQ(last.from_pc, kGuestPc);
    EXPECT_EQ(last.from_sp, kGuestSp);
    EXPECT_EQ(last.to_pc, 0x8C030000u);
    EXPECT_EQ(last.to_sp, 0x8C00D000u);
}

TEST_F(SystemTest, TaskSwitchLogKeepsTheFirstEight) {
    // Moves the return address on by 0x100, so that each of the nine traps ends as a task switch.
    // The counter goes on to nine while the log stops at eight.
    g_exception_handler = [](Context& ctx, korvo::Memory&) { ctx.spc += 0x100; };
    for (int i = 0; i < 9; ++i) {
        EXPECT_THROW(sys->trapa(sys->ctx, sys->memory, 0), korvo::sh4::NonLocalReturn);
    }
    EXPECT_EQ(sys->task_switches, 9u);
    EXPECT_EQ(sys->task_switch_log.size(), 8u);
}

TEST_F(SystemTest, ExceptionOutOfAHandlerRestoresTheNesting) {
    // An ordinary host error, not a task switch. The handler never reaches its RTE, so the depth
    // and both stacks can only be put right while the exception unwinds; max_irq_depth keeps the
    // highest value reached.
    g_interrupt_handler = [](Context&, korvo::Memory&) { throw std::runtime_error("stop"); };
    raise_vblank();
    EXPECT_THROW(check(), std::runtime_error);
    EXPECT_EQ(sys->irq_depth, 0u);
    EXPECT_TRUE(sys->irq_spc_stack.empty());
    EXPECT_TRUE(sys->irq_r15_stack.empty());
    EXPECT_EQ(sys->max_irq_depth, 1u);
}

// A handler that lets its own exception in again recurses without end: the
// run stops with an error at a fixed depth instead of overflowing the stack.
TEST_F(SystemTest, RunawayHandlerNestingEndsTheRun) {
    struct Case {
        const char* name;
        bool interrupt;
        bool interpreted;
        const char* error;
    };
    const Case cases[] = {
        {"trapa in the trapa handler", false, false,
         "exception handlers nested 256 deep: code 0x160 at pc 0x8c100100"},
        {"unacknowledged interrupt re-enabled", true, false,
         "exception handlers nested 256 deep: code 0x360 at pc 0x8c100600"},
        {"interpreted trapa in the trapa handler", false, true,
         "exception handlers nested 256 deep: code 0x160 at pc 0x8c100100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case on a new system, whose max_irq_depth is 0 again. Replacing the old
        // system clears the hook pointer, and the install that follows sets it to the new one.
        SetUp();
        g_exception_handler = [&](Context& ctx, korvo::Memory& mem) { sys->trapa(ctx, mem, 1); };
        g_interrupt_handler = [&](Context& ctx, korvo::Memory& mem) {
            // Clears BL and IMASK inside the handler, so that the request it has not acknowledged
            // gets in again at the next check.
            korvo::sh4::write_sr(ctx, 0x40000000);
            sys->check_events(ctx, mem);
        };
        sys->interpret_handlers = c.interpreted;
        // This opcode matters to the interpreted case, where the handler is fetched from guest
        // memory and the trap vector traps into itself. The other two cases run the registered
        // rows.
        sys->memory.write16(kVbr + System::kGeneralVector, 0xC301);  // TRAPA #1
        // Stays in place if nothing is thrown, so the comparison below fails with a readable text.
        std::string error = "(no error)";
        try {
            if (c.interrupt) {
                raise_vblank();
                check();
            } else {
                sys->trapa(sys->ctx, sys->memory, 1);
            }
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // The depth stops exactly at the limit: the entry that would go beyond it throws before it
        // is counted.
        EXPECT_EQ(sys->max_irq_depth, System::kMaxHandlerNesting);
        EXPECT_EQ(sys->irq_depth, 0u);
        EXPECT_TRUE(sys->irq_spc_stack.empty());
        TearDown();
    }
}

TEST_F(SystemTest, RteOutsideAHandlerIsTheArchitecturalRte) {
    Context& ctx = sys->ctx;
    ctx.r[1] = 1;
    ctx.r_bank[1] = 2;
    // The saved SR selects the other register bank, which is why r[1] must change from 1 to 2.
    ctx.ssr = 0x600000F0;  // RB set, IMASK 15
    ctx.spc = 0x8C040000;
    ctx.r[15] = 0x1234;  // nothing to compare it with
    // A value that no deadline here would give. It must be replaced by 0, which makes the guest
    // check for events at once under its new mask.
    ctx.next_event = 99;
    EXPECT_FALSE(korvo::execute_rte(ctx, sys->memory));
    EXPECT_EQ(ctx.pc, 0x8C040000u);
    EXPECT_EQ(korvo::sh4::full_sr(ctx), 0x600000F0u);
    EXPECT_EQ(ctx.r[1], 2u);
    EXPECT_EQ(ctx.next_event, 0u);  // IMASK changed
    EXPECT_EQ(sys->task_switches, 0u);
}

// An event check made by guest code in the console's mode (toward zero,
// denormals flushed): the device callbacks it runs are host code and round
// to nearest; the interrupt handler it then delivers is guest code again.
TEST_F(SystemTest, EventCallbacksRunInTheHostsModeAndHandlersInTheGuests) {
    constexpr uint32_t kConsole = korvo::sh4::guest_fp_mode(System::kResetFpscr);
    // No masked mode can equal this, so a callback that never ran fails the test as well.
    uint32_t callback_mode = ~0u;
    uint32_t handler_mode = ~0u;
    const uint32_t event = sys->scheduler.add("probe", [&](uint64_t, uint64_t) {
        callback_mode = _mm_getcsr() & korvo::sh4::mxcsr::kModeBits;
        // Raised while events are being run, so the same check must go on to deliver it.
        raise_vblank();
    });
    sys->scheduler.schedule(event, 10);
    g_interrupt_handler = [&](Context&, korvo::Memory& mem) {
        handler_mode = _mm_getcsr() & korvo::sh4::mxcsr::kModeBits;
        acknowledge_vblank(mem);
    };
    sys->ctx.cycles = 20;
    {
        // Switches the host to the guest's floating-point mode for this block and puts the earlier
        // mode back at its end, which the last check after the block relies on.
        const korvo::sh4::GuestFpScope guest(sys->ctx);
        check();
        EXPECT_EQ(_mm_getcsr() & korvo::sh4::mxcsr::kModeBits, kConsole) << "back in guest code";
    }
    EXPECT_EQ(sys->interrupts, 1u);
    EXPECT_EQ(callback_mode, 0u);
    EXPECT_EQ(handler_mode, kConsole);
    EXPECT_EQ(_mm_getcsr() & korvo::sh4::mxcsr::kModeBits, 0u);

    // The same callback run by the catch-up before a device access, here of
    // a timer register, which itself needs no switch of mode.
    callback_mode = ~0u;
    // Due at 20 + 10 = 30, with the guest clock moved to 40 below. The callback raises the
    // interrupt again, but a register read only runs events, so no handler follows.
    sys->scheduler.schedule(event, 10);
    sys->ctx.cycles += 20;
    {
        const korvo::sh4::GuestFpScope guest(sys->ctx);
        sys->memory.read32(korvo::sh4::Tmu::kTcor0);
        EXPECT_EQ(_mm_getcsr() & korvo::sh4::mxcsr::kModeBits, kConsole);
    }
    EXPECT_EQ(callback_mode, 0u);
}

}  // namespace
