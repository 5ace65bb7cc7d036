// What single instructions do: state in, run, state out. These cover the
// cases the qemu comparison leaves out (privileged state, saturation, the
// FSCA table, FIPR/FTRV rounding, pair moves) and the memory paths.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/sh4/semantics.h"
#include "sh4_test_machine.h"

namespace korvo::sh4 {
namespace {

using test::kCode;
using test::Machine;

// Scratch area of the tests, 1 MB into main RAM and seen through the 0x8C000000 mirror, so plain
// loads and stores here can take the inline path.
constexpr uint32_t kData = 0x8C100000;

// One row of a test table. The code words are placed from kCode on, setup then changes the new
// machine, and check looks at what the run left behind. The code must not branch, because the
// instruction limit is the number of its words.
struct Case {
    const char* name;
    std::vector<uint16_t> code;
    std::function<void(Machine&)> setup;
    std::function<void(Machine&)> check;
};

// Runs the straight-line code and nothing after it.
void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    Machine machine;
    for (size_t i = 0; i < c.code.size(); ++i) machine.mem.put16(kCode + 2 * static_cast<uint32_t>(i), c.code[i]);
    // Setup comes after the code is in memory, so it can put literals behind the last word, as the
    // mov.w @(disp,pc) case does at kCode + 10. Registers and flags it leaves alone keep the
    // values of a new Machine.
    c.setup(machine);
    InterpOptions options;
    // With the limit equal to the word count, the run stops right after the last word. The result
    // kInterpLimitReached confirms that it did not end by reaching the address 0xFFFFFFF0 or in
    // some other way.
    options.max_instructions = c.code.size();
    EXPECT_EQ(machine.run(0xFFFFFFF0, options), kInterpLimitReached);
    c.check(machine);
}

// Expected floats are compared as bit patterns, which tells -0 from +0 and lets a NaN be loaded or
// a difference in the last bit be seen.
uint32_t bits(float value) { return as_bits(value); }

TEST(Execute, DataTransferEdgeCases) {
    const Case cases[] = {
        {"mov.l @r3+,r3 keeps the loaded word", {0x6336},
         [](Machine& m) { m.ctx.r[3] = kData; m.mem.put32(kData, 0x12345678); },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[3], 0x12345678u); }},
        {"mov.b r1,@-r1 stores the low byte of r1 - 1", {0x2114},
         [](Machine& m) { m.ctx.r[1] = kData + 0x10; },
         [](Machine& m) {
             // The decrement comes before the value is taken: r1 goes from 0x8C100010 to
             // 0x8C10000F, and the byte stored there is 0x0F, not 0x10.
             EXPECT_EQ(m.ctx.r[1], kData + 0x0F);
             EXPECT_EQ(m.mem.get8(kData + 0x0F), 0x0Fu);
         }},
        {"mov.l r2,@-r2 stores the decremented value", {0x2226},
         [](Machine& m) { m.ctx.r[2] = kData + 8; },
         [](Machine& m) { EXPECT_EQ(m.mem.get32(kData + 4), kData + 4); }},
        {"mov.b sign-extends, inline", {0x6010},
         [](Machine& m) { m.ctx.r[1] = kData; m.mem.put16(kData, 0x0080); },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[0], 0xFFFFFF80u); }},
        {"mov.w sign-extends on the slow path", {0x6011},
         [](Machine& m) { m.ctx.r[1] = 0x0CFFFFFE; m.mem.put16(0x0CFFFFFE, 0x8000); m.mem.ram = nullptr; m.mem.fast_write = false; },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.r[0], 0xFFFF8000u);
             EXPECT_GE(m.mem.slow_reads, 2);  // the fetch and the load
         }},
        {"swap.b, swap.w, xtrct", {0x6218, 0x6319, 0x241D},
         [](Machine& m) { m.ctx.r[1] = 0x11223344; m.ctx.r[4] = 0xAABBCCDD; },
         [](Machine& m) {
             // swap.b exchanges the two low bytes and swap.w the two halves. xtrct takes the
             // middle 32 bits of r1:r4, so 0x3344 from the low half of r1 comes to stand above
             // 0xAABB from the high half of r4.
             EXPECT_EQ(m.ctx.r[2], 0x11224433u);
             EXPECT_EQ(m.ctx.r[3], 0x33441122u);
             EXPECT_EQ(m.ctx.r[4], 0x3344AABBu);
         }},
        {"tas.b sets bit 7 and T from the old byte", {0x411B, 0x421B},
         [](Machine& m) { m.ctx.r[1] = kData; m.ctx.r[2] = kData + 1; m.mem.put16(kData, 0x0500); },
         [](Machine& m) {
             // The halfword 0x0500 is little-endian: byte 0 is 0x00 and byte 1 is 0x05. The first
             // tas.b would set T, and the second must clear it again, so a T that is set but never
             // cleared fails here.
             EXPECT_EQ(m.mem.get8(kData), 0x80u);
             EXPECT_EQ(m.mem.get8(kData + 1), 0x85u);
             EXPECT_EQ(m.ctx.t, 0u);  // the second byte was 5
         }},
        {"and.b, or.b, xor.b and tst.b on @(r0,gbr)", {0xCD0F, 0xCF80, 0xCE01, 0xCC70},
         [](Machine& m) { m.ctx.gbr = kData; m.ctx.r[0] = 3; m.mem.put32(kData, 0x3C000000); },
         [](Machine& m) {
             // In little-endian order the 0x3C lies at byte 3, the address gbr + r0. The steps are
             // 0x3C, 0x0C, 0x8C, 0x8D, and tst.b writes nothing back.
             EXPECT_EQ(m.mem.get8(kData + 3), 0x8Du);  // (0x3C & 0x0F | 0x80) ^ 1
             EXPECT_EQ(m.ctx.t, 1u);                   // 0x8D & 0x70 == 0
         }},
        {"mova and mov.w @(disp,pc) read from the instruction's address", {0x0009, 0xC701, 0x9101},
         [](Machine& m) { m.mem.put16(kCode + 10, 0x8001); },
         [](Machine& m) {
             // The leading nop puts mova at kCode + 2. Its base is rounded down to a multiple of
             // four, so the result is kCode + 4 + 1 * 4. The mov.w at kCode + 4 does not round:
             // kCode + 4 + 4 + 1 * 2 is kCode + 10.
             EXPECT_EQ(m.ctx.r[0], kCode + 8);
             EXPECT_EQ(m.ctx.r[1], 0xFFFF8001u);
         }},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Execute, ArithmeticAndShifts) {
    const Case cases[] = {
        {"addv signed overflow into Rn", {0x312F},
         [](Machine& m) { m.ctx.r[1] = 0x7FFFFFFF; m.ctx.r[2] = 1; },
         [](Machine& m) {
             // The sum is stored even though it overflowed; T reports the overflow and the source
             // r2 stays as it was.
             EXPECT_EQ(m.ctx.r[1], 0x80000000u);
             EXPECT_EQ(m.ctx.r[2], 1u);
             EXPECT_EQ(m.ctx.t, 1u);
         }},
        {"subv signed overflow into Rn", {0x312B},
         [](Machine& m) { m.ctx.r[1] = 0x80000000; m.ctx.r[2] = 1; },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.r[1], 0x7FFFFFFFu);
             EXPECT_EQ(m.ctx.t, 1u);
         }},
        {"addc carries out with T in", {0x312E},
         [](Machine& m) { m.ctx.r[1] = 0xFFFFFFFF; m.ctx.r[2] = 0; m.ctx.t = 1; },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[1], 0u); EXPECT_EQ(m.ctx.t, 1u); }},
        {"negc borrows", {0x612A},
         [](Machine& m) { m.ctx.r[2] = 0; m.ctx.t = 1; },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[1], 0xFFFFFFFFu); EXPECT_EQ(m.ctx.t, 1u); }},
        {"rotl and rotr set T from the bit shifted out", {0x4104, 0x4205},
         [](Machine& m) { m.ctx.r[1] = 0x80000000; m.ctx.r[2] = 2; },
         [](Machine& m) {
             // The rotl sets T to 1, but the rotr after it overwrites T. That is why the next case
             // checks the T of rotl alone.
             EXPECT_EQ(m.ctx.r[1], 1u);
             EXPECT_EQ(m.ctx.r[2], 1u);
             EXPECT_EQ(m.ctx.t, 0u);  // rotr of 2 shifted out a 0
         }},
        {"rotl of the top bit sets T", {0x4104},
         [](Machine& m) { m.ctx.r[1] = 0x80000001; },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[1], 3u); EXPECT_EQ(m.ctx.t, 1u); }},
        {"shad and shld by large and negative counts", {0x412C, 0x432D, 0x454D},
         [](Machine& m) {
             // A negative count shifts right, and -32 has zero in its low five bits, which stands
             // for a shift by the full 32: shad fills with the sign, shld with zeros. The positive
             // count 33 is taken modulo 32, so r5 moves left by one.
             m.ctx.r[1] = 0x80000000; m.ctx.r[2] = static_cast<uint32_t>(-32);
             m.ctx.r[3] = 0x80000000; m.ctx.r[5] = 0x12345678; m.ctx.r[4] = 33;
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.r[1], 0xFFFFFFFFu);
             EXPECT_EQ(m.ctx.r[3], 0u);
             EXPECT_EQ(m.ctx.r[5], 0x2468ACF0u);
         }},
        {"cmp/str finds one equal byte", {0x212C},
         [](Machine& m) { m.ctx.r[1] = 0x11223344; m.ctx.r[2] = 0xAA22BBCC; },
         [](Machine& m) { EXPECT_EQ(m.ctx.t, 1u); }},
        {"dmuls.l and mul.l", {0x312D, 0x0327},
         [](Machine& m) { m.ctx.r[1] = 0xFFFFFFFE; m.ctx.r[2] = 3; m.ctx.r[3] = 0x10000; },
         [](Machine& m) {
             // The signed product -2 * 3 is -6, which leaves 0xFFFFFFFF in MACH. The mul.l that
             // follows replaces MACL with 3 * 0x10000 and must leave MACH alone.
             EXPECT_EQ(m.ctx.mach, 0xFFFFFFFFu);
             EXPECT_EQ(m.ctx.macl, 0x30000u);
         }},
        {"div1 by zero with Q == M", {0x3124},
         [](Machine& m) { m.ctx.r[1] = 0x80000000; m.ctx.r[2] = 0; },
         [](Machine& m) {
             // The shift moves the top bit of r1 into Q and leaves r1 at 0. Subtracting the
             // divisor 0 gives no borrow, so Q stays 1; it now differs from M, and the quotient
             // bit T is 0.
             EXPECT_EQ(m.ctx.r[1], 0u);
             EXPECT_EQ((m.ctx.sr >> 8) & 1, 1u);  // Q
             EXPECT_EQ(m.ctx.t, 0u);
         }},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Execute, UnsignedDivisionByDiv1Steps) {
    // r1:r2 (high:low) / r3 with DIV0U and 32 times ROTCL r2; DIV1 r3,r1.
    struct Division {
        uint32_t high, low, divisor, quotient;
    };
    // The high word is below the divisor in each row, since otherwise the quotient would not fit
    // in 32 bits. The third row is 2^32 / 3, which is 0x55555555.
    const Division divisions[] = {
        {0, 100, 7, 14},
        {0, 0xFFFFFFFF, 1, 0xFFFFFFFF},
        {1, 0, 3, 0x55555555},
        {0x12345, 0x6789ABCD, 0x89ABCDEF, 0x21D9E},
    };
    for (const Division& d : divisions) {
        Machine machine;
        // DIV0U clears Q, M and T, so the first rotcl shifts a 0 into r2 and the first div1 starts
        // as an unsigned subtraction.
        std::vector<uint16_t> code = {0x0019};
        // rotcl moves the next dividend bit from r2 into T while it takes in the previous quotient
        // bit. div1 then shifts that dividend bit into r1 and leaves a new quotient bit in T.
        for (int i = 0; i < 32; ++i) {
            code.push_back(0x4224);  // rotcl r2
            code.push_back(0x3134);  // div1 r3,r1
        }
        // The quotient bit of the last div1 is still in T. This extra rotate brings it into r2 and
        // pushes out the 0 that DIV0U had put in front.
        code.push_back(0x4224);
        for (size_t i = 0; i < code.size(); ++i) machine.mem.put16(kCode + 2 * static_cast<uint32_t>(i), code[i]);
        machine.ctx.r[1] = d.high;
        machine.ctx.r[2] = d.low;
        machine.ctx.r[3] = d.divisor;
        InterpOptions options;
        options.max_instructions = code.size();
        machine.run(0xFFFFFFF0, options);
        // The remainder in r1 is not compared, because this method can leave it one divisor too
        // low and the code has no correcting step.
        EXPECT_EQ(machine.ctx.r[2], d.quotient) << d.high << ":" << d.low << " / " << d.divisor;
    }
}

