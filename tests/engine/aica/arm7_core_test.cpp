// Core state of the ARM7: construction, reset and run control, mode banks,
// the FIQ latch, the exception entries, the memory map and the run loop's
// cycle budget.

#include <gtest/gtest.h>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_test_bus.h"
#include "engine/aica/arm7_test_core.h"

namespace korvo::aica {
namespace {

using test::RegisterAccess;
using test::TestBus;
using test::TestCore;

// One nop costs six cycles when fetched from wave RAM, which the budget test below counts on.
constexpr uint32_t kNop = 0xE1A00000;  // mov r0, r0

// A held core must not bank the slices it is given: the 512 cycles are dropped, so the budget
// stays at 0 and nothing is owed either way after a release.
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

// Release is the change from held to running, and that change is what resets. The instruction
// count is a running statistic and survives it, so the 7 set here is still there afterwards.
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
    // 0x53 is mode 0x13 with F (0x40) set and I (0x80) clear, so FIQ starts masked. The value is
    // read after pack_cpsr because mode and mask bits also live in fields of their own.
    EXPECT_EQ(cpu.cpsr, 0x53u);
    EXPECT_EQ(cpu.r[13], 0x03007FE0u);
    EXPECT_EQ(cpu.instructions, 7u);
    // Reset fills the banked stack pointers too; each one becomes visible in r13 once the core
    // switches to its mode.
    cpu.switch_mode(Arm7::kModeIrq, false);
    EXPECT_EQ(cpu.r[13], 0x03007FA0u);
    cpu.switch_mode(Arm7::kModeUsr, false);
    EXPECT_EQ(cpu.r[13], 0x03007F00u);
}

// Holding twice is harmless and keeps registers and pc for inspection. They are lost at the next
// release, not at the hold.
TEST(Arm7Core, HoldKeepsStateAndOnlyAHeldCoreRestarts) {
    TestCore t;
    t.cpu.r[3] = 0x1234;
    t.cpu.set_running(true);  // already running: no reset
    EXPECT_EQ(t.cpu.r[3], 0x1234u);
    t.cpu.set_running(false);
    t.cpu.set_running(false);
    EXPECT_EQ(t.cpu.r[3], 0x1234u);
    EXPECT_EQ(t.cpu.pc, TestCore::kCode);
    t.cpu.set_running(true);  // held: restart from reset
    EXPECT_EQ(t.cpu.r[3], 0u);
    EXPECT_EQ(t.cpu.pc, 0u);
}

TEST(Arm7Core, OvershootIsCarriedIntoTheNextSlice) {
    TestCore t;
    // The 1024 nops cover both slices: 171 instructions reach address 684, well short of 0x1000.
    for (uint32_t a = 0; a < 0x1000; a += 4) t.bus.put32(a, kNop);
    t.cpu.pc = 0;
    // 86 instructions of 6 cycles pay for 512 with 4 to spare.
    t.cpu.run(512);
    EXPECT_EQ(t.cpu.instructions, 86u);
    EXPECT_EQ(t.cpu.cycle_budget, 4);
    // The next slice starts from -508: 85 instructions, 2 to spare.
    t.cpu.run(512);
    EXPECT_EQ(t.cpu.instructions, 171u);
    EXPECT_EQ(t.cpu.cycle_budget, 2);
    // An excess that covers a whole slice skips it.
    t.cpu.cycle_budget = 600;
    t.cpu.run(512);
    EXPECT_EQ(t.cpu.instructions, 171u);
    // 600 - 512 = 88 is still positive, so no instruction runs and 88 cycles remain owed to the
    // slice after.
    EXPECT_EQ(t.cpu.cycle_budget, 88);
}

TEST(Arm7Core, MaskedFiqIsTakenAfterTheMsrThatUnmasksIt) {
    TestCore t;
    // run_one enters the exception and also executes the instruction at the FIQ vector, so 0x1C
    // needs a harmless one.
    t.bus.put32(0x1C, kNop);
    t.cpu.set_fiq(true, 3);
    EXPECT_EQ(t.cpu.fiq_level, 3u);
    EXPECT_FALSE(t.cpu.take_fiq);
    EXPECT_EQ(t.exec(0xE321F013), 6);  // msr cpsr_c, #0x13: F clear
    EXPECT_EQ(t.cpu.fiqs, 0u);
    // The msr itself completes first: it only makes the latched request eligible, and the
    // exception is entered before the next instruction.
    EXPECT_TRUE(t.cpu.take_fiq);
    t.run_one();
    EXPECT_EQ(t.cpu.fiqs, 1u);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeFiq);
    EXPECT_EQ(t.cpu.spsr, 0x13u);
    // The msr sat at kCode, so the interrupted instruction is at kCode + 4. FIQ entry stores that
    // address plus 4, which a handler undoes with subs pc, lr, #4.
    EXPECT_EQ(t.cpu.r[14], TestCore::kCode + 4 + 4);
    EXPECT_EQ(t.cpu.pc, 0x20u);  // the handler's first instruction ran
    EXPECT_FALSE(t.cpu.fiq_enabled);
    EXPECT_FALSE(t.cpu.irq_enabled);
    EXPECT_TRUE(t.cpu.fiq_latched);
}

