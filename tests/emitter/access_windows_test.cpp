// Which accesses of a block share a window, and where in it they lie.

#include "emitter/access_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sh4/decoder.h"

namespace korvo::emitter {
namespace {

constexpr uint32_t kStart = 0x0C010000;

Block block_of(const std::vector<uint16_t>& opcodes) {
    Block b;
    b.start = kStart;
    for (size_t i = 0; i < opcodes.size(); ++i) {
        b.insns.push_back({kStart + 2 * static_cast<uint32_t>(i), sh4::decode(opcodes[i])});
    }
    return b;
}

struct Expected {
    LinearTerms terms;
    uint32_t low;
    uint32_t span;
    bool writes;
    std::vector<int32_t> offsets;  // of the covered accesses, in program order
};

struct Case {
    const char* what;
    std::vector<uint16_t> opcodes;
    std::vector<Expected> windows;
};

TEST(AccessWindows, PlansOneWindowPerBaseWhileItMovesByKnownAmounts) {
    const std::vector<Case> cases = {
        {"post-increment run, ADD #imm back, displacement",
         {0x6146 /* mov.l @r4+,r1 */, 0x6246 /* mov.l @r4+,r2 */, 0x74F8 /* add #-8,r4 */,
          0x5341 /* mov.l @(4,r4),r3 */},
         {{{{4, 1}}, 0, 8, false, {0, 4, 4}}}},
        {"pre-decrement store, then a store by displacement",
         {0x2516 /* mov.l r1,@-r5 */, 0x1521 /* mov.l r2,@(4,r5) */},
         {{{{5, 1}}, 0xFFFFFFFC, 8, true, {0, 4}}}},
        {"a base overwritten after its first access",
         {0x6162 /* mov.l @r6,r1 */, 0x6643 /* mov r4,r6 */, 0x6262 /* mov.l @r6,r2 */},
         {}},
        {"a pop into its own base",
         {0x6446 /* mov.l @r4+,r4 */, 0x6142 /* mov.l @r4,r1 */},
         {}},
        {"R0 as base, replaced by its own load",
         {0x8401 /* mov.b @(1,r0),r0 */, 0x8401},
         {}},
        {"a stack machine's operands: R1 times 4 plus R15, through R1 and through R0 as index",
         {0x6513 /* mov r1,r5 */, 0x71FE /* add #-2,r1 */, 0x75FF /* add #-1,r5 */, 0x62F3 /* mov r15,r2 */,
          0x4108 /* shll2 r1 */, 0x6053 /* mov r5,r0 */, 0x312C /* add r2,r1 */, 0x4008 /* shll2 r0 */,
          0x6212 /* mov.l @r1,r2 */, 0x06FE /* mov.l @(r0,r15),r6 */, 0x326C /* add r6,r2 */,
          0x2122 /* mov.l r2,@r1 */},
         {{{{1, 4}, {15, 1}}, 0xFFFFFFF8, 8, true, {0, 4, 0}}}},
        {"an access too far from the sum's first stays outside",
         {0x6142 /* mov.l @r4,r1 */, 0x5241 /* mov.l @(4,r4),r2 */, 0xE002 /* mov #2,r0 */,
          0x4028 /* shll16 r0 */, 0x034E /* mov.l @(r0,r4),r3 */},
         {{{{4, 1}}, 0, 8, false, {0, 4}}}},
        {"five bases: the most used first, then the lowest",
         {0x6712 /* mov.l @r1,r7 */, 0x6712, 0x6722, 0x6722, 0x6732, 0x6732, 0x6752, 0x6752, 0x6762,
          0x6762, 0x6762},
         {{{{1, 1}}, 0, 4, false, {0, 0}}, {{{2, 1}}, 0, 4, false, {0, 0}}, {{{3, 1}}, 0, 4, false, {0, 0}},
          {{{6, 1}}, 0, 4, false, {0, 0, 0}}}},
        {"a loaded index read back byte by byte through R0 and another register",
         {0x02FE /* mov.l @(r0,r15),r2 */, 0x72FF /* add #-1,r2 */, 0x6023 /* mov r2,r0 */, 0x61C3 /* mov r12,r1 */,
          0x312C /* add r2,r1 */, 0x05CC /* mov.b @(r0,r12),r5 */, 0x8411 /* mov.b @(1,r1),r0 */},
         {{{{12, 1}, {value_left(0, 2), 1}}, 0xFFFFFFFF, 2, false, {0, 1}}}},
        {"a register reloaded through itself holds a new value each time",
         {0x6112 /* mov.l @r1,r1 */, 0x6212 /* mov.l @r1,r2 */, 0x6112 /* mov.l @r1,r1 */, 0x6212},
         {{{{value_left(0, 1), 1}}, 0, 4, false, {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block b = block_of(c.opcodes);
        const AccessWindows plan = plan_access_windows(b);
        ASSERT_EQ(plan.windows.size(), c.windows.size());
        size_t covered = 0;
        for (size_t w = 0; w < c.windows.size(); ++w) {
            const Expected& want = c.windows[w];
            const AccessWindow& got = plan.windows[w];
            EXPECT_EQ(got.terms, want.terms);
            EXPECT_EQ(got.low, want.low);
            EXPECT_EQ(got.span, want.span);
            EXPECT_EQ(got.writes, want.writes);
            std::vector<int32_t> offsets;
            for (const auto& [addr, access] : plan.accesses) {
                if (access.window == w) offsets.push_back(access.offset);
            }
            EXPECT_EQ(offsets, want.offsets);
            covered += offsets.size();
        }
        EXPECT_EQ(covered, plan.accesses.size());
    }
}

// A window over values the block computes is tested before its first
// access, from that access's address; one over the start's registers at the
// start.
TEST(AccessWindows, OpensAWindowOfComputedValuesAtItsFirstAccess) {
    const Block b = block_of({0x5141 /* mov.l @(4,r4),r1 */, 0x5242 /* mov.l @(8,r4),r2 */,
                              0x6023 /* mov r2,r0 */, 0x2012 /* mov.l r1,@r0 */, 0x1201 /* mov.l r0,@(4,r2) */});
    const AccessWindows plan = plan_access_windows(b);
    ASSERT_EQ(plan.windows.size(), 2u);
    EXPECT_TRUE(plan.windows[0].at_start);  // R4's
    const AccessWindow& loaded = plan.windows[1];  // the value loaded into R2
    EXPECT_EQ(loaded.terms, (LinearTerms{{value_left(1, 2), 1}}));
    EXPECT_FALSE(loaded.at_start);
    EXPECT_EQ(loaded.first_access, kStart + 6);
    EXPECT_EQ(loaded.first_base, 0u);
    EXPECT_FALSE(loaded.first_plus_r0);
    EXPECT_EQ(loaded.first_offset, 0);
    EXPECT_EQ(loaded.from_first, 0);
    EXPECT_EQ(loaded.span, 8u);
    EXPECT_TRUE(loaded.writes);
}

}  // namespace
}  // namespace korvo::emitter
