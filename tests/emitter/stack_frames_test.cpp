// Which accesses through R15 a function's one frame test covers, and where
// in the frame they lie.

#include "emitter/stack_frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sh4/decoder.h"

namespace korvo::emitter {
namespace {

constexpr uint32_t kA = 0x0C010000, kB = 0x0C010008, kC = 0x0C010010;

Block block_of(uint32_t start, const std::vector<uint16_t>& opcodes, Exit exit, bool has_slot = false) {
    Block b;
    b.start = start;
    for (size_t i = 0; i < opcodes.size(); ++i) {
        b.insns.push_back({start + 2 * static_cast<uint32_t>(i), sh4::decode(opcodes[i])});
    }
    b.exit = exit;
    b.has_slot = has_slot;
    return b;
}

// A: prologue, falls into B; B: a loop on itself, then C; C: epilogue.
Function function_of(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, const std::vector<uint16_t>& c) {
    Function fn;
    fn.start = kA;
    Block first = block_of(kA, a, Exit::kFallThrough);
    first.next = {Edge::kInternal, kB};
    Block loop = block_of(kB, b, Exit::kConditional);
    loop.taken = {Edge::kInternal, kB};
    loop.next = {Edge::kInternal, kC};
    fn.blocks[kA] = first;
    fn.blocks[kB] = loop;
    fn.blocks[kC] = block_of(kC, c, Exit::kReturn, true);
    return fn;
}

const std::vector<uint16_t> kPrologue = {0x2F86 /* mov.l r8,@-r15 */, 0x4F22 /* sts.l pr,@-r15 */,
                                         0x7FF8 /* add #-8,r15 */, 0x1F41 /* mov.l r4,@(4,r15) */};
const std::vector<uint16_t> kLoop = {0x51F1 /* mov.l @(4,r15),r1 */, 0x4410 /* dt r4 */, 0x8BFC /* bf */};
const std::vector<uint16_t> kEpilogue = {0x7F08 /* add #8,r15 */, 0x4F26 /* lds.l @r15+,pr */, 0x000B /* rts */,
                                         0x68F6 /* mov.l @r15+,r8 */};

struct Case {
    const char* what;
    Function fn;
    int32_t low;
    uint32_t span;
    std::map<uint32_t, std::pair<int32_t, int32_t>> accesses;  // address -> depth, offset
};

TEST(StackFrames, CoversTheAccessesWhereR15IsAKnownDistanceFromTheStart) {
    const std::vector<Case> cases = {
        {"prologue, a loop, epilogue",
         function_of(kPrologue, kLoop, kEpilogue),
         -12,
         12,
         {{kA, {0, 8}}, {kA + 2, {-4, 4}}, {kA + 6, {-16, 0}}, {kB, {-16, 0}}, {kC + 2, {-8, 4}}, {kC + 6, {-4, 8}}}},
        {"a loop that moves R15 each time round: R15 unknown from there on",
         function_of(kPrologue, {0x51F1, 0x7FFC /* add #-4,r15 */, 0x8BFC}, kEpilogue),
         -12,
         12,
         {{kA, {0, 8}}, {kA + 2, {-4, 4}}, {kA + 6, {-16, 0}}}},
        {"R15 loaded from another register",
         function_of({0x2F86, 0x4F22, 0x1F41 /* mov.l r4,@(4,r15) */, 0x6F13 /* mov r1,r15 */}, kLoop, kEpilogue),
         -8,
         8,
         {{kA, {0, 4}}, {kA + 2, {-4, 0}}, {kA + 4, {-8, 4}}}},
        {"a push and a pop alone", function_of({0x2F86}, {0x4410, 0x8BFC}, {0x000B, 0x68F6}), 0, 0, {}},
        {"R0 set to a constant reaches beyond a displacement",
         function_of({0x2F86, 0xE040 /* mov #64,r0 */, 0x01FE /* mov.l @(r0,r15),r1 */, 0x1F41 /* mov.l r4,@(4,r15) */},
                     {0x4410, 0x8BFC}, {0x000B, 0x68F6}),
         -4,
         68,
         {{kA, {0, 0}}, {kA + 4, {-4, 64}}, {kA + 6, {-4, 4}}, {kC + 2, {-4, 0}}}},
        {"an access indexed by an unknown R0 is not the frame's",
         function_of({0x2F86, 0x01FE /* mov.l @(r0,r15),r1 */}, {0x4410, 0x8BFC}, {0x000B, 0x68F6}), 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StackFrame frame = plan_stack_frame(c.fn);
        std::map<uint32_t, std::pair<int32_t, int32_t>> got;
        for (const auto& [addr, access] : frame.accesses) got[addr] = {access.depth, access.offset};
        EXPECT_EQ(got, c.accesses);
        if (c.accesses.empty()) continue;
        EXPECT_EQ(frame.low, c.low);
        EXPECT_EQ(frame.span, c.span);
        EXPECT_TRUE(frame.writes);
    }
}

TEST(StackFrames, WaysInWithDifferentDepthsLeaveR15Unknown) {
    // A goes on to C directly or through B, which pushes once more.
    Function fn = function_of(kPrologue, {0x2F96 /* mov.l r9,@-r15 */, 0x4410, 0x8BFC}, kEpilogue);
    fn.blocks[kA].exit = Exit::kConditional;
    fn.blocks[kA].taken = {Edge::kInternal, kC};
    fn.blocks[kB].exit = Exit::kFallThrough;
    fn.blocks[kB].next = {Edge::kInternal, kC};
    const StackFrame frame = plan_stack_frame(fn);
    EXPECT_TRUE(frame.find(kB));
    EXPECT_FALSE(frame.find(kC + 2));
    EXPECT_FALSE(frame.find(kC + 6));
}

}  // namespace
}  // namespace korvo::emitter
