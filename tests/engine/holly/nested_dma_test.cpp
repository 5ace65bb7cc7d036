// One DMA engine's words landing on another engine's start register: the
// nested start is refused and recorded in the memory map's fault log, so a
// store moves at most one transfer's words.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console_devices.h"

namespace korvo::holly {
namespace {

using test::ConsoleDevices;
namespace reg = test::reg;

constexpr uint32_t kDmaor = 0xFFA00040;
constexpr uint32_t kChcr0 = 0xFFA0000C;
constexpr uint32_t kChcr1 = 0xFFA0001C;
constexpr uint32_t kG2Base = 0xA05F7800;
constexpr uint32_t kSource = 0x0C010000;  // words of value 1: a start wherever they land

constexpr uint32_t g2reg(uint32_t c, uint32_t r) { return kG2Base + 0x20 * c + 4 * r; }

uint64_t faults_at(const ConsoleDevices& dev, uint32_t addr) {
    uint64_t count = 0;
    for (const auto& [key, entry] : dev.sys.memory.faults.entries) {
        if (entry.addr == addr && entry.size == 4 && entry.is_write) count += entry.count;
    }
    return count;
}

struct Case {
    const char* name;
    std::function<void(ConsoleDevices&)> run;
    uint32_t fault_addr;  // the start register, as the memory map records it
    uint64_t faults;
    uint64_t dmac, ch2, g2;  // transfers each engine made
};

void write(ConsoleDevices& dev, uint32_t addr, uint32_t value) { dev.sys.memory.write32(addr, value); }

// A valid CH2-DMA set-up of 32 bytes into the TA, waiting for its start.
void arm_ch2(ConsoleDevices& dev) {
    write(dev, kDmaor, 0x8201);
    write(dev, reg::kSar2, 0x0C020000);
    write(dev, reg::kC2dstat, 0x10000000);
    write(dev, reg::kC2dlen, 32);
}

// G2 channel c set up to copy from main RAM, waiting for its start.
void arm_g2(ConsoleDevices& dev, uint32_t c, uint32_t g2_address, uint32_t len) {
    write(dev, g2reg(c, 0), g2_address);
    write(dev, g2reg(c, 1), kSource);
    write(dev, g2reg(c, 2), len);
    write(dev, g2reg(c, 3), 0);
    write(dev, g2reg(c, 5), 1);
}

// DMAC channel 0: `units` 4-byte words from kSource to the fixed address `destination`.
void dmac_to(ConsoleDevices& dev, uint32_t destination, uint32_t units) {
    write(dev, kDmaor, 0x8201);
    write(dev, 0xFFA00000, 0x80000000 | kSource);
    write(dev, 0xFFA00004, destination);
    write(dev, 0xFFA00008, units);
    write(dev, kChcr0, 0x00001431);  // SM 1, DM 0 (fixed), RS 4, TS 3, DE
}

const Case kCases[] = {
    {"DmacIntoTheCh2DmaStart",
     [](ConsoleDevices& dev) {
         arm_ch2(dev);
         dmac_to(dev, 0xA05F6808, 3);
     },
     0x005F6808, 3, 1, 0, 0},
    {"DmacIntoAG2Start",
     [](ConsoleDevices& dev) {
         arm_g2(dev, 0, 0x00800000, 32);
         dmac_to(dev, g2reg(0, 6), 1);
     },
     0x005F7818, 1, 1, 0, 0},
    {"DmacIntoAnotherChannelsChcr",
     [](ConsoleDevices& dev) {
         write(dev, 0xFFA00010, 0x8C020000);
         write(dev, 0xFFA00014, 0x8C030000);
         write(dev, 0xFFA00018, 1);
         dev.put_words(kSource, {0x00005431});  // channel 1: DE, RS 4, incrementing
         dmac_to(dev, kChcr1, 1);
     },
     0xFFA0001C, 1, 1, 0, 0},
    {"G2IntoAnotherG2Start",
     [](ConsoleDevices& dev) {
         // The copy sets channel 1 up and starts it: its registers 0 to 6.
         dev.put_words(kSource, {0x00800000, kSource, 32, 0, 0, 1, 1});
         arm_g2(dev, 0, 0x005F7820, 28);
         write(dev, g2reg(0, 6), 1);
     },
     0x005F7838, 1, 0, 0, 1},
    {"G2IntoTheCh2DmaStart",
     [](ConsoleDevices& dev) {
         // C2DSTAT, C2DLEN, then the start.
         dev.put_words(kSource, {0x10000000, 32, 1});
         arm_ch2(dev);
         arm_g2(dev, 0, 0x005F6800, 12);
         write(dev, g2reg(0, 6), 1);
     },
     0x005F6808, 1, 0, 0, 1},
};

class NestedDma : public ::testing::TestWithParam<Case> {};

TEST_P(NestedDma, StartFromInsideATransferIsRefusedAndRecorded) {
    const Case& c = GetParam();
    ConsoleDevices dev;
    dev.put_words(kSource, {1, 1, 1, 1, 1, 1, 1, 1});
    c.run(dev);
    EXPECT_EQ(faults_at(dev, c.fault_addr), c.faults);
    EXPECT_EQ(dev.dmac.transfers, c.dmac);
    EXPECT_EQ(dev.sysblock.transfers, c.ch2);
    EXPECT_EQ(dev.g2dma.transfers, c.g2);
    EXPECT_FALSE(dev.sys.memory.dma_moving);
    // The refused engine starts normally once no transfer is moving.
    const uint64_t before = dev.dmac.transfers + dev.sysblock.transfers + dev.g2dma.transfers;
    if (c.fault_addr == 0x005F6808) write(dev, reg::kC2dst, 1);
    if (c.fault_addr == 0x005F7818) write(dev, g2reg(0, 6), 1);
    if (c.fault_addr == 0x005F7838) write(dev, g2reg(1, 6), 1);
    if (c.fault_addr == 0xFFA0001C) write(dev, kChcr1, 0x00005431);
    EXPECT_EQ(dev.dmac.transfers + dev.sysblock.transfers + dev.g2dma.transfers, before + 1);
}

INSTANTIATE_TEST_SUITE_P(Dma, NestedDma, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvo::holly
