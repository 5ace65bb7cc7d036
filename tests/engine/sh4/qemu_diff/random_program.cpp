#include "qemu_diff/random_program.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <random>

#include "engine/sh4/decoder.h"

namespace korvo::sh4::qemu_diff {
namespace {

constexpr uint32_t kBase = 0x0C010000;
constexpr uint32_t kRegionBytes = 1024;  // scratch, record, initial state
constexpr uint32_t kRecordOffset = kScratchWords * 4;
constexpr uint32_t kInitOffset = 512;
constexpr int kMaxBodyWords = 120;  // keeps every literal within MOV.W reach

constexpr uint16_t kNop = 0x0009;

class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    uint32_t next() { return static_cast<uint32_t>(engine_() >> 32); }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    std::mt19937_64 engine_;
};

uint16_t nm(uint16_t base, unsigned n, unsigned m) { return static_cast<uint16_t>(base | n << 8 | m << 4); }
uint16_t reg_n(uint16_t base, unsigned n) { return static_cast<uint16_t>(base | n << 8); }
uint16_t imm8(uint16_t base, unsigned n, uint32_t imm) {
    return static_cast<uint16_t>(base | n << 8 | (imm & 0xFF));
}

// Float bit patterns of moderate magnitude, and some exact specials.
uint32_t random_float(Rng& rng) {
    switch (rng.below(16)) {
    case 0: return 0x00000000;
    case 1: return 0x80000000;
    case 2: return 0x3F800000;
    case 3: return 0xBF000000;
    default: {
        const uint32_t exponent = 127 - 12 + rng.below(25);
        return (rng.next() & 0x80000000) | exponent << 23 | (rng.next() & 0x7FFFFF);
    }
    }
}

uint64_t random_double(Rng& rng) {
    if (rng.chance(10)) return rng.chance(50) ? 0 : 0x3FF0000000000000ull;
    const uint64_t exponent = 1023 - 24 + rng.below(49);
    const uint64_t mantissa = (uint64_t{rng.next()} << 32 | rng.next()) & 0xFFFFFFFFFFFFFull;
    return uint64_t{rng.next() & 1} << 63 | exponent << 52 | mantissa;
}

uint32_t random_word(Rng& rng) {
    switch (rng.below(10)) {
    case 0: return 0;
    case 1: return rng.below(16);
    case 2: return 0xFFFFFFFF - rng.below(4);
    case 3: return 0x80000000 + rng.below(2) - (rng.below(2) ? 1 : 0);
    case 4: return rng.below(64) - 32;
    case 5: return random_float(rng);
    default: return rng.next();
    }
}

// Values for FTRC: saturation edges, infinities, halves; never NaN.
constexpr uint32_t kFtrcInputs[] = {
    0x00000000, 0x80000000, 0x3F000000, 0xBF000000, 0x3FC00000, 0xBFC00000, 0x4F000000,
    0xCF000000, 0x4EFFFFFF, 0xCEFFFFFF, 0x4F800000, 0xCF800000, 0x7F800000, 0xFF800000,
    0x501502F9, 0xD01502F9, 0x461C4000, 0xC61C4000, 0x7F7FFFFF, 0xFF7FFFFF,
};

struct Literal {
    size_t index;     // the loading instruction
    uint16_t opcode;  // its opcode with a zero displacement
    bool halfword;    // MOV.W: scaled by 2 from pc + 4
    uint32_t value;
};

// Writes one sequence. The FPU mode (PR, SZ) is tracked statically: mode
// changes happen only in straight-line code.
class SequenceWriter {
public:
    SequenceWriter(std::vector<uint16_t>& code, uint32_t code_base, Rng& rng, uint32_t region)
        : code_(code), code_base_(code_base), rng_(rng), region_(region) {}

    void write(uint32_t* init, uint32_t& body_start);

private:
    uint32_t pc_at(size_t index) const { return code_base_ + 2 * static_cast<uint32_t>(index); }
    size_t here() const { return code_.size(); }
    void emit(uint16_t word) { code_.push_back(word); }
    unsigned any_reg() { return rng_.below(16); }
    unsigned base_reg() { return 1 + rng_.below(15); }

