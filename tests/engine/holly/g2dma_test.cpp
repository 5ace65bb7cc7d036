// The G2 DMA channels driven through their guest registers: the copy at the
// start, the end at once or after the channel's event, refusals.

#include "engine/holly/g2dma.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console_devices.h"

namespace korvo::holly {
namespace {

using test::ConsoleDevices;

constexpr uint32_t kRefusedBit = 1u << 15;  // ISTERR 15

// Guest address of register r of channel c.
constexpr uint32_t g2reg(uint32_t c, uint32_t r) { return 0xA05F7800 + 0x20 * c + 4 * r; }

class G2DmaTest : public ::testing::Test {
protected:
    uint32_t read(uint32_t addr) { return dev.sys.memory.read32(addr); }
    void write(uint32_t addr, uint32_t value) { dev.sys.memory.write32(addr, value); }
    void setup(uint32_t c, uint32_t g2, uint32_t sys, uint32_t len, uint32_t dir) {
        write(g2reg(c, 0), g2);
        write(g2reg(c, 1), sys);
        write(g2reg(c, 2), len);
        write(g2reg(c, 3), dir);
        write(g2reg(c, 5), 1);
    }
    void fill_ram(uint32_t offset, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) dev.sys.memory.main_ram[offset + i] = static_cast<uint8_t>(i * 7 + 1);
    }
    bool wave_matches_ram(uint32_t wave_offset, uint32_t ram_offset, uint32_t bytes) {
        return std::memcmp(dev.sys.memory.wave_ram + wave_offset, dev.sys.memory.main_ram + ram_offset, bytes) == 0;
    }

