/*
 * Drives the guest runtime with two small functions registered under fixed guest addresses and
 * watches registers, pc, pr and cycles to see which path control took. A call goes through
 * dispatch_guest into a function body; a body whose pr at the end differs from its pr at entry
 * leaves through non_local_return, and run_guest picks the run up again at the new target. The
 * runtime keeps its hooks, interpreter range and registered rows outside the Context, so tests
 * that change hooks or range have to be undone before the next one. The trace tests run in child
 * processes and are judged by exit code, stderr or the written file.
 */
#include "engine/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "test_memory.h"

// Hand-written functions in the generated shape: pr0, entry check, resume
// switch, body, and the return check at each RTS.
namespace {

using korvo::Memory;
using korvo::sh4::Context;

// Global because it outlives the hooks object of a single test; SetUp empties it.
std::vector<uint32_t> g_checks;  // pc at each check_events the hooks saw

// fn_0c070000: saves pr in r14, calls fn_0c070100, then (at 0x0C070010)
// restores pr from r14 and returns.
void fn_0c070000_body(Context& ctx, Memory& mem, uint32_t resume) {
    // Taken before the body overwrites pr, so the check at the end compares against the caller's
    // return address.
    const uint32_t pr0 = ctx.pr;
    // The pc is stored before the call so that whoever handles the event sees the address about to
    // run: the resume point, or the function start when resume is 0.
    if (ctx.cycles >= ctx.next_event) {
        ctx.pc = resume ? resume : 0x0C070000;
        korvo::check_events(ctx, mem);
    }
    // Zero means an ordinary call and shares the label of the start address. Any address that is
    // not one of this body's own points is passed on, and the body must return at once because
    // that code has already run elsewhere.
    switch (resume) {
    case 0:
    case 0x0C070000: goto b_0c070000;
    case 0x0C070010: goto b_0c070010;
    default: korvo::resume_elsewhere(ctx, mem, resume); return;
    }
b_0c070000:
    ctx.cycles += 4;
    // Has to come before pr is set for the call, or the way back to the caller would be lost.
    ctx.r[14] = ctx.pr;
    ctx.r[1] += 1;
    ctx.pc = 0x0C070006;
    ctx.pr = 0x0C07000A;
    korvo::dispatch_guest(ctx, mem, ctx.r[4]);  // jsr @r4
    // returns here only when the callee came back to 0x0C07000A
    ctx.cycles += 1;
    ctx.r[3] += 1;
b_0c070010:
    ctx.cycles += 3;
    ctx.r[2] += 1;
    ctx.pr = ctx.r[14];
    // Compared only on an ordinary call. A resumed body starts in the middle, where pr may still
    // hold an inner return address, so pr0 says nothing about the real caller.
    if (resume == 0 && ctx.pr != pr0) korvo::non_local_return(ctx, mem, ctx.pr);
}
void fn_0c070000(Context& ctx, Memory& mem) { fn_0c070000_body(ctx, mem, 0); }

// fn_0c070100: returns to r5 instead of its caller when r5 is not 0.
void fn_0c070100_body(Context& ctx, Memory& mem, uint32_t resume) {
    const uint32_t pr0 = ctx.pr;
    if (ctx.cycles >= ctx.next_event) {
        ctx.pc = resume ? resume : 0x0C070100;
        korvo::check_events(ctx, mem);
    }
    // This body can only be entered at its start, so every other resume address goes elsewhere.
    if (resume != 0 && resume != 0x0C070100) {
        korvo::resume_elsewhere(ctx, mem, resume);
        return;
    }
    ctx.cycles += 2;
    if (ctx.r[5]) ctx.pr = ctx.r[5];
    // With r5 = 0x0C070010 and a caller that set pr to 0x0C07000A, the two differ and control
    // leaves through non_local_return instead of a plain C++ return.
    if (resume == 0 && ctx.pr != pr0) korvo::non_local_return(ctx, mem, ctx.pr);
}
void fn_0c070100(Context& ctx, Memory& mem) { fn_0c070100_body(ctx, mem, 0); }

// Each row ties a start address and an end address to both forms of the function: the plain entry
// for calls and the body that takes a resume address. 0x0C070010 lies inside the first row, which
// is how a jump there finds fn_0c070000_body.
const korvo::TranslatedFunction kRows[] = {
    {0x0C070000, fn_0c070000, nullptr, 0, 0x0C070020, fn_0c070000_body},
    {0x0C070100, fn_0c070100, nullptr, 0, 0x0C070108, fn_0c070100_body},
};
// The comma expression registers the rows during static initialization and then yields true, so
// both functions are known before the first test runs.
const bool kRegistered = (korvo::register_translated(kRows, 2), true);

// Stands in for a full machine by writing transfers down instead of performing them. A test can
// thus see which hook was reached, in what order and with which address, while the guest state
// stays as it was except where check_events and rte change it.
class RecordingHooks final : public korvo::sh4::Hooks {
public:
    void check_events(Context& ctx, Memory&) override {
        g_checks.push_back(ctx.pc);
        // Moves the next event out of reach, so later entry checks do not call the hook again.
        ctx.next_event = korvo::sh4::kNoEvent;
    }
    void trapa(Context&, Memory&, uint32_t imm) override { calls.push_back("trapa " + std::to_string(imm)); }
    void rte(Context& ctx, Memory&) override {
        calls.push_back("rte");
        ctx.pc = ctx.spc;
        // Lets a test tell whether in_interrupt was asked before or after the RTE.
        if (rte_leaves_handler) interrupted = false;
    }
    void call_untranslated(Context&, Memory&, uint32_t target) override {
        calls.push_back("call " + std::to_string(target));
    }
    void resume_untranslated(Context&, Memory&, uint32_t pc) override {
        calls.push_back("resume " + std::to_string(pc));
    }
    bool in_interrupt() override { return interrupted; }

