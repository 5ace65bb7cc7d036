// State in, one instruction sequence, state out, for the instructions a
// comparison with qemu-sh4 cannot check (qemu leaves them out or computes
// them differently): FIPR, FTRV, FSRRA, FSCA, MAC with saturation, PR and
// FPSCR loads and stores, and 64-bit FMOV stores. Every expected value is
// worked out by hand from the instruction's definition, written as the
// register or memory word it must be.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sh4_test_machine.h"

namespace korvo::sh4 {
namespace {

using test::kCode;
using test::Machine;

// Lies 0xF0000 bytes above kCode, so a vector's data words stay clear of its few instructions.
constexpr uint32_t kData = 0x8C100000;

// FPSCR values: the reset value rounds toward zero with denormals as zero.
constexpr uint32_t kResetFpscr = 0x00040001;
// Differs from the reset value in bit 0 alone: the rounding mode changes and denormals still count
// as zero.
constexpr uint32_t kNearest = 0x00040000;
constexpr uint32_t kPr = 0x00080000;
constexpr uint32_t kSz = 0x00100000;
constexpr uint32_t kSrS = 0x700000F2;  // the reset SR with S set

// Single-precision words used below.
constexpr uint32_t kZero = 0x00000000, kNegZero = 0x80000000, kInf = 0x7F800000, kNegInf = 0xFF800000;
constexpr uint32_t kOne = 0x3F800000, kNegOne = 0xBF800000, kHalf = 0x3F000000, kQuarter = 0x3E800000;
constexpr uint32_t kTwo = 0x40000000, kThree = 0x40400000, kFour = 0x40800000, kFive = 0x40A00000;
// A power of two 2^n is the word (n + 127) << 23: for 2^24 that is 151 << 23 = 0x4B800000. Singles
// of this size are 2 apart, so a lost 1 shows up in the result.
constexpr uint32_t k2p24 = 0x4B800000, k2p30 = 0x4E800000, kNeg2p30 = 0xCE800000;
constexpr uint32_t k3x2p28 = 0x4E400000, kNeg2p28 = 0xCD800000;
constexpr uint32_t k2p60 = 0x5D800000, kNeg2p60 = 0xDD800000;

// The order must match the names table in describe, which is indexed by the enum's value.
enum class Kind { R, Fr, Xf, Fpul, Fpscr, Mach, Macl, Pr, Sr, Mem };

// One register or memory word with its value. The same type serves as input, through apply, and as
// expectation, through observe.
struct Reg {
    Kind kind;
    uint32_t index;  // register number, or the address of a memory word
    uint32_t value;
};

Reg r(uint32_t n, uint32_t v) { return {Kind::R, n, v}; }
Reg fr(uint32_t n, uint32_t v) { return {Kind::Fr, n, v}; }
Reg xf(uint32_t n, uint32_t v) { return {Kind::Xf, n, v}; }
Reg fpul(uint32_t v) { return {Kind::Fpul, 0, v}; }
Reg fpscr(uint32_t v) { return {Kind::Fpscr, 0, v}; }
Reg mach(uint32_t v) { return {Kind::Mach, 0, v}; }
Reg macl(uint32_t v) { return {Kind::Macl, 0, v}; }
Reg pr(uint32_t v) { return {Kind::Pr, 0, v}; }
Reg sr(uint32_t v) { return {Kind::Sr, 0, v}; }
Reg mem(uint32_t addr, uint32_t v) { return {Kind::Mem, addr, v}; }

// One worked case. Only what out lists is compared, so a register that must stay unchanged has to
// be listed there with its old value.
struct Vector {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<Reg> in;
    std::vector<Reg> out;
};

// Puts one value into the machine. FPSCR and SR go through their write functions, because a change
// of their bank bits also exchanges registers; a plain assignment would leave the banks behind.
void apply(Machine& m, const Reg& reg) {
    switch (reg.kind) {
        case Kind::R: m.ctx.r[reg.index] = reg.value; break;
        case Kind::Fr: m.ctx.fr[reg.index] = reg.value; break;
        case Kind::Xf: m.ctx.xf[reg.index] = reg.value; break;
        case Kind::Fpul: m.ctx.fpul = reg.value; break;
        case Kind::Fpscr: write_fpscr(m.ctx, reg.value); break;
        case Kind::Mach: m.ctx.mach = reg.value; break;
        case Kind::Macl: m.ctx.macl = reg.value; break;
        case Kind::Pr: m.ctx.pr = reg.value; break;
        case Kind::Sr: write_sr(m.ctx, reg.value); break;
        case Kind::Mem: m.mem.put32(reg.index, reg.value); break;
    }
}

// The reading counterpart of apply, with the same meaning of index. SR comes from full_sr, to
// match the write_sr used there.
uint32_t observe(Machine& m, const Reg& reg) {
    switch (reg.kind) {
        case Kind::R: return m.ctx.r[reg.index];
        case Kind::Fr: return m.ctx.fr[reg.index];
        case Kind::Xf: return m.ctx.xf[reg.index];
        case Kind::Fpul: return m.ctx.fpul;
        case Kind::Fpscr: return m.ctx.fpscr;
        case Kind::Mach: return m.ctx.mach;
        case Kind::Macl: return m.ctx.macl;
        case Kind::Pr: return m.ctx.pr;
        case Kind::Sr: return full_sr(m.ctx);
        case Kind::Mem: return m.mem.get32(reg.index);
    }
    // Each Kind returns above; this line only gives the function a value for an enum value outside
    // the list.
    return 0;
}

// Names a register for a failure message. The index is printed in hexadecimal because it may be a
// memory address, so FR10 appears as "fr 0000000a".
std::string describe(const Reg& reg) {
    static const char* const names[] = {"r", "fr", "xf", "fpul", "fpscr", "mach", "macl", "pr", "sr", "mem"};
    char text[48];
    std::snprintf(text, sizeof text, "%s %08x", names[static_cast<int>(reg.kind)], reg.index);
    return text;
}

// FPSCR and SR go first: they may exchange register banks.
void run_vectors(const std::vector<Vector>& vectors) {
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        // A fresh machine for each vector keeps state from passing between them. Registers that a
        // vector does not set start at zero, which Ftrv relies on when it expects FR7 and FR12 to
        // be zero.
        Machine m;
        for (size_t i = 0; i < v.code.size(); ++i) m.mem.put16(kCode + 2 * static_cast<uint32_t>(i), v.code[i]);
        for (const Reg& reg : v.in) {
            // Entries are applied in list order, so when FPSCR is listed twice the later one
            // holds. The pair store case with PR set depends on this.
            if (reg.kind == Kind::Fpscr || reg.kind == Kind::Sr) apply(m, reg);
        }
        for (const Reg& reg : v.in) {
            if (reg.kind != Kind::Fpscr && reg.kind != Kind::Sr) apply(m, reg);
        }
        InterpOptions options;
        // The limit equals the number of instructions, so each one runs once and nothing after
        // them does; the stop address is one the code does not reach. A vector needs at least one
        // instruction, since Machine::run turns a limit of 0 into 1,000,000.
        options.max_instructions = v.code.size();
        ASSERT_EQ(m.run(0xFFFFFFF0, options), kInterpLimitReached);
        for (const Reg& reg : v.out) {
            EXPECT_EQ(observe(m, reg), reg.value) << describe(reg) << std::hex << " is 0x" << observe(m, reg)
                                                  << ", expected 0x" << reg.value;
        }
    }
}

// The first sum is 2^24 + 1 + 0.5. Toward zero it becomes 2^24; to nearest it becomes 2^24 + 2,
// the word 0x4B800001. Rounding after each addition would give 2^24 in both modes, so the second
// vector shows that only the end result is rounded. In the last vector even a double cannot hold
// 2^60 + 1, so the order of the additions decides the result.
TEST(WorkedValues, Fipr) {
    run_vectors({
        {"fipr fv4,fv0: 2^24 + 1.5 rounded once, toward zero", {0xF1ED},
         {fr(0, k2p24), fr(1, kOne), fr(2, kHalf), fr(3, kZero), fr(4, kOne), fr(5, kOne), fr(6, kOne), fr(7, kOne)},
         {fr(3, 0x4B800000), fr(0, k2p24), fr(2, kHalf), fr(4, kOne)}},
        {"the same to nearest", {0xF1ED},
         {fpscr(kNearest), fr(0, k2p24), fr(1, kOne), fr(2, kHalf), fr(3, kZero), fr(4, kOne), fr(5, kOne),
          fr(6, kOne), fr(7, kOne)},
         {fr(3, 0x4B800001)}},
        {"the same with PR set: still singles", {0xF1ED},
         {fpscr(kResetFpscr | kPr), fr(0, k2p24), fr(1, kOne), fr(2, kHalf), fr(3, kZero), fr(4, kOne),
          fr(5, kOne), fr(6, kOne), fr(7, kOne)},
         {fr(3, 0x4B800000), fr(2, kHalf)}},
        {"fipr fv8,fv12: 2^30 + 1 - 2^30 + 1.5 keeps the 1", {0xFEED},
         {fr(12, k2p30), fr(13, kOne), fr(14, kNeg2p30), fr(15, kThree), fr(8, kOne), fr(9, kOne), fr(10, kOne),
          fr(11, kHalf)},
         {fr(15, 0x40200000), fr(12, k2p30), fr(13, kOne), fr(14, kNeg2p30), fr(11, kHalf)}},
        {"fipr fv0,fv0 reads its destination before writing it", {0xF0ED},
         {fr(0, 0xBFC00000), fr(1, kTwo), fr(2, kZero), fr(3, kThree)},
         {fr(3, 0x41740000), fr(0, 0xBFC00000)}},  // 2.25 + 4 + 0 + 9
        {"products added in order 0 to 3: 2^60 + 1 loses the 1 before -2^60", {0xF1ED},
         {fr(0, k2p60), fr(1, kOne), fr(2, kNeg2p60), fr(3, kZero), fr(4, kOne), fr(5, kOne), fr(6, kOne),
          fr(7, kOne)},
         {fr(3, kZero)}},
    });
}

// Row i is made of XF i, i + 4, i + 8 and i + 12. Row 0 gives 3 + 2 - 3 + 1 = 3 and row 1 gives 1
// + 1 = 2; with the new element 0 it would give 3 + 1 = 4. Row 2 is 3 * 2^28 + 1 - 3 * 2^28 = 1,
// and row 3 is -10, the word 0xC1200000.
TEST(WorkedValues, Ftrv) {
    // Matrix rows (3, 1, -1, 1/4), (1, 0, 0, 1/4), (3 * 2^28, 1/2, -2^28, 0),
    // (-1, -1, -1, -1), stored column by column in XF; vector (1, 2, 3, 4).
    const std::vector<Reg> in = {
        xf(0, kThree), xf(1, kOne), xf(2, k3x2p28), xf(3, kNegOne),
        xf(4, kOne), xf(5, kZero), xf(6, kHalf), xf(7, kNegOne),
        xf(8, kNegOne), xf(9, kZero), xf(10, kNeg2p28), xf(11, kNegOne),
        xf(12, kQuarter), xf(13, kQuarter), xf(14, kZero), xf(15, kNegOne),
        fr(8, kOne), fr(9, kTwo), fr(10, kThree), fr(11, kFour),
    };
    std::vector<Reg> with_pr = in;
    // Adding FPSCR at the end of the list is fine, because run_vectors applies it before the other
    // registers.
    with_pr.push_back(fpscr(kResetFpscr | kPr));
    // Row 1 reads the old element 0 after row 0 has produced 3; row 2 keeps
    // the 1 that single-precision steps would lose.
    const std::vector<Reg> out = {fr(8, kThree), fr(9, kTwo), fr(10, kOne), fr(11, 0xC1200000),
                                  xf(0, kThree), xf(15, kNegOne), fr(7, kZero), fr(12, kZero)};
    // Both vectors share one expected list, as PR must not change the result. FR7 and FR12, the
    // neighbours of the vector, are in it to catch a write outside FR8 to FR11.
    run_vectors({
        {"ftrv xmtrx,fv8", {0xF9FD}, in, out},
        {"ftrv xmtrx,fv8 with PR set", {0xF9FD}, with_pr, out},
    });
}

// The result comes from two rounded steps, a square root and then a division. Toward zero, the
// root of 5 is rounded down, which makes the quotient larger; that is how 0x3EE4F92F can lie above
// the 0x3EE4F92E found to nearest.
TEST(WorkedValues, Fsrra) {
    run_vectors({
        {"fsrra fr1 of 4", {0xF17D}, {fr(1, kFour)}, {fr(1, kHalf)}},
        {"fsrra of 5 toward zero: the square root and the quotient each rounded", {0xF27D}, {fr(2, kFive)},
         {fr(2, 0x3EE4F92F)}},
        {"fsrra of 5 to nearest", {0xF27D}, {fpscr(kNearest), fr(2, kFive)}, {fr(2, 0x3EE4F92E)}},
        {"two roundings differ from one at 0x3f8003e5", {0xF37D}, {fr(3, 0x3F8003E5)}, {fr(3, 0x3F7FFC1C)}},
        {"fsrra with PR set stays single", {0xF37D}, {fpscr(kResetFpscr | kPr), fr(3, kFour), fr(2, kFive)},
         {fr(3, kHalf), fr(2, kFive)}},
        {"+0 gives +inf, -0 -inf, +inf +0", {0xF47D, 0xF57D, 0xF67D},
         {fr(4, kZero), fr(5, kNegZero), fr(6, kInf)}, {fr(4, kInf), fr(5, kNegInf), fr(6, kZero)}},
        {"a denormal is zero with DN set", {0xF77D}, {fr(7, 0x00000001)}, {fr(7, kInf)}},
    });
}

// The sine goes to the even register and the cosine to the odd one. For index 0xC000 the sine is
// -half[0x4000] = -1, and the cosine index 0x10000 wraps to 0, giving zero. The table is not
// symmetric to the last bit: half[1] is 0x38C91000 but half[0x7fff] is 0x38C90800, so a cosine
// taken from a mirrored index would fail here.
TEST(WorkedValues, Fsca) {
    // sine[k] = half[k], -half[k - 0x8000] from 0x8000; cosine[k] = sine[k + 0x4000].
    run_vectors({
        {"fsca fpul,dr2 uses only FPUL's low 16 bits", {0xF2FD}, {fpul(0x00010001)},
         {fr(2, 0x38C91000), fr(3, kOne), fpul(0x00010001)}},
        {"index 0x3fff: cosine is half[0x7fff]", {0xFEFD}, {fpul(0x3FFF)}, {fr(14, kOne), fr(15, 0x38C90800)}},
        {"index 0xbfff: both from the negated half", {0xF4FD}, {fpul(0xBFFF)},
         {fr(4, kNegOne), fr(5, 0xB8C90800)}},
        {"index 0xc000 with PR set", {0xF6FD}, {fpscr(kResetFpscr | kPr), fpul(0xC000)},
         {fr(6, kNegOne), fr(7, kZero)}},
        {"index 0x8001", {0xF0FD}, {fpul(0x8001)}, {fr(0, 0xB8C91000), fr(1, kNegOne)}},
    });
}

TEST(WorkedValues, MacWithSaturation) {
    // mac.w @r5+,@r4+ (0x445F) and mac.l @r5+,@r4+ (0x045F): the word at R4
    // is read first. With S set MAC.W saturates MACL to 32 bits and sets
    // MACH bit 0; MAC.L works on MACH:MACL as 48 bits, saturating.
    const auto words = [](uint32_t a, uint32_t b) {
        // The operands lie 8 bytes apart, so neither access width overlaps the other operand.
        // MAC.W reads just the low half of each word, which is at the lower address.
        return std::vector<Reg>{r(4, kData), r(5, kData + 8), mem(kData, a), mem(kData + 8, b)};
    };
    // Takes the list by value, so the extra entries go into a copy made for this one vector.
    const auto with = [](std::vector<Reg> list, std::initializer_list<Reg> more) {
        list.insert(list.end(), more);
        return list;
    };
    // Worked sums: 2 * 16 + 0x7FFFFFF0 = 0x80000010, one range too high, so MACL is clamped and
    // MACH bit 0 set; 0x8000 * 0x8000 is 0x40000000, and adding -1 gives 0x3FFFFFFF. For MAC.L,
    // MACH 0x12348000 counts as 0x8000, so the start value is -2^47, and the result is
    // sign-extended into MACH as 0xFFFF8000. The pointers advance by 2 for MAC.W and by 4 for
    // MAC.L, also when the sum saturates.
    run_vectors({
        {"mac.w above 2^31 - 1", {0x445F}, with(words(0x0002, 0x0010), {sr(kSrS), mach(0x12340000), macl(0x7FFFFFF0)}),
         {macl(0x7FFFFFFF), mach(0x12340001), r(4, kData + 2), r(5, kData + 10)}},
        {"mac.w below -2^31", {0x445F}, with(words(0xFFFD, 0x0003), {sr(kSrS), mach(0xFFFFFFFE), macl(0x80000005)}),
         {macl(0x80000000), mach(0xFFFFFFFF)}},
        {"mac.w exactly 2^31 - 1 does not saturate", {0x445F},
         with(words(0x0001, 0x0001), {sr(kSrS), mach(0), macl(0x7FFFFFFE)}), {macl(0x7FFFFFFF), mach(0)}},
        {"mac.w exactly -2^31 does not saturate", {0x445F},
         with(words(0xFFFF, 0x0001), {sr(kSrS), mach(0), macl(0x80000001)}), {macl(0x80000000), mach(0)}},
        {"mac.w in range leaves MACH alone", {0x445F},
         with(words(0x8000, 0x8000), {sr(kSrS), mach(0xABCDEF00), macl(0xFFFFFFFF)}),
         {macl(0x3FFFFFFF), mach(0xABCDEF00)}},
        {"mac.l above 2^47 - 1", {0x045F},
         with(words(0x80000000, 0x80000000), {sr(kSrS), mach(0), macl(0)}),
         {mach(0x00007FFF), macl(0xFFFFFFFF), r(4, kData + 4), r(5, kData + 12)}},
        {"mac.l exactly 2^47 - 1", {0x045F}, with(words(4, 4), {sr(kSrS), mach(0x00007FFF), macl(0xFFFFFFEF)}),
         {mach(0x00007FFF), macl(0xFFFFFFFF)}},
        {"mac.l reads MACH:MACL as 48 bits: -2^47 + 1", {0x045F},
         with(words(1, 1), {sr(kSrS), mach(0x12348000), macl(0)}), {mach(0xFFFF8000), macl(0x00000001)}},
        {"mac.l with MACH's upper half set on a positive 48-bit value", {0x045F},
         with(words(2, 3), {sr(kSrS), mach(0xFFFF0000), macl(5)}), {mach(0), macl(11)}},
        {"mac.l below -2^47", {0x045F},
         with(words(0x80000000, 0x7FFFFFFF), {sr(kSrS), mach(0xFFFF8000), macl(0x00000001)}),
         {mach(0xFFFF8000), macl(0)}},
    });
}

// FR is bit 21, and the banks are exchanged when it changes, not whenever it is set: loading
// 0x00240001 twice exchanges them on the first load only. 0xFFC80000 masked to bits 21-0 is
// 0x00080000, with FR clear, so the banks stay put. In the last vector SZ is set by the
// instruction just before the fmov, so the operand size has to follow the FPSCR in force when the
// fmov runs.
TEST(WorkedValues, PrAndFpscrLoadsAndStores) {
    run_vectors({
        {"lds r1,pr; sts.l pr,@-r2; sts pr,r3", {0x412A, 0x4222, 0x032A},
         {r(1, 0x8C012345), r(2, kData + 8)}, {pr(0x8C012345), r(2, kData + 4), mem(kData + 4, 0x8C012345), r(3, 0x8C012345)}},
        {"lds.l @r1+,pr", {0x4126}, {r(1, kData), mem(kData, 0xDEADBEEF)}, {pr(0xDEADBEEF), r(1, kData + 4)}},
        {"lds r1,fpscr keeps bits 21-0 and FR exchanges the banks; sts fpscr,r2", {0x416A, 0x026A},
         {r(1, 0xFFFFFFFF), fr(0, 1), xf(0, 2), fr(15, 3), xf(15, 4)},
         {fpscr(0x003FFFFF), r(2, 0x003FFFFF), fr(0, 2), xf(0, 1), fr(15, 4), xf(15, 3)}},
        {"lds.l @r1+,fpscr with FR unchanged; sts.l fpscr,@-r2", {0x4166, 0x4262},
         {r(1, kData), r(2, kData + 16), mem(kData, 0xFFC80000), fr(0, 1), xf(0, 2)},
         {fpscr(0x00080000), r(1, kData + 4), r(2, kData + 12), mem(kData + 12, 0x00080000), fr(0, 1), xf(0, 2)}},
        {"loading FR twice exchanges the banks once", {0x416A, 0x416A},
         {r(1, 0x00240001), fr(3, 5), xf(3, 6)}, {fpscr(0x00240001), fr(3, 6), xf(3, 5)}},
        {"an FPSCR load sets SZ for the next fmov", {0x416A, 0xF22A},
         {r(1, kResetFpscr | kSz), r(2, kData), fr(2, 0x11111111), fr(3, 0x22222222)},
         {mem(kData, 0x11111111), mem(kData + 4, 0x22222222)}},
    });
}

// In 0xF15B the source field is 5, an odd number, so the pair is XF4 and XF5. The values differ
// for each register, so a wrong bank or swapped halves show up in memory. The word 0x55 placed
// behind the target catches a store that is too wide.
TEST(WorkedValues, PairStoresToMemory) {
    // With SZ set an even register number names DRn, an odd one XDn - 1;
    // the even register goes to the lower address.
    const std::vector<Reg> regs = {fpscr(kResetFpscr | kSz), fr(0, 0xA0), fr(1, 0xA1), fr(2, 0xA2), fr(3, 0xA3),
                                   fr(6, 0xA6), fr(7, 0xA7), xf(4, 0xB4), xf(5, 0xB5), xf(14, 0xBE),
                                   xf(15, 0xBF)};
    // Copies the shared registers and appends the vector's own, so a second FPSCR entry comes
    // later and replaces the first.
    const auto with = [&regs](std::initializer_list<Reg> more) {
        std::vector<Reg> list = regs;
        list.insert(list.end(), more);
        return list;
    };
    run_vectors({
        {"fmov dr2,@r1", {0xF12A}, with({r(1, kData), mem(kData + 8, 0x55)}),
         {mem(kData, 0xA2), mem(kData + 4, 0xA3), mem(kData + 8, 0x55), r(1, kData)}},
        {"fmov xd4,@-r1", {0xF15B}, with({r(1, kData + 16)}),
         {r(1, kData + 8), mem(kData + 8, 0xB4), mem(kData + 12, 0xB5)}},
        {"fmov dr6,@(r0,r2)", {0xF267}, with({r(0, 0x20), r(2, kData)}),
         {mem(kData + 0x20, 0xA6), mem(kData + 0x24, 0xA7), r(2, kData)}},
        {"fmov xd14,@(r0,r3)", {0xF3F7}, with({r(0, 8), r(3, kData)}),
         {mem(kData + 8, 0xBE), mem(kData + 12, 0xBF)}},
        {"fmov dr0,@-r0 stores at the decremented address", {0xF00B}, with({r(0, kData + 8)}),
         {r(0, kData), mem(kData, 0xA0), mem(kData + 4, 0xA1)}},
        {"with PR set as well", {0xF12A}, with({fpscr(kResetFpscr | kSz | kPr), r(1, kData)}),
         {mem(kData, 0xA2), mem(kData + 4, 0xA3)}},
        {"sz clear: fmov fr3,@r1 stores one word", {0xF13A}, {r(1, kData), fr(3, 0xA3), mem(kData + 4, 0x55)},
         {mem(kData, 0xA3), mem(kData + 4, 0x55)}},
    });
}

// The pair store on the slow path: two word writes, the even register's at
// the lower address.
TEST(WorkedValues, PairStoreOnTheSlowPath) {
    Machine m;
    m.mem.put16(kCode, 0xF12A);  // fmov dr2,@r1
    write_fpscr(m.ctx, kResetFpscr | kSz);
    m.ctx.fr[2] = 0x11111111;
    m.ctx.fr[3] = 0x22222222;
    m.ctx.r[1] = kData;
    // Sends the stores to the virtual write functions, which count their calls.
    m.mem.fast_write = false;
    InterpOptions options;
    options.max_instructions = 1;
    ASSERT_EQ(m.run(0xFFFFFFF0, options), kInterpLimitReached);
    // Memory would look the same after one 64-bit write, so the count is what shows that two
    // separate words were written.
    EXPECT_EQ(m.mem.slow_writes, 2);
    EXPECT_EQ(m.mem.get32(kData), 0x11111111u);
    EXPECT_EQ(m.mem.get32(kData + 4), 0x22222222u);
}

}  // namespace
}  // namespace korvo::sh4
