// The SH-4 DMA controller through its P4 registers: the register masks,
// auto-request transfers of every unit size and address mode, the end
// flag and the completion callback.

#include "engine/sh4/dmac.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/holly/console_devices.h"
#include "engine/mem/recording_device.h"

namespace korvo::sh4 {
namespace {

using mem::test::DeviceCall;
using mem::test::RecordingDevice;
using test::ConsoleDevices;

constexpr uint32_t kDmaor = 0xFFA00040;
constexpr uint32_t sar(uint32_t n) { return 0xFFA00000 + 16 * n; }
constexpr uint32_t dar(uint32_t n) { return 0xFFA00004 + 16 * n; }
constexpr uint32_t dmatcr(uint32_t n) { return 0xFFA00008 + 16 * n; }
constexpr uint32_t chcr(uint32_t n) { return 0xFFA0000C + 16 * n; }

// CHCR values: DE, RS 4 (auto-request), and the given modes and unit size.
constexpr uint32_t auto_chcr(uint32_t dm, uint32_t sm, uint32_t ts) {
    return dm << 14 | sm << 12 | 4u << 8 | ts << 4 | 1;
}

class DmacTest : public ::testing::Test {
protected:
    uint32_t read(uint32_t addr) { return dev.sys.memory.read32(addr); }
    void write(uint32_t addr, uint32_t value) { dev.sys.memory.write32(addr, value); }
    void setup(uint32_t n, uint32_t source, uint32_t destination, uint32_t count) {
        write(kDmaor, 0x8201);
        write(sar(n), source);
        write(dar(n), destination);
        write(dmatcr(n), count);
    }
    uint8_t* ram(uint32_t offset) { return dev.sys.memory.main_ram + offset; }
    void fill(uint32_t offset, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) *ram(offset + i) = static_cast<uint8_t>(i + 1);
    }

