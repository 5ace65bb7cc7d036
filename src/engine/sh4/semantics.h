#pragma once
// What SH-4 instructions do where the manual leaves room or host C++ would
// be undefined: the interpreter and generated code call or inline these.

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/context.h"

namespace korvo::sh4 {

struct FscaEntry {
    float sine;
    float cosine;
};

// The 65,536 {sine, cosine} entries of FSCA, built on the first call.
const FscaEntry* fsca_table();

// DIV1 Rm,Rn: returns the new Rn and updates Q and T.
uint32_t div1(Context& ctx, uint32_t rn, uint32_t rm);
// MAC.L after both words are read.
void mac_l(Context& ctx, int32_t a, int32_t b);
// FRCHG: exchange the banks and flip FPSCR.FR without write_fpscr.
void frchg(Context& ctx);

inline float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t as_bits(float value) { return std::bit_cast<uint32_t>(value); }

// DRn: the high word in FR[n], the low word in FR[n + 1].
inline double read_dr(const uint32_t* bank, unsigned n) {
    return std::bit_cast<double>(uint64_t{bank[n & 14]} << 32 | bank[(n & 14) + 1]);
}
inline void write_dr(uint32_t* bank, unsigned n, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    bank[n & 14] = static_cast<uint32_t>(bits >> 32);
    bank[(n & 14) + 1] = static_cast<uint32_t>(bits);
}

// SHLD Rm,Rn.
constexpr uint32_t shld(uint32_t value, int32_t amount) {
    const uint32_t count = static_cast<uint32_t>(amount) & 31;
    if (amount >= 0) return value << count;
    if (count == 0) return 0;
    return value >> (32 - count);
}

// FTRC: truncation toward zero that saturates, NaN giving 0x80000000.
template <typename Float>
uint32_t ftrc(Float value) {
    if (std::isnan(value)) return 0x80000000u;
    if (value >= Float(2147483648.0)) return 0x7FFFFFFFu;
    if (value <= Float(-2147483648.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// ADDC / SUBC / NEGC: the carry or borrow out including T.
inline uint32_t add_with_carry(uint32_t a, uint32_t b, uint32_t& t) {
    const uint64_t sum = uint64_t{a} + b + t;
    t = static_cast<uint32_t>(sum >> 32);
    return static_cast<uint32_t>(sum);
}
inline uint32_t subtract_with_borrow(uint32_t a, uint32_t b, uint32_t& t) {
    const uint64_t diff = uint64_t{a} - b - t;
    t = static_cast<uint32_t>(diff >> 63);
    return static_cast<uint32_t>(diff);
}

// ADDV / SUBV: T is the signed overflow of the 32-bit result.
inline uint32_t add_overflow(uint32_t a, uint32_t b, uint32_t& t) {
    const uint32_t sum = a + b;
    t = ((~(a ^ b) & (a ^ sum)) >> 31) & 1;
    return sum;
}
inline uint32_t subtract_overflow(uint32_t a, uint32_t b, uint32_t& t) {
    const uint32_t diff = a - b;
    t = (((a ^ b) & (a ^ diff)) >> 31) & 1;
    return diff;
}

// CMP/STR: some byte of a equals the byte of b in the same position.
inline uint32_t any_byte_equal(uint32_t a, uint32_t b) {
    const uint32_t x = a ^ b;
    return ((x & 0xFF) == 0) | ((x & 0xFF00) == 0) | ((x & 0xFF0000) == 0) | ((x & 0xFF000000) == 0);
}

// FMAC: FR0 * FRm + FRn with one rounding.
inline float fmac(float fr0, float frm, float frn) { return std::fma(fr0, frm, frn); }

// FSRRA: two single roundings, the square root and then the reciprocal.
inline float fsrra(float value) { return 1.0f / std::sqrt(value); }

// FIPR: FR[n + 3] = sum of FR[m + i] * FR[n + i] in double, rounded once.
inline void fipr(uint32_t* fr, unsigned m, unsigned n) {
    double sum = double{as_float(fr[m])} * double{as_float(fr[n])};
    for (unsigned i = 1; i < 4; ++i) {
        sum += double{as_float(fr[m + i])} * double{as_float(fr[n + i])};
    }
    fr[n + 3] = as_bits(static_cast<float>(sum));
}

// FTRV XMTRX,FVn: the vector times the matrix held column by column in XF.
inline void ftrv(uint32_t* fr, const uint32_t* xf, unsigned n) {
    double v[4];
    for (unsigned j = 0; j < 4; ++j) v[j] = as_float(fr[n + j]);
    for (unsigned i = 0; i < 4; ++i) {
        double sum = double{as_float(xf[i])} * v[0];
        for (unsigned j = 1; j < 4; ++j) sum += double{as_float(xf[4 * j + i])} * v[j];
        fr[n + i] = as_bits(static_cast<float>(sum));
    }
}

}  // namespace korvo::sh4
