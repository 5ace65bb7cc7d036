// The exception layer: installation, the stubs, both dispatchers and the
// empty routine, translated and interpreted, with their cycle counts.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/sh4/cpu_state.h"
#include "run_both.h"

namespace korvo::test {
namespace {

using namespace layer;

constexpr uint32_t kDispatcherBMode = 0x80000000;
constexpr uint32_t kCopy = 20;  // a stub copy, its five idle instructions included

TEST(VectorInstaller, ChoosesTheDispatcherAndCountsItsCycles) {
    const struct {
        uint32_t mode;
        uint32_t dispatcher;
        uint32_t stack_word;
        uint64_t cycles;
    } cases[] = {
        {0x80000000, kDispatcherB, 0x8C1F0000, 1191},
        {0x7FFFFFFF, kDispatcherA, 0, 1190},
        {0, kDispatcherA, 0, 1190},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto m = run_both([&](LayerMachine& m) {
            m.set_word(kNesting, 5);
            m.set_word(kExceptionStackWord, 0x1234);
            sh4::Context& ctx = m.sys.ctx;
            sh4::write_sr(ctx, 0x40000051);  // IMASK 5, T
            for (int i = 8; i < 15; ++i) ctx.r[i] = 0x1000 * i;
            ctx.r[4] = c.mode;
            ctx.r[5] = 0x8C1F0000;
            m.call(kInstaller);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), c.cycles);
        EXPECT_EQ(m->word(kGeneralHandlerWord), c.dispatcher);
        EXPECT_EQ(m->word(kInterruptHandlerWord), c.dispatcher);
        EXPECT_EQ(m->word(kExceptionStackWord), c.stack_word);
        EXPECT_EQ(m->word(kNesting), 0u);
        const sh4::Context& ctx = m->sys.ctx;
        EXPECT_EQ(sh4::full_sr(ctx) & 0xF0, 0x50u) << "the caller's mask comes back";
        EXPECT_EQ(ctx.sr & 0x10000000, 0u) << "BL clear";
        for (int i = 8; i < 15; ++i) EXPECT_EQ(ctx.r[i], 0x1000u * i);
        EXPECT_EQ(ctx.r[15], kTaskStack);
        EXPECT_EQ(m->sys.memory.read32(0xFF00001C) & 0x800, 0x800u) << "instruction cache invalidated";
    }
}

TEST(VectorInstaller, CopiesEachStubWithTheWordAfterIt) {
    auto m = run_both([](LayerMachine& m) { install(m, 0); });
    const struct {
        uint32_t to;
        uint32_t from;
    } copies[] = {{kVbr + 0x100, 0x8C1CBB44}, {kVbr + 0x400, 0x8C1CBB44}, {kVbr + 0x600, 0x8C1CBB78}};
    for (const auto& c : copies) {
        for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(m->word(c.to + 4 * i), m->word(c.from + 4 * i)) << i;
    }
    EXPECT_EQ(m->word(kVbr + 0x134), m->word(0x8C1CBB78));
    EXPECT_EQ(m->word(kVbr + 0x434), m->word(0x8C1CBB78));
    EXPECT_EQ(m->word(kVbr + 0x634), m->word(0x8C1CBBAC));
    EXPECT_EQ(m->word(kVbr + 0x138), 0u) << "nothing past the extra word";
}

TEST(VectorInstaller, FillsTheSlotsOfCodes040To800WithTheDefaultHandler) {
    auto m = run_both([](LayerMachine& m) {
        for (uint32_t at = kVbr + 0x1C0; at < kVbr + 0x2D0; at += 4) m.set_word(at, 0xDEAD0000 | at);
        install(m, 0);
    });
    for (uint32_t at = kVbr + 0x1C8; at <= kVbr + 0x2C0; at += 4) {
        // The slots of codes 0x040..0x800 step by 4 bytes.
        EXPECT_EQ(m->word(at), at == kVbr + 0x224 ? kHollyInterrupt : kDefaultHandler) << std::hex << at;
    }
    EXPECT_EQ(m->word(kVbr + 0x1C4), 0xDEAD0000 | (kVbr + 0x1C4));
    EXPECT_EQ(m->word(kVbr + 0x2C4), 0xDEAD0000 | (kVbr + 0x2C4));
}

// The dispatchers look up the slot of each code with an arithmetic shift,
// so codes below 0x200 land below VBR + 0x200.
TEST(Dispatcher, FindsTheHandlerOfEachCode) {
    const struct {
        uint32_t code;
        uint32_t slot;
    } cases[] = {{0x320, 0x8C000224}, {0x040, 0x8C0001C8}, {0x1C0, 0x8C0001F8}, {0x800, 0x8C0002C0},
                 {0x400, 0x8C000240}, {0x640, 0x8C000288}};
    for (uint32_t mode : {0u, kDispatcherBMode}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.code);
            auto m = run_both([&](LayerMachine& m) {
                install(m, mode);
                m.set_word(c.slot, kRecordHandler);
                m.interrupt(c.code);
            });
            EXPECT_EQ(m->error, "");
            EXPECT_EQ(m->word(kRecord + 16), c.code) << "R4";
            EXPECT_EQ(m->word(kCurrentCode), c.code);
        }
    }
}

