// Exceptions, interrupts and a task switch through relocated vector stubs,
// translated and interpreted on the console object.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/mem/dc_memory.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "compare_modes.h"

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

// The interrupt stub's row alone, in the bare harness: its handler word names
// no translated code, so the dispatch at its end fails and shows the state
// the stub handed on.
TEST(KernelProgram, InterruptStubRowFollowsTheStubAlgorithm) {
    mem::DcMemory mem;
    auto put = [&](uint32_t addr, uint32_t value) { std::memcpy(mem.main_ram + (addr & 0xFFFFFF), &value, 4); };
    put(0x8C000628, 0x8C0F0100);  // pointer word
    put(0x8C000630, 0x8C00F000);  // handler word: nothing translated there
    mem.intevt = 0x420;
    set_hooks(nullptr);
    sh4::Context ctx{};
    ctx.r[0] = 0x11111111;
    ctx.r[1] = 0x22222222;
    ctx.r[15] = 0x8C00E000;
    ctx.next_event = sh4::kNoEvent;
    std::string error;
    try {
        dispatch_guest(ctx, mem, 0x8C000600);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "untranslated call target 0x8c00f000 from pc 0x0c000624");
    EXPECT_EQ(ctx.cycles, 20u);
    EXPECT_EQ(ctx.r[0], 0x11111111u);
    EXPECT_EQ(ctx.r[1], 0x8C00F000u);
    EXPECT_EQ(ctx.r[15], 0x8C00DFFCu);
    uint32_t word;
    std::memcpy(&word, mem.main_ram + 0x00DFFC, 4);
    EXPECT_EQ(word, 0x22222222u) << "the interrupted R1 on the stack";
    std::memcpy(&word, mem.main_ram + 0x0F0100, 4);
    EXPECT_EQ(word, 0x420u) << "INTEVT through the pointer word";
    std::memcpy(&word, mem.main_ram + 0x00062C, 4);
    EXPECT_EQ(word, 0x11111111u) << "the save slot";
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
    expect_translated_matches_interpreted(KORVO_GUEST_BINARY, run_on_console);
}

}  // namespace
}  // namespace korvo::test
