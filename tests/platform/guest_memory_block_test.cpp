// The console's memories start zeroed, at a 2 MB boundary, and every byte of
// the block can be written and read back.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/guest_memory_block.h"

namespace korvo::platform {
namespace {

TEST(GuestMemoryBlock, ZeroedAlignedAndWritable) {
    constexpr size_t kBytes = (size_t{33} << 20) + 4096 + 16;  // not a whole number of large pages
    uint8_t* block = allocate_guest_memory(kBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
    for (size_t at : {size_t{0}, size_t{1} << 20, kBytes / 2, kBytes - 1}) {
        EXPECT_EQ(block[at], 0) << at;
        block[at] = 0x5A;
        EXPECT_EQ(block[at], 0x5A) << at;
    }
    free_guest_memory(block, kBytes);
}

}  // namespace
}  // namespace korvo::platform
