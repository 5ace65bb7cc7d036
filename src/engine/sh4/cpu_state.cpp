/*
 * Writes the SH-4 status registers and performs the MAC.W accumulate on a Context. Each register
 * write compares old and new values first, because a flipped bank bit exchanges register contents
 * and other bits reset next_event or change the host's floating-point mode.
 */
#include "engine/sh4/cpu_state.h"

#include <utility>

#include "engine/sh4/host_fp.h"

namespace korvo::sh4 {

void write_sr(Context& ctx, uint32_t value) {
    const uint32_t changed = ctx.sr ^ value;
    if (changed & kSrRb) {
        for (int i = 0; i < 8; ++i) std::swap(ctx.r[i], ctx.r_bank[i]);
    }
    // A new mask or block bit may let a pending interrupt through.
    if (changed & (kSrBl | kSrImask)) ctx.next_event = 0;
    ctx.sr = value & kSrMask;
    ctx.t = value & 1;
}

void write_fpscr(Context& ctx, uint32_t value) {
    const uint32_t changed = ctx.fpscr ^ value;
    if (changed & kFpscrFr) {
        for (int i = 0; i < 16; ++i) std::swap(ctx.fr[i], ctx.xf[i]);
    }
    ctx.fpscr = value & kFpscrMask;
}

void load_fpscr(Context& ctx, uint32_t value) {
    // Taken before write_fpscr, which overwrites the old value.
    const uint32_t changed = ctx.fpscr ^ value;
    write_fpscr(ctx, value);
    // While guest code runs the host's mode is FPSCR's: only a new RM or DN
    // changes it.
    if (changed & (kFpscrRm | kFpscrDn)) set_fp_mode(guest_fp_mode(ctx.fpscr));
}

// With S set, the sum saturates to 32 bits and MACH changes only on overflow: MACL 0x7FFFFFFF plus
// a product of 1 leaves MACL as it is and sets bit 0 of MACH. With S clear, MACH:MACL is one
// wrapping 64-bit accumulator.
void mac_w(Context& ctx, uint32_t a, uint32_t b) {
    const int64_t product = int64_t{static_cast<int16_t>(a)} * static_cast<int16_t>(b);
    if (ctx.sr & kSrS) {
        const int64_t sum = int64_t{static_cast<int32_t>(ctx.macl)} + product;
        if (sum >= 0x80000000LL) {
            ctx.macl = 0x7FFFFFFF;
            ctx.mach |= 1;
        } else if (sum < -0x80000000LL) {
            ctx.macl = 0x80000000;
            ctx.mach |= 1;
        } else {
            ctx.macl = static_cast<uint32_t>(sum);
        }
        return;
    }
    const uint64_t acc = (uint64_t{ctx.mach} << 32 | ctx.macl) + static_cast<uint64_t>(product);
    ctx.mach = static_cast<uint32_t>(acc >> 32);
    ctx.macl = static_cast<uint32_t>(acc);
}

}  // namespace korvo::sh4
