#pragma once
// The host floating-point mode on either side of the guest. Guest floating
// point runs on the host's SSE unit in the mode FPSCR asks for (RM: to
// nearest or toward zero; DN: denormals flushed to zero), held in MXCSR while
// guest code runs; host code runs in round-to-nearest without flushing, as
// the C++ library and every figure it prints expect. Only MXCSR changes: the
// x87 unit, which guest code never uses, keeps the host's mode throughout.
//
// Guest code is entered from the host through run_guest and interpret, which
// set the guest's mode and give the host's back however they end; LDS to
// FPSCR (load_fpscr) changes it while guest code runs; host work called from
// guest code (the console's device catch-up and device accesses) runs inside
// a HostFpScope.

#include <cstdint>

#include <xmmintrin.h>

#include "engine/context.h"

namespace korvo::sh4 {

namespace mxcsr {
constexpr uint32_t kRoundTowardZero = 0b11u << 13;  // RC
constexpr uint32_t kFlushToZero = 1u << 15;
constexpr uint32_t kDenormalsAreZero = 1u << 6;
constexpr uint32_t kModeBits = kRoundTowardZero | kFlushToZero | kDenormalsAreZero;
}  // namespace mxcsr

// The MXCSR mode bits FPSCR asks for: an RM other than 0 rounds toward zero
// (1 is the only other defined value), DN flushes denormal inputs and results.
constexpr uint32_t guest_fp_mode(uint32_t fpscr) {
    uint32_t mode = 0;
    if (fpscr & kFpscrRm) mode |= mxcsr::kRoundTowardZero;
    if (fpscr & kFpscrDn) mode |= mxcsr::kFlushToZero | mxcsr::kDenormalsAreZero;
    return mode;
}

// Sets MXCSR's mode bits, keeping its exception masks and flags.
inline void set_fp_mode(uint32_t mode) { _mm_setcsr((_mm_getcsr() & ~mxcsr::kModeBits) | mode); }

// Host work called while guest code runs: round-to-nearest without flushing
// for the scope's length, the guest's mode again after. Costs one MXCSR read
// when the guest's mode is the host's already. Guest code must not run inside
// (it would run in the host's mode, and an FPSCR it loads would be undone).
class HostFpScope {
public:
    HostFpScope() : saved_(_mm_getcsr()) {
        if (saved_ & mxcsr::kModeBits) _mm_setcsr(saved_ & ~mxcsr::kModeBits);
    }
    ~HostFpScope() {
        if (saved_ & mxcsr::kModeBits) _mm_setcsr(saved_);
    }
    HostFpScope(const HostFpScope&) = delete;
    HostFpScope& operator=(const HostFpScope&) = delete;

private:
    uint32_t saved_;
};

// Guest code run from host code: the mode ctx.fpscr asks for, the host's
// mode back at the end, also when an exception ends the run.
class GuestFpScope {
public:
    explicit GuestFpScope(const Context& ctx) : saved_(_mm_getcsr()) { set_fp_mode(guest_fp_mode(ctx.fpscr)); }
    ~GuestFpScope() { _mm_setcsr(saved_); }
    GuestFpScope(const GuestFpScope&) = delete;
    GuestFpScope& operator=(const GuestFpScope&) = delete;

private:
    uint32_t saved_;
};

}  // namespace korvo::sh4
