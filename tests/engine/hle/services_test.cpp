// The system-information, ROM-font, flash and system services.

#include <gtest/gtest.h>

#include <vector>

#include "bios_fixture.h"
#include "engine/gdrom/disc_fixture.h"

namespace korvo::hle::test {
namespace {

constexpr uint32_t kBuffer = 0x8C100000;

// Runs a table of calls that must leave both the flash and the word at kBuffer as they were, and
// checks which counters they move.
TEST_F(BiosTest, AnswersWithoutSideEffects) {
    const struct {
        const char* what;
        uint32_t vector;
        Regs regs;
        uint32_t r0;
        const char* second_count;  // counted besides the service's own name
    } cases[] = {
        {"sysinfo 2, language 9", kVectorSysinfo, {0, 9, 0, 0, 2}, 704, nullptr},
        {"sysinfo 2, language 10", kVectorSysinfo, {0, 10, 0, 0, 2}, 0xFFFFFFFF, nullptr},
        {"sysinfo 2, language -1", kVectorSysinfo, {0, 0xFFFFFFFF, 0, 0, 2}, 0xFFFFFFFF, nullptr},
        {"sysinfo 3", kVectorSysinfo, {0, 0, 0, 0, 3}, 0x8C000068, nullptr},
        {"sysinfo 1", kVectorSysinfo, {0, 0, 0, 0, 1}, 0xFFFFFFFF, "sysinfo.unknown"},
        {"sysinfo 4", kVectorSysinfo, {0, 0, 0, 0, 4}, 0xFFFFFFFF, "sysinfo.unknown"},
        {"font 0", kVectorFont, {0, 0, 0, 0, 0}, 0xA0100020, nullptr},
        {"font 1", kVectorFont, {1, 0, 0, 0, 0}, 0, nullptr},
        {"font 2", kVectorFont, {2, 0, 0, 0, 0}, 0, nullptr},
        {"font 3", kVectorFont, {3, 0, 0, 0, 0}, 0xFFFFFFFF, nullptr},
        {"font number in R7 is not looked at", kVectorFont, {0, 0, 0, 0, 3}, 0xA0100020, nullptr},
        {"flash partition 5", kVectorFlashrom, {0, 5, kBuffer, 0, 0}, 0xFFFFFFFF, nullptr},
        {"flash 4", kVectorFlashrom, {0, 0, 0, 0, 4}, 0xFFFFFFFF, "flashrom.unknown"},
        {"flash delete outside every partition", kVectorFlashrom, {0, 0x20000, 0, 0, 3}, 0xFFFFFFFF, nullptr},
        {"system 0", kVectorSystem, {0, 0, 0, 0, 0}, 0x00C0BEBC, nullptr},
        {"system 1", kVectorSystem, {0, 1, 0, 0, 0}, 0, nullptr},
        {"system 2 without a disc", kVectorSystem, {0, 2, 0, 0, 0}, 0xFFFFFFFF, nullptr},
        {"system 99", kVectorSystem, {0, 99, 0, 0, 0}, 0, nullptr},
    };
    // Compared once after the loop, so a change made by one of the cases is found but not tied to
    // that case.
    const std::vector<uint8_t> flash_before(sys.memory.flash, sys.memory.flash + kFlashImageSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_word(kBuffer, 0x12345678);
        const auto counts = bios->call_counts;
        EXPECT_EQ(call(c.vector, c.regs), c.r0);
        EXPECT_EQ(word(kBuffer), 0x12345678u);
        // Summing the growth of all counters, with a name not seen before counting from 0, also
        // catches a counter that should not have moved. A plain call adds 1; one with a
        // second_count adds 2.
        size_t added = 0;
        for (const auto& [name, value] : bios->call_counts) {
            const auto old = counts.find(name);
            added += value - (old == counts.end() ? 0 : old->second);
        }
        EXPECT_EQ(added, c.second_count ? 2u : 1u);
        if (c.second_count) {
            const auto old = counts.find(c.second_count);
            EXPECT_EQ(counted(c.second_count) - (old == counts.end() ? 0 : old->second), 1u);
        }
    }
    EXPECT_EQ(std::vector<uint8_t>(sys.memory.flash, sys.memory.flash + kFlashImageSize), flash_before);
    // These totals follow the table: five font rows and four system rows. Adding a row for either
    // service means changing them.
    EXPECT_EQ(counted("font"), 5u);
    EXPECT_EQ(counted("sysmisc"), 4u);
}

// The same call returns 0xFFFFFFFF in the table above, where no disc is set.
TEST_F(BiosTest, SystemServiceSeesTheDisc) {
    gdrom::fixture::MemoryDisc disc;
    bios->disc = &disc;
    EXPECT_EQ(call(kVectorSystem, {0, 2, 0, 0, 0}), 0u);
}

// The record is eight bytes from flash 0x1A056, five from 0x1A000, then zeros up to 24. The 0x55
// fill proves that the zeros are written rather than left over.
TEST_F(BiosTest, SysinfoRecordFollowsTheFlash) {
    for (uint32_t i = 0; i < 8; ++i) sys.memory.flash[0x1A056 + i] = static_cast<uint8_t>(0xA0 + i);
    sys.memory.flash[0x1A000] = 'x';
    for (uint32_t i = 0; i < 24; ++i) sys.memory.write8(0x8C000068 + i, 0x55);
    EXPECT_EQ(call(kVectorSysinfo, {0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(bytes(0x8C000068, 24), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 'x', '0', '1',
                                                          '1', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BiosTest, FlashPartitionInformation) {
    // Start and size by partition number, which is not address order. Together the five cover the
    // 0x20000-byte image without gaps or overlap.
    const uint32_t expected[5][2] = {
        {0x1A000, 0x2000}, {0x18000, 0x2000}, {0x1C000, 0x4000}, {0x10000, 0x8000}, {0x00000, 0x10000}};
    for (uint32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(call(kVectorFlashrom, {0, p, kBuffer, 0, 0}), 0u);
        EXPECT_EQ(word(kBuffer), expected[p][0]) << p;
        EXPECT_EQ(word(kBuffer + 4), expected[p][1]) << p;
    }
}

TEST_F(BiosTest, FlashReadWrapsInsideTheImage) {
    for (uint32_t i = 0; i < 2; ++i) {
        sys.memory.flash[0x1FFFE + i] = static_cast<uint8_t>(0x10 + i);
        sys.memory.flash[i] = static_cast<uint8_t>(0x20 + i);
    }
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x1FFFE, kBuffer, 4, 1}), 0u);
    // Guest words are little-endian: bytes 10 11 from the end of the image, then 20 21 from its
    // start, read back as 0x21201110.
    EXPECT_EQ(word(kBuffer), 0x21201110u);
    // Offsets past the image wrap too.
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x3FFFF, kBuffer, 2, 1}), 0u);
    // 0x3FFFF wraps to 0x1FFFF, which holds 0x11; the next byte comes from offset 0.
    EXPECT_EQ(bytes(kBuffer, 2), (std::vector<uint8_t>{0x11, 0x20}));
}