TEST(Execute, MultiplyAccumulate) {
    const Case cases[] = {
        {"mac.w @r4+,@r4+ reads two halfwords", {0x444F},
         [](Machine& m) { m.ctx.r[4] = kData; m.mem.put32(kData, 0x00070003); },
         [](Machine& m) {
             // Both operands come through r4, which steps by 2 after each read. The halfwords are
             // 3 and then 7, so the sum is 21 and r4 ends 4 higher.
             EXPECT_EQ(m.ctx.r[4], kData + 4);
             EXPECT_EQ(m.ctx.macl, 21u);
         }},
        {"mac.w saturates with S set", {0x0058, 0x454F},
         [](Machine& m) {
             m.ctx.r[4] = kData; m.ctx.r[5] = kData + 2;
             m.mem.put32(kData, 0x7FFF7FFF); m.ctx.macl = 0x7FFFFFF0; m.ctx.mach = 0x10;
         },
         [](Machine& m) {
             // 0x7FFF * 0x7FFF is 0x3FFF0001, and adding it to 0x7FFFFFF0 passes the signed 32-bit
             // limit. MACL is clamped to the largest value, and the overflow sets bit 0 of MACH
             // while its other bits stay: 0x10 becomes 0x11.
             EXPECT_EQ(m.ctx.macl, 0x7FFFFFFFu);
             EXPECT_EQ(m.ctx.mach, 0x11u);
         }},
        {"mac.l saturates to 48 bits with S set", {0x0058, 0x045F},
         [](Machine& m) {
             m.ctx.r[4] = kData; m.ctx.r[5] = kData + 4;
             m.mem.put32(kData, 0x7FFFFFFF); m.mem.put32(kData + 4, 0x7FFFFFFF);
         },
         [](Machine& m) {
             // The product 0x3FFFFFFF00000001 is far above 2^47 - 1, so the accumulator is clamped
             // to 0x00007FFFFFFFFFFF. The pointers still step past their operands.
             EXPECT_EQ(m.ctx.mach, 0x00007FFFu);
             EXPECT_EQ(m.ctx.macl, 0xFFFFFFFFu);
             EXPECT_EQ(m.ctx.r[4], kData + 4);
             EXPECT_EQ(m.ctx.r[5], kData + 8);
         }},
        {"mac.l saturates downwards", {0x0058, 0x045F},
         [](Machine& m) {
             m.ctx.r[4] = kData; m.ctx.r[5] = kData + 4;
             m.mem.put32(kData, 0x80000000); m.mem.put32(kData + 4, 0x7FFFFFFF);
             // The accumulator starts at -2^47, the lower limit with S set. Adding a negative
             // product must leave it there.
             m.ctx.mach = 0xFFFF8000; m.ctx.macl = 0;
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.mach, 0xFFFF8000u);
             EXPECT_EQ(m.ctx.macl, 0u);
         }},
        {"mac.l in range keeps the sign extension in MACH", {0x0058, 0x045F},
         [](Machine& m) {
             m.ctx.r[4] = kData; m.ctx.r[5] = kData + 4;
             m.mem.put32(kData, 0xFFFFFFFF); m.mem.put32(kData + 4, 5);
         },
         [](Machine& m) {
             // The product -1 * 5 is -5 and needs no clamping. MACH must hold the full sign
             // extension, not just the upper 16 bits of a 48-bit value.
             EXPECT_EQ(m.ctx.mach, 0xFFFFFFFFu);
             EXPECT_EQ(m.ctx.macl, 0xFFFFFFFBu);
         }},
        {"mac.l wraps with S clear", {0x045F},
         [](Machine& m) {
             m.ctx.r[4] = kData; m.ctx.r[5] = kData + 4;
             m.mem.put32(kData, 0x7FFFFFFF); m.mem.put32(kData + 4, 2);
             m.ctx.mach = 0xFFFFFFFF; m.ctx.macl = 0xFFFFFFFF;
         },
         [](Machine& m) {
             // The accumulator starts at -1 and the product is 0xFFFFFFFE. The sum 0xFFFFFFFD
             // carries out of the low word, which turns MACH from all ones to 0.
             EXPECT_EQ(m.ctx.mach, 0u);
             EXPECT_EQ(m.ctx.macl, 0xFFFFFFFDu);
         }},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Execute, ControlAndBankedRegisters) {
    const Case cases[] = {
        {"ldc and stc of banked registers", {0x41AE, 0x02B2},
         [](Machine& m) { m.ctx.r[1] = 77; m.ctx.r_bank[3] = 99; },
         [](Machine& m) {
             // The codes name bank registers 2 and 3. The transfers go through r_bank, and r2 of
             // the current bank gets the value of bank register 3, not the 77 written to bank
             // register 2.
             EXPECT_EQ(m.ctx.r_bank[2], 77u);
             EXPECT_EQ(m.ctx.r[2], 99u);
         }},
        {"stc sr merges T", {0x0002},
         [](Machine& m) { m.ctx.sr = 0x700000F0; m.ctx.t = 1; },
         [](Machine& m) { EXPECT_EQ(m.ctx.r[0], 0x700000F1u); }},
        {"ldc.l @r15+,sr swaps banks through write_sr", {0x4F07},
         [](Machine& m) {
             // The loaded value has bit 29, the bank select RB, clear. Leaving bank 1 exchanges r0
             // with r_bank[0], so r0 must read 2 afterwards. r15 is not banked, and its step by 4
             // survives the swap.
             m.ctx.r[15] = kData; m.mem.put32(kData, 0x500000F1);
             m.ctx.r[0] = 1; m.ctx.r_bank[0] = 2;
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.sr, 0x500000F1u);
             EXPECT_EQ(m.ctx.t, 1u);
             EXPECT_EQ(m.ctx.r[0], 2u);
             EXPECT_EQ(m.ctx.r[15], kData + 4);
         }},
        {"sets and clrs touch only S", {0x0058, 0x0102, 0x0048},
         [](Machine& m) { m.ctx.sr = 0x700000F0; m.ctx.next_event = 5; },
         [](Machine& m) {
             // The stc between sets and clrs catches S, bit 1 of SR, while it is set. An unchanged
             // next_event shows that these two instructions leave the event schedule alone.
             EXPECT_EQ(m.ctx.r[1], 0x700000F2u);
             EXPECT_EQ(m.ctx.sr, 0x700000F0u);
             EXPECT_EQ(m.ctx.next_event, 5u);
         }},
        {"lds fpscr swaps banks, sts fpscr reads it back", {0x416A, 0x026A},
         [](Machine& m) { m.ctx.r[1] = 0xFFE00000 | 0x00240001; m.ctx.xf[0] = 123; },
         [](Machine& m) {
             // The value written is 0xFFE40001. Bits 22 and up do not exist in FPSCR and are
             // dropped, which gives 0x00240001. Bit 21 selects the other register bank, so the 123
             // from xf[0] shows up in fr[0].
             EXPECT_EQ(m.ctx.r[2], 0x00240001u);
             EXPECT_EQ(m.ctx.fr[0], 123u);
         }},
        {"sts.l and lds.l of mach and pr", {0x4F02, 0x4F22, 0x4E06, 0x4E26},
         [](Machine& m) { m.ctx.r[15] = kData + 8; m.ctx.r[14] = kData; m.ctx.mach = 5; m.ctx.pr = 9; },
         [](Machine& m) {
             // The stores go down from kData + 8, the loads go up from kData. The values therefore
             // come back in the opposite order, and MACH and PR trade their contents.
             EXPECT_EQ(m.ctx.r[15], kData);
             EXPECT_EQ(m.ctx.mach, 9u);  // pr was pushed last, at kData
             EXPECT_EQ(m.ctx.pr, 5u);
         }},
        {"pref of a store-queue address flushes, of RAM does nothing", {0x0183, 0x0283, 0x0383},
         [](Machine& m) { m.ctx.r[1] = 0x8C000000; m.ctx.r[2] = 0xE0000020; m.ctx.r[3] = 0xE3FFFFE0; m.mem.store_queue = nullptr; },
         [](Machine& m) {
             // The RAM address in r1 adds no entry. The two store-queue addresses, one near each
             // end of the area, are passed on unchanged and in program order.
             ASSERT_EQ(m.mem.flushes.size(), 2u);
             EXPECT_EQ(m.mem.flushes[0], 0xE0000020u);
             EXPECT_EQ(m.mem.flushes[1], 0xE3FFFFE0u);
         }},
        {"32-bit stores to the store-queue area fill the queues inline", {0x2112, 0x2222, 0x2311},
         [](Machine& m) {
             // With store_queue pointing at the test's array, 32-bit stores have a place to go
             // without a call.
             m.mem.store_queue = m.mem.queue;
             m.ctx.r[1] = 0xE0000010; m.ctx.r[2] = 0xE0000030; m.ctx.r[3] = 0xE0000010;
             m.ctx.r[0] = 0;
         },
         [](Machine& m) {
             // The word index is address bits 2 to 5: 0x10 / 4 is 4, in the first queue, and 0x30
             // / 4 is 12, in the second.
             EXPECT_EQ(m.mem.queue[4], 0xE0000010u);
             EXPECT_EQ(m.mem.queue[12], 0xE0000030u);
             EXPECT_EQ(m.mem.slow_writes, 1);  // the 16-bit store goes through write16
         }},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Execute, InlineAndSlowMemoryPaths) {
    struct Path {
        uint16_t word;  // a load into r0 through @r1
        uint32_t address;
        int slow_reads;
    };
    // A load is inline when all its bytes lie inside RAM: the word at 0x8CFFFFFC just fits, the
    // ones at ...FD and ...FF run over the end, and a byte at ...FF still fits. The mirror at
    // 0x0D000010 counts as RAM, and so does 0xCC000000, but 0xEC000000 does not, although its low
    // 29 bits are the same.
    const Path paths[] = {
        {0x6012, 0x8CFFFFFC, 0}, {0x6012, 0x8CFFFFFD, 1}, {0x6012, 0x8CFFFFFF, 1},
        {0x6011, 0x0CFFFFFE, 0}, {0x6011, 0x0CFFFFFF, 1}, {0x6010, 0x0CFFFFFF, 0},
        {0x6012, 0xCC000000, 0}, {0x6012, 0xEC000000, 1}, {0x6012, 0x0D000010, 0},
        {0x6012, 0x8C000000, 0},
    };
    for (const Path& p : paths) {
        Machine machine;
        machine.mem.put16(kCode, p.word);
        machine.ctx.r[1] = p.address;
        InterpOptions options;
        options.max_instructions = 1;
        machine.run(0xFFFFFFF0, options);
        // The count includes the instruction fetch, so a row with 0 also needs the fetch from
        // kCode to be inline.
        EXPECT_EQ(machine.mem.slow_reads, p.slow_reads) << std::hex << p.address;
    }
}

