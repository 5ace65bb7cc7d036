// The folded RAM test (used by the interpreter and generated code) must
// serve exactly the accesses the shared sequences serve inline, at the same
// RAM offset.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/sh4/guest_access.h"

namespace korvo {
namespace {

// Reference for the folded test: an access is inline when its area and segment qualify and its
// last byte stays inside the 16 MB block. For size 4 the highest accepted offset is 0x1000000 - 4
// = 0xFFFFFC, while size 1 still accepts 0xFFFFFF.
bool shared_inline(bool allowed, uint32_t a, uint32_t size) {
    return allowed && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) <= 0x1000000u - size;
}

std::vector<uint32_t> addresses() {
    std::vector<uint32_t> out;
    // Every area and segment, at both ends of each 16 MB block.
    for (uint32_t top = 0; top < 256; ++top) {
        // The high offsets straddle the size limits: 0xFFFFFC is the last start for 4 bytes,
        // 0xFFFFFE for 2 and 0xFFFFFF for 1.
        for (uint32_t offset : {0x000000u, 0x000010u, 0x7FFFFFu, 0xFFFFFBu, 0xFFFFFCu, 0xFFFFFDu, 0xFFFFFEu,
                                0xFFFFFFu}) {
            out.push_back(top << 24 | offset);
        }
    }
    // The fixed seed gives the same addresses on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (int i = 0; i < 100000; ++i) out.push_back(static_cast<uint32_t>(random()));
    return out;
}

TEST(GuestAccess, FoldedTestAcceptsExactlyTheSharedSequencesAddresses) {
    uint8_t byte = 0;
    const std::vector<uint32_t> all = addresses();
    for (bool ram_set : {true, false}) {
        for (bool fast_write : {true, false}) {
            const uint8_t* ram = ram_set ? &byte : nullptr;
            // The write mask must reject everything when the RAM pointer is null or fast writes
            // are off; the read mask depends on the pointer alone.
            const uint64_t read = ram_mask(ram), write = ram_mask(ram, fast_write);
            for (uint32_t size : {1u, 2u, 4u}) {
                for (uint32_t a : all) {
                    ASSERT_EQ(ram_inline(read, a, size), shared_inline(ram_set, a, size))
                        << std::hex << "read " << a << " size " << size << " ram " << ram_set;
                    ASSERT_EQ(ram_inline(write, a, size), shared_inline(ram_set && fast_write, a, size))
                        << std::hex << "write " << a << " size " << size << " fast_write " << fast_write;
                    // A rejected address has no RAM offset to expect, so it is not compared.
                    if (ram_inline(read, a, size)) {
                        ASSERT_EQ(ram_offset(read, a), a & 0xFFFFFFu) << std::hex << a;
                    }
                }
            }
        }
    }
}

TEST(GuestAccess, EdgesOfMainRam) {
    uint8_t byte = 0;
    const uint64_t mask = ram_mask(&byte);
    struct Case {
        uint32_t a, size;
        bool inline_access;
    };
    const Case cases[] = {
        {0x8CFFFFFC, 4, true},  {0x8CFFFFFD, 4, false}, {0x8CFFFFFF, 4, false}, {0x0CFFFFFE, 2, true},
        {0x0CFFFFFF, 2, false}, {0x0CFFFFFF, 1, true},  {0xCC000000, 4, true},  {0xEC000000, 4, false},
        {0x0D000010, 4, true},  {0xE0000010, 4, false}, {0x8C000000, 4, true},  {0x0FFFFFFC, 4, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ram_inline(mask, c.a, c.size), c.inline_access) << std::hex << c.a;
    // 0x0D000010 is 16 MB above 0x0C000010 and must reach the same byte, so the offset drops the
    // top eight bits.
    EXPECT_EQ(ram_offset(mask, 0x0D000010), 0x10u);
}

}  // namespace
}  // namespace korvo
