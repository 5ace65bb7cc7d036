// The span test of loop copies: a span passes only when every byte of it
// lies in one 16 MB view of RAM that the mask lets accesses reach.

#include "generated/fast_access.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvo::generated {
namespace {

struct SpanCase {
    const char* what;
    int64_t first, end;
    bool passes;
};

TEST(RamSpan, PassesOnlySpansInsideOneViewOfRam) {
    const std::vector<SpanCase> cases = {
        {"inside the P1 view", 0x8C010000, 0x8C010100, true},
        {"empty, in RAM", 0x8C010000, 0x8C010000, true},
        {"ending at the view's end", 0x8CFFFF00, 0x8D000000, true},
        {"across the view's end", 0x8CFFFF00, 0x8D000001, false},
        {"the whole view", 0x0C000000, 0x0D000000, true},
        {"longer than a view", 0x0C000000, 0x0D000001, false},
        {"the highest view", 0xCFFFFF00, 0xD0000000, true},
        {"below RAM", 0x8BFFFFFC, 0x8C000004, false},
        {"the store queues", 0xE0000000, 0xE0000010, false},
        {"P4 past the last view", 0xEC000000, 0xEC000010, false},
        {"starting below 0", -4, 0x10, false},
        {"starting at 2^32", int64_t{1} << 32, (int64_t{1} << 32) + 4, false},
        {"a RAM address plus 2^32", 0x18C010000, 0x18C010010, false},
        {"ending before it starts", 0x8C010010, 0x8C010000, false},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ram_span(kRamMask, c.first, c.end), c.passes);
        EXPECT_FALSE(ram_span(kNoRamMask, c.first, c.end));
    }
}

}  // namespace
}  // namespace korvo::generated