TEST(Execute, CannotRunWordsLeaveEarlierEffects) {
    Machine machine;
    machine.mem.put16(kCode, 0xE105);      // mov #5,r1
    machine.mem.put16(kCode + 2, 0x0038);  // ldtlb
    // The run has no instruction limit here; the exception from ldtlb is what ends it. By then r1
    // and pc must already be in the context, and the failing word is part of the instruction
    // count.
    EXPECT_THROW(machine.run(0xFFFFFFF0), std::runtime_error);
    EXPECT_EQ(machine.ctx.r[1], 5u);
    EXPECT_EQ(machine.ctx.pc, kCode + 2);
    EXPECT_EQ(machine.stats.instructions, 2u);
}

// PR, bit 19 of FPSCR: arithmetic works on double-precision pairs while it is set.
constexpr uint32_t kPr = 0x00080000;
// SZ, bit 20 of FPSCR: fmov moves 64-bit pairs while it is set.
constexpr uint32_t kSz = 0x00100000;

TEST(Execute, FloatingPoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"ftrc saturates and maps NaN to the most negative value", {0xF13D, 0x015A, 0xF23D, 0x025A, 0xF33D, 0x035A, 0xF43D},
         [=](Machine& m) {
             // NaN and -3e9 share the result 0x80000000, infinity gives 0x7FFFFFFF, and -0.5 is
             // cut towards zero. The fourth result stays in FPUL, where the check reads it.
             m.ctx.fr[1] = bits(nan); m.ctx.fr[2] = bits(inf); m.ctx.fr[3] = bits(-0.5f); m.ctx.fr[4] = bits(-3e9f);
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.r[1], 0x80000000u);
             EXPECT_EQ(m.ctx.r[2], 0x7FFFFFFFu);
             EXPECT_EQ(m.ctx.r[3], 0u);
             EXPECT_EQ(m.ctx.fpul, 0x80000000u);
         }},
        {"ftrc of a double", {0xF23D},
         [](Machine& m) { m.ctx.fpscr |= kPr; write_dr(m.ctx.fr, 2, -1.75); },
         [](Machine& m) { EXPECT_EQ(m.ctx.fpul, 0xFFFFFFFFu); }},
        {"fsca at a quarter turn and at zero", {0xF0FD, 0x415A, 0xF2FD},
         [](Machine& m) { m.ctx.fpul = 0x00014000; m.ctx.r[1] = 0; },
         [](Machine& m) {
             // The low 16 bits of FPUL are the angle, so 0x14000 counts as 0x4000, a quarter of
             // the full turn 0x10000. The sine goes to the even register and the cosine to the odd
             // one; the cosine here is -0, which a comparison of floats would not tell from +0.
             EXPECT_EQ(m.ctx.fr[0], 0x3F800000u);
             EXPECT_EQ(m.ctx.fr[1], 0x80000000u);
             EXPECT_EQ(m.ctx.fr[2], 0x00000000u);
             EXPECT_EQ(m.ctx.fr[3], 0x3F800000u);
         }},
        {"fsrra and fmac stay single with PR set", {0xF17D, 0xF23E},
         [](Machine& m) {
             m.ctx.fpscr |= kPr;
             m.ctx.fr[1] = bits(4.0f);
             // The exact product is 1 + 2^-11 + 2^-24. Rounding it to single before the addition
             // would drop the 2^-24 and leave 0.
             m.ctx.fr[0] = bits(1.0f + 0x1p-12f); m.ctx.fr[3] = bits(1.0f + 0x1p-12f); m.ctx.fr[2] = bits(-(1.0f + 0x1p-11f));
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.fr[1], 0x3F000000u);
             EXPECT_EQ(m.ctx.fr[2], bits(0x1p-24f));  // fused: one rounding
         }},
        {"fipr adds in double and rounds once, with PR set", {0xF1ED},
         [](Machine& m) {
             m.ctx.fpscr |= kPr;
             // The sum is 2^24 + 1 + 1. Singles are 2 apart at this size, so adding the ones one
             // by one in single would round back to 2^24 each time. Summed in double, it gives
             // 2^24 + 2, which is 0x4B800001.
             const float a[4] = {16777216.0f, 1.0f, 1.0f, 0.0f};
             for (int i = 0; i < 4; ++i) m.ctx.fr[i] = bits(a[i]);
             for (int i = 4; i < 8; ++i) m.ctx.fr[i] = bits(1.0f);
         },
         [](Machine& m) { EXPECT_EQ(m.ctx.fr[3], 0x4B800001u); }},
        {"ftrv multiplies by the matrix in XF, column by column", {0xF5FD},
         [](Machine& m) {
             for (int i = 0; i < 16; ++i) m.ctx.xf[i] = 0;
             // The element of row r and column c is xf[4 * c + r], so row 0 is spread over xf[0],
             // xf[4], xf[8] and xf[12]. With a vector of ones each result is the sum of its row,
             // and row 0 repeats the rounding test of fipr.
             m.ctx.xf[0] = bits(16777216.0f);  // row 0: 2^24, 1, 1, 0
             m.ctx.xf[4] = bits(1.0f);
             m.ctx.xf[8] = bits(1.0f);
             m.ctx.xf[5] = bits(2.0f);         // row 1: 0, 2, 0, 0
             for (int i = 4; i < 8; ++i) m.ctx.fr[i] = bits(1.0f);
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.fr[4], 0x4B800001u);
             EXPECT_EQ(m.ctx.fr[5], bits(2.0f));
             EXPECT_EQ(m.ctx.fr[6], 0u);
         }},
        {"double add, compare and convert", {0xF020, 0xF205, 0xF0BD},
         [](Machine& m) {
             m.ctx.fpscr |= kPr;
             write_dr(m.ctx.fr, 0, 1.5); write_dr(m.ctx.fr, 2, 0.25);
         },
         [](Machine& m) {
             EXPECT_EQ(read_dr(m.ctx.fr, 0), 1.75);
             EXPECT_EQ(m.ctx.t, 0u);  // 0.25 > 1.75 is false
             EXPECT_EQ(m.ctx.fpul, bits(1.75f));
         }},
        {"fcmp with NaN is false", {0xF015, 0xF014},
         [=](Machine& m) { m.ctx.fr[0] = bits(nan); m.ctx.fr[1] = bits(1.0f); m.ctx.t = 1; },
         [](Machine& m) { EXPECT_EQ(m.ctx.t, 0u); }},
        {"fabs and fneg touch the sign bit of the named word only", {0xF25D, 0xF34D},
         [](Machine& m) { m.ctx.fpscr |= kPr; m.ctx.fr[2] = 0xBFF00000; m.ctx.fr[3] = 0x80000001; },
         [](Machine& m) {
             // fr3 is the low word of the double in fr2 and fr3. fneg on the odd number flips bit
             // 31 of that word and not the sign of the double.
             EXPECT_EQ(m.ctx.fr[2], 0x3FF00000u);
             EXPECT_EQ(m.ctx.fr[3], 0x00000001u);
         }},
        {"fmov fr3,@r1 with SZ stores the XD2 pair", {0xF13A},
         [](Machine& m) { m.ctx.fpscr |= kSz; m.ctx.r[1] = kData; m.ctx.xf[2] = 0x11111111; m.ctx.xf[3] = 0x22222222; },
         [](Machine& m) {
             // With SZ set, an odd register number names a pair in the XF bank: 3 stands for xf[2]
             // and xf[3]. The even register goes to the lower address.
             EXPECT_EQ(m.mem.get32(kData), 0x11111111u);
             EXPECT_EQ(m.mem.get32(kData + 4), 0x22222222u);
         }},
        {"pair loads and moves between banks with SZ", {0xF418, 0xF54C, 0xF619},
         [](Machine& m) {
             m.ctx.fpscr |= kSz; m.ctx.r[1] = kData;
             m.mem.put32(kData, 0xAAAA0000); m.mem.put32(kData + 4, 0xBBBB0000);
         },
         [](Machine& m) {
             EXPECT_EQ(m.ctx.fr[4], 0xAAAA0000u);
             EXPECT_EQ(m.ctx.fr[5], 0xBBBB0000u);
             EXPECT_EQ(m.ctx.xf[4], 0xAAAA0000u);  // fmov dr4,xd4
             EXPECT_EQ(m.ctx.xf[5], 0xBBBB0000u);
             EXPECT_EQ(m.ctx.fr[6], 0xAAAA0000u);  // @r1 did not step, @r1+ steps by 8
             EXPECT_EQ(m.ctx.fr[7], 0xBBBB0000u);
             EXPECT_EQ(m.ctx.r[1], kData + 8);
         }},
        {"pair store across the end of RAM wraps to offset 0", {0xF14A},
         [](Machine& m) { m.ctx.fpscr |= kSz; m.ctx.r[1] = 0x0CFFFFFC; m.ctx.fr[4] = 1; m.ctx.fr[5] = 2; },
         [](Machine& m) {
             // The pair is stored as two aligned words, and neither crosses the end of RAM by
             // itself. The second one, at 0x0D000000, is the mirror of offset 0, so both stay
             // inline.
             EXPECT_EQ(m.mem.get32(0x0CFFFFFC), 1u);
             EXPECT_EQ(m.mem.get32(0x0C000000), 2u);
             EXPECT_EQ(m.mem.slow_writes, 0);
         }},
        {"fschg and frchg flip their bits directly", {0xF3FD, 0xFBFD},
         [](Machine& m) { m.ctx.fr[0] = 1; m.ctx.xf[0] = 2; },
         [](Machine& m) {
             // Flipping FR, bit 21, must also exchange the contents of fr and xf, because fr holds
             // whichever bank is current.
             EXPECT_EQ(m.ctx.fpscr & (kSz | 0x00200000), kSz | 0x00200000);
             EXPECT_EQ(m.ctx.fr[0], 2u);
             EXPECT_EQ(m.ctx.xf[0], 1u);
         }},
        {"float and fcnvsd in double precision", {0xF22D, 0xF4AD},
         [](Machine& m) { m.ctx.fpscr |= kPr; m.ctx.fpul = static_cast<uint32_t>(-3); },
         [](Machine& m) {
             EXPECT_EQ(read_dr(m.ctx.fr, 2), -3.0);
             EXPECT_TRUE(std::isnan(read_dr(m.ctx.fr, 4)));  // fpul as a float is a NaN
         }},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Execute, FscaTableEntries) {
    const FscaEntry* table = fsca_table();
    struct Entry {
        uint32_t index, sine, cosine;
    };
    // The index is the angle in steps of 1/65536 turn. The entries are not just rounded sines:
    // index 1 holds 0x38C91000, while the nearest single to 2 * pi / 65536 is 0x38C90FDB. The
    // neighbours of a zero also differ in size, 0x38C91000 after it and 0x38C90800 before it, and
    // the zeros carry signs, as at 0x4000 and 0xC000.
    const Entry entries[] = {
        {0x0000, 0x00000000, 0x3F800000}, {0x0001, 0x38C91000, 0x3F800000},
        {0x2000, 0x3F3504F3, 0x3F3504F3}, {0x4000, 0x3F800000, 0x80000000},
        {0x7FFF, 0x38C90800, 0xBF800000}, {0x8000, 0x80000000, 0xBF800000},
        {0x8001, 0xB8C91000, 0xBF800000}, {0xC000, 0xBF800000, 0x00000000},
        {0xFFFF, 0xB8C90800, 0x3F800000}, {0x0002, 0x39490FDB, 0x3F800000},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(as_bits(table[e.index].sine), e.sine) << std::hex << e.index;
        EXPECT_EQ(as_bits(table[e.index].cosine), e.cosine) << std::hex << e.index;
    }
}

}  // namespace
}  // namespace korvo::sh4