// Cycles of one delivery through the copy at VBR + 0x600, the dispatcher and
// the empty routine as the handler (2 cycles) or no handler.
TEST(Dispatcher, DeliveryCycles) {
    const struct {
        const char* what;
        uint32_t mode;
        uint32_t handler;
        uint64_t dispatcher;
    } cases[] = {
        {"A with a handler", 0, 0x8C1CBF50, 160},
        {"A without one", 0, 0, 155},
        {"B first level with a handler", kDispatcherBMode, 0x8C1CBF50, 185},
        {"B first level without one", kDispatcherBMode, 0, 184},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            install(m, c.mode);
            m.set_word(0x8C000240, c.handler);
            m.interrupt(0x400);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), kCopy + c.dispatcher + (c.handler ? 2 : 0));
        EXPECT_EQ(m->word(kNesting), 0u);
        EXPECT_EQ(m->sys.ctx.r[15], kTaskStack);
    }
}

// Registers and floating-point state of the interrupted code, all distinct.
void set_interrupted_state(sh4::Context& ctx) {
    sh4::write_fpscr(ctx, 0x00340001);  // FR 1, SZ 1: fr is bank 1, xf bank 0
    sh4::write_sr(ctx, 0x40000031);     // IMASK 3, T set
    for (int i = 0; i < 15; ++i) ctx.r[i] = 0x11110000 + i;
    for (int i = 0; i < 8; ++i) ctx.r_bank[i] = 0x22220000 + i;
    ctx.gbr = 0x8C0A0000;
    ctx.mach = 0x33330001;
    ctx.macl = 0x33330002;
    ctx.fpul = 0x33330003;
    ctx.ssr = 0x44440001;
    ctx.spc = 0x44440002;
    ctx.pr = 0x0C1C0880;
    for (int i = 0; i < 16; ++i) {
        ctx.fr[i] = 0x3F800000 + i;
        ctx.xf[i] = 0x40000000 + i;
    }
}

// A delivery without a handler gives the interrupted code back everything
// but SGR: its registers, both floating-point banks in place, T, and FPSCR
// (so the host's floating-point mode too).
TEST(Dispatcher, LeavesTheInterruptedStateAsItWas) {
    for (uint32_t mode : {0u, kDispatcherBMode}) {
        SCOPED_TRACE(mode);
        sh4::Context before{};
        auto m = run_both([&](LayerMachine& m) {
            install(m, mode);
            m.set_word(0x8C000240, 0);
            set_interrupted_state(m.sys.ctx);
            m.sys.ctx.pc = kInterruptedPc;
            before = m.sys.ctx;
            m.interrupt(0x400);
        });
        EXPECT_EQ(m->error, "");
        sh4::Context after = m->sys.ctx;
        // The delivery itself writes SSR and SPC; the RTE takes them back.
        EXPECT_EQ(after.ssr, 0x40000031u);
        EXPECT_EQ(after.spc, kInterruptedPc);
        after.ssr = before.ssr;
        after.spc = before.spc;
        after.sgr = before.sgr;
        after.cycles = before.cycles;
        after.next_event = before.next_event;
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        EXPECT_EQ(after.t, 1u);
        EXPECT_EQ(after.fpscr, 0x00340001u);
        EXPECT_EQ(after.fr[3], 0x3F800003u);
        EXPECT_EQ(after.xf[3], 0x40000003u);
    }
}

