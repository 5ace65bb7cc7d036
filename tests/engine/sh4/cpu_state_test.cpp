#include "engine/sh4/cpu_state.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <stdexcept>

#include <xmmintrin.h>

#include "engine/sh4/host_fp.h"

namespace korvo::sh4 {
namespace {

TEST(CpuState, Shad) {
    struct Case {
        int32_t value, amount;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x1234, 0, 0x1234},
        {0x1234, 32, 0x1234},
        {1, 31, 0x80000000},
        {-8, -1, 0xFFFFFFFC},
        {static_cast<int32_t>(0x80000000), -31, 0xFFFFFFFF},
        {0x7FFFFFFF, -32, 0},
        {-5, -32, 0xFFFFFFFF},
        {0x40000000, -30, 1},
        {3, 33, 6},        // only the low five bits count
        {-1, 0x7FFFFFFF, 0x80000000},
        {0x100, static_cast<int32_t>(0x80000000), 0},  // most negative amount: shift by 31
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(shad(c.value, c.amount)), c.expected)
            << c.value << " by " << c.amount;
    }
}

Context bank_context() {
    Context ctx{};
    for (uint32_t i = 0; i < 16; ++i) ctx.r[i] = i;
    for (uint32_t i = 0; i < 8; ++i) ctx.r_bank[i] = 100 + i;
    ctx.next_event = 1234;
    return ctx;
}

TEST(CpuState, WriteSrSwapsBanksOnlyOnAChangeOfRb) {
    Context ctx = bank_context();
    write_sr(ctx, kSrRb | kSrMd);
    EXPECT_EQ(ctx.r[0], 100u);
    EXPECT_EQ(ctx.r_bank[7], 7u);
    EXPECT_EQ(ctx.r[8], 8u);
    write_sr(ctx, kSrRb | kSrMd | 1);  // RB set again: no second swap
    EXPECT_EQ(ctx.r[0], 100u);
    EXPECT_EQ(ctx.t, 1u);
    write_sr(ctx, kSrMd);  // RB clear: back
    EXPECT_EQ(ctx.r[0], 0u);
    EXPECT_EQ(ctx.r_bank[0], 100u);
    EXPECT_EQ(ctx.next_event, 1234u);  // neither BL nor IMASK changed
}

TEST(CpuState, WriteSrForcesAnEventCheckOnlyForBlOrImask) {
    struct Case {
        uint32_t before, after;
        bool forced;
    };
    const Case cases[] = {
        {0x00000000, 0x00000001, false},  // T
        {0x00000000, 0x00000002, false},  // S
        {0x00000000, 0x00000300, false},  // M, Q
        {0x00000000, 0x00008000, false},  // FD
        {0x00000000, 0x40000000, false},  // MD
        {0x00000000, 0x20000000, false},  // RB
        {0x00000000, 0x10000000, true},   // BL
        {0x000000F0, 0x000000E0, true},   // IMASK, even when unmasking less
        {0x00000000, 0x000000F0, true},   // IMASK masking more
        {0x00000000, 0x0000000C, false},  // bits that are not kept
    };
    for (const Case& c : cases) {
        Context ctx{};
        ctx.sr = c.before;
        ctx.next_event = 1234;
        write_sr(ctx, c.after);
        EXPECT_EQ(ctx.next_event, c.forced ? 0u : 1234u) << std::hex << c.after;
    }
}

TEST(CpuState, WriteSrKeepsOnlyTheDefinedBits) {
    Context ctx{};
    write_sr(ctx, 0xFFFFFFFF);
    EXPECT_EQ(ctx.sr, 0x700083F3u);
    EXPECT_EQ(ctx.t, 1u);
    write_sr(ctx, 0x700083F2);
    EXPECT_EQ(ctx.t, 0u);
    EXPECT_EQ(full_sr(ctx), 0x700083F2u);
}

uint32_t mode_bits() { return _mm_getcsr() & mxcsr::kModeBits; }

