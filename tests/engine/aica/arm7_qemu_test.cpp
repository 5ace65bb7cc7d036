// Random snippets of user-mode ARM code run on qemu-arm and on our core:
// registers, flags and memory must agree. Each suite draws from one seed so a
// failure repeats; a missing tool skips.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/aica/arm7_oracle.h"

namespace korvo::aica {
namespace {

using test::OracleCase;

constexpr int kCasesPerSuite = 400;
// Memory snippets keep their base registers near the middle of the buffer.
constexpr int32_t kBufferMiddle = 384;

const char* const kConditions[] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                   "hi", "ls", "ge", "lt", "gt", "le", ""};
// operand2 picks from this by number and gives each kind its own count range, so the order
// matters.
const char* const kShiftNames[] = {"lsl", "lsr", "asr", "ror"};

// Writes random assembler text and starting registers for the suites below. Every choice draws
// from the one generator, so adding, removing or reordering a draw changes all later cases of a
// suite. The snippets share a register plan: what a method may overwrite depends on what later
// snippets still need.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must not be 0.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // Values around the edges of 32-bit arithmetic, and some at random.
    uint32_t value() {
        static const uint32_t kEdges[] = {0,          1,          2,          0x7FFFFFFF, 0x80000000,
                                          0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0x0000FFFF, 0x00010000,
                                          0x000000FF, 0x00000100, 0x40000000, 0xC0000000};
        // Of 100 values about 40 are edges, 18 are below 64 (30 percent of the other 60) and 42
        // are fully random.
        if (chance(40)) return kEdges[below(std::size(kEdges))];
        if (chance(30)) return below(64);
        return static_cast<uint32_t>(rng_());
    }
    // A shift count in the low byte of a register, with the edges at 32.
    uint32_t shift_amount() {
        // A register shift uses the low byte alone. 0x120 and 0xFFFFFF20 must both act as 32, and
        // 256 as 0, which catches a core that looks at the whole register.
        static const uint32_t kAmounts[] = {0, 1, 2, 4, 31, 32, 33, 63, 64, 255, 256, 0x120, 0xFFFFFF20};
        if (chance(70)) return kAmounts[below(std::size(kAmounts))];
        return below(256);
    }
    // Seven in ten instructions run unconditionally, so that most snippets do real work.
    const char* condition() { return chance(70) ? "" : kConditions[below(14)]; }
    // Both ends are included: reg(11, 13) gives r11, r12 or r13.
    std::string reg(uint32_t low, uint32_t high) { return "r" + std::to_string(low + below(high - low + 1)); }

    OracleCase value_case() {
        OracleCase c;
        for (uint32_t& r : c.regs) r = value();
        c.flags = below(16) << 28;
        return c;
    }

    std::string operand2() {
        std::ostringstream s;
        switch (below(4)) {
        case 0: {
            // Small values encode without rotation and keep C; others rotate.
            const uint32_t imm8 = below(256);
            // An ARM immediate is 8 bits rotated right by an even count, so a value built this way
            // can always be encoded. 0xFF with rotate 8 gives 0xFF000000. Rotate 0 is kept apart
            // because a 32-bit shift by 32 is undefined in C++.
            const uint32_t rotate = chance(50) ? 0 : 2 * below(16);
            const uint32_t value = rotate == 0 ? imm8 : (imm8 >> rotate) | (imm8 << (32 - rotate));
            s << "#" << value;
            break;
        }
        case 1: {
            // The ranges follow what the instruction can express: lsl takes 0 to 31, lsr and asr 1
            // to 32, ror 1 to 31. The encoding that would be ror #0 means rrx, which has its own
            // case.
            const uint32_t type = below(5);
            s << reg(0, 9);
            if (type == 4) {
                s << ", rrx";
            } else if (type == 0) {
                s << ", lsl #" << below(32);
            } else if (type == 3) {
                s << ", ror #" << 1 + below(31);
            } else {
                s << ", " << kShiftNames[type] << " #" << 1 + below(32);
            }
            break;
        }
        // Counts come from r10-r12, which data_processing never writes, so they stay as the suite
        // set them.
        case 2: s << reg(0, 9) << ", " << kShiftNames[below(4)] << " " << reg(10, 12); break;
        default: s << reg(0, 9); break;
        }
        return s.str();
    }