    std::vector<std::string> calls;
    bool interrupted = false;
    bool rte_leaves_handler = false;
};

// Gives each test a zeroed Context with no event due, so the entry checks stay quiet until a test
// lowers next_event.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kRegistered);
        ctx = Context{};
        ctx.next_event = korvo::sh4::kNoEvent;
        g_checks.clear();
    }
    // The hooks are locals of the test bodies, so the runtime must let go of the pointer before
    // another test uses it.
    void TearDown() override { korvo::set_hooks(nullptr); }

    // Only std::runtime_error is turned into text; other exceptions escape to the test framework.
    // The fixed text for the case without an error makes a missing throw show up as an ordinary
    // string mismatch.
    std::string error_of(auto&& fn) {
        try {
            fn();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    Context ctx{};
    korvo::test::FlatMemory mem;
};

// The rows are registered at 0x0C addresses and called here through 0x8C ones, so finding a
// function start must ignore the segment bits.
TEST_F(Runtime, RunGuestReturnsAfterANormalCallChain) {
    // No row covers this address, so reaching it can only mean the end of the run.
    ctx.pr = 0x0C000123;
    ctx.r[4] = 0x8C070100;
    korvo::run_guest(ctx, mem, 0x8C070000);
    EXPECT_EQ(ctx.r[1], 1u);
    EXPECT_EQ(ctx.r[2], 1u);
    EXPECT_EQ(ctx.r[3], 1u);
    EXPECT_EQ(ctx.pr, 0x0C000123u);
    // 4 before the call, 2 in the callee, 1 after it and 3 at the end make 10, so each stretch ran
    // exactly once.
    EXPECT_EQ(ctx.cycles, 4u + 2 + 1 + 3);
}

// The callee ends with pr = 0x0C070010 while it was entered with 0x0C07000A. The run then
// re-enters fn_0c070000_body at that point, where r14 still holds 0x0C000123 and brings the outer
// return address back.
TEST_F(Runtime, NonLocalReturnResumesTheContainingBody) {
    ctx.pr = 0x0C000123;
    ctx.r[4] = 0x8C070100;
    ctx.r[5] = 0x0C070010;  // the callee returns past the call's continuation
    korvo::run_guest(ctx, mem, 0x8C070000);
    EXPECT_EQ(ctx.r[1], 1u);
    EXPECT_EQ(ctx.r[3], 0u);  // the code after the call never ran
    EXPECT_EQ(ctx.r[2], 1u);
    EXPECT_EQ(ctx.pr, 0x0C000123u);
    // The last write to pc is the target of the non-local return; the resumed part of the body
    // does not touch it.
    EXPECT_EQ(ctx.pc, 0x0C070010u);
}

// Here the callee's target equals the return address the run started with, so nothing is resumed
// and the end of fn_0c070000, which would raise r2, is skipped.
TEST_F(Runtime, ReturnStraightToTheRunsCallerEndsTheRun) {
    ctx.pr = 0x0C000123;
    ctx.r[4] = 0x8C070100;
    ctx.r[5] = 0x0C000123;
    korvo::run_guest(ctx, mem, 0x8C070000);
    EXPECT_EQ(ctx.r[2], 0u);
    EXPECT_EQ(ctx.pc, 0x0C000123u);
}

TEST_F(Runtime, ResumeAtAStartGoesThroughTheEntryAndInsideThroughTheBody) {
    ctx.pr = 0x0C000200;
    ctx.r[4] = 0x8C070100;
    // A resume at 0x0C070010 skips the line that saves pr, so r14 must be filled by hand.
    ctx.r[14] = 0x0C000200;
    korvo::resume_guest(ctx, mem, 0x0C070010);  // body resumed: no pr comparison
    EXPECT_EQ(ctx.r[2], 1u);
    EXPECT_EQ(ctx.r[1], 0u);
    korvo::resume_guest(ctx, mem, 0x8C070000);
    EXPECT_EQ(ctx.r[1], 1u);
}

// The address is no function start but falls within a row, so the call becomes a resume of that
// body and pc names the point it went to.
TEST_F(Runtime, DispatchInsideAFunctionSetsPcAndResumes) {
    ctx.r[14] = 0x0C000300;
    ctx.pr = 0x0C000300;
    korvo::dispatch_guest(ctx, mem, 0x0C070010);
    EXPECT_EQ(ctx.pc, 0x0C070010u);
    EXPECT_EQ(ctx.r[2], 1u);
}

// The order matters, since later texts contain the pc left by earlier steps: the failed dispatch
// keeps pc at 0x0C07000C, while the failed resume moves it to 0x8C070010, which the TRAPA text
// then shows.
TEST_F(Runtime, BareHarnessErrorsCarryTheirTexts) {
    ctx.pc = 0x0C07000C;
    EXPECT_EQ(error_of([&] { korvo::dispatch_guest(ctx, mem, 0x8C0F0000); }),
              "untranslated call target 0x8c0f0000 from pc 0x0c07000c");
    EXPECT_EQ(ctx.pc, 0x0C07000Cu);
    EXPECT_EQ(error_of([&] { korvo::resume_guest(ctx, mem, 0x8C070010); }),
              "cannot resume translated code at 0x8c070010");  // segment bits never match a point
    EXPECT_EQ(error_of([&] { korvo::raise_trapa(ctx, mem, 33); }),
              "TRAPA #33 at 0x8c070010 (no exception model in the bare harness)");
    EXPECT_EQ(error_of([&] { korvo::throw_unimplemented(ctx, 0xFFFD, 0x0C070012); }),
              "unimplemented instruction 0xfffd at 0x0c070012");
    EXPECT_EQ(ctx.pc, 0x0C070012u);
}

// A handler for std::exception between the return and the run loop would otherwise swallow the
// guest's control transfer. The pc must already equal the target when the exception arrives.
TEST_F(Runtime, NonLocalReturnIsNotAStandardException) {
    bool caught_as_nonlocal = false;
    try {
        try {
            korvo::non_local_return(ctx, mem, 0x0C000444);
        } catch (const std::exception&) {
            FAIL() << "caught by a std::exception handler";
        }
    } catch (const korvo::sh4::NonLocalReturn& nlr) {
        caught_as_nonlocal = nlr.target == 0x0C000444 && ctx.pc == 0x0C000444;
    }
    EXPECT_TRUE(caught_as_nonlocal);
}

TEST_F(Runtime, HooksReceiveUntranslatedTransfersAndEvents) {
    RecordingHooks hooks;
    korvo::set_hooks(&hooks);
    korvo::dispatch_guest(ctx, mem, 0x0C0F0000);
    korvo::resume_guest(ctx, mem, 0x8C070010);
    korvo::raise_trapa(ctx, mem, 7);
    // With cycles still 0, the test cycles >= next_event holds at the very next entry, so the call
    // below reports its start address.
    ctx.next_event = 0;
    ctx.r[5] = 0;
    fn_0c070100(ctx, mem);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"call " + std::to_string(0x0C0F0000),
                                                     "resume " + std::to_string(0x8C070010),
                                                     "trapa 7"}));
    EXPECT_EQ(g_checks, std::vector<uint32_t>{0x0C070100});

    // in_interrupt is asked before the RTE takes effect: the RTE leaves the
    // handler, so asking after it would answer false.
    hooks.interrupted = true;
    hooks.rte_leaves_handler = true;
    ctx.spc = 0x0C000500;
    EXPECT_TRUE(korvo::execute_rte(ctx, mem));
    // The call answered true although the flag is now false, which is only possible if the
    // question came first.
    EXPECT_FALSE(hooks.interrupted);  // the RTE ran
    EXPECT_EQ(ctx.pc, 0x0C000500u);
}

