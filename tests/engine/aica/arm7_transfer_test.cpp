// Loads, stores, swaps and block transfers: write-back order, r15 as base,
// source and destination, user-bank and CPSR-restoring forms, the chip's
// registers behind bit 23, and the costs.

#include <gtest/gtest.h>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_test_core.h"

namespace korvo::aica {
namespace {

using test::RegisterAccess;
using test::TestCore;

constexpr uint32_t kAddress = TestCore::kCode;

TEST(Arm7Transfer, UnalignedWordLoadRotatesAndRegistersDoNot) {
    TestCore t;
    t.bus.put32(0x4000, 0x44332211);
    t.cpu.r[1] = 0x4000;
    EXPECT_EQ(t.exec(0xE5910001), 10);  // ldr r0, [r1, #1]
    EXPECT_EQ(t.cpu.r[0], 0x11443322u);

    TestCore u;
    u.bus.registers[0x0010] = 0xABCD;
    u.cpu.r[1] = 0x800010;
    u.exec(0xE5910000);  // ldr r0, [r1]
    EXPECT_EQ(u.cpu.r[0], 0xABCDu);
    EXPECT_EQ(u.bus.accesses, (std::vector<RegisterAccess>{{false, 0x0010, 0, 4}}));
}

TEST(Arm7Transfer, LoadWriteBack) {
    TestCore t;
    t.bus.put32(0x4000, 0x5555);
    t.cpu.r[1] = 0x4000;
    t.exec(0xE4911004);  // ldr r1, [r1], #4: the loaded value stays
    EXPECT_EQ(t.cpu.r[1], 0x5555u);

    TestCore u;
    u.bus.put32(0x4000, 0x5555);
    u.cpu.r[2] = 0x4000;
    u.exec(0xE4921004);  // ldr r1, [r2], #4
    EXPECT_EQ(u.cpu.r[1], 0x5555u);
    EXPECT_EQ(u.cpu.r[2], 0x4004u);

    TestCore w;
    w.bus.ram[0x4000 - 3] = 0x80;
    w.cpu.r[1] = 0x4000;
    EXPECT_EQ(w.exec(0xE17100D3), 10);  // ldrsb r0, [r1, #-3]!
    EXPECT_EQ(w.cpu.r[0], 0xFFFFFF80u);
    EXPECT_EQ(w.cpu.r[1], 0x4000u - 3);
}

TEST(Arm7Transfer, StoreWriteBackOrder) {
    struct Row {
        const char* text;
        uint32_t word;
        uint32_t stored_at;
        uint32_t stored;
        uint32_t r1_after;
    };
    const Row rows[] = {
        {"str r1, [r1, #4]!", 0xE5A11004, 0x4004, 0x4004, 0x4004},
        {"str r1, [r1], #4", 0xE4811004, 0x4000, 0x4000, 0x4004},
    };
    for (const Row& row : rows) {
        TestCore t;
        t.cpu.r[1] = 0x4000;
        EXPECT_EQ(t.exec(row.word), 9) << row.text;
        EXPECT_EQ(t.bus.get32(row.stored_at), row.stored) << row.text;
        EXPECT_EQ(t.cpu.r[1], row.r1_after) << row.text;
    }
    TestCore t;
    t.cpu.r[0] = 0x4000;
    t.exec(0xE580F000);  // str pc, [r0]
    EXPECT_EQ(t.bus.get32(0x4000), kAddress + 8);

    TestCore u;  // a register offset: ldrb r0, [r1, r2, lsl #2]
    u.bus.ram[0x4010] = 0x9A;
    u.cpu.r[1] = 0x4000;
    u.cpu.r[2] = 4;
    u.exec(0xE7D10102);
    EXPECT_EQ(u.cpu.r[0], 0x9Au);

    TestCore w;  // str r0, [r1, -r2, lsr #32]: lsr #32 gives 0
    w.cpu.r[0] = 0x77;
    w.cpu.r[1] = 0x4000;
    w.cpu.r[2] = 0xFFFFFFFF;
    w.exec(0xE7010022);
    EXPECT_EQ(w.bus.get32(0x4000), 0x77u);
}

TEST(Arm7Transfer, LoadsIntoPc) {
    struct Row {
        const char* text;
        uint32_t word;
        bool branches;
        int32_t cost;
    };
    const Row rows[] = {
        {"ldr pc, [r0]", 0xE590F000, true, 12},
        {"ldrb pc, [r0]", 0xE5D0F000, false, 10},
        {"ldrsh pc, [r0]", 0xE1D0F0F0, false, 10},
        {"ldrt pc, [r0], #4", 0xE4B0F004, false, 10},
        {"ldrt pc, [r0], r1", 0xE6B0F001, true, 12},
    };
    for (const Row& row : rows) {
        TestCore t;
        t.bus.put32(0x4000, 0x00002003);
        t.cpu.r[0] = 0x4000;
        t.cpu.r[1] = 4;
        EXPECT_EQ(t.exec(row.word), row.cost) << row.text;
        EXPECT_EQ(t.cpu.pc, row.branches ? 0x2000u : kAddress + 4) << row.text;
    }
}

TEST(Arm7Transfer, SignedLoadsAndUndefinedHalfwordTransfers) {
    TestCore t;
    t.bus.put32(0x4000, 0x8001FF80);
    t.cpu.r[1] = 0x4003;
    EXPECT_EQ(t.exec(0xE1D100F0), 10);  // ldrsh r0, [r1]: the halfword at 0x4002
    EXPECT_EQ(t.cpu.r[0], 0xFFFF8001u);
    t.cpu.r[1] = 0x4000;
    t.exec(0xE1D100D0);  // ldrsb r0, [r1]
    EXPECT_EQ(t.cpu.r[0], 0xFFFFFF80u);

    for (uint32_t word : {0xE1D100B0u /* ldrh */, 0xE1C100B0u /* strh */}) {
        TestCore u;
        u.bus.put32(0x4000, 0x1234);
        u.cpu.r[0] = 0x9999;
        u.cpu.r[1] = 0x4000;
        EXPECT_EQ(u.exec(word), 6);
        EXPECT_EQ(u.cpu.undefined, 1u);
        EXPECT_EQ(u.cpu.pc, 0x04u);
        EXPECT_EQ(u.cpu.r[0], 0x9999u);
        EXPECT_EQ(u.bus.get32(0x4000), 0x1234u);
    }
}

TEST(Arm7Transfer, Swaps) {
    TestCore t;  // swpb r0, r1, [r2] on a chip register
    t.bus.registers[0x2C00] = 0x1234;
    t.cpu.r[1] = 0xAB56;
    t.cpu.r[2] = 0x802C00;
    EXPECT_EQ(t.exec(0xE1420091), 6);
    EXPECT_EQ(t.cpu.r[0], 0x34u);
    EXPECT_EQ(t.bus.accesses,
              (std::vector<RegisterAccess>{{false, 0x2C00, 0, 1}, {true, 0x2C00, 0x56, 1}}));

    TestCore u;  // swp r0, r0, [r1] exchanges
    u.bus.put32(0x4000, 0x1111);
    u.cpu.r[0] = 0x2222;
    u.cpu.r[1] = 0x4000;
    u.exec(0xE1010090);
    EXPECT_EQ(u.cpu.r[0], 0x1111u);
    EXPECT_EQ(u.bus.get32(0x4000), 0x2222u);
}

TEST(Arm7Transfer, BlockTransferBaseInTheList) {
    TestCore t;  // ldmia r0!, {r0, r1}
    t.bus.put32(0x4000, 0xA0);
    t.bus.put32(0x4004, 0xA1);
    t.cpu.r[0] = 0x4000;
    EXPECT_EQ(t.exec(0xE8B00003), 12);
    EXPECT_EQ(t.cpu.r[0], 0xA0u);
    EXPECT_EQ(t.cpu.r[1], 0xA1u);

    TestCore u;  // stmia r0!, {r0, r1}: the old base is stored
    u.cpu.r[0] = 0x4000;
    u.cpu.r[1] = 0x11;
    u.exec(0xE8A00003);
    EXPECT_EQ(u.bus.get32(0x4000), 0x4000u);
    EXPECT_EQ(u.cpu.r[0], 0x4008u);

    TestCore w;  // stmia r1!, {r0, r1}: a later base is stored updated
    w.cpu.r[0] = 0x22;
    w.cpu.r[1] = 0x4000;
    w.exec(0xE8A10003);
    EXPECT_EQ(w.bus.get32(0x4004), 0x4008u);
    EXPECT_EQ(w.cpu.r[1], 0x4008u);
}

TEST(Arm7Transfer, BlockTransferAddressing) {
    struct Row {
        const char* text;
        uint32_t word;
        uint32_t first;  // address of the lower register
        uint32_t r0_after;
    };
    const Row rows[] = {
        {"ldmdb r0, {r1, r2}", 0xE9100006, 0x3FF8, 0x4000},
        {"ldmda r0!, {r1, r2}", 0xE8300006, 0x3FFC, 0x3FF8},
        {"ldmia r0, {r1, r2} (unaligned base)", 0xE8900006, 0x4000, 0x4003},
    };
    for (const Row& row : rows) {
        TestCore t;
        for (uint32_t a = 0x3FF0; a < 0x4010; a += 4) t.bus.put32(a, a);
        t.cpu.r[0] = row.word == 0xE8900006 ? 0x4003 : 0x4000;
        t.exec(row.word);
        EXPECT_EQ(t.cpu.r[1], row.first) << row.text;
        EXPECT_EQ(t.cpu.r[2], row.first + 4) << row.text;
        EXPECT_EQ(t.cpu.r[0], row.r0_after) << row.text;
    }
    TestCore t;  // stmib r0!, {r1, r2}
    t.cpu.r[0] = 0x4000;
    t.cpu.r[1] = 1;
    t.cpu.r[2] = 2;
    t.exec(0xE9A00006);
    EXPECT_EQ(t.bus.get32(0x4004), 1u);
    EXPECT_EQ(t.bus.get32(0x4008), 2u);
    EXPECT_EQ(t.cpu.r[0], 0x4008u);
}

TEST(Arm7Transfer, EmptyListMovesNothing) {
    for (uint32_t word : {0xE8B00000u /* ldmia r0!, {} */, 0xE8A00000u /* stmia r0!, {} */}) {
        TestCore t;
        t.cpu.r[0] = 0x4000;
        t.bus.put32(0x4000, 0x1234);
        EXPECT_EQ(t.exec(word), 8);
        EXPECT_EQ(t.cpu.r[0], 0x4000u);
        EXPECT_EQ(t.bus.get32(0x4000), 0x1234u);
        EXPECT_EQ(t.cpu.pc, kAddress + 4);
    }
}

TEST(Arm7Transfer, LdmWithPcAndSRestoresTheCpsr) {
    TestCore t;  // ldmia sp!, {r0, pc}^ in IRQ mode with a USR SPSR
    t.enter_mode(Arm7::kModeIrq);
    t.cpu.r[13] = 0x5000;
    t.cpu.spsr = 0x90000010;  // USR with N and V
    t.bus.put32(0x5000, 0x77);
    t.bus.put32(0x5004, 0x2003);
    EXPECT_EQ(t.exec(0xE8FD8001), 13);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeUsr);
    EXPECT_EQ(t.cpu.pc, 0x2000u);
    EXPECT_EQ(t.cpu.r[0], 0x77u);
    EXPECT_TRUE(t.cpu.n && t.cpu.v && !t.cpu.z && !t.cpu.c);
    EXPECT_EQ(t.cpu.r[13], 0x03007F00u);  // USR's own
    t.cpu.switch_mode(Arm7::kModeIrq, true);
    EXPECT_EQ(t.cpu.r[13], 0x5008u);  // the write-back went to IRQ's
}

TEST(Arm7Transfer, UserBankTransfers) {
    TestCore t;  // ldmia r0, {r8-r14}^ in FIQ mode
    t.enter_mode(Arm7::kModeFiq);
    for (uint32_t i = 8; i <= 14; ++i) t.cpu.r[i] = 0xF00 + i;
    for (uint32_t i = 0; i < 7; ++i) t.bus.put32(0x4000 + 4 * i, 0xC08 + i);
    t.cpu.r[0] = 0x4000;
    EXPECT_EQ(t.exec(0xE8D07F00), 8 + 2 * 7);
    for (uint32_t i = 8; i <= 14; ++i) EXPECT_EQ(t.cpu.r[i], 0xF00 + i);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(t.cpu.shadow[i], 0xC08 + i);
    EXPECT_EQ(t.cpu.bank_usr.r13, 0xC0Du);
    EXPECT_EQ(t.cpu.bank_usr.r14, 0xC0Eu);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeFiq);

    TestCore u;  // stmia r0, {r13}^ in SVC mode stores USR's r13
    u.cpu.r[0] = 0x4000;
    u.exec(0xE8C02000);
    EXPECT_EQ(u.bus.get32(0x4000), 0x03007F00u);
}

TEST(Arm7Transfer, PcInBlockTransfersAndTheirCosts) {
    TestCore t;  // stmia r0, {pc}
    t.cpu.r[0] = 0x4000;
    EXPECT_EQ(t.exec(0xE8808000), 10);
    EXPECT_EQ(t.bus.get32(0x4000), kAddress + 12);

    TestCore u;  // ldmia r0, {pc}
    u.cpu.r[0] = 0x4000;
    u.bus.put32(0x4000, 0x2001);
    EXPECT_EQ(u.exec(0xE8908000), 11);
    EXPECT_EQ(u.cpu.pc, 0x2000u);

    TestCore w;  // all sixteen registers
    w.cpu.r[0] = 0x4000;
    EXPECT_EQ(w.exec(0xE880FFFF), 40);
    EXPECT_EQ(w.exec(0xE890FFFF), 41);
}

}  // namespace
}  // namespace korvo::aica