    // Rd in r0..last_rd.
    std::string data_processing(uint32_t last_rd = 9) {
        // The positions matter: 8 to 11 are the compares, which have no destination and always set
        // flags, and 13 and 15 are the moves, which have no first operand.
        static const char* const kOps[] = {"and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc",
                                           "tst", "teq", "cmp", "cmn", "orr", "mov", "bic", "mvn"};
        const uint32_t op = below(16);
        const bool test = op >= 8 && op <= 11;
        const bool move = op == 13 || op == 15;
        std::ostringstream s;
        // Unified syntax puts the s before the condition. For compares the chance call is skipped,
        // so they use one draw fewer.
        s << "  " << kOps[op] << (test || !chance(70) ? "" : "s") << condition() << " ";
        if (!test) s << reg(0, last_rd) << ", ";
        if (!move) s << reg(0, 9) << ", ";
        s << operand2() << "\n";
        return s.str();
    }

    // Registers in r0..last.
    std::string multiply(uint32_t last = 9) {
        std::ostringstream s;
        const char* cond = condition();
        const char* sflag = chance(50) ? "s" : "";
        // The architecture leaves Rd = Rm (and RdHi = RdLo = Rm) open; keep
        // them apart.
        std::vector<uint32_t> regs;
        // Shuffling a list of distinct numbers and taking the first few makes the operands differ
        // without retries. The long forms and mla use four, so last must be at least 3.
        for (uint32_t i = 0; i <= last; ++i) regs.push_back(i);
        std::shuffle(regs.begin(), regs.end(), rng_);
        auto r = [&](int i) { return "r" + std::to_string(regs[i]); };
        // Four of the six outcomes are long multiplies, so each of the six instructions is equally
        // likely.
        switch (below(6)) {
        case 0: s << "  mul" << sflag << cond << " " << r(0) << ", " << r(1) << ", " << r(2); break;
        case 1: s << "  mla" << sflag << cond << " " << r(0) << ", " << r(1) << ", " << r(2) << ", " << r(3); break;
        default: {
            static const char* const kLong[] = {"umull", "umlal", "smull", "smlal"};
            s << "  " << kLong[below(4)] << sflag << cond << " " << r(0) << ", " << r(1) << ", " << r(2) << ", "
              << r(3);
            break;
        }
        }
        s << "\n";
        return s.str();
    }

    // Base registers r11, r12 and r13 point into the buffer; r8 and r9 hold
    // small word-aligned indexes; r0-r7 carry values.
    OracleCase memory_case() {
        // The bases start at bytes 384, 448 and 320 of the 768-byte buffer, leaving room to move
        // both ways.
        OracleCase c = value_case();
        c.data_pointer[11] = kBufferMiddle;
        c.data_pointer[12] = kBufferMiddle + 64;
        c.data_pointer[13] = kBufferMiddle - 64;
        // Gives -16 to 16 in steps of 4, negative ones as their two's complement. Multiples of 4
        // keep a base aligned when the index is written back into it.
        c.regs[8] = static_cast<uint32_t>(4 * (static_cast<int32_t>(below(9)) - 4));
        c.regs[9] = static_cast<uint32_t>(4 * (static_cast<int32_t>(below(9)) - 4));
        return c;
    }