// Host code writing FPSCR (a reset, the boot) leaves the host's mode alone.
TEST(HostFpMode, WriteFpscrMasksAndExchangesBanksOnly) {
    const unsigned before = _mm_getcsr();
    Context ctx{};
    for (uint32_t i = 0; i < 16; ++i) {
        ctx.fr[i] = i;
        ctx.xf[i] = 0x100 + i;
    }
    write_fpscr(ctx, 0xFFFFFFFF);
    EXPECT_EQ(ctx.fpscr, 0x003FFFFFu);
    EXPECT_EQ(ctx.fr[3], 0x103u);  // FR changed: banks exchanged
    write_fpscr(ctx, 0x00200000);  // same FR: no exchange
    EXPECT_EQ(ctx.fr[3], 0x103u);
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// LDS to FPSCR inside guest code: every RM but 0 rounds toward zero, DN
// flushes; the other MXCSR bits stay.
TEST(HostFpMode, LoadFpscrSetsTheModeRmAndDnAskFor) {
    struct Case {
        uint32_t fpscr;
        uint32_t bits;
    };
    constexpr uint32_t kZero = mxcsr::kRoundTowardZero;
    constexpr uint32_t kFlush = mxcsr::kFlushToZero | mxcsr::kDenormalsAreZero;
    const Case cases[] = {
        {0x00000000, 0},     {0x00000001, kZero},         {0x00000002, kZero},         {0x00000003, kZero},
        {0x00040000, kFlush}, {0x00040001, kZero | kFlush}, {0x00180000, 0},  // PR and SZ: no mode
    };
    const unsigned others = _mm_getcsr() & ~mxcsr::kModeBits;
    Context ctx{};
    const GuestFpScope guest(ctx);
    for (const Case& c : cases) {
        load_fpscr(ctx, c.fpscr);
        EXPECT_EQ(mode_bits(), c.bits) << std::hex << c.fpscr;
        EXPECT_EQ(_mm_getcsr() & ~mxcsr::kModeBits, others) << std::hex << c.fpscr;
    }
}

// Guest code entered from the host, host work inside it, and back: each
// scope leaves the mode it found, also when an exception leaves it.
TEST(HostFpMode, ScopesGiveBackTheModeTheyFound) {
    const unsigned before = _mm_getcsr();
    Context ctx{};
    write_fpscr(ctx, 0x00040001);
    constexpr uint32_t kConsole = mxcsr::kRoundTowardZero | mxcsr::kFlushToZero | mxcsr::kDenormalsAreZero;
    try {
        const GuestFpScope guest(ctx);
        EXPECT_EQ(mode_bits(), kConsole);
        {
            const HostFpScope host;
            EXPECT_EQ(mode_bits(), 0u);
            EXPECT_EQ(std::nearbyint(2.75), 3.0);
            const HostFpScope nested;
            EXPECT_EQ(mode_bits(), 0u);
        }
        EXPECT_EQ(mode_bits(), kConsole);
        const HostFpScope host;
        throw std::runtime_error("device fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST(CpuState, MacW) {
    struct Case {
        bool saturate;
        uint32_t mach, macl, a, b, want_mach, want_macl;
    };
    const Case cases[] = {
        {true, 0, 0x7FFFFFFF, 1, 1, 1, 0x7FFFFFFF},
        {true, 0, 0x80000000, 0xFFFF, 1, 1, 0x80000000},
        {true, 0xABCD0001, 5, 2, 3, 0xABCD0001, 11},  // in range: MACH untouched
        {true, 0, 0, 0x8000, 0x8000, 0, 0x40000000},
        {true, 0x12345678, 0x7FFFFFF0, 0x7FFF, 0x7FFF, 0x12345679, 0x7FFFFFFF},
        {false, 0, 0xFFFFFFFF, 1, 1, 1, 0},
        {false, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 0, 0},
        {false, 0, 0, 0xFFFF, 2, 0xFFFFFFFF, 0xFFFFFFFE},
        {false, 0, 0, 0xABCD0002, 0x12340003, 0, 6},  // only the low halves count
    };
    for (const Case& c : cases) {
        Context ctx{};
        ctx.sr = c.saturate ? kSrS : 0;
        ctx.mach = c.mach;
        ctx.macl = c.macl;
        mac_w(ctx, c.a, c.b);
        EXPECT_EQ(ctx.mach, c.want_mach) << std::hex << c.macl << " " << c.a << "*" << c.b;
        EXPECT_EQ(ctx.macl, c.want_macl) << std::hex << c.macl << " " << c.a << "*" << c.b;
    }
}

}  // namespace
}  // namespace korvo::sh4
