// Decode, conditions, data processing, PSR transfer, multiplies, branches and
// the cycle costs: the cases qemu cannot check (modes, SPSR, undefined
// encodings, cycles), one row a case.

#include <gtest/gtest.h>

#include <map>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_decode.h"
#include "engine/aica/arm7_test_core.h"

namespace korvo::aica {
namespace {

using test::TestCore;

// A fresh TestCore starts with pc here, and exec writes the word at pc before running it. Expected
// values of pc, r14 and r15 reads are therefore offsets from this address, and they hold only for
// the first instruction a core runs.
constexpr uint32_t kAddress = TestCore::kCode;

// The decode index has 12 bits, with instruction bits 27-20 in its upper eight and bits 7-4 in its
// low four. The two totals must add up to 4096, so moving one encoding between defined and
// undefined changes both.
TEST(Arm7Decode, CensusOfImplementedAndUndefinedEncodings) {
    int undefined = 0;
    for (uint32_t i = 0; i < 4096; ++i) undefined += arm7_decode_class(i) == Arm7Class::kUndefined;
    EXPECT_EQ(4096 - undefined, 2914);
    EXPECT_EQ(undefined, 1182);
}

// The rows do not overlap and their entries add up to 1182, the undefined total in the census
// test. Together they account for the whole undefined set, so a change to one encoding has to be
// made in both tests.
TEST(Arm7Decode, UndefinedSpacesHoldTheirCounts) {
    // Each space as bits 27-20 under a mask, and the bits 7-4 it covers.
    struct Space {
        const char* name;
        // Bits that are clear in hi_mask may take either value. Mask 0xF9 with value 0x10 matches
        // 0x10, 0x12, 0x14 and 0x16; 0x55FE has 11 bits set, so that row covers 4 * 11 = 44
        // indexes.
        uint32_t hi_mask, hi_value;
        uint16_t lo_set;  // bit k: bits 7-4 = k
        int entries;
    };
    const Space spaces[] = {
        {"coprocessor transfer", 0xE0, 0xC0, 0xFFFF, 512},
        {"coprocessor operation", 0xF0, 0xE0, 0xFFFF, 256},
        {"register offset, bit 4", 0xE0, 0x60, 0xAAAA, 256},
        {"0001 0xx0 (BX)", 0xF9, 0x10, 0x55FE, 44},
        {"0011 0x00", 0xFB, 0x30, 0xFFFF, 32},
        {"LDRH, STRH", 0xE0, 0x00, 1u << 0xB, 32},
        {"signed stores", 0xE1, 0x00, (1u << 0xD) | (1u << 0xF), 32},
        {"0000 01xx multiply", 0xFC, 0x04, 1u << 9, 4},
        {"0001 0x01 multiply", 0xFB, 0x11, 1u << 9, 2},
        {"0001 0x1x multiply", 0xFA, 0x12, 1u << 9, 4},
        {"0001 1xxx multiply", 0xF8, 0x18, 1u << 9, 8},
    };
    for (const Space& s : spaces) {
        int count = 0;
        for (uint32_t i = 0; i < 4096; ++i) {
            // An index belongs to the space when its upper eight bits match under the mask and its
            // low four bits select a set bit of lo_set.
            if (((i >> 4) & s.hi_mask) != s.hi_value || !((s.lo_set >> (i & 0xF)) & 1)) continue;
            ++count;
            EXPECT_EQ(arm7_decode_class(i), Arm7Class::kUndefined) << s.name << " index " << std::hex << i;
        }
        // The count checks the row itself: a mistyped mask could match too few indexes, or none,
        // and the class check above would still pass.
        EXPECT_EQ(count, s.entries) << s.name;
    }
}

// Every index runs through the real table: exactly the undefined classes
// enter the undefined-instruction exception, at a cost of 6.
TEST(Arm7Decode, DispatchMatchesTheClassOfEveryIndex) {
    for (uint32_t i = 0; i < 4096; ++i) {
        // A new core for each index keeps the mode change and the jump of one exception out of the
        // next case.
        TestCore t;
        // Spreads the index back over an instruction word with condition "always". The constant
        // fills the remaining fields with registers 1, 2, 3 and 2, so none of them names r15.
        // Index 0x121 gives 0xE1212312.
        const uint32_t word = 0xE0000000 | ((i & 0xFF0) << 16) | ((i & 0xF) << 4) | 0x00012302;
        t.exec(word);
        const bool undefined = arm7_decode_class(i) == Arm7Class::kUndefined;
        // ASSERT ends the test at the first index where the dispatch table and the decoder
        // disagree, instead of reporting thousands of rows.
        ASSERT_EQ(t.cpu.undefined, undefined ? 1u : 0u) << std::hex << word;
        if (undefined) {
            EXPECT_EQ(t.cpu.mode, Arm7::kModeUnd);
            EXPECT_EQ(t.cpu.r[14], kAddress + 4);
            EXPECT_EQ(t.cpu.pc, 0x04u);
            // The same sum run_one returns, read from the core because the result of exec was not
            // kept.
            EXPECT_EQ(t.cpu.cycle_budget + 1, 6);
        }
    }
}

TEST(Arm7Decode, UnsupportedInstructionsAreUndefined) {
    struct Row {
        const char* text;
        uint32_t word;
    };
    const Row rows[] = {
        {"bx r0", 0xE12FFF10},          {"cdp", 0xEE010102},           {"mrc p15", 0xEE110F10},
        {"mcr p15", 0xEE010F10},        {"ldc", 0xED900100},           {"stc", 0xED800100},
        {"ldrh r0, [r1]", 0xE1D100B0},  {"strh r0, [r1]", 0xE1C100B0}, {"ldr r0, [r1, r2, lsl r3]", 0xE7910312},
    };
    for (const Row& row : rows) {
        TestCore t;
        // r0 gets a known value and r1 points at a word that differs from it, so a load that was
        // carried out by mistake would show up as a changed r0.
        t.cpu.r[0] = 0x2000;
        t.cpu.r[1] = 0x3000;
        t.bus.put32(0x3000, 0x1234);
        EXPECT_EQ(t.exec(row.word), 6) << row.text;
        EXPECT_EQ(t.cpu.undefined, 1u) << row.text;
        EXPECT_EQ(t.cpu.mode, Arm7::kModeUnd) << row.text;
        EXPECT_EQ(t.cpu.r[14], kAddress + 4) << row.text;
        // The CPSR of a fresh core is saved: SVC mode (0x13) with the FIQ mask bit (0x40) set and
        // all flags clear. The IRQ mask bit is still clear in the saved word, although the
        // exception itself turns IRQs off.
        EXPECT_EQ(t.cpu.spsr, 0x53u) << row.text;
        EXPECT_EQ(t.cpu.pc, 0x04u) << row.text;
        EXPECT_EQ(t.cpu.r[0], 0x2000u) << row.text;
        EXPECT_FALSE(t.cpu.irq_enabled) << row.text;
    }
}

TEST(Arm7Step, ConditionsTestTheFlags) {
    struct Row {
        uint32_t cond;
        const char* flags;  // the set ones among N, Z, C, V
        bool passes;
    };
    // Compound conditions have rows that fail for different reasons. Condition 0xC needs Z clear
    // and N equal to V: "NV" passes, "ZNV" fails on Z alone and "N" fails because V differs. 0xE
    // has no failing row and 0xF no passing one.
    const Row rows[] = {
        {0x0, "Z", true},   {0x0, "", false},   {0x1, "", true},    {0x1, "Z", false},
        {0x2, "C", true},   {0x2, "NZV", false}, {0x3, "NZV", true}, {0x3, "C", false},
        {0x4, "N", true},   {0x4, "ZCV", false}, {0x5, "ZCV", true}, {0x5, "N", false},
        {0x6, "V", true},   {0x6, "NZC", false}, {0x7, "NZC", true}, {0x7, "V", false},
        {0x8, "C", true},   {0x8, "CZ", false}, {0x8, "", false},   {0x9, "CZ", true},
        {0x9, "", true},    {0x9, "C", false},  {0xA, "NV", true},  {0xA, "", true},
        {0xA, "N", false},  {0xB, "V", true},   {0xB, "NV", false}, {0xC, "NV", true},
        {0xC, "ZNV", false}, {0xC, "N", false}, {0xD, "Z", true},   {0xD, "N", true},
        {0xD, "NV", false}, {0xE, "", true},    {0xE, "NZCV", true}, {0xF, "NZCV", false},
        {0xF, "", false},
    };
    for (const Row& row : rows) {
        TestCore t;
        const std::string f = row.flags;
        t.set_flags(f.find('N') != f.npos, f.find('Z') != f.npos, f.find('C') != f.npos,
                     f.find('V') != f.npos);
        const int32_t cost = t.exec((row.cond << 28) | 0x03A00001);  // mov r0, #1
        EXPECT_EQ(t.cpu.r[0], row.passes ? 1u : 0u) << row.cond << " " << row.flags;
        // A skipped instruction costs the same 6 cycles as the mov that runs, and below it also
        // advances pc and counts as an instruction.
        EXPECT_EQ(cost, 6) << row.cond << " " << row.flags;
        EXPECT_EQ(t.cpu.pc, kAddress + 4);
        EXPECT_EQ(t.cpu.instructions, 1u);
    }
}

TEST(Arm7Step, ShifterEdges) {
    struct Row {
        const char* text;
        uint32_t word;
        uint32_t r1, r2;
        bool c_in;
        uint32_t r0;
        bool c_out;
        int32_t cost;
    };
    // An immediate lsr or asr amount of 0 encodes 32, and ror #0 encodes rrx: 3 with C set becomes
    // 0x80000001, and bit 0 goes to C. Register amounts use only the low byte of r2, so 0x100
    // shifts by 0 and leaves C alone. For ror, 36 acts as 4: 0xF8 becomes 0x8000000F. The register
    // forms cost one cycle more.
    const Row rows[] = {
        {"movs r0, r1, lsl #0", 0xE1B00001, 0x80000001, 0, true, 0x80000001, true, 6},
        {"movs r0, r1, lsl #0 (C clear)", 0xE1B00001, 0x80000001, 0, false, 0x80000001, false, 6},
        {"movs r0, r1, lsr #32", 0xE1B00021, 0x80000000, 0, false, 0, true, 6},
        {"movs r0, r1, asr #32", 0xE1B00041, 0x80000000, 0, false, 0xFFFFFFFF, true, 6},
        {"movs r0, r1, asr #32 (positive)", 0xE1B00041, 0x7FFFFFFF, 0, true, 0, false, 6},
        {"movs r0, r1, rrx", 0xE1B00061, 0x00000003, 0, true, 0x80000001, true, 6},
        {"movs r0, r1, lsl r2 (32)", 0xE1B00211, 0x00000001, 32, false, 0, true, 7},
        {"movs r0, r1, lsl r2 (33)", 0xE1B00211, 0xFFFFFFFF, 33, true, 0, false, 7},
        {"movs r0, r1, lsl r2 (0x100)", 0xE1B00211, 0x12345678, 0x100, true, 0x12345678, true, 7},
        {"movs r0, r1, lsr r2 (32)", 0xE1B00231, 0x80000000, 32, false, 0, true, 7},
        {"movs r0, r1, lsr r2 (33)", 0xE1B00231, 0xFFFFFFFF, 33, true, 0, false, 7},
        {"movs r0, r1, asr r2 (40)", 0xE1B00251, 0x80000000, 40, false, 0xFFFFFFFF, true, 7},
        {"movs r0, r1, ror r2 (32)", 0xE1B00271, 0x80000001, 32, false, 0x80000001, true, 7},
        {"movs r0, r1, ror r2 (0)", 0xE1B00271, 0x80000001, 0, false, 0x80000001, false, 7},
        {"movs r0, r1, ror r2 (36)", 0xE1B00271, 0x000000F8, 36, false, 0x8000000F, true, 7},
        {"movs r0, #0x80000000 (rotated)", 0xE3B00102, 0, 0, false, 0x80000000, true, 6},
        {"movs r0, #5 (no rotation)", 0xE3B00005, 0, 0, true, 5, true, 6},
    };
    for (const Row& row : rows) {
        TestCore t;
        t.cpu.r[1] = row.r1;
        t.cpu.r[2] = row.r2;
        // C must be set beforehand because a shift by zero and an unrotated immediate pass it
        // through unchanged.
        t.cpu.c = row.c_in;
        EXPECT_EQ(t.exec(row.word), row.cost) << row.text;
        EXPECT_EQ(t.cpu.r[0], row.r0) << row.text;
        EXPECT_EQ(t.cpu.c, row.c_out) << row.text;
    }
}

TEST(Arm7Step, ArithmeticFlags) {
    struct Row {
        const char* text;
        uint32_t word;
        uint32_t r1, r2;
        bool c_in;
        uint32_t r0;
        const char* flags;  // N, Z, C, V after
    };
    // After a subtraction C means "no borrow": 5 - 5 sets it, 0 - 0 - 1 clears it. The adds row
    // starts with C set and still gives 0x80000000, so a plain add must ignore the carry in. In
    // the ands row, 0xC0000000 lsr #31 leaves 1 and shifts out bit 30, which becomes C.
    const Row rows[] = {
        {"adcs 0xFFFFFFFF + 0 + C", 0xE0B10002, 0xFFFFFFFF, 0, true, 0, "ZC"},
        {"sbcs 0 - 0 - !C", 0xE0D10002, 0, 0, false, 0xFFFFFFFF, "N"},
        {"subs 5 - 5", 0xE0510002, 5, 5, false, 0, "ZC"},
        {"subs 0x80000000 - 1", 0xE0510002, 0x80000000, 1, false, 0x7FFFFFFF, "CV"},
        {"adds 0x7FFFFFFF + 1", 0xE0910002, 0x7FFFFFFF, 1, true, 0x80000000, "NV"},
        {"rsbs 1 - 2", 0xE0710002, 2, 1, false, 0xFFFFFFFF, "N"},
        {"rscs 1 - 2 - !C", 0xE0F10002, 1, 2, true, 1, "C"},
        {"ands with shifter carry", 0xE0110FA2, 0xFFFFFFFF, 0xC0000000, false, 1, "C"},  // ands r0, r1, r2, lsr #31
    };
    for (const Row& row : rows) {
        TestCore t;
        t.cpu.r[1] = row.r1;
        t.cpu.r[2] = row.r2;
        t.cpu.c = row.c_in;
        t.exec(row.word);
        const std::string f = row.flags;
        EXPECT_EQ(t.cpu.r[0], row.r0) << row.text;
        // All four flags are compared, so a letter missing from the row means that flag must be
        // clear.
        EXPECT_EQ(t.cpu.n, f.find('N') != f.npos) << row.text;
        EXPECT_EQ(t.cpu.z, f.find('Z') != f.npos) << row.text;
        EXPECT_EQ(t.cpu.c, f.find('C') != f.npos) << row.text;
        EXPECT_EQ(t.cpu.v, f.find('V') != f.npos) << row.text;
    }
}

TEST(Arm7Step, ProgramCounterAsOperandAndDestination) {
    TestCore t;
    EXPECT_EQ(t.exec(0xE28F0000), 6);  // add r0, pc, #0
    // r15 reads as the instruction's address plus 8.
    EXPECT_EQ(t.cpu.r[0], kAddress + 8);

    TestCore u;
    u.cpu.r[1] = 0x10;
    u.cpu.r[2] = 0;
    EXPECT_EQ(u.exec(0xE08F0211), 7);  // add r0, pc, r1, lsl r2
    // With a shift amount taken from a register, r15 reads 4 further on, at plus 12. The shift by
    // r2 = 0 leaves r1 at 0x10.
    EXPECT_EQ(u.cpu.r[0], kAddress + 12 + 0x10);

    TestCore w;
    // The value is 0x1103; writing it to pc drops the low two bits and gives 0x1100.
    w.cpu.r[0] = 0x1003 + 0x100;
    EXPECT_EQ(w.exec(0xE1A0F000), 6);  // mov pc, r0
    EXPECT_EQ(w.cpu.pc, 0x1100u);
    // Without the S bit a write to pc leaves mode and flags alone, unlike the movs form in the
    // next test.
    EXPECT_EQ(w.cpu.mode, Arm7::kModeSvc);
    EXPECT_FALSE(w.cpu.z);
}

TEST(Arm7Step, MovsPcRestoresTheCpsrFromTheSpsr) {
    TestCore t;
    t.cpu.spsr = 0x40000010;  // USR with Z
    // This is SVC's r14. The jump target has to be read before the mode changes, because USR has
    // its own r14.
    t.cpu.r[14] = 0x2004;
    t.cpu.n = true;
    EXPECT_EQ(t.exec(0xE1B0F00E), 7);  // movs pc, lr
    EXPECT_EQ(t.cpu.pc, 0x2004u);
    EXPECT_EQ(t.cpu.mode, Arm7::kModeUsr);
    // The stack pointer USR holds after reset, which shows that the register bank was switched
    // along with the mode bits.
    EXPECT_EQ(t.cpu.r[13], 0x03007F00u);
    EXPECT_TRUE(t.cpu.z);
    EXPECT_FALSE(t.cpu.n);
    // Bit 6 of the SPSR is clear, so FIQs come on; a fresh core has them masked.
    EXPECT_TRUE(t.cpu.fiq_enabled);

    TestCore u;  // the register-shift form costs one more
    u.cpu.spsr = 0x00000013;
    u.cpu.r[1] = 0x3000;
    EXPECT_EQ(u.exec(0xE1B0F211), 8);  // movs pc, r1, lsl r2 (r2 = 0)
    EXPECT_EQ(u.cpu.pc, 0x3000u);
}

// TST, TEQ, CMP and CMN with r15 as destination restore the CPSR from the SPSR
// and then go on with the next instruction.
TEST(Arm7Step, CompareIntoPcRestoresCpsrAndContinues) {
    struct Row {
        const char* text;
        uint32_t word;
        int32_t cost;
    };
    const Row rows[] = {
        {"tstp r0, r1", 0xE110F001, 7},
        {"teqp r0, r1", 0xE130F001, 7},
        {"cmpp r0, r1", 0xE150F001, 7},
        {"cmnp r0, r1", 0xE170F001, 7},
        {"cmpp r0, r1, lsl r2", 0xE150F211, 8},
    };
    for (const Row& row : rows) {
        TestCore t;
        // A fresh core is already in SVC, so it has to leave that mode first for the return to SVC
        // to be visible.
        t.enter_mode(Arm7::kModeIrq);
        // The flags differ from what the comparisons would give: cmp of 1 and 1 sets Z and C,
        // while the SPSR holds N and C. The final CPSR thus shows which source won.
        t.cpu.spsr = 0xA0000013;  // SVC with N and C
        t.cpu.r[0] = 1;
        t.cpu.r[1] = 1;
        t.cpu.r[2] = 0;
        EXPECT_EQ(t.exec(row.word), row.cost) << row.text;
        EXPECT_EQ(t.cpu.pc, kAddress + 4) << row.text;
        EXPECT_EQ(t.cpu.mode, Arm7::kModeSvc) << row.text;
        // The core keeps the flags in separate fields, so they must be packed before cpsr is read
        // as a word.
        t.cpu.pack_cpsr();
        EXPECT_EQ(t.cpu.cpsr, 0xA0000013u) << row.text;
    }
}

TEST(Arm7Step, PsrTransfers) {
    {
        TestCore t;  // mrs r0, cpsr in USR with only Z
        t.enter_mode(Arm7::kModeUsr);
        // Clears the FIQ mask that the core has after reset; otherwise the word read would be
        // 0x40000050.
        t.cpu.fiq_enabled = true;
        t.cpu.z = true;
        EXPECT_EQ(t.exec(0xE10F0000), 6);
        EXPECT_EQ(t.cpu.r[0], 0x40000010u);
    }
    {
        TestCore t;  // msr cpsr_c, #0xD3 in USR changes nothing
        t.enter_mode(Arm7::kModeUsr);
        t.cpu.pack_cpsr();
        const uint32_t before = t.cpu.cpsr;
        // The operand asks for SVC with both interrupts masked, but USR may not write the control
        // byte.
        EXPECT_EQ(t.exec(0xE321F0D3), 6);
        t.cpu.pack_cpsr();
        EXPECT_EQ(t.cpu.cpsr, before);
        EXPECT_EQ(t.cpu.mode, Arm7::kModeUsr);
    }
    {
        TestCore t;  // msr cpsr_f, #0xF0000000 in USR sets all four flags
        t.enter_mode(Arm7::kModeUsr);
        // The immediate is 0x0F rotated right by 4, which gives 0xF0000000.
        t.exec(0xE328F20F);
        EXPECT_TRUE(t.cpu.n && t.cpu.z && t.cpu.c && t.cpu.v);
        EXPECT_EQ(t.cpu.mode, Arm7::kModeUsr);
    }
    {
        TestCore t;  // msr spsr_fsxc, r0 in SYS does nothing
        // SYS has no SPSR of its own, so the write must leave the field as it was.
        t.enter_mode(Arm7::kModeSys);
        const uint32_t before = t.cpu.spsr;
        t.cpu.r[0] = 0xF00000D1;
        t.exec(0xE16FF000);
        EXPECT_EQ(t.cpu.spsr, before);
    }
    {
        TestCore t;  // msr spsr_f, r0 in SVC replaces only the flag byte
        t.cpu.spsr = 0x000000D1;
        // The low byte 0xFF differs from 0xD1 in the SPSR, so a write that also reached the
        // control byte would be seen.
        t.cpu.r[0] = 0xF00000FF;
        t.exec(0xE168F000);
        EXPECT_EQ(t.cpu.spsr, 0xF00000D1u);
    }
    {
        TestCore t;  // mode bits 0x03 give 0x13: bit 4 is forced
        t.enter_mode(Arm7::kModeIrq);
        t.exec(0xE321F003);
        EXPECT_EQ(t.cpu.mode, Arm7::kModeSvc);
        EXPECT_TRUE(t.cpu.running);
    }
    {
        TestCore t;  // mrs of the SPSR gives the word as it is
        t.cpu.spsr = 0x12345678;
        t.exec(0xE14F0000);  // mrs r0, spsr
        EXPECT_EQ(t.cpu.r[0], 0x12345678u);
    }
}

TEST(Arm7Step, MultiplyResultsAndFlags) {
    TestCore t;  // umull r0, r0, r1, r2: the high word wins
    t.cpu.r[1] = 0x80000000;
    t.cpu.r[2] = 4;
    // The product is 0x200000000, with low word 0 and high word 2. Both halves go to r0, so the
    // high word has to be written last.
    t.exec(0xE0800291);
    EXPECT_EQ(t.cpu.r[0], 2u);

    TestCore u;  // muls sets N and Z, leaves C and V
    u.cpu.r[1] = 0x10000;
    u.cpu.r[2] = 0x10000;
    // N starts set and Z clear, the opposite of the expected result, so both must really be
    // written. The product 0x100000000 has a low word of 0.
    u.set_flags(true, false, true, true);
    u.exec(0xE0100291);
    EXPECT_EQ(u.cpu.r[0], 0u);
    EXPECT_TRUE(u.cpu.z);
    EXPECT_FALSE(u.cpu.n);
    EXPECT_TRUE(u.cpu.c);
    EXPECT_TRUE(u.cpu.v);
}

TEST(Arm7Step, MultiplyCostFollowsTheMultipliersBytes) {
    struct Row {
        const char* text;
        uint32_t word;
        uint32_t rs;
        int32_t cost;
    };
    // The rows follow 7 + m, plus 1 when accumulating, where m is the number of multiplier bytes
    // left after leading bytes of zeros are dropped, and at least 1. Leading bytes of ones are
    // dropped too, except in the unsigned long forms: 0xFFFFFF00 costs mul 7 + 1 = 8 but umull 7 +
    // 4 = 11. smlal with 0x80000000 costs 7 + 4 + 1 = 12.
    const Row rows[] = {
        {"mul, 1 byte", 0xE0000291, 0x00000012, 8},    {"mul, 2 bytes", 0xE0000291, 0x00001234, 9},
        {"mul, 3 bytes", 0xE0000291, 0x00123456, 10},  {"mul, 4 bytes", 0xE0000291, 0x12345678, 11},
        {"mul, leading ones", 0xE0000291, 0xFFFFFF00, 8}, {"mul, -1", 0xE0000291, 0xFFFFFFFF, 8},
        {"mul, 0", 0xE0000291, 0, 8},                  {"mul, 0x80000000", 0xE0000291, 0x80000000, 11},
        {"mla, 1 byte", 0xE0203291, 0x000000FF, 9},    {"mla, 4 bytes", 0xE0203291, 0x7FFFFFFF, 12},
        {"umull, leading ones", 0xE0830291, 0xFFFFFF00, 11}, {"umull, 1 byte", 0xE0830291, 0xFF, 8},
        {"smull, leading ones", 0xE0C30291, 0xFFFFFF00, 8}, {"smull, 3 bytes", 0xE0C30291, 0xFF800000, 10},
        {"umlal, 2 bytes", 0xE0A30291, 0x0000FFFF, 10}, {"smlal, 4 bytes", 0xE0E30291, 0x80000000, 12},
    };
    for (const Row& row : rows) {
        TestCore t;
        t.cpu.r[1] = 3;
        // r2 is the multiplier in these encodings; the value in r1 has no part in the expected
        // cost.
        t.cpu.r[2] = row.rs;
        EXPECT_EQ(t.exec(row.word), row.cost) << row.text;
    }
}

TEST(Arm7Step, BranchesAndTheirCost) {
    TestCore t;
    // The offset is -2 words, which cancels the 8 bytes that r15 reads ahead.
    EXPECT_EQ(t.exec(0xEAFFFFFE), 9);  // b .
    EXPECT_EQ(t.cpu.pc, kAddress);
    // The branch landed on itself, so the same word runs again without being stored anew.
    EXPECT_EQ(t.run_one(), 9);

    TestCore u;
    EXPECT_EQ(u.exec(0xEB000010), 9);  // bl .+8+0x40
    EXPECT_EQ(u.cpu.r[14], kAddress + 4);
    EXPECT_EQ(u.cpu.pc, kAddress + 8 + 0x40);

    TestCore w;
    // The offset field 0xFFFBF0 is -0x410 words, or -0x1040 bytes. From 0x1008 that goes below
    // zero and wraps to 0xFFFFFFC8; pc must keep this full value and not be cut to the size of the
    // RAM.
    w.exec(0xEAFFFC00 - 0x10);  // b with a large negative offset wraps within 32 bits
    EXPECT_EQ(w.cpu.pc, kAddress + 8 - 4 * (0x400 + 0x10));
}

}  // namespace
}  // namespace korvo::aica