    std::string single_transfer() {
        static const char* const kOps[] = {"ldr", "str", "ldrb", "strb"};
        const uint32_t op = below(4);
        const bool byte = op >= 2;
        // Base and data register come from separate ranges, so a write-back never lands in the
        // register being loaded or stored, which the architecture leaves open.
        const std::string base = reg(11, 13);
        const std::string rd = reg(0, 7);
        const char* sign = chance(50) ? "" : "-";
        // Write-back keeps the base word-aligned for the word accesses after.
        const uint32_t form = below(3);
        // Only a byte access without write-back may use an odd offset, since it leaves no
        // misaligned base behind.
        const bool aligned = !byte || form != 0;
        std::string offset;
        if (chance(50)) {
            const uint32_t step = aligned ? 4 : 1;
            offset = std::string("#") + sign + std::to_string(step * below(16));
        } else {
            offset = std::string(sign) + reg(8, 9);
            // Shifting left by at most 1 limits a register offset to 32 bytes either way, less
            // than the 60 an immediate can reach.
            if (chance(50)) offset += byte ? ", lsl #1" : ", lsl #" + std::to_string(below(2));
            else if (chance(30)) offset += ", asr #1";
        }
        // Keep word accesses aligned: asr #1 of a multiple of 4 is a multiple of 2.
        if (aligned && offset.find("asr") != std::string::npos) offset.replace(offset.find("asr"), 3, "lsl");
        std::ostringstream s;
        s << "  " << kOps[op] << condition() << " " << rd << ", ";
        switch (form) {
        case 0: s << "[" << base << ", " << offset << "]"; break;
        case 1: s << "[" << base << ", " << offset << "]!"; break;
        default: s << "[" << base << "], " << offset; break;
        }
        s << "\n";
        return s.str();
    }

    std::string signed_load() {
        const bool half = chance(50);
        std::ostringstream s;
        s << "  ldr" << (half ? "sh" : "sb") << condition() << " " << reg(0, 7) << ", ";
        const std::string base = reg(11, 13);
        const char* sign = chance(50) ? "" : "-";
        const uint32_t form = below(3);
        // With write-back the step is 4 even for bytes, so the base stays word-aligned for later
        // snippets. Without it a halfword needs only 2 and a byte 1.
        const uint32_t step = form != 0 ? 4 : half ? 2 : 1;
        // These loads have no shifted index form, so the register is used plain, and the largest
        // immediate of 60 fits their 8-bit field.
        const std::string offset =
            chance(50) ? std::string("#") + sign + std::to_string(step * below(16)) : sign + reg(8, 9);
        switch (form) {
        case 0: s << "[" << base << ", " << offset << "]"; break;
        case 1: s << "[" << base << ", " << offset << "]!"; break;
        default: s << "[" << base << "], " << offset; break;
        }
        s << "\n";
        return s.str();
    }

    std::string block_transfer() {
        static const char* const kModes[] = {"ia", "ib", "da", "db"};
        const bool load = chance(50);
        uint32_t list = 0;
        // A load keeps the index registers r8 and r9.
        while (list == 0) list = below(1u << 11) & (load ? 0x4FFu : 0x7FFu);
        std::ostringstream s;
        s << "  " << (load ? "ldm" : "stm") << kModes[below(4)] << condition() << " " << reg(11, 13)
          << (chance(50) ? "!" : "") << ", {";
        bool first = true;
        for (int i = 0; i < 11; ++i) {
            if (!((list >> i) & 1)) continue;
            s << (first ? "" : ", ") << "r" << i;
            first = false;
        }
        s << "}\n";
        return s.str();
    }

    std::string swap() {
        std::ostringstream s;
        // The two data registers may be the same, which simply exchanges that register with
        // memory. The base always differs from both.
        s << "  swp" << (chance(50) ? "b" : "") << condition() << " " << reg(0, 7) << ", " << reg(0, 7) << ", ["
          << reg(11, 13) << "]\n";
        return s.str();
    }

    std::string psr_transfer() {
        if (chance(50)) return "  mrs " + reg(0, 7) + ", cpsr\n";
        // The f field confines the write to the flag byte, so the mode bits stay as they are.
        return "  msr cpsr_f, " + reg(0, 9) + "\n";
    }

    std::string branches(int index) {
        // All cases are assembled as one file, so the case number is what keeps the labels unique.
        const std::string label = "b" + std::to_string(index) + "_";
        std::ostringstream s;
        switch (below(3)) {
        case 0:
            s << data_processing() << "  b" << condition() << " " << label << "skip\n"
              << data_processing() << data_processing() << label << "skip:\n";
            break;
        case 1:
            // The call never returns: both paths meet at the label. r14 is compared with the other
            // registers, which checks the link address.
            s << "  bl" << condition() << " " << label << "call\n"
              << data_processing() << label << "call:\n"
              << data_processing();
            break;
        default:
            // A counted loop: a backward branch taken several times.
            s << "  mov r9, #" << 1 + below(6) << "\n"
              << label << "loop:\n"
              << data_processing(8) << "  subs r9, r9, #1\n  bne " << label << "loop\n";
            break;
        }
        return s.str();
    }

private:
    std::mt19937 rng_;
};