// A write ANDs the source into the flash, as in 0xF0 & 0x3C = 0x30, and returns the number of
// bytes written.
TEST_F(BiosTest, FlashWriteOnlyClearsBits) {
    uint8_t* flash = sys.memory.flash;
    flash[0x1C100] = 0x00;
    flash[0x1C101] = 0xF0;
    flash[0x1C102] = 0xFF;
    sys.memory.write8(kBuffer, 0xFF);
    sys.memory.write8(kBuffer + 1, 0x3C);
    sys.memory.write8(kBuffer + 2, 0x5A);
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x1C100, kBuffer, 3, 2}), 3u);
    EXPECT_EQ(flash[0x1C100], 0x00);
    EXPECT_EQ(flash[0x1C101], 0x30);
    EXPECT_EQ(flash[0x1C102], 0x5A);
    // With a zero source byte, a write that ignored the count of 0 would clear 0x5A.
    sys.memory.write8(kBuffer, 0x00);
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x1C102, kBuffer, 0, 2}), 0u);
    EXPECT_EQ(flash[0x1C102], 0x5A);
    // A write across the end wraps to offset 0.
    flash[0x1FFFF] = 0xFF;
    flash[0x00000] = 0xFF;
    // In memory order the source bytes are 0x0F, then 0xF0.
    put_word(kBuffer, 0x0000F00F);
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x1FFFF, kBuffer, 2, 2}), 2u);
    EXPECT_EQ(flash[0x1FFFF], 0x0F);
    EXPECT_EQ(flash[0x00000], 0xF0);
}

