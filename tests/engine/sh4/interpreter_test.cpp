/*
 * Runs short hand-assembled SH-4 programs and checks how the interpreter ends a run, counts
 * cycles, polls for events and hands control to translated code or to hooks. A typical test loads
 * words at kCode, sets registers, runs towards a stop address and then inspects the context and
 * statistics. Installed hooks record event checks and traps; without them the bare harness
 * behaviour is tested. The stop address is matched against certain control transfers, not against
 * each fetched instruction, so many programs end in a branch to kStop.
 */
#include "engine/sh4/interpreter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "sh4_test_machine.h"

namespace korvo::sh4 {
namespace {

using test::kCode;
using test::Machine;
using test::RecordingHooks;
using test::ScopedHooks;

constexpr uint16_t kNop = 0x0009;
constexpr uint16_t kRts = 0x000B;
// Close enough for a BRA from the test code: from kCode the displacement is (0x800 - 4) / 2 =
// 0x3FE, well inside the signed 12-bit field.
constexpr uint32_t kStop = kCode + 0x800;

// BRA/BSR word at pc reaching target.
uint16_t bra(uint32_t pc, uint32_t target) { return 0xA000 | (((target - pc - 4) / 2) & 0xFFF); }
// The displacement counts words from pc + 4, and the mask keeps backward targets correct through
// unsigned wraparound. A branch to itself gives (0 - 4) / 2, which masks to 0xFFE, or -2 words.
uint16_t bsr(uint32_t pc, uint32_t target) { return 0xB000 | (((target - pc - 4) / 2) & 0xFFF); }

// Turns a failing run into its message. A run that ends normally yields a text that matches none
// of the expected messages, so the comparison in the caller fails.
std::string failure_text(Machine& machine, uint32_t stop_pc, const InterpOptions& options = {}) {
    try {
        machine.run(stop_pc, options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(Interpreter, BraToStopReturnsAfterItsSlotWithPcAtTheBranch) {
    Machine machine;
    machine.load({bra(kCode, kStop), 0xE305});  // bra kStop; mov #5,r3
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    // The pc stays on the branch that hit the stop address; it moves neither to the slot nor to
    // the target.
    EXPECT_EQ(machine.ctx.pc, kCode);
    EXPECT_EQ(machine.ctx.r[3], 5u);
    EXPECT_EQ(machine.stats.instructions, 2u);
    EXPECT_EQ(machine.ctx.cycles, 2u);
    EXPECT_EQ(machine.stats.entries, 1u);
}

TEST(Interpreter, CallsAreNotComparedWithTheStopAddress) {
    Machine machine;
    const uint32_t callee = kCode + 0x100;
    // The BSR and the later BRA have the same target, which is also the stop address. The call
    // must enter the callee and return to kCode + 4, where the plain branch ends the run.
    machine.load({bsr(kCode, callee), kNop, bra(kCode + 4, callee), kNop});
    machine.load(callee, {0xE407, kRts, kNop});  // mov #7,r4; rts; nop
    EXPECT_EQ(machine.run(callee), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.r[4], 7u);  // the callee ran
    EXPECT_EQ(machine.ctx.pc, kCode + 4);
}

TEST(Interpreter, OnlyTransfersAreComparedWithTheStopAddress) {
    Machine machine;
    // bt/s (not taken); nop; mov #1,r5 (at the stop address); rts; nop
    machine.load({0x8D10, kNop, 0xE501, kRts, kNop});
    machine.ctx.t = 0;
    // Falling through to kCode + 4 must not stop, or r5 would stay 0. The RTS then transfers to
    // the same address and does stop.
    machine.ctx.pr = kCode + 4;
    EXPECT_EQ(machine.run(kCode + 4), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.r[5], 1u);
    EXPECT_EQ(machine.ctx.pc, kCode + 6);  // stopped by the RTS
}

TEST(Interpreter, InstructionLimit) {
    Machine single;
    single.load({0xE101, 0xE202});
    InterpOptions options;
    // The limit is tested between whole steps. A plain instruction ends the first run after one,
    // but a branch and its slot cannot be parted, so the second run executes two and leaves pc at
    // the branch target.
    options.max_instructions = 1;
    EXPECT_EQ(single.run(kStop, options), kInterpLimitReached);
    EXPECT_EQ(single.ctx.r[1], 1u);
    EXPECT_EQ(single.ctx.r[2], 0u);
    EXPECT_EQ(single.ctx.pc, kCode + 2);

    Machine delayed;
    delayed.load({bra(kCode, kCode + 0x40), 0xE303});
    EXPECT_EQ(delayed.run(kStop, options), kInterpLimitReached);
    EXPECT_EQ(delayed.stats.instructions, 2u);
    EXPECT_EQ(delayed.ctx.r[3], 3u);
    EXPECT_EQ(delayed.ctx.pc, kCode + 0x40);
}

// The return target is latched before the slot runs. If PR were read afterwards, control would go
// to 0x8C123456, the value the slot loads, and never match kStop.
TEST(Interpreter, RtsTakesPrBeforeItsSlotReloadsIt) {
    Machine machine;
    machine.load({kRts, 0x4F26});  // rts; lds.l @r15+,pr
    machine.ctx.pr = kStop;
    machine.ctx.r[15] = 0x8C100000;
    machine.mem.put32(0x8C100000, 0x8C123456);
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.pr, 0x8C123456u);
    EXPECT_EQ(machine.ctx.r[15], 0x8C100004u);
}

TEST(Interpreter, CountsCyclesAndChecksEventsOnBackEdges) {
    RecordingHooks hooks;
    // Zero is never later than the cycle count, so the next check is due again at once.
    hooks.next_event_after_check = 0;  // every event point calls
    ScopedHooks installed(&hooks);
    Machine machine;
    machine.ctx.next_event = 0;
    // mov #10,r1; loop: nop; add #1,r2; dt r1; bf loop; rts; nop
    machine.load({0xE10A, kNop, 0x7201, 0x4110, 0x8BFB, kRts, kNop});
    machine.ctx.pr = kStop;
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.r[2], 10u);
    // A pass is three plain instructions plus a taken BF at 2, or an untaken one at 1: 9 * 5 + 4 =
    // 49. The leading MOV adds 1, and RTS with its slot adds 2.
    EXPECT_EQ(machine.ctx.cycles, 1u + 49u + 2u);  // nine passes at 5, the last at 4
    ASSERT_EQ(hooks.event_pcs.size(), 10u);       // entry and nine back-edges
    EXPECT_EQ(hooks.event_pcs[0], kCode);
    EXPECT_EQ(hooks.event_pcs[1], kCode + 2);
    // The check happens after the branch has been charged: 1 for the MOV and 5 for the first pass.
    EXPECT_EQ(hooks.event_cycles[1], 1u + 5u);
}

TEST(Interpreter, ForwardBranchesMakeNoEventCheck) {
    RecordingHooks hooks;
    hooks.next_event_after_check = 0;
    ScopedHooks installed(&hooks);
    Machine machine;
    machine.ctx.next_event = 0;
    // T is set so that BT skips both NOPs and lands on the BRA at kCode + 6.
    machine.ctx.t = 1;
    // bt +2 (taken, forward); nop; nop; bra kStop; nop
    machine.load({0x8901, kNop, kNop, bra(kCode + 6, kStop), kNop});
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    EXPECT_EQ(hooks.event_pcs.size(), 1u);  // the entry only
    EXPECT_EQ(machine.ctx.cycles, 2u + 2u);  // taken BT counts 2, BRA and slot 2
}

// Serves as the body of a translated function; 42 in r6 shows that native code ran.
void set_r6(Context& ctx, Memory&) { ctx.r[6] = 42; }
// Leaves native code by exception, naming the guest address where execution should go on.
void throw_to_resume_point(Context&, Memory&) { throw NonLocalReturn{kCode + 0x200}; }

// JMP leaves PR alone, so when the native function returns, the run goes on at PR as if the callee
// had done an RTS. If PR is the stop address, the run ends there; otherwise interpretation resumes
// at PR.
TEST(Interpreter, JumpToATranslatedEntryRunsItAsATailCall) {
    // Each test that registers a function uses its own address, so the entries cannot be confused.
    const uint32_t native = 0x8C400000;
    const TranslatedFunction row{native, set_r6, nullptr, 0, native + 0x20, nullptr};
    register_translated(&row, 1);
    InterpOptions options;
    options.call_native = true;

    Machine to_stop;
    to_stop.load({0x412B, kNop});  // jmp @r1; nop
    to_stop.ctx.r[1] = native;
    to_stop.ctx.pr = kStop;
    EXPECT_EQ(to_stop.run(kStop, options), kInterpReachedStop);
    EXPECT_EQ(to_stop.ctx.r[6], 42u);
    EXPECT_EQ(to_stop.stats.native_calls, 1u);

    Machine continuing;
    continuing.load({0x412B, kNop});
    continuing.load(kCode + 8, {bra(kCode + 8, kStop), 0xE709});
    continuing.ctx.r[1] = native;
    continuing.ctx.pr = kCode + 8;
    EXPECT_EQ(continuing.run(kStop, options), kInterpReachedStop);
    EXPECT_EQ(continuing.ctx.pc, kCode + 8);
    EXPECT_EQ(continuing.ctx.r[7], 9u);

    // Without call_native and outside the window the target is interpreted.
    Machine interpreted;
    interpreted.load({0x412B, kNop});
    interpreted.load(native, {bra(native, native + 0x40), 0xE603});
    interpreted.ctx.r[1] = native;
    // The address is still registered, but the default options do not allow the native call. The
    // guest words loaded there run instead and leave 3 in r6, not 42.
    EXPECT_EQ(interpreted.run(native + 0x40), kInterpReachedStop);
    EXPECT_EQ(interpreted.ctx.r[6], 3u);
    EXPECT_EQ(interpreted.stats.native_calls, 0u);
}

TEST(Interpreter, CallIntoTheNativeWindowContinuesAfterTheSlot) {
    const uint32_t native = 0x8C410000;
    const TranslatedFunction row{native, set_r6, nullptr, 0, native + 0x20, nullptr};
    register_translated(&row, 1);
    Machine machine;
    machine.load({0x410B, 0xE201, bra(kCode + 4, kStop), kNop});  // jsr @r1; mov #1,r2
    machine.ctx.r[1] = native;
    InterpOptions options;
    // The window covers just the entry address and is enough to permit the native call, with
    // call_native left at its default.
    options.native_lo = native;
    options.native_hi = native + 2;
    EXPECT_EQ(machine.run(kStop, options), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.r[6], 42u);
    EXPECT_EQ(machine.ctx.r[2], 1u);
    // JSR sets PR to the address after its slot, and the run resumes there once the native
    // function returns.
    EXPECT_EQ(machine.ctx.pr, kCode + 4);
    EXPECT_EQ(machine.ctx.pc, kCode + 4);
    EXPECT_EQ(machine.stats.native_calls, 1u);
}

TEST(Interpreter, NonLocalReturnFromANativeCall) {
    const uint32_t native = 0x8C420000;
    const TranslatedFunction row{native, throw_to_resume_point, nullptr, 0, native + 0x20, nullptr};
    register_translated(&row, 1);
    InterpOptions options;
    options.call_native = true;
    // With this set, the interpreter catches the exception and resumes at the address it carries;
    // otherwise the exception passes to the caller of run.
    options.catch_non_local = true;

    RecordingHooks hooks;
    hooks.next_event_after_check = 0;
    ScopedHooks installed(&hooks);
    Machine caught;
    caught.ctx.next_event = 0;
    caught.load({0x410B, kNop});
    caught.load(kCode + 0x200, {bra(kCode + 0x200, kStop), 0xE805});
    caught.ctx.r[1] = native;
    EXPECT_EQ(caught.run(kStop, options), kInterpReachedStop);
    EXPECT_EQ(caught.ctx.r[8], 5u);
    // One check comes from the entry and one from the resume point, which counts as an event point
    // although no backward branch ran.
    ASSERT_EQ(hooks.event_pcs.size(), 2u);
    EXPECT_EQ(hooks.event_pcs[1], kCode + 0x200);

    Machine thrown;
    thrown.load({0x410B, kNop});
    thrown.ctx.r[1] = native;
    options.catch_non_local = false;
    EXPECT_THROW(thrown.run(kStop, options), NonLocalReturn);
    // The call is counted before it is made, so it shows even though the function never returned.
    EXPECT_EQ(thrown.stats.native_calls, 1u);
}

TEST(Interpreter, WordsThatCannotRunFailWithTheirWordAndAddress) {
    struct Case {
        std::initializer_list<uint16_t> code;
        const char* message;
    };
    const Case cases[] = {
        {{0xFFFF}, "unimplemented instruction 0xffff at 0x8c010000"},
        {{kNop, 0x413A}, "unimplemented instruction 0x413a at 0x8c010002"},  // ldc r1,sgr
        {{0x4136}, "unimplemented instruction 0x4136 at 0x8c010000"},        // ldc.l @r1+,sgr
        {{0x0038}, "unimplemented instruction 0x0038 at 0x8c010000"},        // ldtlb
        {{0xA010, 0x410B}, "unimplemented instruction 0x410b at 0x8c010002"}, // jsr in a slot
        {{0x000B, 0x8901}, "unimplemented instruction 0x8901 at 0x8c010002"}, // bt in a slot
        {{0x001B}, "unimplemented instruction 0x001b at 0x8c010000"},        // sleep, no events
    };
    for (const Case& c : cases) {
        Machine machine;
        machine.load(c.code);
        EXPECT_EQ(failure_text(machine, kStop), c.message);
        const std::string text = c.message;
        // The message ends in a ten-character address such as 0x8c010002. The pc must equal it, so
        // for a bad word in a delay slot it points at the slot, not at the branch.
        EXPECT_EQ(machine.ctx.pc, std::stoul(text.substr(text.size() - 10), nullptr, 16));
    }
}

TEST(Interpreter, TrapaWithHooksContinuesAfterTheHandler) {
    RecordingHooks hooks;
    ScopedHooks installed(&hooks);
    Machine machine;
    machine.load({0xE101, 0xC3FF, bra(kCode + 4, kStop), kNop});  // trapa #255
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    ASSERT_EQ(hooks.trapas.size(), 1u);
    EXPECT_EQ(hooks.trapas[0], 255u);
    // The hook sees pc at the TRAPA itself; execution then goes on at the next word, kCode + 4.
    EXPECT_EQ(hooks.trapa_pcs[0], kCode + 2);
}

TEST(Interpreter, TrapaInTheBareHarnessFails) {
    Machine machine;
    // The low byte 0x13 is the trap number, which the message prints in decimal as 19.
    machine.load({0xC313});
    EXPECT_EQ(failure_text(machine, kStop),
              "TRAPA #19 at 0x8c010000 (no exception model in the bare harness)");
}

TEST(Interpreter, RteEndsAHandlerOrContinuesAtSpc) {
    RecordingHooks hooks;
    ScopedHooks installed(&hooks);
    Machine handler;
    // The hook's answer decides what RTE means: inside a handler it ends this run after the slot,
    // otherwise execution goes on at SPC.
    hooks.inside_handler = true;
    handler.load({0x002B, 0xE401});  // rte; mov #1,r4
    handler.ctx.ssr = handler.ctx.sr;
    EXPECT_EQ(handler.run(kStop), kInterpHandlerDone);
    EXPECT_EQ(handler.ctx.r[4], 1u);

    hooks.inside_handler = false;
    Machine task;
    task.load({0x002B, kNop});
    // The RTE target is also the stop address, so this branch to itself is what ends the run. Its
    // slot sets r5, which proves that the code at SPC was entered.
    task.load(kCode + 0x80, {bra(kCode + 0x80, kCode + 0x80), 0xE502});
    task.ctx.spc = kCode + 0x80;
    task.ctx.ssr = 0x40000000;
    EXPECT_EQ(task.run(kCode + 0x80), kInterpReachedStop);  // the RTE target is not compared
    EXPECT_EQ(task.ctx.r[5], 2u);
    EXPECT_EQ(task.ctx.sr, 0x40000000u);
}

TEST(Interpreter, BareHarnessRteSwapsBanksAndForcesAnEventCheck) {
    Machine machine;
    machine.load({0x002B, kNop});
    machine.load(kCode + 0x40, {bra(kCode + 0x40, kStop), kNop});
    machine.ctx.r[0] = 1;
    // Distinct values in the two banks make the swap visible: r0 must change from 1 to 2 when RB
    // changes.
    machine.ctx.r_bank[0] = 2;
    machine.ctx.spc = kCode + 0x40;
    machine.ctx.ssr = 0x500000F1;  // RB flipped, BL kept, T set
    EXPECT_EQ(machine.run(kStop), kInterpReachedStop);
    EXPECT_EQ(machine.ctx.r[0], 2u);
    EXPECT_EQ(machine.ctx.t, 1u);
    EXPECT_EQ(machine.ctx.next_event, kNoEvent);  // forced to 0, then the bare check_events
}

TEST(Interpreter, SleepSkipsToTheNextEvent) {
    RecordingHooks hooks;
    ScopedHooks installed(&hooks);
    Machine later;
    later.load({0x001B, bra(kCode + 2, kStop), kNop});
    later.ctx.next_event = 1000;
    EXPECT_EQ(later.run(kStop), kInterpReachedStop);
    ASSERT_EQ(hooks.event_pcs.size(), 1u);
    EXPECT_EQ(hooks.event_pcs[0], kCode);
    EXPECT_EQ(hooks.event_cycles[0], 1000u);
    // SLEEP moves the count up to the event at 1000, then BRA and its slot add 2.
    EXPECT_EQ(later.ctx.cycles, 1002u);

    // Both machines share the hooks, so the first run's records must go before counting again.
    hooks.event_pcs.clear();
    Machine due;
    due.load({kNop, 0x001B, bra(kCode + 4, kStop), kNop});
    due.ctx.cycles = 50;
    due.ctx.next_event = 40;
    hooks.next_event_after_check = 45;  // still due: the SLEEP checks again
    EXPECT_EQ(due.run(kStop), kInterpReachedStop);
    EXPECT_EQ(hooks.event_pcs.size(), 2u);  // entry, then SLEEP
    // An overdue event must not pull the count back to 45. NOP, SLEEP, BRA and its slot add one
    // each: 50 + 4 = 54.
    EXPECT_EQ(due.ctx.cycles, 54u);
}

}  // namespace
}  // namespace korvo::sh4