void expect_agreement(const std::vector<OracleCase>& cases, uint32_t seed) {
    const test::OracleResult result = test::run_oracle(cases, seed);
    // This skip and the assertion below return from this helper only, so a test calls it as its
    // last statement.
    if (result.skipped) GTEST_SKIP() << "qemu-arm or arm-none-eabi binutils not found";
    ASSERT_EQ(result.error, "");
    for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
}

TEST(Arm7Qemu, DataProcessingWithEveryShifterForm) {
    Generator gen(1);
    std::vector<OracleCase> cases;
    for (int i = 0; i < kCasesPerSuite; ++i) {
        OracleCase c = gen.value_case();
        // Overwrites three of the random values with shift counts, which all snippets of the case
        // then share.
        for (uint32_t r = 10; r <= 12; ++r) c.regs[r] = gen.shift_amount();
        const uint32_t count = 1 + gen.below(4);
        for (uint32_t k = 0; k < count; ++k) c.code += gen.data_processing();
        cases.push_back(c);
    }
    expect_agreement(cases, 1);
}

TEST(Arm7Qemu, Multiplies) {
    Generator gen(2);
    std::vector<OracleCase> cases;
    for (int i = 0; i < kCasesPerSuite; ++i) {
        OracleCase c = gen.value_case();
        const uint32_t count = 1 + gen.below(3);
        // Snippets are chained, so the result of one can feed the next, and a wrong high word or
        // flag carries into the final state.
        for (uint32_t k = 0; k < count; ++k) c.code += gen.multiply();
        cases.push_back(c);
    }
    expect_agreement(cases, 2);
}

TEST(Arm7Qemu, BranchesAndLoops) {
    Generator gen(3);
    std::vector<OracleCase> cases;
    for (int i = 0; i < kCasesPerSuite; ++i) {
        OracleCase c = gen.value_case();
        // The branch bodies use operand2 too, so they need the same shift counts.
        for (uint32_t r = 10; r <= 12; ++r) c.regs[r] = gen.shift_amount();
        c.code = gen.branches(i);
        cases.push_back(c);
    }
    expect_agreement(cases, 3);
}

TEST(Arm7Qemu, LoadsStoresSwapsAndBlockTransfers) {
    Generator gen(4);
    std::vector<OracleCase> cases;
    for (int i = 0; i < kCasesPerSuite; ++i) {
        OracleCase c = gen.memory_case();
        // Each transfer moves a base by at most 60 bytes. After three, r13 can fall from 320 to
        // 140 and r12 climb from 448 to 628, still inside the buffer.
        const uint32_t count = 1 + gen.below(3);
        for (uint32_t k = 0; k < count; ++k) {
            switch (gen.below(4)) {
            case 0: c.code += gen.single_transfer(); break;
            case 1: c.code += gen.signed_load(); break;
            case 2: c.code += gen.block_transfer(); break;
            default: c.code += gen.swap(); break;
            }
        }
        cases.push_back(c);
    }
    expect_agreement(cases, 4);
}

TEST(Arm7Qemu, MixedUserPrograms) {
    Generator gen(5);
    std::vector<OracleCase> cases;
    for (int i = 0; i < kCasesPerSuite; ++i) {
        OracleCase c = gen.memory_case();
        const uint32_t count = 2 + gen.below(5);
        for (uint32_t k = 0; k < count; ++k) {
            // Two of the six outcomes fall to data processing. It is limited to r0-r7 here so that
            // arithmetic cannot destroy the indexes or bases that later transfers use.
            switch (gen.below(6)) {
            case 0: c.code += gen.single_transfer(); break;
            case 1: c.code += gen.block_transfer(); break;
            // r8-r13 stay indexes and bases.
            case 2: c.code += gen.multiply(7); break;
            case 3: c.code += gen.psr_transfer(); break;
            default: c.code += gen.data_processing(7); break;
            }
        }
        cases.push_back(c);
    }
    expect_agreement(cases, 5);
}

}  // namespace
}  // namespace korvo::aica