    ConsoleDevices dev;
    Dmac& dmac = dev.dmac;
};

TEST_F(DmacTest, RegisterMasks) {
    struct Row {
        uint32_t addr, written, read;
    };
    const Row rows[] = {
        {sar(0), 0xFFFFFFFF, 0xFFFFFFFF},   {dar(3), 0x12345678, 0x12345678},
        {dmatcr(1), 0xFFFFFFFF, 0x00FFFFFF}, {chcr(0), 0xFFFFFFFF, 0xFF0FFFF5},  // RS 15: no start
        {chcr(1), 0xFFFFFFFF, 0xFF0FFFF5},   {chcr(2), 0xFFFFFFFF, 0xFF0AFFF5},
        {chcr(3), 0xFFFFFFFF, 0xFF0AFFF5},   {kDmaor, 0xFFFFFFFF, 0xFFFF8201},
        {0xFFA00041, 0xFFFFFFFF, 0},
    };
    for (const Row& row : rows) {
        write(row.addr, row.written);
        EXPECT_EQ(read(row.addr), row.read) << std::hex << row.addr;
    }
    // The unaligned addresses of a channel reach its CHCR.
    dev.sys.memory.write8(0xFFA00011, 0x40);
    EXPECT_EQ(read(chcr(1)), 0x40u);
    EXPECT_EQ(dev.sys.memory.read16(0xFFA00016), 0x40);

    // NMIF and AE stay only while set and written as 1.
    dmac.dmaor = 0x8205;
    write(kDmaor, 0xFFFFFFFF);
    EXPECT_EQ(read(kDmaor), 0xFFFF8205u);
    write(kDmaor, 0xFFFFFFFB);
    EXPECT_EQ(read(kDmaor), 0xFFFF8201u);
    write(kDmaor, 0xFFFFFFFF);
    EXPECT_EQ(read(kDmaor), 0xFFFF8201u);
}

TEST_F(DmacTest, AutoRequestCopiesInsideTheChcrWrite) {
    fill(0x10000, 64);
    setup(0, 0x8C010000, 0xAC020000, 2);
    write(chcr(0), 0x00005441);
    EXPECT_EQ(std::memcmp(ram(0x20000), ram(0x10000), 64), 0);
    EXPECT_EQ(*ram(0x20040), 0);
    EXPECT_EQ(read(sar(0)), 0x8C010040u);
    EXPECT_EQ(read(dar(0)), 0xAC020040u);
    EXPECT_EQ(read(dmatcr(0)), 0u);
    EXPECT_EQ(read(chcr(0)), 0x00005443u);
    EXPECT_EQ(dmac.transfers, 1u);
}

TEST_F(DmacTest, StartNeedsDmeTeClearAndAutoRequest) {
    fill(0x10000, 64);
    setup(0, 0x8C010000, 0x8C020000, 2);
    write(kDmaor, 0x8200);
    write(chcr(0), 0x00005441);
    EXPECT_EQ(read(chcr(0)), 0x00005441u);
    EXPECT_EQ(*ram(0x20000), 0);
    write(kDmaor, 0x8201);  // a DMAOR write starts nothing
    EXPECT_EQ(dmac.transfers, 0u);

    write(chcr(0), 0x00005141);  // RS 1
    EXPECT_EQ(dmac.transfers, 0u);
    write(chcr(0), 0x00005441);
    EXPECT_EQ(dmac.transfers, 1u);

    // TE set and written as 1: nothing; written as 0 with DE: the next transfer.
    write(dmatcr(0), 1);
    write(chcr(0), 0x00005443);
    EXPECT_EQ(dmac.transfers, 1u);
    EXPECT_EQ(read(dmatcr(0)), 1u);
    write(chcr(0), 0x00005441);
    EXPECT_EQ(dmac.transfers, 2u);
    EXPECT_EQ(read(sar(0)), 0x8C010060u);
}

TEST_F(DmacTest, UnitSizesAndAddressModes) {
    struct Row {
        const char* name;
        uint32_t ts, sm, dm, count;
        uint32_t sar_after, dar_after;
        std::vector<uint8_t> expected;  // at the destination 0x0C020000
    };
    // The source bytes at 0x0C010000 are 1, 2, 3, ...
    const Row rows[] = {
        {"bytes up", 1, 1, 1, 3, 0x8C010003, 0x8C020003, {1, 2, 3, 0}},
        {"words up", 2, 1, 1, 2, 0x8C010004, 0x8C020004, {1, 2, 3, 4, 0}},
        {"longs, source fixed", 3, 0, 1, 2, 0x8C010000, 0x8C020008, {1, 2, 3, 4, 1, 2, 3, 4, 0}},
        {"eight bytes, destination down", 0, 1, 2, 2, 0x8C010010, 0x8C01FFF0,
         {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {"bytes, mode 3 holds the address", 1, 3, 1, 2, 0x8C010000, 0x8C020002, {1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleDevices fresh;
        for (uint32_t i = 0; i < 64; ++i) fresh.sys.memory.main_ram[0x10000 + i] = static_cast<uint8_t>(i + 1);
        fresh.sys.memory.write32(kDmaor, 0x8201);
        fresh.sys.memory.write32(sar(1), 0x8C010000);
        fresh.sys.memory.write32(dar(1), 0x8C020000);
        fresh.sys.memory.write32(dmatcr(1), row.count);
        fresh.sys.memory.write32(chcr(1), auto_chcr(row.dm, row.sm, row.ts));
        EXPECT_EQ(std::vector<uint8_t>(fresh.sys.memory.main_ram + 0x20000,
                                       fresh.sys.memory.main_ram + 0x20000 + row.expected.size()),
                  row.expected);
        EXPECT_EQ(fresh.sys.memory.read32(sar(1)), row.sar_after);
        EXPECT_EQ(fresh.sys.memory.read32(dar(1)), row.dar_after);
        EXPECT_EQ(fresh.sys.memory.read32(chcr(1)) & 2, 2u);
    }
}

TEST_F(DmacTest, DescendingBytesToAFixedDeviceAddress) {
    RecordingDevice port;
    dev.sys.memory.map_mmio(0x00710000, 0x00710100, &port);
    fill(0x10000, 8);
    setup(2, 0x8C010004, 0xA0710000, 3);
    write(chcr(2), auto_chcr(0, 2, 1));
    EXPECT_EQ(port.calls, (std::vector<DeviceCall>{
                              {'w', 0x00710000, 5, 1}, {'w', 0x00710000, 4, 1}, {'w', 0x00710000, 3, 1}}));
    EXPECT_EQ(read(sar(2)), 0x8C010001u);
}

TEST_F(DmacTest, ReservedUnitSizeMovesNothingAndNeverEnds) {
    fill(0x10000, 64);
    for (uint32_t ts : {5u, 6u, 7u}) {
        setup(0, 0x8C010000, 0x8C020000, 1);
        write(chcr(0), auto_chcr(1, 1, ts));
        EXPECT_EQ(read(chcr(0)) & 2, 0u) << ts;
        EXPECT_EQ(read(dmatcr(0)), 1u);
    }
    EXPECT_EQ(*ram(0x20000), 0);
    EXPECT_EQ(dmac.transfers, 0u);
}

TEST_F(DmacTest, CompletionCallbackNeedsIe) {
    std::vector<uint32_t> ends;
    dmac.on_complete = [&](uint32_t n) { ends.push_back(n); };
    setup(3, 0x8C010000, 0x8C020000, 1);
    write(chcr(3), auto_chcr(1, 1, 3));
    setup(3, 0x8C010000, 0x8C020000, 1);
    write(chcr(3), auto_chcr(1, 1, 3) | 4);
    EXPECT_EQ(ends, (std::vector<uint32_t>{3}));

    // The end of a CH2-DMA, reported by the system block.
    write(dmatcr(2), 9);
    write(chcr(2), 0x12C4);  // IE, RS 2
    dmac.complete(6);
    EXPECT_EQ(read(chcr(2)), 0x12C6u);
    EXPECT_EQ(read(dmatcr(2)), 0u);
    EXPECT_EQ(ends, (std::vector<uint32_t>{3, 2}));
}

TEST_F(DmacTest, TransfersIntoDevicesActLikeCpuStores) {
    // 32-byte units to the fixed TA FIFO address: two parameters, word by word.
    std::vector<uint32_t> words(16);
    for (uint32_t i = 0; i < 16; ++i) words[i] = 0xE0000000 | i;
    dev.put_words(0x0C010000, words);
    setup(0, 0x8C010000, 0x10000000, 2);
    write(chcr(0), auto_chcr(0, 1, 4));
    EXPECT_EQ(dev.ta_words(), words);

    // Into the store queues, as a guest's 32-bit stores would.
    setup(1, 0x8C010000, 0xE0000020, 1);
    write(chcr(1), auto_chcr(1, 1, 4));
    EXPECT_EQ(std::vector<uint32_t>(dev.sys.memory.sq + 8, dev.sys.memory.sq + 16),
              std::vector<uint32_t>(words.begin(), words.begin() + 8));
}

TEST_F(DmacTest, CountZeroMeansSixteenMillionUnits) {
    dev.sys.memory.vram[0x10] = 0x5A;
    setup(0, 0xA4000010, 0x8C000000, 0);
    write(chcr(0), auto_chcr(1, 0, 1));
    EXPECT_EQ(read(dar(0)), 0x8D000000u);
    EXPECT_EQ(read(sar(0)), 0xA4000010u);
    for (uint32_t offset : {0u, 0x123456u, 0xFFFFFFu}) EXPECT_EQ(*ram(offset), 0x5A) << offset;
}

// A transfer into the controller's own registers: no channel starts inside
// a transfer, so the nesting ends.
TEST_F(DmacTest, TransfersThatRestartChannelsDoNotNestWithoutEnd) {
    // Channel 0 writes channel 1's CHCR and channel 1 would write channel 0's.
    const uint32_t restart = auto_chcr(0, 0, 3);  // 4-byte units, both addresses fixed
    dev.put_words(0x0C010000, {restart});
    setup(1, 0x8C010000, chcr(0), 2);
    write(chcr(1), auto_chcr(0, 0, 3) & ~1u);  // set up, not started
    setup(0, 0x8C010000, chcr(1), 1);
    write(chcr(0), restart);
    EXPECT_EQ(read(chcr(0)) & 2, 2u);
    EXPECT_EQ(read(chcr(1)), restart);  // written, but not started inside channel 0
    EXPECT_EQ(dmac.transfers, 1u);

    // A channel that writes its own CHCR.
    setup(2, 0x8C010000, chcr(2), 3);
    write(chcr(2), restart);
    EXPECT_EQ(dmac.transfers, 2u);
    EXPECT_EQ(read(chcr(2)) & 2, 2u);
}

// Addresses at the ends of main RAM and across the top of the address space:
// the accesses wrap or reach nothing, as the memory map answers them.
TEST_F(DmacTest, TransfersAcrossTheEndsOfMemoryStayInside) {
    fill(0xFFFFF0, 16);
    fill(0, 4);
    setup(0, 0x8CFFFFFE, 0x8C000100, 1);  // a misaligned word in RAM's last two bytes
    write(chcr(0), auto_chcr(1, 1, 3));
    EXPECT_EQ(read(0x8C000100), 0x0201100Fu);

    fill(0x200, 64);
    setup(1, 0x8C000200, 0x8CFFFFF0, 2);  // the destination runs on into the next mirror
    write(chcr(1), auto_chcr(1, 1, 4));
    EXPECT_EQ(*ram(0xFFFFF0), 1);
    EXPECT_EQ(*ram(0x0), 17);
    EXPECT_EQ(*ram(0x2F), 64);
    EXPECT_EQ(read(dar(1)), 0x8D000030u);

    setup(2, 0x00000010, 0x8C030000, 3);  // descending below 0: boot ROM, then P4
    write(chcr(2), auto_chcr(1, 2, 4));
    EXPECT_EQ(read(sar(2)), 0xFFFFFFB0u);
    EXPECT_EQ(*ram(0x30000), 0);
    EXPECT_GE(dev.sys.memory.faults.total, 1u);
}

}  // namespace
}  // namespace korvo::sh4
