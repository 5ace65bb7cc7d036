// Core state of the ARM7: construction, reset and run control, mode banks,
// the FIQ latch, the memory map and the run loop's cycle budget.

#include <gtest/gtest.h>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_test_bus.h"

namespace korvo::aica {
namespace {

using test::TestBus;

TEST(Arm7Core, ConstructedHeldAndRunDoesNothing) {
    TestBus bus;
    Arm7 cpu(&bus);
    cpu.reset();
    cpu.set_running(false);
    cpu.run(512);
    EXPECT_FALSE(cpu.running);
    EXPECT_EQ(cpu.cycle_budget, 0);
    EXPECT_EQ(cpu.instructions, 0u);
}

TEST(Arm7Core, ReleaseResetsToSvcWithResetStacks) {
    TestBus bus;
    Arm7 cpu(&bus);
    cpu.reset();
    cpu.instructions = 7;
    cpu.pc = 0x40;
    cpu.set_running(true);
    EXPECT_TRUE(cpu.running);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.mode, 0x13u);
    cpu.pack_cpsr();
    EXPECT_EQ(cpu.cpsr, 0x53u);
    EXPECT_EQ(cpu.r[13], 0x03007FE0u);
    EXPECT_EQ(cpu.instructions, 7u);
    cpu.switch_mode(Arm7::kModeIrq, false);
    EXPECT_EQ(cpu.r[13], 0x03007FA0u);
    cpu.switch_mode(Arm7::kModeUsr, false);
    EXPECT_EQ(cpu.r[13], 0x03007F00u);
}

}  // namespace
}  // namespace korvo::aica