    ConsoleDevices dev;
    G2Dma& g2 = dev.g2dma;
};

TEST_F(G2DmaTest, RegistersAndDefaults) {
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(read(g2reg(c, 7)), 0x10u) << c;
    EXPECT_EQ(read(0xA05F7880), 0x12u);
    struct Row {
        uint32_t addr, written, read;
    };
    const Row rows[] = {
        {g2reg(1, 0), 0xFFFFFFFF, 0x1FFFFFE0}, {g2reg(1, 1), 0xFFFFFFFF, 0x1FFFFFE0},
        {g2reg(1, 2), 0xFFFFFFFF, 0x9FFFFFFF}, {g2reg(1, 3), 0xFFFFFFFF, 1},
        {g2reg(1, 4), 0xFFFFFFFE, 0},          {g2reg(1, 5), 0xFFFFFFFE, 0},
        {g2reg(1, 6), 0xFFFFFFFE, 0},          {g2reg(1, 7), 0xFFFFFFFF, 0x11},
        {g2reg(1, 7), 0, 0x10},                {0xA05F7880, 0, 0x12},
        {0xA05F78BC, 0x46597F00, 0x46597F00},  {0xA05F78FC, 7, 7},
    };
    for (const Row& row : rows) {
        write(row.addr, row.written);
        EXPECT_EQ(read(row.addr), row.read) << std::hex << row.addr;
    }
    EXPECT_EQ(dev.sys.memory.read8(0xA05F7881), 0x12);  // any size reads the whole word
}

TEST_F(G2DmaTest, ShortTransferEndsInsideTheStartWrite) {
    fill_ram(0x10000, 0x20);
    setup(0, 0x00800000, 0x0C010000, 0x20, 0);
    write(g2reg(0, 6), 1);
    EXPECT_TRUE(wave_matches_ram(0, 0x10000, 0x20));
    EXPECT_EQ(g2.sound_bytes, 32u);
    EXPECT_EQ(g2.bytes, 32u);
    EXPECT_EQ(g2.transfers, 1u);
    EXPECT_EQ(dev.istnrm(), 1u << 15);
    EXPECT_EQ(read(g2reg(0, 0)), 0x00800020u);
    EXPECT_EQ(read(g2reg(0, 1)), 0x0C010020u);
    EXPECT_EQ(read(g2reg(0, 2)), 0u);
    EXPECT_EQ(read(g2reg(0, 6)), 0u);
    EXPECT_EQ(read(g2reg(0, 7)), 0x10u);
    EXPECT_EQ(read(g2reg(0, 5)), 1u);
}

TEST_F(G2DmaTest, LongTransferEndsAfterFourCyclesPerByte) {
    fill_ram(0x20000, 0x1000);
    setup(2, 0x00810000, 0x8C020000, 0x1000, 0);
    write(g2reg(2, 6), 1);
    EXPECT_TRUE(wave_matches_ram(0x10000, 0x20000, 0x1000));  // the data is in place at once
    EXPECT_EQ(read(g2reg(2, 6)), 1u);
    EXPECT_EQ(read(g2reg(2, 7)), 0u);
    EXPECT_EQ(dev.istnrm(), 0u);

    write(g2reg(2, 6), 1);  // pending: ignored
    EXPECT_EQ(g2.transfers, 1u);

    dev.advance(16'383);
    EXPECT_EQ(dev.istnrm(), 0u);
    EXPECT_EQ(read(g2reg(2, 0)), 0x00810000u);
    dev.advance(1);
    EXPECT_EQ(dev.istnrm(), 1u << 17);
    EXPECT_EQ(read(g2reg(2, 0)), 0x00811000u);
    EXPECT_EQ(read(g2reg(2, 1)), 0x0C021000u);
    EXPECT_EQ(read(g2reg(2, 6)), 0u);
    EXPECT_EQ(read(g2reg(2, 7)), 0x10u);
}

TEST_F(G2DmaTest, EachChannelRaisesItsOwnEnd) {
    for (uint32_t c = 0; c < 4; ++c) {
        setup(c, 0x00800000 + 0x100 * c, 0x0C000000, 0x20, 0);
        write(g2reg(c, 6), 1);
    }
    EXPECT_EQ(dev.istnrm(), 0xFu << 15);
}

TEST_F(G2DmaTest, LengthBit31DisablesTheChannelAtTheEnd) {
    setup(1, 0x00800000, 0x0C000000, 0x80000020, 0);
    write(g2reg(1, 6), 1);
    EXPECT_EQ(read(g2reg(1, 5)), 0u);
    EXPECT_EQ(read(g2reg(1, 0)), 0x00800020u);
}

TEST_F(G2DmaTest, DirectionOneCopiesFromTheG2Side) {
    for (uint32_t i = 0; i < 0x40; ++i) dev.sys.memory.wave_ram[0x100 + i] = static_cast<uint8_t>(0xC0 + i);
    setup(3, 0x00800100, 0x0C030000, 0x40, 1);
    write(g2reg(3, 6), 1);
    EXPECT_EQ(std::memcmp(dev.sys.memory.main_ram + 0x30000, dev.sys.memory.wave_ram + 0x100, 0x40), 0);
    EXPECT_EQ(g2.sound_bytes, 0u);
    EXPECT_EQ(g2.bytes, 0x40u);
}

TEST_F(G2DmaTest, OddLengthCopiesItsLastWordWhole) {
    fill_ram(0, 8);
    setup(0, 0x00800000, 0x0C000000, 6, 0);
    write(g2reg(0, 6), 1);
    EXPECT_TRUE(wave_matches_ram(0, 0, 8));
    EXPECT_EQ(g2.bytes, 6u);
}

TEST_F(G2DmaTest, DisabledChannelIgnoresTheStart) {
    setup(0, 0x00800000, 0x0C000000, 0x20, 0);
    write(g2reg(0, 5), 0);
    write(g2reg(0, 6), 1);
    EXPECT_EQ(g2.transfers + g2.refused, 0u);
    EXPECT_EQ(dev.istnrm(), 0u);
    EXPECT_EQ(read(g2reg(0, 2)), 0x20u);
}

TEST_F(G2DmaTest, StartsOutsideThePermittedAreasAreRefused) {
    struct Row {
        const char* name;
        uint32_t g2, sys, len;
    };
    const Row rows[] = {
        {"system side in the TA area", 0x00800000, 0x10000000, 0x20},
        {"system side in area 0", 0x00800000, 0x00800000, 0x20},
        {"G2 side in area 1", 0x04000000, 0x0C000000, 0x20},
        {"G2 side in area 4", 0x10000000, 0x0C000000, 0x20},
        {"zero length", 0x00800000, 0x0C000000, 0},
        {"zero length with bit 31", 0x00800000, 0x0C000000, 0x80000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleDevices fresh;
        fresh.sys.memory.write32(g2reg(0, 0), row.g2);
        fresh.sys.memory.write32(g2reg(0, 1), row.sys);
        fresh.sys.memory.write32(g2reg(0, 2), row.len);
        fresh.sys.memory.write32(g2reg(0, 5), 1);
        fresh.sys.memory.write32(g2reg(0, 6), 1);
        EXPECT_EQ(fresh.g2dma.refused, 1u);
        EXPECT_EQ(fresh.g2dma.transfers, 0u);
        EXPECT_EQ(fresh.sys.memory.read32(test::reg::kIsterr), kRefusedBit);
        EXPECT_EQ(fresh.istnrm(), 0x80000000u);  // the error summary
        EXPECT_EQ(fresh.sys.memory.read32(g2reg(0, 5)), 0u);
        EXPECT_EQ(fresh.sys.memory.read32(g2reg(0, 6)), 0u);
        EXPECT_EQ(fresh.sys.memory.read32(g2reg(0, 0)), row.g2 & 0x1FFFFFE0);
    }
}

// The G2 side may be area 0, where these registers lie: a copy into its own
// channel's registers writes the start register, which does not start the
// channel again inside its own copy.
TEST_F(G2DmaTest, CopyIntoItsOwnRegistersDoesNotNestWithoutEnd) {
    dev.put_words(0x0C010000, {0x00800000, 0x0C010000, 0x20, 0, 0, 1, 1, 0});
    setup(0, 0x005F7800, 0x0C010000, 0x20, 0);
    write(g2reg(0, 6), 1);
    EXPECT_EQ(g2.transfers, 1u);
    EXPECT_EQ(dev.istnrm(), 1u << 15);
    EXPECT_EQ(read(g2reg(0, 6)), 0u);
    EXPECT_EQ(read(g2reg(0, 0)), 0x00800020u);  // the copied registers, advanced at the end
}

// A long transfer from the last bytes of main RAM into the last bytes of wave
// RAM: every word goes through the memory map, so the source runs on into
// the TA area (reads 0) and the destination past wave RAM (unmapped writes,
// recorded); nothing outside the console's memories is touched.
TEST_F(G2DmaTest, TransferRunningOffTheEndsOfItsMemoriesStaysInsideThem) {
    fill_ram(0xFFFFE0, 0x20);
    setup(0, 0x00FFFFE0, 0x0FFFFFE0, 0x81000020, 0);
    write(g2reg(0, 6), 1);
    EXPECT_EQ(g2.bytes, 0x01000020u);
    EXPECT_TRUE(wave_matches_ram(0x1FFFE0, 0xFFFFE0, 0x20));
    EXPECT_EQ(dev.sys.memory.faults.total, 0x400000u);
    dev.advance(uint64_t{0x01000020} * 4);
    EXPECT_EQ(dev.istnrm() & (0xFu << 15), 1u << 15);  // frames went by too
    EXPECT_EQ(read(g2reg(0, 5)), 0u);
    EXPECT_EQ(read(g2reg(0, 0)), 0x02000000u);
    EXPECT_EQ(read(g2reg(0, 1)), 0x11000000u);
}

}  // namespace
}  // namespace korvo::holly
