// The register pairs that FMOV moves while FPSCR.SZ is set.

#include "engine/sh4/execute_fpu.h"

namespace korvo::sh4 {
namespace {

// With SZ set an odd register number names the XD pair in the other bank.
const uint32_t* pair_bank(const Context& ctx, unsigned reg) { return (reg & 1) ? ctx.xf : ctx.fr; }
uint32_t* pair_bank(Context& ctx, unsigned reg) { return (reg & 1) ? ctx.xf : ctx.fr; }

}  // namespace

uint64_t read_register_pair(const Context& ctx, unsigned reg) {
    const uint32_t* bank = pair_bank(ctx, reg);
    return uint64_t{bank[reg & 14]} << 32 | bank[(reg & 14) + 1];
}

void write_register_pair(Context& ctx, unsigned reg, uint64_t value) {
    uint32_t* bank = pair_bank(ctx, reg);
    bank[reg & 14] = static_cast<uint32_t>(value >> 32);
    bank[(reg & 14) + 1] = static_cast<uint32_t>(value);
}

}  // namespace korvo::sh4
