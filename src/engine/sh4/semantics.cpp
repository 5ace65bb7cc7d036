/*
 * Carries out the SH-4 instructions that update several context fields at once: a divide step, a
 * multiply-accumulate and a register bank swap.
 */
#include "engine/sh4/semantics.h"

namespace korvo::sh4 {

// Subtracts rm when Q equals M and adds it otherwise; T is the quotient bit. With rn = 5, rm = 3
// and Q, M and T all 0, 10 - 3 gives 7, Q stays 0 and T becomes 1.
uint32_t div1(Context& ctx, uint32_t rn, uint32_t rm) {
    const uint32_t old_q = (ctx.sr >> 8) & 1;
    const uint32_t m = (ctx.sr >> 9) & 1;
    const uint32_t top = rn >> 31;
    const uint32_t shifted = (rn << 1) | ctx.t;
    uint32_t result;
    uint32_t carry;
    if (old_q == m) {
        result = shifted - rm;
        carry = shifted < rm;
    } else {
        result = shifted + rm;
        carry = result < shifted;
    }
    const uint32_t q = top ^ m ^ carry;
    ctx.sr = (ctx.sr & ~kSrQ) | (q << 8);
    ctx.t = q == m;
    return result;
}

void mac_l(Context& ctx, int32_t a, int32_t b) {
    const int64_t product = int64_t{a} * b;
    const uint64_t acc = uint64_t{ctx.mach} << 32 | ctx.macl;
    uint64_t result;
    if (ctx.sr & kSrS) {
        // 48-bit saturating accumulator: sign-extend, add, clamp.
        constexpr int64_t kMax = (int64_t{1} << 47) - 1;
        constexpr int64_t kMin = -(int64_t{1} << 47);
        const int64_t acc48 = static_cast<int64_t>(acc << 16) >> 16;
        // Cannot overflow 64 bits: the product is at most 2^62 in magnitude and acc48 at most
        // 2^47.
        int64_t sum = acc48 + product;
        if (sum > kMax) sum = kMax;
        if (sum < kMin) sum = kMin;
        result = static_cast<uint64_t>(sum);
    } else {
        result = acc + static_cast<uint64_t>(product);
    }
    ctx.mach = static_cast<uint32_t>(result >> 32);
    ctx.macl = static_cast<uint32_t>(result);
}

void frchg(Context& ctx) {
    for (int i = 0; i < 16; ++i) std::swap(ctx.fr[i], ctx.xf[i]);
    ctx.fpscr ^= kFpscrFr;
}

}  // namespace korvo::sh4
