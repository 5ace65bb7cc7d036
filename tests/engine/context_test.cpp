/*
 * Checks how the status register is put together and which addresses count as inline RAM.
 */
#include "engine/context.h"

#include <gtest/gtest.h>

#include "engine/memory.h"

namespace {

using korvo::sh4::Context;

// Both stale values of bit 0 are tried, so a plain OR of ctx.t would fail the second.
TEST(Context, FullSrTakesTFromItsOwnField) {
    Context ctx{};
    ctx.sr = 0x700000F0;  // bit 0 clear
    ctx.t = 1;
    EXPECT_EQ(korvo::sh4::full_sr(ctx), 0x700000F1u);
    ctx.sr = 0x700000F1;  // stale bit 0 set
    ctx.t = 0;
    EXPECT_EQ(korvo::sh4::full_sr(ctx), 0x700000F0u);
}

// RAM repeats every 16 MB: four bytes at 0x0CFFFFFD would cross the end at 0x0D000000, while two
// at 0x0CFFFFFE just fit.
TEST(InlineRamTest, KeepsAccessesInsideTheBlock) {
    struct Case {
        uint32_t addr;
        uint32_t size;
        bool inline_ok;
    };
    const Case cases[] = {
        {0x0C000000, 4, true},  {0x8C000000, 4, true},  {0xAC123456, 2, true},
        {0x2C000000, 1, true},  {0x0DFFFFFC, 4, true},  {0x0CFFFFFD, 4, false},
        {0x0CFFFFFE, 2, true},  {0x0CFFFFFF, 2, false}, {0x0CFFFFFF, 1, true},
        {0xEC000000, 1, false}, {0x04000000, 4, false}, {0x0C000000 | 0xE0000000u, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvo::is_inline_ram(c.addr, c.size), c.inline_ok)
            << std::hex << c.addr << " size " << c.size;
    }
}

}  // namespace