// What the record handler finds at its entry and the frame above its R15.
TEST(Dispatcher, HandlerEntryStateAndFrame) {
    const struct {
        const char* what;
        uint32_t mode;
        uint32_t return_point;
        uint32_t frame_top;
    } cases[] = {
        {"A: the frame below the interrupted R15", 0, 0x0C1CBC5E, kTaskStack},
        {"B: the frame on the exception stack", kDispatcherBMode, 0x0C1CBDCE, kExceptionStackTop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            install(m, c.mode);
            m.set_word(0x8C000224, kRecordHandler);
            set_interrupted_state(m.sys.ctx);
            m.interrupt(0x320);
        });
        EXPECT_EQ(m->error, "");
        const uint32_t frame = c.frame_top - 228;
        const struct {
            uint32_t offset;
            uint32_t value;
            const char* what;
        } record[] = {
            {0, 0x200, "R0"},
            {4, 0xEFFFFFFF, "R1"},
            {8, 0x24, "R2: (code - 0x200) >> 3"},
            {12, 0xFFFFFE00, "R3"},
            {16, 0x320, "R4: the code"},
            {20, kRecordHandler, "R14: the handler"},
            {24, frame, "R15: the frame's lowest word"},
            {28, 0x600000F0, "SR: MD, RB, IMASK 15, BL and T clear"},
            {32, 0x00040001, "FPSCR"},
            {36, 0, "FPUL"},
            {40, c.return_point, "PR"},
        };
        for (const auto& r : record) EXPECT_EQ(m->word(kRecord + r.offset), r.value) << r.what;

        // Interrupted FR = 1: bank 0 is what the context kept in xf.
        const struct {
            uint32_t offset;
            uint32_t value;
            const char* what;
        } words[] = {
            {224, 0x40000031, "SSR: the interrupted SR with T"},
            {220, kInterruptedPc, "SPC"},
            {216, 0x0C1C0880, "PR"},
            {212, 0x8C0A0000, "GBR"},
            {208, kVbr, "VBR"},
            {204, 0x33330001, "MACH"},
            {200, 0x33330002, "MACL"},
            {196, 0x1111000E, "R14"},
            {172, 0x11110008, "R8"},
            {168, 0x22220007, "R7 of the exception bank"},
            {140, 0x22220000, "R0 of the exception bank"},
            {136, 0x70000031, "SR at the push: MD, RB, BL, IMASK 3, T"},
            {132, 0x33330003, "FPUL"},
            {128, 0x00340001, "FPSCR"},
            {124, 0x4000000F, "FR15 of bank 0"},
            {64, 0x40000000, "FR0 of bank 0"},
            {60, 0x3F80000F, "FR15 of bank 1"},
            {0, 0x3F800000, "FR0 of bank 1"},
        };
        for (const auto& w : words) EXPECT_EQ(m->word(frame + w.offset), w.value) << w.what;
    }
}

// Dispatcher B, a handler that takes a TRAPA: the counter runs 1, 2, 1, 0,
// the nested frame goes below the first on the exception stack, and only
// the last return brings R15 back to the task stack.
TEST(Dispatcher, BNestsOnItsExceptionStack) {
    const struct {
        const char* what;
        uint32_t inner;
        uint64_t cycles;
    } cases[] = {
        // copy 20 + B 185 + outer handler 14 (its TRAPA included) + copy 20 + B nested 178 + inner 6
        {"nested with a handler", kNestedInner, 20 + 185 + 14 + 20 + 178 + 6},
        {"nested without one", 0, 20 + 185 + 14 + 20 + 177},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            install(m, kDispatcherBMode);
            m.set_word(0x8C000240, kNestedOuter);
            m.set_word(0x8C0001EC, c.inner);  // the slot of EXPEVT 0x160
            m.interrupt(0x400);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), c.cycles);
        const uint32_t outer_frame = kExceptionStackTop - 228;
        EXPECT_EQ(m->word(kNestLog), 1u) << "in the outer handler";
        EXPECT_EQ(m->word(kNestLog + 4), c.inner ? 2u : 0u) << "in the nested one";
        EXPECT_EQ(m->word(kNestLog + 8), 1u) << "back in the outer handler";
        EXPECT_EQ(m->word(kNesting), 0u) << "after the outer RTE";
        EXPECT_EQ(m->word(kNestLog + 12), outer_frame - 4);
        if (c.inner) {
            EXPECT_EQ(m->word(kNestLog + 16), outer_frame - 4 - 228);
        }
        EXPECT_EQ(m->word(kTaskStackWord), kTaskStack);
        EXPECT_EQ(m->word(kCurrentCode), 0x160u) << "the TRAPA's code was dispatched last";
        EXPECT_EQ(m->sys.ctx.r[15], kTaskStack);
        EXPECT_EQ(m->sys.max_irq_depth, 2u);
    }
}

