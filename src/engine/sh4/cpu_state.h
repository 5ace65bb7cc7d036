#pragma once
// SH-4 operations whose effect reaches beyond one register. Translated code
// and the interpreter call these same functions.

#include <cstdint>

#include "engine/context.h"

namespace korvo::sh4 {

// SHAD Rm,Rn: value is Rn, amount is Rm.
constexpr int32_t shad(int32_t value, int32_t amount) {
    const uint32_t count = static_cast<uint32_t>(amount) & 31;
    if (amount >= 0) return static_cast<int32_t>(static_cast<uint32_t>(value) << count);
    if (count == 0) return value < 0 ? -1 : 0;
    return value >> (32 - count);  // arithmetic on every supported compiler (C++20)
}

void write_sr(Context& ctx, uint32_t value);
// FPSCR as the context holds it (masked, the banks exchanged on a new FR),
// without the host's mode: for host code that sets up or restores a context.
void write_fpscr(Context& ctx, uint32_t value);
// LDS to FPSCR, run by guest code: write_fpscr, and the host's floating-point
// mode follows the new RM and DN (engine/sh4/host_fp.h).
void load_fpscr(Context& ctx, uint32_t value);
// MAC.W after both halfwords are read; the low 16 bits of a and b are used.
void mac_w(Context& ctx, uint32_t a, uint32_t b);

}  // namespace korvo::sh4