// While the latch is set, a new level goes to fiq_pending_level alone. Acknowledging frees the
// latch, and since the line is still up it latches again at once, now with level 5.
TEST(Arm7Core, FiqLatchKeepsTheFirstLevelUntilAcknowledged) {
    TestCore t;
    t.cpu.set_fiq(true, 3);
    t.cpu.set_fiq(true, 5);
    EXPECT_EQ(t.cpu.fiq_level, 3u);
    EXPECT_EQ(t.cpu.fiq_pending_level, 5u);
    t.cpu.ack_fiq();
    EXPECT_TRUE(t.cpu.fiq_latched);
    EXPECT_EQ(t.cpu.fiq_level, 5u);
}

// Lowering the line does not cancel a request that is already latched. The acknowledge does, and
// with the line down there is nothing to latch again.
TEST(Arm7Core, DroppedLineStillTakesTheLatchedFiqUntilAcknowledged) {
    TestCore t;
    t.cpu.fiq_enabled = true;
    t.cpu.set_fiq(true, 2);
    t.cpu.set_fiq(false, 0);
    EXPECT_TRUE(t.cpu.take_fiq);
    t.cpu.ack_fiq();
    EXPECT_FALSE(t.cpu.fiq_latched);
    EXPECT_FALSE(t.cpu.take_fiq);
}

TEST(Arm7Core, SwiKeepsFlagsAndFSetsIAndSavesTheCpsr) {
    TestCore t;
    t.set_flags(true, false, true, true);
    EXPECT_EQ(t.exec(0xEF123456), 9);  // swi 0x123456
    EXPECT_EQ(t.cpu.swis, 1u);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeSvc);
    // N, C and V give 0xB in the top digit, and 0x53 is the SVC state after reset. On entry I
    // (0x80) is added and F stays as it was, so 0x53 becomes 0xD3.
    EXPECT_EQ(t.cpu.spsr, 0xB0000053u);
    EXPECT_EQ(t.cpu.r[14], TestCore::kCode + 4);
    EXPECT_EQ(t.cpu.pc, 0x08u);
    t.cpu.pack_cpsr();
    EXPECT_EQ(t.cpu.cpsr, 0xB00000D3u);
}

// r8-r12 exist twice, and shadow holds the set that is not in use. The return must swap them as
// well as restore the flags, because the SPSR names FIQ mode.
TEST(Arm7Core, ReturnIntoFiqModeTakesEveryFlagFromTheSpsr) {
    TestCore t;
    t.enter_mode(Arm7::kModeIrq);
    for (uint32_t i = 8; i <= 12; ++i) t.cpu.r[i] = 0x100 + i;
    for (uint32_t i = 0; i < 5; ++i) t.cpu.shadow[i] = 0x200 + i;
    t.cpu.spsr = 0x60000011;  // FIQ, Z and C, I and F clear
    t.cpu.r[14] = 0x2000;
    EXPECT_EQ(t.exec(0xE1B0F00E), 7);  // movs pc, lr
    EXPECT_EQ(t.cpu.mode, Arm7::kModeFiq);
    EXPECT_EQ(t.cpu.pc, 0x2000u);
    t.cpu.pack_cpsr();
    EXPECT_EQ(t.cpu.cpsr, 0x60000011u);
    for (uint32_t i = 8; i <= 12; ++i) EXPECT_EQ(t.cpu.r[i], 0x200 + i - 8);
    // The old r8-r12 held 0x108 to 0x10C, so shadow[0] is now 0x108.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(t.cpu.shadow[i], 0x108 + i);
}