// Both addresses belong to a registered function, yet the range takes precedence over it, for the
// start and for an inner point alike. The hook receives the address with its segment bits
// unchanged.
TEST_F(Runtime, InterpreterOwnedTargetsGoToTheHooks) {
    RecordingHooks hooks;
    korvo::set_hooks(&hooks);
    korvo::set_interp_range(0x0C070000, 0x0C070020);
    korvo::dispatch_guest(ctx, mem, 0x8C070000);
    korvo::dispatch_guest(ctx, mem, 0x8C070010);
    // The range is kept by the runtime and TearDown does not reset it; left in place, it would
    // divert calls in other tests.
    korvo::set_interp_range(0, 0);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"call " + std::to_string(0x8C070000),
                                                     "call " + std::to_string(0x8C070010)}));
}

TEST_F(Runtime, BareCheckEventsAndRte) {
    ctx.next_event = 0;
    korvo::check_events(ctx, mem);
    EXPECT_EQ(ctx.next_event, korvo::sh4::kNoEvent);

    // Each row changes one field between sr and ssr. A next_event of 0 means the RTE asked for an
    // event check at the next entry, which happens for IMASK and BL only; RB swaps the banks
    // instead.
    struct Case {
        uint32_t sr, ssr;
        bool banks_swapped;
        uint64_t next_event;
    };
    const Case cases[] = {
        {0x700000F0, 0x500000F0, true, korvo::sh4::kNoEvent},  // RB only
        {0x700000F0, 0x700000F1, false, korvo::sh4::kNoEvent}, // T only
        {0x700000F0, 0x70000000, false, 0},                    // IMASK
        {0x700000F0, 0x600000F0, false, 0},                    // BL
    };
    for (const Case& c : cases) {
        ctx = Context{};
        ctx.next_event = korvo::sh4::kNoEvent;
        ctx.sr = c.sr;
        ctx.ssr = c.ssr;
        ctx.spc = 0x0C001000;
        // Different values in r0 and its banked twin make a swap visible.
        ctx.r[0] = 1;
        ctx.r_bank[0] = 2;
        EXPECT_FALSE(korvo::execute_rte(ctx, mem));
        EXPECT_EQ(ctx.r[0], c.banks_swapped ? 2u : 1u) << std::hex << c.ssr;
        EXPECT_EQ(ctx.next_event, c.next_event) << std::hex << c.ssr;
        // Bits outside the mask are dropped, and T is held both here and in ctx.t.
        EXPECT_EQ(ctx.sr, c.ssr & 0x700083F3);
        EXPECT_EQ(ctx.t, c.ssr & 1);
        EXPECT_EQ(ctx.pc, 0x0C001000u);
    }
}

}  // namespace

