#pragma once
// The SH-4 register context shared by translated code, the interpreter and
// the console. Its layout is a compiled interface with the generated code.

#include <cstddef>
#include <cstdint>

namespace korvo::sh4 {

struct Context {
    uint32_t r[16];       // R0..R15 of the active bank
    uint32_t r_bank[8];   // R0..R7 of the inactive bank
    uint32_t pc;
    uint32_t pr;
    uint32_t gbr;
    uint32_t vbr;
    uint32_t sr;          // SR bits 0x700083F3 as last written; T lives in `t`
    uint32_t ssr;
    uint32_t spc;
    uint32_t sgr;
    uint32_t dbr;
    uint32_t mach;
    uint32_t macl;
    uint32_t fpul;
    uint32_t fpscr;       // bits 0x003FFFFF
    uint32_t t;           // SR.T, 0 or 1: the only authority for T
    uint32_t fr[16];      // active floating-point bank, raw bits
    uint32_t xf[16];      // inactive floating-point bank
    uint64_t cycles;      // guest time in SH-4 cycles
    uint64_t next_event;  // call check_events once cycles >= next_event
};

// SR as the guest sees it: the stored bits with the live T.
inline uint32_t full_sr(const Context& ctx) { return (ctx.sr & ~1u) | (ctx.t & 1u); }

constexpr uint32_t kSrMask = 0x700083F3;
constexpr uint32_t kSrMd = 1u << 30;
constexpr uint32_t kSrRb = 1u << 29;
constexpr uint32_t kSrBl = 1u << 28;
constexpr uint32_t kSrFd = 1u << 15;
constexpr uint32_t kSrM = 1u << 9;
constexpr uint32_t kSrQ = 1u << 8;
constexpr uint32_t kSrImask = 0xF0;
constexpr uint32_t kSrS = 1u << 1;
constexpr uint32_t kFpscrMask = 0x003FFFFF;
constexpr uint32_t kFpscrFr = 1u << 21;
constexpr uint32_t kFpscrSz = 1u << 20;
constexpr uint32_t kFpscrPr = 1u << 19;
constexpr uint32_t kFpscrDn = 1u << 18;
constexpr uint32_t kFpscrRm = 0b11;
constexpr uint64_t kNoEvent = ~uint64_t{0};

static_assert(offsetof(Context, r) == 0);
static_assert(offsetof(Context, r_bank) == 64);
static_assert(offsetof(Context, pc) == 96);
static_assert(offsetof(Context, pr) == 100);
static_assert(offsetof(Context, gbr) == 104);
static_assert(offsetof(Context, vbr) == 108);
static_assert(offsetof(Context, sr) == 112);
static_assert(offsetof(Context, ssr) == 116);
static_assert(offsetof(Context, spc) == 120);
static_assert(offsetof(Context, sgr) == 124);
static_assert(offsetof(Context, dbr) == 128);
static_assert(offsetof(Context, mach) == 132);
static_assert(offsetof(Context, macl) == 136);
static_assert(offsetof(Context, fpul) == 140);
static_assert(offsetof(Context, fpscr) == 144);
static_assert(offsetof(Context, t) == 148);
static_assert(offsetof(Context, fr) == 152);
static_assert(offsetof(Context, xf) == 216);
static_assert(offsetof(Context, cycles) == 280);
static_assert(offsetof(Context, next_event) == 288);
static_assert(sizeof(Context) == 296);

}  // namespace korvo::sh4
