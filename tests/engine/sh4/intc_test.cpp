/*
 * Checks how the interrupt controller chooses among raised lines and what its registers store. A
 * table drives the choice: each row sets priorities, raises lines and compares the pick for a
 * given SR. Further tests show that a line stays raised until it is dropped, and that a priority
 * written through the register interface reaches the same choice.
 */
#include "engine/sh4/intc.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using korvo::sh4::Intc;

// One row of the table. A level must be strictly above IMASK to be picked: IPRA 0x0F00 gives TMU1
// level 15, which passes SR 0xE0 (IMASK 14), while IRL2 at level 2 fails against SR 0x20.
struct PickCase {
    const char* name;
    std::initializer_list<uint32_t> raised;
    uint16_t ipra;
    uint16_t iprc;
    uint32_t sr;
    bool found;
    // The three expected values from here on are compared for found rows only, so the other rows
    // hold zeros.
    uint32_t source;
    uint32_t intevt;
    uint32_t level;
};

// SR values: IMASK in bits 7-4, BL is bit 28.
const PickCase kPickCases[] = {
    {"timer with IPRA 0 never", {Intc::kTmu0}, 0x0000, 0, 0x00, false, 0, 0, 0},
    {"irl at fixed level", {Intc::kIrl2}, 0, 0, 0x10, true, Intc::kIrl2, 0x3A0, 2},
    {"irl not above imask", {Intc::kIrl2}, 0, 0, 0x20, false, 0, 0, 0},
    {"tmu1 from IPRA 11-8", {Intc::kTmu1}, 0x0F00, 0, 0xE0, true, Intc::kTmu1, 0x420, 15},
    {"irl6 beats tmu0 at 6", {Intc::kIrl6, Intc::kTmu0}, 0x6000, 0, 0, true, Intc::kIrl6, 0x320, 6},
    {"tmu0 at 7 beats irl6", {Intc::kIrl6, Intc::kTmu0}, 0x7000, 0, 0, true, Intc::kTmu0, 0x400, 7},
    {"higher level wins", {Intc::kIrl2, Intc::kIrl4}, 0, 0, 0, true, Intc::kIrl4, 0x360, 4},
    {"equal levels: lower source", {Intc::kTmu2, Intc::kTmu1}, 0x0550, 0, 0, true, Intc::kTmu1, 0x420, 5},
    {"blocked by BL", {Intc::kIrl6, Intc::kTmu0}, 0xF000, 0, 0x10000000, false, 0, 0, 0},
    {"imask 15 blocks all", {Intc::kIrl6, Intc::kTmu0}, 0xF000, 0, 0xF0, false, 0, 0, 0},
    {"dmac from IPRC 11-8", {Intc::kDmte2}, 0, 0x0300, 0, true, Intc::kDmte2, 0x680, 3},
    {"scif from IPRC 7-4", {Intc::kScifTxi}, 0, 0x0040, 0, true, Intc::kScifTxi, 0x760, 4},
    {"nothing raised", {}, 0xFFFF, 0xFFFF, 0, false, 0, 0, 0},
};

TEST(Sh4IntcTest, PicksTheInterruptTheCpuAccepts) {
    for (const PickCase& c : kPickCases) {
        Intc intc;
        intc.ipra = c.ipra;
        intc.iprc = c.iprc;
        for (uint32_t source : c.raised) intc.set_pending(source, true);
        const Intc::Pending pick = intc.highest_pending(c.sr);
        EXPECT_EQ(pick.found, c.found) << c.name;
        // Without a pick there is nothing more to compare, and a wrong found flag has already been
        // reported above.
        if (!c.found || !pick.found) continue;
        EXPECT_EQ(pick.source, c.source) << c.name;
        EXPECT_EQ(pick.intevt, c.intevt) << c.name;
        EXPECT_EQ(pick.level, c.level) << c.name;
    }
}

TEST(Sh4IntcTest, LinesAreLevelsThatOnlyTheirDeviceDrops) {
    Intc intc;
    intc.set_pending(Intc::kIrl4, true);
    EXPECT_TRUE(intc.highest_pending(0).found);
    EXPECT_TRUE(intc.highest_pending(0).found);  // picking does not clear
    intc.set_pending(Intc::kIrl4, false);
    EXPECT_FALSE(intc.highest_pending(0).found);
}

TEST(Sh4IntcTest, RegistersKeepTheirWritableBits) {
    Intc intc;
    intc.write(Intc::kIcr, 0xFFFF, 2);
    intc.write(Intc::kIpra, 0xFFFFFFFF, 4);
    intc.write(Intc::kIprb, 0xFFFF, 2);
    intc.write(Intc::kIprc, 0xFFFF, 2);
    // Of the 16 bits written, just 15, 14 and 9 to 7 read back.
    EXPECT_EQ(intc.read(Intc::kIcr, 2), 0xC380u);
    EXPECT_EQ(intc.read(Intc::kIpra, 2), 0xFFFFu);
    // The low four bits of IPRB do not stick, and a 4-byte read returns the upper half as zero.
    EXPECT_EQ(intc.read(Intc::kIprb, 4), 0xFFF0u);
    EXPECT_EQ(intc.read(Intc::kIprc, 2), 0xFFFFu);
    // An address with no register reads as zero, and the write below must not spill into ICR.
    EXPECT_EQ(intc.read(0xFFD00002, 2), 0u);
    intc.write(0xFFD00002, 0xFFFF, 2);
    EXPECT_EQ(intc.read(Intc::kIcr, 2), 0xC380u);

    // A 16-bit read-modify-write of IPRA raising TMU1 to 15.
    intc.write(Intc::kIpra, 0, 2);
    intc.write(Intc::kIpra, intc.read(Intc::kIpra, 2) | 0x0F00, 2);
    intc.set_pending(Intc::kTmu1, true);
    // SR 0xE0 is IMASK 14, so the pick proves that level 15 arrived through the register write.
    EXPECT_TRUE(intc.highest_pending(0xE0).found);
}

}  // namespace