    void prologue(uint32_t region);
    void epilogue();
    void load_literal(uint16_t opcode, bool halfword, uint32_t value);
    void load_address(unsigned reg, uint32_t offset);  // reg = GBR + offset
    void straight_line_step();
    // One word, or with room a ROTL/ROTR and the T fix-up after it.
    void simple(uint32_t forbidden, bool straight_line = false);
    void memory();
    void fpu();
    void control_flow();
    void division();
    void flush_literals();

    std::vector<uint16_t>& code_;
    uint32_t code_base_;
    Rng& rng_;
    uint32_t region_;
    bool pr_ = false;
    bool sz_ = false;
    // With DN set the host flushes denormal inputs and qemu does not: no
    // bits that may be a denormal reach the FPU then. FPUL and the FR
    // registers hold such bits after integer loads.
    bool dn_ = false;
    bool fpul_float_ = true;
    bool denormals_possible_ = false;
    std::vector<Literal> literals_;
};

void SequenceWriter::load_literal(uint16_t opcode, bool halfword, uint32_t value) {
    literals_.push_back(Literal{here(), opcode, halfword, value});
    emit(opcode);
}

void SequenceWriter::load_address(unsigned reg, uint32_t offset) {
    emit(reg_n(0x0012, reg));  // stc gbr,rB
    if (offset > 127) {
        emit(imm8(0x7000, reg, 127));
        offset -= 127;
    }
    emit(imm8(0x7000, reg, offset));  // add #offset,rB
}

void SequenceWriter::prologue(uint32_t region) {
    emit(0x0048);  // clrs
    // r0 = region address, built from bytes.
    emit(imm8(0xE000, 0, region >> 24));
    for (int shift = 16; shift >= 0; shift -= 8) {
        emit(0x4018);                                  // shll8 r0
        emit(static_cast<uint16_t>(0xCB00 | ((region >> shift) & 0xFF)));  // or #b,r0
    }
    emit(0x401E);  // ldc r0,gbr
    emit(0x6103);  // mov r0,r1
    for (int i = 0; i < 4; ++i) emit(imm8(0x7000, 1, 127));
    emit(imm8(0x7000, 1, 4));  // r1 = region + 512: the initial state
    emit(0x4106);  // lds.l @r1+,mach
    emit(0x4116);  // lds.l @r1+,macl
    emit(0x4156);  // lds.l @r1+,fpul
    emit(0x4126);  // lds.l @r1+,pr
    emit(0xE200);  // mov #0,r2
    emit(0x426A);  // lds r2,fpscr: bank 0, single transfers
    for (unsigned i = 0; i < 16; ++i) emit(nm(0xF009, i, 1));  // fmov.s @r1+,frI
    emit(0xFBFD);  // frchg
    for (unsigned i = 0; i < 16; ++i) emit(nm(0xF009, i, 1));
    emit(0x4166);  // lds.l @r1+,fpscr
    emit(0x0019);  // div0u: Q and M known
    emit(0x6216);  // mov.l @r1+,r2
    emit(0x4201);  // shlr r2: T
    for (unsigned i = 2; i < 16; ++i) emit(nm(0x6006, i, 1));  // mov.l @r1+,rI
    emit(0x6016);  // mov.l @r1+,r0
    emit(0x6112);  // mov.l @r1,r1
}

void SequenceWriter::epilogue() {
    emit(0xC240);  // mov.l r0,@(256,gbr)
    emit(0x0012);  // stc gbr,r0
    emit(imm8(0x7000, 0, 127));
    emit(imm8(0x7000, 0, 127));
    emit(imm8(0x7000, 0, 2));  // r0 = region + 256: the record
    for (unsigned i = 1; i < 16; ++i) emit(static_cast<uint16_t>(0x1000 | 0 << 8 | i << 4 | i));
    emit(imm8(0x7000, 0, 64));
    const uint16_t saves[] = {0x010A, 0x011A, 0x015A, 0x016A, 0x0129, 0x012A};  // mach macl fpul fpscr movt pr
    for (unsigned i = 0; i < 6; ++i) {
        emit(saves[i]);
        emit(static_cast<uint16_t>(0x1000 | 1 << 4 | i));  // mov.l r1,@(4i,r0)
    }
    emit(imm8(0x7000, 0, 24));
    // Single transfers and single precision for the dump, bank kept.
    emit(0x016A);               // sts fpscr,r1
    emit(imm8(0xE000, 2, 0x18));
    emit(0x4228);               // shll16 r2
    emit(0x6227);               // not r2,r2
    emit(0x2129);               // and r2,r1
    emit(0x416A);               // lds r1,fpscr
    for (int bank = 0; bank < 2; ++bank) {
        emit(0x6103);  // mov r0,r1
        emit(imm8(0x7000, 1, 64 * (bank + 1) - (bank ? 1 : 0)));
        if (bank) emit(imm8(0x7000, 1, 1));
        for (int i = 15; i >= 0; --i) emit(nm(0xF00B, 1, static_cast<unsigned>(i)));  // fmov.s frI,@-r1
        emit(0xFBFD);  // frchg
    }
    // write(1, region, record size)
    emit(imm8(0xE000, 3, 4));
    emit(imm8(0xE000, 4, 1));
    emit(0x0512);  // stc gbr,r5
    emit(imm8(0xE000, 6, kRecordBytes / 4));
    emit(0x4608);  // shll2 r6
    emit(0xC313);  // trapa #19
}

void SequenceWriter::simple(uint32_t forbidden, bool straight_line) {
    // DIV1 comes only from division(): qemu 7.2 gets its Q and T wrong when
    // the divisor is 0 and Q == M.
    static constexpr uint16_t kWriteN[] = {0x6003, 0x6008, 0x6009, 0x200D, 0x300C, 0x300E, 0x300F,
                                           0x600E, 0x600F, 0x600C, 0x600D, 0x600B, 0x600A, 0x3008, 0x300A,
                                           0x300B, 0x2009, 0x6007, 0x200B, 0x200A, 0x400C, 0x400D};
    static constexpr uint16_t kNoWrite[] = {0x3000, 0x3002, 0x3003, 0x3006, 0x3007, 0x200C, 0x2007,
                                            0x300D, 0x3005, 0x0007, 0x200F, 0x200E, 0x2008};
    static constexpr uint16_t kOneReg[] = {0x0029, 0x4010, 0x4004, 0x4005, 0x4024, 0x4025, 0x4020,
                                           0x4021, 0x4000, 0x4008, 0x4018, 0x4028, 0x4001, 0x4009,
                                           0x4019, 0x4029, 0x000A, 0x001A};
    static constexpr uint16_t kOneRegNoWrite[] = {0x4011, 0x4015, 0x400A, 0x401A};
    static constexpr uint16_t kNoOperand[] = {0x0019, 0x0028, 0x0008, 0x0018, 0x0048, 0x0009};
    unsigned n;
    do {
        n = any_reg();
    } while (forbidden & (1u << n));
    const unsigned m = any_reg();
    switch (rng_.below(10)) {
    case 0: case 1: case 2: {
        const uint16_t op = kWriteN[rng_.below(std::size(kWriteN))];
        // qemu 7.2 stores the ADDV and SUBV result into Rm: only Rn == Rm agrees.
        const bool into_rm = op == 0x300F || op == 0x300B;
        emit(nm(op, n, into_rm ? n : m));
        break;
    }
    case 3: emit(nm(kNoWrite[rng_.below(std::size(kNoWrite))], n, m)); break;
    case 4: case 5: {
        const uint16_t op = kOneReg[rng_.below(std::size(kOneReg))];
        // qemu 7.2 leaves T wrong after ROTL and ROTR; the rotation itself is
        // compared, with T set again right after it.
        const bool rotate = op == 0x4004 || op == 0x4005;
        if (rotate && !straight_line) {
            emit(reg_n(0x4024, n));  // rotcl
            break;
        }
        emit(reg_n(op, n));
        if (rotate) emit(rng_.chance(50) ? 0x0008 : 0x0018);
        break;
    }
    case 6: emit(reg_n(kOneRegNoWrite[rng_.below(std::size(kOneRegNoWrite))], m)); break;
    case 7: emit(imm8(rng_.chance(50) ? 0xE000 : 0x7000, n, rng_.next())); break;
    case 8: {
        static constexpr uint16_t kR0Imm[] = {0xC900, 0xCB00, 0xCA00, 0x8800, 0xC800};
        const uint16_t base = kR0Imm[rng_.below((forbidden & 1) ? 2 : 5) + ((forbidden & 1) ? 3 : 0)];
        emit(static_cast<uint16_t>(base | rng_.below(256)));
        break;
    }
    default: emit(kNoOperand[rng_.below(std::size(kNoOperand))]); break;
    }
}

void SequenceWriter::memory() {
    const unsigned b = base_reg();
    const uint32_t size_code = rng_.below(3);  // B, W, L
    const uint32_t size = 1u << size_code;
    // Integer accesses stay in the lower half of the scratch buffer and FPU
    // stores go to the upper half, so that no integer load picks up a NaN's
    // bits (NaN encodings are where host and SH-4 arithmetic differ).
    const uint32_t offset = rng_.below(64) & ~(size - 1);
    const uint32_t pushable = 8 + (rng_.below(56) & ~7u);
    unsigned other = any_reg();
    switch (rng_.below(16)) {
    case 0: load_address(b, offset); emit(nm(static_cast<uint16_t>(0x2000 | size_code), b, other)); break;
    case 1: load_address(b, offset); emit(nm(static_cast<uint16_t>(0x6000 | size_code), other, b)); break;
    case 2:
        while (other == b) other = any_reg();  // qemu stores the old value for Rn,@-Rn
        load_address(b, pushable);
        emit(nm(static_cast<uint16_t>(0x2004 | size_code), b, other));
        break;
    case 3: load_address(b, offset); emit(nm(static_cast<uint16_t>(0x6004 | size_code), other, b)); break;
    case 4: load_address(b, offset & ~3u); emit(static_cast<uint16_t>(nm(0x1000, b, other) | rng_.below(16))); break;
    case 5: load_address(b, offset & ~3u); emit(static_cast<uint16_t>(nm(0x5000, other, b) | rng_.below(16))); break;
    case 6: {
        const uint16_t base = static_cast<uint16_t>((rng_.chance(50) ? 0x8000 : 0x8400) | (size_code & 1) << 8);
        load_address(b, offset & ~1u);
        emit(static_cast<uint16_t>(base | b << 4 | rng_.below(16)));
        break;
    }
    case 7: {
        emit(imm8(0xE000, 0, rng_.below(57) & ~(size - 1)));
        load_address(b, offset);
        const uint16_t base = rng_.chance(50) ? 0x0004 : 0x000C;
        emit(static_cast<uint16_t>(base == 0x0004 ? nm(static_cast<uint16_t>(base | size_code), b, other)
                                                  : nm(static_cast<uint16_t>(base | size_code), other, b)));
        break;
    }
    case 8: {
        const uint16_t base = static_cast<uint16_t>((rng_.chance(50) ? 0xC000 : 0xC400) | size_code << 8);
        emit(static_cast<uint16_t>(base | rng_.below(128 / size - 1)));
        break;
    }
    case 9: {
        static constexpr uint16_t kGbrLogic[] = {0xCD00, 0xCF00, 0xCE00, 0xCC00};
        emit(imm8(0xE000, 0, rng_.below(128)));
        emit(static_cast<uint16_t>(kGbrLogic[rng_.below(4)] | rng_.below(256)));
        break;
    }
    case 10: load_address(b, offset); emit(reg_n(0x401B, b)); break;  // tas.b
    case 11: {
        unsigned a = base_reg();
        // qemu reads both operands before either step: with Rm == Rn it
        // reads one halfword twice, the SH-4 reads two.
        while (a == b) a = base_reg();
        const bool words = rng_.chance(50);
        load_address(b, rng_.below(60) & ~3u);
        load_address(a, rng_.below(60) & ~3u);
        emit(nm(words ? 0x400F : 0x000F, a, b));
        break;
    }
    case 12: {
        static constexpr uint16_t kLoads[] = {0x4006, 0x4016, 0x4056};
        const uint16_t op = kLoads[rng_.below(3)];
        load_address(b, offset & ~3u);
        emit(reg_n(op, b));
        if (op == 0x4056) fpul_float_ = false;
        break;
    }
    case 13: {
        static constexpr uint16_t kStores[] = {0x4002, 0x4012, 0x4052, 0x4013};
        uint16_t op = kStores[rng_.below(4)];
        if (op == 0x4052 && fpul_float_) op = 0x4012;  // FPUL may hold a NaN
        load_address(b, pushable);
        emit(reg_n(op, b));
        break;
    }
    case 14: load_address(b, offset); emit(reg_n(0x0083, b)); break;  // pref
    default: {
        // MOV.W / MOV.L @(disp,PC) and MOVA
        const uint32_t kind = rng_.below(3);
        if (kind == 2) {
            load_literal(0xC700, false, rng_.next());
        } else {
            load_literal(reg_n(kind ? 0xD000 : 0x9000, other), kind == 0, random_word(rng_));
        }
        break;
    }
    }
}

void SequenceWriter::fpu() {
    const unsigned step = pr_ ? 2 : 1;  // double registers are even
    const unsigned n = rng_.below(16) & ~(step - 1);
    const unsigned m = rng_.below(16) & ~(step - 1);
    const unsigned b = base_reg();
    const uint32_t align = sz_ ? 8 : 4;
    const uint32_t load_offset = rng_.below(248) & ~(align - 1);
    const uint32_t store_offset = 128 + (rng_.below(120) & ~(align - 1));
    const uint32_t pushable = 136 + (rng_.below(112) & ~7u);
    uint32_t pick = rng_.below(22);
    // qemu moves a pair as one little-endian 64-bit word, the odd register
    // first; the SH-4 puts the even register at the lower address.
    if (sz_ && pick >= 2 && pick <= 6) pick = 1;
    // Loads of memory words into FR registers may bring denormals.
    const bool fr_load = pick == 2 || pick == 4 || (pick == 6 && rng_.chance(50));
    if (fr_load) {
        if (dn_) pick = 3;
        else denormals_possible_ = true;
    }
    // In double precision FSTS writes one half of a double: the low one, and
    // only without DN (a zero's high word with new low bits is a denormal).
    const unsigned fsts_reg = pr_ ? (rng_.below(16) | 1) : rng_.below(16);
    const bool fpul_safe = pr_ ? !dn_ : (fpul_float_ || !dn_);
    if (pr_ && !dn_ && pick == 7) denormals_possible_ = true;
    if (!fpul_float_ && !dn_) denormals_possible_ = denormals_possible_ || pick == 7 || pick == 17;
    if (pr_ && pick >= 2 && pick <= 6) {
        // Doubles move through memory as whole pairs, high word first, so
        // no double is assembled from two others' halves.
        if (fr_load && !dn_) {
            load_address(b, load_offset & ~7u);
            emit(nm(0xF009, n, b));      // fmov.s @rB+,frN
            emit(nm(0xF009, n + 1, b));  // fmov.s @rB+,frN+1
        } else {
            load_address(b, pushable);
            emit(nm(0xF00B, b, n + 1));  // fmov.s frN+1,@-rB
            emit(nm(0xF00B, b, n));      // fmov.s frN,@-rB
        }
        return;
    }
    switch (pick) {
    case 0:
        if (!pr_) emit(reg_n(rng_.chance(50) ? 0xF08D : 0xF09D, n));  // fldi0/fldi1
        break;
    case 1:
        if (pr_) {
            // Both halves, so that no double is made of two others' words.
            emit(nm(0xF00C, n, m));
            emit(nm(0xF00C, n + 1, m + 1));
        } else {
            emit(nm(0xF00C, sz_ ? rng_.below(16) : n, sz_ ? rng_.below(16) : m));
        }
        break;
    case 2: load_address(b, load_offset); emit(nm(0xF008, rng_.below(16), b)); break;
    case 3: load_address(b, store_offset); emit(nm(0xF00A, b, rng_.below(16))); break;
    case 4: load_address(b, load_offset); emit(nm(0xF009, rng_.below(16), b)); break;
    case 5: load_address(b, pushable); emit(nm(0xF00B, b, rng_.below(16))); break;
    case 6:
        emit(imm8(0xE000, 0, rng_.below(57) & ~(align - 1)));
        if (fr_load && !dn_) {
            load_address(b, rng_.below(128) & ~7u);
            emit(nm(0xF006, rng_.below(16), b));
        } else {
            load_address(b, 128 + (rng_.below(64) & ~7u));
            emit(nm(0xF007, b, rng_.below(16)));
        }
        break;
    case 7:
        if (fpul_safe && rng_.chance(50)) {
            emit(reg_n(0xF00D, fsts_reg));  // fsts
        } else {
            const unsigned source = pr_ ? (rng_.below(16) & ~1u) : rng_.below(16);
            emit(reg_n(0xF01D, source));  // flds
            fpul_float_ = true;
        }
        break;
    case 8: emit(reg_n(rng_.chance(50) ? 0xF05D : 0xF04D, n)); break;              // fabs/fneg
    case 9: case 10: case 11:
        emit(nm(static_cast<uint16_t>(0xF000 | rng_.below(4)), n, m));  // fadd fsub fmul fdiv
        break;
    case 12:
        if (!pr_) emit(nm(0xF00E, n, m));  // fmac
        break;
    case 13: emit(nm(rng_.chance(50) ? 0xF004 : 0xF005, n, m)); break;  // fcmp
    case 14: emit(reg_n(fpul_float_ ? 0xF05D : 0xF02D, n)); break;  // float of an integer, else fabs
    case 15: {
        const unsigned k = base_reg();
        load_literal(reg_n(0xD000, k), false, kFtrcInputs[rng_.below(std::size(kFtrcInputs))]);
        emit(reg_n(0x405A, k));                              // lds rK,fpul
        emit(reg_n(pr_ ? 0xF0AD : 0xF00D, n));               // fcnvsd / fsts
        emit(reg_n(0xF03D, n));                              // ftrc
        fpul_float_ = false;
        break;
    }
    case 16:
        emit(reg_n(0xF05D, n));  // fabs, so that the root is real
        emit(reg_n(0xF06D, n));  // fsqrt
        break;
    case 17:
        if (pr_ && fpul_float_ && rng_.chance(50)) {
            emit(reg_n(0xF0AD, n));  // fcnvsd
        } else if (pr_) {
            emit(reg_n(0xF0BD, n));  // fcnvds
            fpul_float_ = true;
        } else {
            emit(reg_n(fpul_float_ ? 0xF04D : 0xF02D, n));  // float, or fneg
        }
        break;
    case 18:
        if (rng_.chance(50)) {
            emit(reg_n(0x405A, rng_.below(16)));  // lds rM,fpul
            fpul_float_ = false;
        } else if (!fpul_float_) {
            emit(reg_n(0x005A, rng_.below(16)));  // sts fpul,rN of an integer only
        }
        break;
    case 19:
        if (!pr_) {
            emit(0xF3FD);  // fschg
            sz_ = !sz_;
        }
        break;
    case 20:
        if (!pr_) emit(0xFBFD);  // frchg
        break;
    default: {
        // A new FPSCR: rounding, denormal mode and bank; SZ only in single precision.
        const unsigned k = base_reg();
        const bool sz = pr_ ? false : rng_.chance(30);
        const bool dn = !denormals_possible_ && rng_.chance(50);
        const uint32_t value = rng_.below(2) | uint32_t{dn} << 18 | uint32_t{pr_} << 19 |
                               uint32_t{sz} << 20 | rng_.below(2) << 21;
        load_literal(reg_n(0xD000, k), false, value);
        emit(reg_n(0x406A, k));
        sz_ = sz;
        dn_ = dn;
        break;
    }
    }
}

// Branches over, into and around short runs of simple instructions.
void SequenceWriter::control_flow() {
    const auto run = [&](int count, uint32_t forbidden) {
        for (int i = 0; i < count; ++i) simple(forbidden);
    };
    const auto patch_branch = [&](size_t at, uint16_t base, size_t target, uint32_t field_mask) {
        const int32_t disp = static_cast<int32_t>(target) - static_cast<int32_t>(at) - 2;
        code_[at] = static_cast<uint16_t>(base | (static_cast<uint32_t>(disp) & field_mask));
    };
    const int skipped = 1 + static_cast<int>(rng_.below(4));
    switch (rng_.below(8)) {
    case 0: {  // bt / bf over a run
        if (rng_.chance(50)) simple(0);
        const size_t at = here();
        emit(0);
        run(skipped, 0);
        patch_branch(at, rng_.chance(50) ? 0x8900 : 0x8B00, here(), 0xFF);
        break;
    }
    case 1: {  // bt/s, bf/s, bra with a slot
        static constexpr uint16_t kDelayed[] = {0x8D00, 0x8F00, 0xA000};
        const uint16_t base = kDelayed[rng_.below(3)];
        const size_t at = here();
        emit(0);
        simple(0);
        run(skipped, 0);
        patch_branch(at, base, here(), base == 0xA000 ? 0xFFF : 0xFF);
        break;
    }
    case 2: {  // braf over a run
        const unsigned x = base_reg();
        emit(imm8(0xE000, x, 2 * skipped));
        emit(nm(0x0023, x, 0));
        simple(0);
        run(skipped, 0);
        break;
    }
    case 3: case 4: {  // bsr or bsrf to a subroutine
        const bool via_register = rng_.chance(50);
        const unsigned x = base_reg();
        size_t at = here();
        if (via_register) {
            emit(imm8(0xE000, x, 4));  // past the bra and its slot
            at = here();
            emit(nm(0x0003, x, 0));
        } else {
            emit(0);
        }
        simple(0);
        const size_t skip_at = here();
        emit(0);
        simple(0);
        const size_t sub = here();
        if (!via_register) patch_branch(at, 0xB000, sub, 0xFFF);
        run(skipped, 0);
        emit(0x000B);  // rts
        simple(0);
        patch_branch(skip_at, 0xA000, here(), 0xFFF);
        break;
    }
    case 5: {  // jsr or jmp through MOVA
        const bool call = rng_.chance(50);
        const size_t mova_at = here();
        emit(0);
        emit(call ? 0x400B : 0x402B);  // jsr @r0 / jmp @r0
        simple(0);
        size_t skip_at = 0;
        if (call) {
            skip_at = here();
            emit(0);
            simple(0);
        } else {
            run(skipped, 0);
        }
        if (pc_at(here()) & 2) emit(kNop);  // MOVA targets are 4-aligned
        const size_t target = here();
        const uint32_t disp = (pc_at(target) - ((pc_at(mova_at) & ~3u) + 4)) / 4;
        code_[mova_at] = static_cast<uint16_t>(0xC700 | disp);
        if (call) {
            run(skipped, 0);
            emit(0x000B);
            simple(0);
            patch_branch(skip_at, 0xA000, here(), 0xFFF);
        }
        break;
    }
    default: {  // a counted loop ending in bf or bf/s
        const unsigned counter = base_reg();
        const uint32_t keep = 1u << counter;
        emit(imm8(0xE000, counter, 1 + rng_.below(5)));
        const size_t head = here();
        run(skipped, keep);
        emit(reg_n(0x4010, counter));  // dt
        const bool delayed = rng_.chance(50);
        const size_t at = here();
        emit(0);
        if (delayed) simple(keep);
        patch_branch(at, delayed ? 0x8F00 : 0x8B00, head, 0xFF);
        break;
    }
    }
}

// DIV0U or DIV0S and a run of ROTCL/DIV1 steps by a non-zero divisor.
void SequenceWriter::division() {
    const unsigned divisor = base_reg();
    unsigned dividend = any_reg();
    while (dividend == divisor) dividend = any_reg();
    unsigned quotient = any_reg();
    while (quotient == divisor || quotient == dividend) quotient = any_reg();
    uint32_t value = random_word(rng_);
    if (value == 0) value = 1 + rng_.below(1000);
    load_literal(reg_n(0xD000, divisor), false, value);
    if (rng_.chance(50)) emit(0x0019);                       // div0u
    else emit(nm(0x2007, dividend, divisor));                // div0s
    const int steps = 1 + static_cast<int>(rng_.below(rng_.chance(30) ? 32 : 6));
    for (int i = 0; i < steps; ++i) {
        emit(reg_n(0x4024, quotient));                       // rotcl
        emit(nm(0x3004, dividend, divisor));                 // div1
    }
}

void SequenceWriter::straight_line_step() {
    const uint32_t pick = rng_.below(100);
    if (pick < 4) division();
    else if (pick < 40) simple(0, true);
    else if (pick < 62) memory();
    else if (pick < 85) fpu();
    else control_flow();
}

void SequenceWriter::flush_literals() {
    if (literals_.empty()) return;
    const size_t bra_at = here();
    emit(0);
    emit(kNop);
    if (pc_at(here()) & 2) emit(kNop);
    for (const Literal& literal : literals_) {
        const size_t entry = here();
        emit(static_cast<uint16_t>(literal.value));
        emit(static_cast<uint16_t>(literal.value >> 16));
        const uint32_t pc = pc_at(literal.index);
        const uint32_t disp = literal.halfword ? (pc_at(entry) - pc - 4) / 2
                                               : (pc_at(entry) - ((pc & ~3u) + 4)) / 4;
        assert(disp < 256);
        code_[literal.index] = static_cast<uint16_t>(literal.opcode | disp);
    }
    const int32_t over = static_cast<int32_t>(here()) - static_cast<int32_t>(bra_at) - 2;
    code_[bra_at] = static_cast<uint16_t>(0xA000 | (static_cast<uint32_t>(over) & 0xFFF));
    literals_.clear();
}

void SequenceWriter::write(uint32_t* init, uint32_t& body_start) {
    // Initial state: MACH, MACL, FPUL, PR, bank 0, bank 1, FPSCR, T, R2-R15, R0, R1.
    pr_ = rng_.chance(40);
    sz_ = !pr_ && rng_.chance(30);
    dn_ = rng_.chance(50);
    const uint32_t fpscr = rng_.below(2) | uint32_t{dn_} << 18 | uint32_t{pr_} << 19 |
                           uint32_t{sz_} << 20 | rng_.below(2) << 21;
    uint32_t* word = init;
    *word++ = random_word(rng_);
    *word++ = random_word(rng_);
    *word++ = random_float(rng_);
    *word++ = random_word(rng_);
    for (int i = 0; i < 32; i += pr_ ? 2 : 1) {
        if (pr_) {
            const uint64_t value = random_double(rng_);
            word[i] = static_cast<uint32_t>(value >> 32);
            word[i + 1] = static_cast<uint32_t>(value);
        } else {
            word[i] = random_float(rng_);
        }
    }
    word += 32;
    *word++ = fpscr;
    *word++ = rng_.below(2);
    for (int i = 0; i < 16; ++i) *word++ = random_word(rng_);

    prologue(region_);
    body_start = pc_at(here());
    const size_t first = here();
    const int steps = 4 + static_cast<int>(rng_.below(28));
    for (int i = 0; i < steps && here() - first < kMaxBodyWords; ++i) straight_line_step();
    flush_literals();
    epilogue();
}

}  // namespace