// TRAPA reaches VBR + 0x100, whose copy stores EXPEVT; the slot of 0x160 is
// VBR + 0x1EC.
TEST(Dispatcher, TrapaRunsTheHandlerOfCode160) {
    auto m = run_both([&](LayerMachine& m) {
        install(m, 0);
        m.set_word(0x8C0001EC, 0x8C1CBF50);
        m.trapa(7);
    });
    EXPECT_EQ(m->error, "");
    EXPECT_EQ(m->word(kCurrentCode), 0x160u);
    EXPECT_EQ(m->last_cycles(), kCopy + 160 + 2);
}

// The templates and their copies on their own: each jumps through its
// handler word in memory (here to the empty routine, 2 cycles), except the
// interrupt template, which goes to dispatcher A whatever its word holds.
TEST(StubTemplates, TemplatesCountFifteenCyclesAndCopiesTwenty) {
    const struct {
        const char* what;
        uint32_t entry;
        uint32_t handler_word;
        uint32_t save_word;
        uint32_t code;  // EXPEVT for the general stub, INTEVT for the interrupt one
        uint64_t cycles;
    } cases[] = {
        {"general template", kGeneralTemplate, kGeneralHandlerWord, 0x8C1CBB70, 0x0E0, 15},
        {"copy at VBR + 0x100", 0x0C000100, kVbr + 0x130, kVbr + 0x12C, 0x0E0, 20},
        {"copy at VBR + 0x400", 0x0C000400, kVbr + 0x430, kVbr + 0x42C, 0x0E0, 20},
        {"copy at VBR + 0x600", 0x0C000600, kVbr + 0x630, kVbr + 0x62C, 0x320, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            install(m, 0);
            m.sys.memory.expevt = 0x0E0;
            m.sys.memory.intevt = 0x320;
            m.set_word(c.handler_word, 0x8C1CBF50);
            m.sys.ctx.r[0] = 0xAAAA0000;
            m.sys.ctx.r[1] = 0xBBBB0000;
            m.call(c.entry);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), c.cycles + 2);
        EXPECT_EQ(m->word(kCurrentCode), c.code);
        EXPECT_EQ(m->word(c.save_word), 0xAAAA0000u) << "R0 save word";
        EXPECT_EQ(m->word(kTaskStack - 4), 0xBBBB0000u) << "R1 pushed";
        EXPECT_EQ(m->sys.ctx.r[0], 0xAAAA0000u);
        EXPECT_EQ(m->sys.ctx.r[1], 0x8C1CBF50u);
        EXPECT_EQ(m->sys.ctx.r[15], kTaskStack - 4);
    }
}

TEST(StubTemplates, InterruptTemplateGoesToDispatcherA) {
    // Translated only: the template's handler word is a constant there. A
    // with no handler for the code returns with RTE outside a delivery, to
    // SPC: the empty routine, which returns to the caller.
    LayerMachine m(Runner::kTranslated);
    m.set_word(kInterruptHandlerWord, 0x8C00F000);
    m.set_word(0x8C000240, 0);
    m.sys.memory.intevt = 0x400;
    sh4::Context& ctx = m.sys.ctx;
    ctx.ssr = sh4::full_sr(ctx);
    ctx.spc = kEmptyRoutine;
    m.call(kInterruptTemplate);
    EXPECT_EQ(m.error, "");
    EXPECT_EQ(m.last_cycles(), 15u + 155u + 2u);
    EXPECT_EQ(m.word(kCurrentCode), 0x400u);
}

TEST(EmptyRoutine, TakesTwoCyclesAndChangesNothingElse) {
    sh4::Context before{};
    auto m = run_both([&](LayerMachine& m) {
        set_interrupted_state(m.sys.ctx);
        before = m.sys.ctx;
        m.call(kEmptyRoutine);
    });
    EXPECT_EQ(m->last_cycles(), 2u);
    sh4::Context after = m->sys.ctx;
    after.cycles = before.cycles;
    after.next_event = before.next_event;
    after.pc = before.pc;
    after.pr = before.pr;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
}

}  // namespace
}  // namespace korvo::test
