// The default handler: it unwinds the dispatcher's frame itself and passes
// the exception on to 0xAC000010, where a host row ends the run with the
// exception's code and the interrupted PC.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sh4/cpu_state.h"
#include "run_both.h"

namespace korvo::test {
namespace {

using namespace layer;

TEST(DefaultHandler, UnwindsAndEndsTheRunNamingCodeAndPc) {
    const struct {
        const char* what;
        uint32_t mode;
        bool nested;
        uint64_t cycles;
        uint32_t nesting_after;
    } cases[] = {
        // copy 20 + A up to the call 89 + default handler 83
        {"no exception stack", 0, false, 20 + 89 + 83, 0},
        // copy 20 + B up to the call 107 + default handler 89 (counter reaches 0)
        {"exception stack, outermost", 0x80000000, false, 20 + 107 + 89, 0},
        // ... + outer handler up to its TRAPA 7 + copy 20 + nested B up to the call 100 + 88
        {"exception stack, nested", 0x80000000, true, 20 + 107 + 7 + 20 + 100 + 88, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scenario = [&](LayerMachine& m) {
            install(m, c.mode);
            if (c.nested) m.set_word(0x8C000240, kNestedOuter);  // its TRAPA finds the default handler
            m.interrupt(0x400);
        };
        auto m = std::make_unique<LayerMachine>(Runner::kTranslated);
        scenario(*m);
        // Interpreted handlers call only the BIOS's host rows natively: the
        // interpreter runs into the word at 0xAC000010 (one cycle more) and
        // stops there. Up to the jump the two runs agree.
        LayerMachine interpreted(Runner::kInterpreted);
        scenario(interpreted);
        EXPECT_NE(interpreted.error.find("0xac000010"), std::string::npos) << interpreted.error;
        EXPECT_EQ(interpreted.last_cycles(), m->last_cycles() + 1);
        interpreted.error = m->error;
        interpreted.sys.ctx.cycles = m->sys.ctx.cycles;
        EXPECT_EQ(compare_machines(*m, interpreted), "");

        const uint32_t code = c.nested ? 0x160 : 0x400;
        char expected[64];
        std::snprintf(expected, sizeof expected, "unhandled exception 0x%03x at pc 0x%08x", code,
                      c.nested ? 0x0C1C038Cu : kInterruptedPc);  // a TRAPA's own address
        EXPECT_EQ(m->error, expected);
        EXPECT_EQ(m->last_cycles(), c.cycles);
        EXPECT_EQ(m->word(kNesting), c.nesting_after);
        const sh4::Context& ctx = m->sys.ctx;
        EXPECT_EQ(sh4::full_sr(ctx) & 0xF00000F0, 0x700000F0u) << "MD, RB, BL, IMASK 15";
        if (!c.nested) {
            // The registers of exception entry: the interrupted R15, SPC and PR.
            EXPECT_EQ(ctx.r[15], kTaskStack);
            EXPECT_EQ(ctx.spc, kInterruptedPc);
            EXPECT_EQ(ctx.pr, kHarnessReturn);
            EXPECT_EQ(ctx.fpscr, 0x00040001u);
        }
    }
}

}  // namespace
}  // namespace korvo::test
