// Exceptions, interrupts and a task switch through relocated vector stubs,
// translated and interpreted on the console object.

#include <gtest/gtest.h>

#include "engine/registry.h"
#include "guest_harness.h"

namespace korvo::test {
namespace {

TEST(KernelProgram, RelocatedStubsAreRowsAtTheirRunAddresses) {
    for (uint32_t start : {0x0C000100u, 0x0C000400u, 0x0C000600u}) {
        const TranslatedFunction* row = find_containing_function(start, nullptr);
        ASSERT_NE(row, nullptr) << std::hex << start;
        EXPECT_EQ(row->start, start);
        EXPECT_EQ(row->end, start + 0x28);
    }
}

TEST(KernelProgram, TranslatedComputesTheExpectedResults) {
    const GuestOutcome run = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, false);
    ASSERT_EQ(run.error, "");
    const uint32_t results = KORVO_GUEST_RESULTS;
    const struct {
        uint32_t offset;
        uint32_t value;
        const char* what;
    } cases[] = {
        {0, 0x160, "EXPEVT stored by the general-exception stub"},
        {4, 5 << 2, "TRA"},
        {8, 1, "exception handler runs"},
        {12, 0x400, "INTEVT stored by the interrupt stub"},
        {20, 1, "task A's count when the interrupt switched tasks"},
        {24, 21, "system call through 0x8C0000B0"},
        {28, 128, "last word sent by the store queue"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_word(run, results + c.offset), c.value) << c.what;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_word(run, 0x0C0F0000 + 4 * i), 1u << i);
}

TEST(KernelProgram, TranslatedMatchesInterpreted) {
    for (bool trace_writes : {false, true}) {
        SCOPED_TRACE(trace_writes ? "writes traced" : "inline RAM");
        const GuestOutcome translated = run_on_console(KORVO_GUEST_BINARY, Runner::kTranslated, trace_writes);
        const GuestOutcome interpreted = run_on_console(KORVO_GUEST_BINARY, Runner::kInterpreted, trace_writes);
        EXPECT_EQ(compare_runs(translated, interpreted), "");
    }
}

}  // namespace
}  // namespace korvo::test