namespace korvo::sh4 {
namespace {

// Every word, in every FPU mode, from a state of random bits: it runs or it
// fails with a runtime error, never with anything the sanitizers catch.
TEST(Execute, EveryWordRunsOrFailsCleanly) {
    // One machine serves all words, so memory keeps what earlier words stored; registers,
    // statistics and the code are set again for each word.
    Machine machine;
    // The fixed seed makes a failing word repeatable. It must not be 0, since the xorshift below
    // would then give nothing but zeros.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto random = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<uint32_t>(seed);
    };
    // A rounding mode with bit 18 set, then PR alone, SZ alone, and neither.
    const uint32_t modes[] = {0x00040001, 0x00080000, 0x00100000, 0x00000000};
    // Counted over all four modes. The expected total is 4 * 6793, so a word must be refused in
    // each mode or in none for the sum to hold.
    int failures = 0;
    for (uint32_t mode : modes) {
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            Context& ctx = machine.ctx;
            for (uint32_t& reg : ctx.r) reg = random();
            for (uint32_t& reg : ctx.fr) reg = random();
            for (uint32_t& reg : ctx.xf) reg = random();
            ctx.mach = random();
            ctx.macl = random();
            ctx.fpul = random();
            ctx.t = random() & 1;
            ctx.sr = random() & kSrMask;
            ctx.pr = random();
            // The mode is set again for each word, since the word before may have changed FPSCR
            // itself.
            write_fpscr(ctx, mode);
            ctx.pc = kCode;
            ctx.next_event = kNoEvent;
            // An earlier store to a random address may have hit the code, so both words are
            // written again.
            machine.mem.put16(kCode, static_cast<uint16_t>(word));
            // A nop for branches, which run the word behind them as their delay slot.
            machine.mem.put16(kCode + 2, 0x0009);
            machine.stats = InterpStats{};
            InterpOptions options;
            options.max_instructions = 1;
            // An exception of another type is not caught here and fails the test.
            try {
                machine.run(0xFFFFFFF0, options);
            } catch (const std::runtime_error&) {
                ++failures;
            }
        }
    }
    // Not instructions, LDC to SGR, LDTLB, TRAPA and SLEEP without hooks, in each mode.
    EXPECT_EQ(failures, 4 * (6503 + 16 + 16 + 1 + 256 + 1));
}

}  // namespace
}  // namespace korvo::sh4