// Run in a re-executed child so the once-per-process trace settings start fresh.
class RuntimeTrace : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RuntimeTrace, ReturnTraceWritesOneLinePerCall) {
    const std::string path = ::testing::TempDir() + "korvo_return_trace.txt";
    ASSERT_EXIT(
        {
            setenv("KORVO_TRACE_RETURNS", path.c_str(), 1);
            korvo::test::FlatMemory mem;
            korvo::sh4::Context ctx{};
            for (uint32_t i = 0; i < 16; ++i) ctx.r[i] = i;
            ctx.pr = 0x8C010000;
            ctx.sr = 0x700000F0;
            ctx.t = 1;
            korvo::trace_return(ctx, mem, 0x0C010020);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The return address comes first, then r0 to r15, pr and sr. The last value is 700000f1
    // although sr was set to 0x700000F0, because T lives in ctx.t and is merged in.
    EXPECT_EQ(text.str(),
              "0c010020 00000000 00000001 00000002 00000003 00000004 00000005 00000006 00000007 "
              "00000008 00000009 0000000a 0000000b 0000000c 0000000d 0000000e 0000000f 8c010000 "
              "700000f1\n");
}

TEST_F(RuntimeTrace, UnwritableReturnTraceWritesNothing) {
    // The trace's folder is missing at the first call and exists at the
    // later ones: the file is never opened again, and nothing is printed.
    // Named alike in this process and in the re-executed child (which has
    // another pid), apart for each build's copy of the test.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("korvo_trace_folder_" + std::to_string(std::hash<std::string>{}(exe)));
    // A folder left by an earlier run would make the first open succeed. The re-executed child
    // passes through this line as well, before its own statement.
    std::filesystem::remove_all(folder);
    const std::filesystem::path path = folder / "trace.txt";
    // The pattern accepts only an empty stderr, so a warning about the failed open would fail the
    // test.
    ASSERT_EXIT(
        {
            setenv("KORVO_TRACE_RETURNS", path.c_str(), 1);
            korvo::test::FlatMemory mem;
            korvo::sh4::Context ctx{};
            korvo::trace_return(ctx, mem, 0);
            std::filesystem::create_directories(folder);
            korvo::trace_return(ctx, mem, 0);
            korvo::trace_return(ctx, mem, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_TRUE(std::filesystem::is_directory(folder));  // the child got that far
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

TEST_F(RuntimeTrace, NonLocalTraceLines) {
    ASSERT_EXIT(
        {
            setenv("KORVO_TRACE_NONLOCAL", "", 1);
            korvo::test::FlatMemory mem;
            korvo::sh4::Context ctx{};
            ctx.pc = 0x0C070104;
            ctx.r[15] = 0x8CFFFF00;
            try {
                // The trace shows the pc of the return itself, 0x0c070104, so it must be written
                // before pc is replaced by the target.
                korvo::non_local_return(ctx, mem, 0x0C070010);
            } catch (const korvo::sh4::NonLocalReturn&) {
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(3),
        "nonlocal: rts from pc 0x0c070104 to 0x0c070010 \\(r15 0x8cffff00\\)");
}
