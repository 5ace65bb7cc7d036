/*
 * Drives one interrupt controller through numbered raises and clears and through register
 * accesses, then checks its three status words and the levels it passes to an SH-4 controller. A
 * raised number sets a bit in ISTNRM, ISTEXT or ISTERR, and a level is up while a status word
 * shares a bit with that level's mask for the same word. A change on either side shows at once, so
 * the tests look at the CPU's pending bits straight after a raise, clear or write.
 */
#include "engine/holly/intc.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sh4/intc.h"

namespace {

using korvo::holly::Intc;
namespace irq = korvo::holly::irq;
using Cpu = korvo::sh4::Intc;

class HollyIntcTest : public ::testing::Test {
protected:
    // The three IRL sources of the SH-4 controller as 6, 4, 2.
    std::vector<bool> levels() const {
        const auto up = [this](uint32_t source) { return ((cpu.pending >> source) & 1) != 0; };
        return {up(Cpu::kIrl6), up(Cpu::kIrl4), up(Cpu::kIrl2)};
    }
    // holly is constructed from cpu, and members are built in declaration order, so cpu has to
    // stay first.
    Cpu cpu;
    Intc holly{cpu};
};

TEST_F(HollyIntcTest, IstnrmReadShowsExternalAndErrorSummaries) {
    holly.raise(irq::kAica);
    EXPECT_EQ(holly.read(Intc::kIstnrm, 4), 0x40000000u);
    EXPECT_EQ(holly.read(Intc::kIstext, 4), 0x2u);
    holly.clear(irq::kAica);
    holly.raise(irq::kG2DmaRefused);
    EXPECT_EQ(holly.read(Intc::kIstnrm, 4), 0x80000000u);
    EXPECT_EQ(holly.read(Intc::kIsterr, 4), 0x8000u);
    // test() reads the stored word, not the summary.
    EXPECT_FALSE(holly.test(31));
}

TEST_F(HollyIntcTest, WritesAcknowledgeNormalAndErrorButNotExternal) {
    holly.raise(irq::kVblankIn);
    holly.raise(irq::kVblankOut);
    holly.raise(irq::kAica);
    holly.raise(64 + 2);
    holly.write(Intc::kIstnrm, 1u << irq::kVblankIn, 4);
    // The field holds the stored bits alone; read() would add bits 30 and 31 here, because ISTEXT
    // and ISTERR are also set.
    EXPECT_EQ(holly.istnrm, 1u << irq::kVblankOut);
    holly.write(Intc::kIstnrm, 0xFFFFFFFF, 4);
    EXPECT_EQ(holly.istnrm, 0u);
    EXPECT_EQ(holly.read(Intc::kIstnrm, 4), 0xC0000000u);  // ISTEXT and ISTERR still show
    holly.write(Intc::kIstext, 0xFFFFFFFF, 4);
    EXPECT_EQ(holly.istext, 0x2u);
    holly.write(Intc::kIsterr, 0x4, 4);
    EXPECT_EQ(holly.isterr, 0u);
}

TEST_F(HollyIntcTest, RaiseMapsBitNumbersToTheThreeWords) {
    // Below 32 the number is the ISTNRM bit; 33 is 32 + 1, so ISTEXT bit 1. 100 is past 95 but
    // still lands in ISTERR, at 100 mod 32 = 4.
    holly.raise(5);
    holly.raise(33);
    holly.raise(100);  // ISTERR bit 4
    EXPECT_EQ(holly.istnrm, 1u << 5);
    EXPECT_EQ(holly.istext, 1u << 1);
    EXPECT_EQ(holly.isterr, 1u << 4);
    EXPECT_TRUE(holly.test(100));
    EXPECT_FALSE(holly.test(99));
}

TEST_F(HollyIntcTest, MasksRouteStatusToLevels) {
    holly.raise(irq::kVblankIn);
    EXPECT_EQ(levels(), (std::vector<bool>{false, false, false}));  // no mask yet
    // The status bit is already pending, so the mask write alone must bring the level up.
    holly.write(Intc::kIml6nrm, 1u << irq::kVblankIn, 4);
    holly.write(Intc::kIml2nrm, 1u << irq::kVblankIn, 4);
    EXPECT_EQ(levels(), (std::vector<bool>{true, false, true}));
    holly.write(Intc::kIstnrm, 1u << irq::kVblankIn, 4);  // acknowledge releases both
    EXPECT_EQ(levels(), (std::vector<bool>{false, false, false}));

    holly.write(Intc::kIml4ext, 0x2, 4);
    holly.raise(irq::kAica);
    EXPECT_EQ(levels(), (std::vector<bool>{false, true, false}));
    holly.clear(irq::kAica);
    EXPECT_EQ(levels(), (std::vector<bool>{false, false, false}));

    // Summary bits in a normal mask do not forward the other words.
    holly.write(Intc::kIml6nrm, 0xC0000000, 4);
    holly.raise(irq::kG2DmaRefused);
    EXPECT_EQ(levels(), (std::vector<bool>{false, false, false}));
    holly.write(Intc::kIml6err, 1u << 15, 4);
    EXPECT_EQ(levels(), (std::vector<bool>{true, false, false}));
}

TEST_F(HollyIntcTest, MaskRegistersReadBackAndGapsAreInert) {
    const uint32_t masks[] = {Intc::kIml2nrm, Intc::kIml2ext, Intc::kIml2err,
                              Intc::kIml4nrm, Intc::kIml4ext, Intc::kIml4err,
                              Intc::kIml6nrm, Intc::kIml6ext, Intc::kIml6err};
    // The nine masks get 0x11111111 to 0x99999999, so a read that returned the previous register's
    // value would fail.
    uint32_t value = 0x11111111;
    for (uint32_t addr : masks) {
        holly.write(addr, value, 4);
        EXPECT_EQ(holly.read(addr, 4), value) << std::hex << addr;
        value += 0x11111111;
    }
    holly.raise(irq::kVblankIn);
    holly.write(0x005F6901, 0xFF, 1);  // not a register
    EXPECT_EQ(holly.istnrm, 1u << irq::kVblankIn);
    for (uint32_t gap : {0x005F690Cu, 0x005F691Cu, 0x005F692Cu, 0x005F693Cu, 0x005F6902u}) {
        holly.write(gap, 0xFFFFFFFF, 4);
        EXPECT_EQ(holly.read(gap, 4), 0u) << std::hex << gap;
    }
}

TEST_F(HollyIntcTest, ResetClearsEverythingAndReleasesLevels) {
    holly.write(Intc::kIml6nrm, 0xFFFFFFFF, 4);
    holly.write(Intc::kIml4nrm, 0xFFFFFFFF, 4);
    holly.write(Intc::kIml2nrm, 0xFFFFFFFF, 4);
    holly.raise(0);
    // Bit 0 is in all three masks. Without this precondition, the released levels after reset()
    // would prove nothing.
    ASSERT_EQ(levels(), (std::vector<bool>{true, true, true}));
    holly.reset();
    EXPECT_EQ(levels(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(holly.read(Intc::kIstnrm, 4), 0u);
    EXPECT_EQ(holly.read(Intc::kIml6nrm, 4), 0u);
}

}  // namespace
