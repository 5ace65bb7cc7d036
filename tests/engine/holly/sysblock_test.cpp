// The system block's registers and CH2-DMA, started by guest register writes
// after channel 2 of the SH-4's DMA controller is set up.

#include "engine/holly/sysblock.h"

#include <gtest/gtest.h>

#include <vector>

#include "console_devices.h"

namespace korvo::holly {
namespace {

using test::ConsoleDevices;
namespace reg = test::reg;

// Bit positions in ISTNRM, as dev.istnrm() returns it.
constexpr uint32_t kCh2DmaBit = 1u << 19;
constexpr uint32_t kYuvBit = 1u << 6;

// Each test gets a fresh console and reaches the registers through its memory map, as a guest
// would; sb gives direct access to the block's counters and refusal records.
class SysBlockTest : public ::testing::Test {
protected:
    uint32_t read(uint32_t addr) { return dev.sys.memory.read32(addr); }
    void write(uint32_t addr, uint32_t value) { dev.sys.memory.write32(addr, value); }
    // Channel 2 and DMAOR as a guest driver sets them, then the start.
    void ch2_dma(uint32_t sar2, uint32_t c2dstat, uint32_t len, uint32_t dmaor = 0x8201) {
        write(reg::kDmaor, dmaor);
        write(reg::kSar2, sar2);
        write(reg::kChcr2, 0x12C1);  // DE, SM 1, RS 2 (external request), TS 4: no auto-request start
        write(reg::kC2dstat, c2dstat);
        write(reg::kC2dlen, len);
        // This store has to come last: it runs the whole transfer with the values set above, so
        // callers check the results without advancing guest time.
        write(reg::kC2dst, 1);
    }
    // Consecutive values make a lost, repeated or misplaced word show up in a comparison.
    std::vector<uint32_t> sequence(uint32_t first, uint32_t count) {
        std::vector<uint32_t> words(count);
        for (uint32_t i = 0; i < count; ++i) words[i] = first + i;
        return words;
    }