// 0x14 is no ARM mode. The core stops itself instead of running on with an undefined register
// bank, and later slices leave the instruction count alone.
TEST(Arm7Core, SwitchToAnInvalidModeStopsTheCore) {
    TestCore t;
    t.exec(0xE321F014);  // msr cpsr_c, #0x14
    EXPECT_FALSE(t.cpu.running);
    const uint64_t before = t.cpu.instructions;
    t.cpu.run(512);
    EXPECT_EQ(t.cpu.instructions, before);
    // Only a release restarts it, from reset.
    t.cpu.set_running(true);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeSvc);
    EXPECT_EQ(t.cpu.pc, 0u);
}

TEST(Arm7Core, ModeBanksKeepEachModesRegisters) {
    TestCore t;
    const uint32_t modes[] = {Arm7::kModeFiq, Arm7::kModeIrq, Arm7::kModeAbt,
                              Arm7::kModeUnd, Arm7::kModeUsr, Arm7::kModeSvc};
    for (uint32_t m : modes) {
        t.cpu.switch_mode(m, true);
        t.cpu.r[13] = 0x1300 + m;
        t.cpu.r[14] = 0x1400 + m;
        // Modes other than FIQ share one set of r8-r12, so they write the same values (0xC08 to
        // 0xC0C). FIQ writes 0xF08 to 0xF0C, which would show up in the others if the banks
        // leaked.
        for (uint32_t i = 8; i <= 12; ++i) t.cpu.r[i] = (m == Arm7::kModeFiq ? 0xF00 : 0xC00) + i;
    }
    for (uint32_t m : modes) {
        t.cpu.switch_mode(m, true);
        EXPECT_EQ(t.cpu.r[13], 0x1300 + m) << std::hex << m;
        EXPECT_EQ(t.cpu.r[14], 0x1400 + m) << std::hex << m;
        for (uint32_t i = 8; i <= 12; ++i) {
            EXPECT_EQ(t.cpu.r[i], (m == Arm7::kModeFiq ? 0xF00 : 0xC00) + i) << std::hex << m;
        }
    }
    // SYS shares USR's registers.
    t.cpu.switch_mode(Arm7::kModeSys, true);
    EXPECT_EQ(t.cpu.r[13], 0x1300u + Arm7::kModeUsr);
}

TEST(Arm7Core, MemoryMapMirrorsRamAndRegisters) {
    TestCore t;
    t.bus.put32(0x1000, 0x44332211);
    // An unaligned word read takes the aligned word and rotates it right by 8 bits per byte of
    // offset: offset 1 turns 0x44332211 into 0x11443322. Halfword reads drop bit 0 and do not
    // rotate.
    EXPECT_EQ(t.cpu.read32(0x1001), 0x11443322u);
    EXPECT_EQ(t.cpu.read32(0x1003), 0x33221144u);
    EXPECT_EQ(t.cpu.read32(0x201000), 0x44332211u);
    // Bit 23 is clear here, so this is RAM; the bits above it are ignored and RAM repeats every 2
    // MB.
    EXPECT_EQ(t.cpu.read32(0xFF601000), 0x44332211u);
    EXPECT_EQ(t.cpu.read16(0x1003), 0x4433u);
    EXPECT_EQ(t.cpu.read8(0x1002), 0x33u);
    t.cpu.write32(0x2003, 0xAABBCCDD);  // low bits ignored, nothing rotated
    EXPECT_EQ(t.bus.get32(0x2000), 0xAABBCCDDu);
    t.cpu.write8(0x3001, 0x1FF);
    EXPECT_EQ(t.bus.ram[0x3001], 0xFF);
    EXPECT_TRUE(t.bus.accesses.empty());

    t.bus.registers[0x0010] = 0x12345678;
    EXPECT_EQ(t.cpu.read32(0x808010), 0x12345678u);
    EXPECT_EQ(t.cpu.read32(0x00808011), 0u);  // unaligned: passed on, not rotated
    // With bit 23 set, the bus gets the low 15 bits of the address: 0x00FFFFFE arrives as 0x7FFE.
    t.cpu.read16(0x00FFFFFE);
    t.cpu.read8(0x00808001);
    t.cpu.write32(0x00802C00, 0xCAFE);
    t.cpu.write8(0x00802D04, 0x301);
    const std::vector<RegisterAccess> expected = {
        {false, 0x0010, 0, 4}, {false, 0x0011, 0, 4}, {false, 0x7FFE, 0, 2},
        {false, 0x0001, 0, 1}, {true, 0x2C00, 0xCAFE, 4}, {true, 0x2D04, 0x01, 1},
    };
    EXPECT_EQ(t.bus.accesses, expected);
}

