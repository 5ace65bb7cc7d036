#pragma once
// FMAC for translated code: FR0 * FRm + FRn rounded once, bit for bit what
// sh4::fmac (the interpreter's definition) gives, but without a library call
// where the host CPU has a fused multiply-add instruction.
//
// The instruction rounds in the host's current mode, which is FPSCR's while
// guest code runs (rounding direction, flush-to-zero and denormals-are-zero;
// engine/sh4/host_fp.h), as the library's fmaf does: on such a host the library picks this very
// instruction. Its VEX encoding zeroes the upper halves of the vector
// registers, so mixing it with SSE code costs no state transition. On other
// hosts the shared definition runs.

#include "engine/sh4/semantics.h"

namespace korvo::generated {

// Whether the host CPU (and its operating system) offer FMA; tested once,
// during static initialisation.
extern const bool host_has_fma;

// With the instruction alone, for hosts where host_has_fma holds.
inline float fused_multiply_add(float fr0, float frm, float frn) {
#if defined(__x86_64__)
    // FR0 is the first operand, as in the library's form, so that of two
    // NaNs the same one comes out. volatile: the result depends on the
    // host's rounding mode, which a call between here and a later use of the
    // result may change.
    float result = fr0;
    asm volatile("vfmadd213ss %2, %1, %0" : "+x"(result) : "x"(frm), "x"(frn));
    return result;
#else
    return sh4::fmac(fr0, frm, frn);
#endif
}

inline float host_fmac(float fr0, float frm, float frn) {
    if (host_has_fma) [[likely]] return fused_multiply_add(fr0, frm, frn);
    return sh4::fmac(fr0, frm, frn);
}

}  // namespace korvo::generated