    ConsoleDevices dev;
    // Bound to a member of dev, so it has to be declared after it.
    SysBlock& sb = dev.sysblock;
};

TEST_F(SysBlockTest, Registers) {
    struct Row {
        uint32_t offset, written, read;
    };
    // Read before any store, so these are the power-on values; the written column is not used
    // here.
    const Row defaults[] = {{0x00, 0, 0x10000000}, {0x10, 0, 0x08000000}, {0x14, 0, 0x08000000},
                            {0x80, 0, 8},          {0x9C, 0, 0x0B},       {0x04, 0, 0}};
    for (const Row& row : defaults) EXPECT_EQ(read(0xA05F6800 + row.offset), row.read) << std::hex << row.offset;

    // Each result is the written value cut to the writable bits, plus bits that are fixed. At 0x00
    // all ones give 0x13FFFFE0: the low five bits are dropped, and 0x10000000 is present even at
    // power-on. Rows run in order on one console, so a repeated offset overwrites the earlier
    // value.
    const Row rows[] = {
        {0x00, 0xFFFFFFFF, 0x13FFFFE0}, {0x04, 0xFFFFFFFF, 0x00FFFFE0}, {0x04, 0x1F, 0},
        {0x10, 0xFFFFFFFF, 0x0FFFFFE0}, {0x14, 0, 0x08000000},          {0x18, 0xFFFFFFFF, 1},
        {0x1C, 0xFFFFFFFE, 0},          {0x20, 0xFFFFFFFF, 0},          {0x40, 0xFFFFFFFF, 1},
        {0x44, 0xFFFFFFFF, 0x1F},       {0x48, 0xFFFFFFFF, 0x0F},       {0x4C, 0xFFFFFFFF, 3},
        {0x60, 0xFFFFFFFF, 0},          {0x80, 0xFFFFFFFF, 8},          {0x84, 0xFFFFFFFF, 1},
        {0x88, 0xFFFFFFFF, 1},          {0x8C, 0xFFFFFFFF, 0},          {0x90, 0x7611, 0},
        {0x9C, 0xFFFFFFFF, 0x0B},       {0xA0, 0xFFFFFFFF, 0x80000000}, {0xF0, 0xDEADBEEF, 0xDEADBEEF},
    };
    for (const Row& row : rows) {
        write(0xA05F6800 + row.offset, row.written);
        EXPECT_EQ(read(0xA05F6800 + row.offset), row.read) << std::hex << row.offset;
    }
    // Of all the stores in the table, exactly one counts as a sort start.
    EXPECT_EQ(sb.sort_starts, 1u);

    // A byte store lands whole in its word, without masks or effects.
    dev.sys.memory.write8(0xA05F6805, 0x7F);
    // The byte's position is ignored: stored at offset 5, it reads as 0x7F, not 0x7F00. A 32-bit
    // store of 0x7F would leave only 0x60, because it drops the low five bits.
    EXPECT_EQ(read(0xA05F6804), 0x7Fu);
    EXPECT_EQ(dev.sys.memory.read16(0xA05F6806), 0x7F);  // reads return the whole word
}

TEST_F(SysBlockTest, SoftResetNeedsTheExactCode) {
    int resets = 0;
    sb.on_soft_reset = [&] { ++resets; };
    write(0xA05F6890, 0x7610);
    // The low half is the right code, so this shows that the upper half is compared too.
    write(0xA05F6890, 0x00017611);
    EXPECT_EQ(resets, 0);
    write(0xA05F6890, 0x00007611);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(read(0xA05F6890), 0u);
}

TEST_F(SysBlockTest, TaPathDeliversBurstsAndSignalsTheEnd) {
    dev.put_words(0x0C100000, sequence(0xE0000100, 16));  // vertices without a header: no list ends
    ch2_dma(0x0C100000, 0x10000000, 0x40);
    EXPECT_EQ(dev.ta_words(), sequence(0xE0000100, 16));
    // 0x40 bytes reach the TA as two bursts of 32 bytes, 8 words each.
    EXPECT_EQ(dev.core.ta_chunks, 2u);
    EXPECT_EQ(sb.ta_bytes, 64u);
    EXPECT_EQ(sb.transfers, 1u);
    EXPECT_EQ(read(reg::kC2dlen), 0u);
    EXPECT_EQ(read(reg::kC2dstat), 0x10000000u);
    EXPECT_EQ(read(reg::kSar2), 0x0C100000u);  // never advanced
    EXPECT_EQ(read(reg::kChcr2) & 2, 2u);       // channel 2's transfer end
    EXPECT_EQ(read(reg::kDmatcr2), 0u);
    EXPECT_EQ(dev.istnrm(), kCh2DmaBit);
}

TEST_F(SysBlockTest, SourceMayBeAnyMirrorOfMainRam) {
    dev.put_words(0x0C100000, sequence(0x200, 8));
    ch2_dma(0x8C100000, 0x10000000, 0x20);
    // Without its top three bits this is 0x0D100000, a repeat of the 16 MB at 0x0C000000, so it
    // reads the same words as the line above. Word 8 of the combined result is the first word of
    // this second transfer.
    ch2_dma(0xAD100000, 0x10000000, 0x20);
    EXPECT_EQ(dev.core.ta_words.size(), 16u);
    EXPECT_EQ(dev.core.ta_words[8], 0x200u);
    EXPECT_EQ(sb.refused, 0u);
}

TEST_F(SysBlockTest, RefusedWithoutTheDmaorPermission) {
    // A completed transfer leaves 0 in this count, so a 5 that survives shows that channel 2 was
    // not touched.
    write(reg::kDmatcr2, 5);
    ch2_dma(0x0C100000, 0x10000000, 0x40, 0x00000001);
    EXPECT_EQ(dev.core.ta_chunks, 0u);
    EXPECT_EQ(dev.istnrm(), 0u);
    EXPECT_EQ(sb.refused, 1u);
    EXPECT_EQ(sb.transfers, 0u);
    EXPECT_EQ(read(reg::kC2dlen), 0x40u);
    EXPECT_EQ(read(reg::kDmatcr2), 5u);
    EXPECT_EQ(sb.first_refused.dmaor, 1u);
    EXPECT_EQ(sb.last_refused.dmaor, 1u);
    EXPECT_EQ(sb.first_refused.sar2, 0x0C100000u);
    EXPECT_EQ(sb.first_refused.c2dstat, 0x10000000u);
    EXPECT_EQ(sb.first_refused.c2dlen, 0x40u);

    // The low half is the accepted 0x8201, so the comparison covers all 32 bits. The first record
    // keeps the earlier refusal while the last one is replaced.
    ch2_dma(0x0C100000, 0x10000000, 0x40, 0x00018201);  // upper half set
    EXPECT_EQ(sb.refused, 2u);
    EXPECT_EQ(sb.first_refused.dmaor, 1u);
    EXPECT_EQ(sb.last_refused.dmaor, 0x00018201u);
}

TEST_F(SysBlockTest, SourceOutsideMainRamIsAnAddressError) {
    ch2_dma(0x04000000, 0x10000000, 0x40);
    EXPECT_EQ(dev.core.ta_chunks, 0u);
    EXPECT_EQ(sb.refused, 1u);
    EXPECT_EQ(read(reg::kDmaor), 0x8205u);  // AE
    // Unlike a refusal over DMAOR, an address error still raises the CH2-DMA interrupt, although
    // the length stays at 0x40 and channel 2 shows no transfer end.
    EXPECT_EQ(dev.istnrm(), kCh2DmaBit);
    EXPECT_EQ(read(reg::kC2dlen), 0x40u);
    EXPECT_EQ(read(reg::kChcr2) & 2, 0u);
    EXPECT_EQ(sb.last_refused.sar2, 0x04000000u);
    EXPECT_EQ(sb.last_refused.dmaor, 0x8201u);  // recorded before AE was set
    write(reg::kDmaor, 0x8201);                  // the guest clears AE by writing 0
    EXPECT_EQ(read(reg::kDmaor), 0x8201u);
}

TEST_F(SysBlockTest, YuvPathFeedsTheConverterThenRaisesBothEnds) {
    write(reg::kPvr + 0x148, 0x00200000);
    write(reg::kPvr + 0x14C, 0);
    // One macroblock is 384 bytes: 64 of U, 64 of V and 256 of Y. It becomes 16 x 16 pixels of 2
    // bytes, which is 512 bytes or 128 words. With all samples equal, the expected word does not
    // depend on their order.
    std::vector<uint32_t> macroblock(96, 0x01010101);
    dev.put_words(0x0C200000, macroblock);
    // Bit 23 of the destination sends the data to the converter instead of the TA list input.
    ch2_dma(0x0C200000, 0x10800000, 384);
    EXPECT_EQ(dev.core.yuv_words, 96u);
    EXPECT_EQ(dev.core.texture_words, 128u);
    EXPECT_EQ(dev.vram_word(0x200000), 0x01010101u);
    EXPECT_EQ(dev.core.ta_chunks, 0u);
    EXPECT_EQ(sb.yuv_dmas, 1u);
    EXPECT_EQ(sb.ta_bytes, 384u);
    EXPECT_EQ(dev.istnrm(), kCh2DmaBit | kYuvBit);
}

TEST_F(SysBlockTest, DirectPathWritesVideoMemoryAndAdvances) {
    struct Row {
        uint32_t c2dstat, lmmode0, lmmode1;
        uint32_t first, stride;  // where the words land in vram
        uint32_t c2dstat_after;
    };
    // Bit 24 of the destination selects video memory. In the spread view the offset doubles: 0x100
    // becomes 0x200 and successive words lie 8 bytes apart. Afterwards C2DSTAT has moved on by the
    // 0x20 bytes sent, and bit 25 reads back clear.
    const Row rows[] = {
        {0x11000100, 0, 0, 0x100, 4, 0x11000120},
        {0x11000100, 1, 0, 0x200, 8, 0x11000120},  // the 32-bit view spreads the words
        {0x13000100, 1, 0, 0x100, 4, 0x11000120},  // bit 25 picks the second bus mode register
        {0x13000100, 0, 1, 0x200, 8, 0x11000120},
    };
    for (const Row& row : rows) {
        // A new console for each row keeps words and counts of earlier rows out of the checks.
        ConsoleDevices fresh;
        fresh.put_words(0x0C010000, sequence(0xA0, 8));
        fresh.sys.memory.write32(reg::kLmmode0, row.lmmode0);
        fresh.sys.memory.write32(reg::kLmmode1, row.lmmode1);
        fresh.sys.memory.write32(reg::kDmaor, 0x8201);
        fresh.sys.memory.write32(reg::kSar2, 0x8C010000);
        fresh.sys.memory.write32(reg::kC2dstat, row.c2dstat);
        fresh.sys.memory.write32(reg::kC2dlen, 0x20);
        fresh.sys.memory.write32(reg::kC2dst, 1);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(fresh.vram_word(row.first + row.stride * i), 0xA0 + i) << std::hex << row.c2dstat << " " << i;
        }
        EXPECT_EQ(fresh.sys.memory.read32(reg::kC2dstat), row.c2dstat_after);
        EXPECT_EQ(fresh.sysblock.texture_bytes, 32u);
        EXPECT_EQ(fresh.core.ta_chunks, 0u);
        EXPECT_EQ(fresh.istnrm(), kCh2DmaBit);
    }
}

TEST_F(SysBlockTest, ZeroLengthStillSignalsTheEnd) {
    // A length of 0 means no data, not the maximum: no burst is sent, yet the transfer counts as
    // completed.
    ch2_dma(0x0C000000, 0x10000000, 0);
    EXPECT_EQ(sb.transfers, 1u);
    EXPECT_EQ(dev.core.ta_chunks, 0u);
    EXPECT_EQ(dev.istnrm(), kCh2DmaBit);
    EXPECT_EQ(read(reg::kChcr2) & 2, 2u);
}

// The longest transfers, from the last bytes of main RAM: the source runs on
// into the TA area (which reads 0) and the destinations wrap or fill up;
// nothing outside the console's memories is touched.
TEST_F(SysBlockTest, LongestTransfersFromTheEndOfMainRamStayInsideTheMemories) {
    dev.put_words(0x0CFFFFE0, sequence(0x300, 8));
    // If the source wrapped to the start of RAM, word 8 would pick up this marker instead of 0.
    dev.sys.memory.main_ram[0] = 0x77;
    // 0x0FFFFFE0 is a mirror of the last 32 bytes of RAM, filled above. The length register keeps
    // only 0x00FFFFE0 of the value written.
    ch2_dma(0x0FFFFFE0, 0x10000000, 0xFFFFFFFF);
    EXPECT_EQ(sb.ta_bytes, 0x00FFFFE0u);
    EXPECT_EQ(dev.core.ta_words.size(), pvr::Core::kMaxTaWords);
    EXPECT_EQ(dev.core.ta_chunks, 0x00FFFFE0u / 32);
    // Bursts that no longer fit are counted and dropped; the buffer holds kMaxTaWords / 8 of them,
    // at 8 words each.
    EXPECT_EQ(dev.core.ta_overflow, 0x00FFFFE0u / 32 - pvr::Core::kMaxTaWords / 8);
    EXPECT_EQ(std::vector<uint32_t>(dev.core.ta_words.begin(), dev.core.ta_words.begin() + 8), sequence(0x300, 8));
    EXPECT_EQ(dev.core.ta_words[8], 0u);  // 0x10000000 is not main RAM

    ch2_dma(0x0FFFFFE0, 0x11FFFFE0, 0xFFFFFFFF);
    EXPECT_EQ(sb.texture_bytes, 0x00FFFFE0u);
    // The register itself does not wrap with the writes: 0x11FFFFE0 + 0x00FFFFE0 = 0x12FFFFC0.
    EXPECT_EQ(read(reg::kC2dstat), 0x12FFFFC0u);
}

}  // namespace
}  // namespace korvo::holly