TEST(Arm7Core, FetchIgnoresBit23AndTheLowBits) {
    TestCore t;
    t.bus.put32(0x1000, 0xE3A00005);  // mov r0, #5
    // A data access at this address would reach the registers because bit 23 is set. A fetch reads
    // RAM at 0x1000, and the empty access list proves it.
    t.cpu.pc = 0x00801002;
    t.run_one();
    EXPECT_EQ(t.cpu.r[0], 5u);
    EXPECT_TRUE(t.bus.accesses.empty());
}

TEST(Arm7Core, HoldFromInsideTheSliceEndsItAfterTheInstruction) {
    TestCore t;
    // The callback holds the core while its own store is still executing, so the run loop has to
    // look at running after each instruction, not just at the start of a slice.
    t.bus.on_write = [&t](uint32_t address, uint32_t value) {
        if (address == 0x2C00) t.cpu.set_running((value & 1) == 0);
    };
    // mov r1, #0x800000; add r1, r1, #0x2C00; mov r0, #1; strb r0, [r1]; then nops
    t.bus.put_code(0, {0xE3A01502, 0xE2811B0B, 0xE3A00001, 0xE5C10000, kNop, kNop});
    t.cpu.pc = 0;
    t.cpu.run(512);
    EXPECT_FALSE(t.cpu.running);
    EXPECT_EQ(t.cpu.instructions, 4u);
    EXPECT_EQ(t.cpu.pc, 0x10u);
}

TEST(Arm7Core, WatchSettingParsesAddressAndCount) {
    struct Row {
        const char* value;
        uint32_t pc;
        int count;
    };
    // The address follows C prefixes, so 010 is 8. A missing count gives 8, but a comma followed
    // by no number gives 0. Text after a number is skipped up to the comma, and a second comma
    // ends the count.
    const Row rows[] = {
        {nullptr, 0xFFFFFFFF, 0},   {"0x1C,2", 0x1C, 2},   {"256", 0x100, 8},
        {"0x100,0", 0x100, 0},      {"  010,3", 8, 3},      {"0X20, +4", 0x20, 4},
        {"0x1FFFFFFFF,1", 0xFFFFFFFF, 1}, {"junk", 0, 8},   {"5,x", 5, 0},
        {"5,-3", 5, -3},            {"", 0, 8},             {"12abc,7,9", 12, 7},
    };
    for (const Row& row : rows) {
        const Arm7Watch w = parse_arm7_watch(row.value);
        // Streaming a null char pointer is undefined, so the unset row prints a name instead.
        EXPECT_EQ(w.pc, row.pc) << (row.value ? row.value : "(unset)");
        EXPECT_EQ(w.count, row.count) << (row.value ? row.value : "(unset)");
    }
}

}  // namespace
}  // namespace korvo::aica

namespace korvo::aica {
namespace {

// Random words at the start and at the very end of wave RAM: whatever the
// core runs, every access stays in wave RAM or the 32 KB register block
// (ASan watches the former), and every slice ends.
TEST(Arm7Core, RandomCodeStaysInsideWaveRamAndTheRegisterBlock) {
    // A fixed seed makes a failing round repeat exactly.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int round = 0; round < 8; ++round) {
        TestCore t;
        for (uint32_t a = 0; a < 0x4000; a += 4) t.bus.put32(a, next());
        for (uint32_t a = TestBus::kRamSize - 0x4000; a < TestBus::kRamSize; a += 4) t.bus.put32(a, next());
        // Odd rounds start 8 to 32 bytes before the end of RAM, so straight-line code soon fetches
        // past the end and must wrap.
        t.cpu.pc = round % 2 ? TestBus::kRamSize - 4 * (1 + round) : 0;
        for (int slice = 0; slice < 2000; ++slice) {
            // Every 97th slice changes the line: slice 97 lowers it, slice 194 raises it with
            // level 2.
            if (slice % 97 == 0) t.cpu.set_fiq(slice % 2 == 0, slice % 8);
            t.cpu.run(512);
            // Random code can select an invalid mode, which stops the core; releasing it restarts
            // from reset so the remaining slices still do work.
            if (!t.cpu.running) t.cpu.set_running(true);
        }
        EXPECT_GE(t.cpu.instructions, 2000u);  // every slice ran at least one
        for (const RegisterAccess& a : t.bus.accesses) {
            ASSERT_LT(a.address, 0x8000u);
            ASSERT_TRUE(a.size == 1 || a.size == 2 || a.size == 4);
        }
    }
}

}  // namespace
}  // namespace korvo::aica