// The offsets include first and last bytes of partitions, to pin down the boundaries.
TEST_F(BiosTest, FlashDeleteFillsThePartitionHoldingTheOffset) {
    const struct {
        uint32_t offset;
        uint32_t start, size;
    } cases[] = {
        {0x1A010, 0x1A000, 0x2000}, {0x1BFFF, 0x1A000, 0x2000}, {0x18000, 0x18000, 0x2000},
        {0x1FFFF, 0x1C000, 0x4000}, {0x17FFF, 0x10000, 0x8000}, {0x00000, 0x00000, 0x10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.offset);
        // Starting from zeros makes the 0xFF fill visible and removes what the previous case
        // erased.
        std::fill(sys.memory.flash, sys.memory.flash + kFlashImageSize, 0);
        EXPECT_EQ(call(kVectorFlashrom, {0, c.offset, 0, 0, 3}), 0u);
        for (uint32_t i = 0; i < kFlashImageSize; ++i) {
            // One unsigned comparison tests both ends: below the start, the difference wraps to a
            // huge value, as 0x19FFF - 0x1A000 gives 0xFFFFFFFF.
            const bool inside = i - c.start < c.size;
            if (sys.memory.flash[i] != (inside ? 0xFF : 0x00)) {
                ADD_FAILURE() << "flash byte " << std::hex << i;
                break;
            }
        }
    }
}

// A byte count is bounded by the image: anything larger is an error and
// touches neither the flash nor guest memory.
TEST_F(BiosTest, FlashByteCountsPastTheImageAreRefused) {
    std::fill(sys.memory.flash, sys.memory.flash + kFlashImageSize, 0xA5);
    for (uint32_t fn : {1u, 2u}) {
        // 0x20001 is the smallest count over the image size.
        for (uint32_t count : {0x20001u, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << "function " << fn << " count " << std::hex << count);
            // The zero serves both functions: a read that went through would put 0xA5 here, and a
            // write would clear flash byte 0.
            put_word(kBuffer, 0);
            EXPECT_EQ(call(kVectorFlashrom, {0, 0, kBuffer, count, fn}), 0xFFFFFFFFu);
            EXPECT_EQ(word(kBuffer), 0u);
            EXPECT_EQ(sys.memory.flash[0], 0xA5);
        }
    }
    EXPECT_EQ(counted("flashrom.unknown"), 0u);

    // The whole image is one read or write.
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x100, 0x8C200000, 0x20000, 1}), 0u);
    // Starting at 0x100, the last byte read is flash offset 0xFF; the 0x00 after it shows that the
    // copy stopped there.
    EXPECT_EQ(bytes(0x8C200000 + 0x1FFFF, 2), (std::vector<uint8_t>{0xA5, 0x00}));
    for (uint32_t i = 0; i < 0x20000; i += 4) sys.memory.write32(0x8C200000 + i, 0x0F0F0F0F);
    EXPECT_EQ(call(kVectorFlashrom, {0, 0x100, 0x8C200000, 0x20000, 2}), 0x20000u);
    // 0xA5 & 0x0F = 0x05. Offset 0 is reached only after the wrap, and 0x1FFFF just before it.
    EXPECT_EQ(sys.memory.flash[0], 0x05);
    EXPECT_EQ(sys.memory.flash[0x1FFFF], 0x05);
}

}  // namespace
}  // namespace korvo::hle::test