RandomProgram generate_program(uint64_t seed, int sequences) {
    Rng rng(seed);
    RandomProgram program;
    program.sequences = sequences;
    program.image.base = kBase;
    const uint32_t code_base = kBase + kRegionBytes * static_cast<uint32_t>(sequences);
    program.image.entry = code_base;
    std::vector<uint8_t> data(kRegionBytes * static_cast<size_t>(sequences), 0);
    std::vector<uint16_t> code;
    for (int s = 0; s < sequences; ++s) {
        const uint32_t region = kBase + kRegionBytes * static_cast<uint32_t>(s);
        uint8_t* bytes = &data[kRegionBytes * static_cast<size_t>(s)];
        for (uint32_t i = 0; i < kScratchWords; ++i) {
            const uint32_t value = random_word(rng);
            std::memcpy(bytes + 4 * i, &value, 4);
        }
        uint32_t init[4 + 32 + 2 + 16];
        program.sequence_start.push_back(code_base + 2 * static_cast<uint32_t>(code.size()));
        uint32_t body = 0;
        SequenceWriter(code, code_base, rng, region).write(init, body);
        program.body_start.push_back(body);
        program.sequence_end.push_back(code_base + 2 * static_cast<uint32_t>(code.size()));
        std::memcpy(bytes + kInitOffset, init, sizeof init);
    }
    // exit(0)
    code.push_back(imm8(0xE000, 3, 1));
    code.push_back(imm8(0xE000, 4, 0));
    code.push_back(0xC313);
    program.image.bytes = std::move(data);
    const size_t code_offset = program.image.bytes.size();
    program.image.bytes.resize(code_offset + 2 * code.size());
    std::memcpy(program.image.bytes.data() + code_offset, code.data(), 2 * code.size());
    (void)kRecordOffset;
    return program;
}

std::string listing(const RandomProgram& program, int sequence) {
    std::string text;
    for (uint32_t pc = program.body_start[sequence]; pc < program.sequence_end[sequence]; pc += 2) {
        uint16_t word;
        std::memcpy(&word, &program.image.bytes[pc - program.image.base], 2);
        char line[96];
        std::snprintf(line, sizeof line, "  %08x  %04x  ", pc, word);
        text += line;
        text += disassemble(decode(word), pc);
        text += '\n';
    }
    return text;
}

}  // namespace korvo::sh4::qemu_diff
