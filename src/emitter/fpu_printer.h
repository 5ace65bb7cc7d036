#pragma once
// The floating-point instructions, rendered for the FPSCR mode (PR and SZ)
// that the emitter knows at each one, or with a run-time test of the bit an
// instruction depends on where the mode is undetermined.
//
// The mode is followed along each host copy of a function in program order.
// In the default-mode variant, calls, dispatches and event checks do not
// change what is known: code that follows the SH-4 calling convention
// returns with PR and SZ as it found them, and so does an interrupt handler;
// a callee or handler that breaks the convention is not noticed there. The
// body's copies of its loops for a known mode (emitter/mode_copies.h) know
// nothing after those, as the body itself, which tests at run time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emitter/code_image.h"
#include "emitter/function_model.h"
#include "emitter/register_cache.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {

constexpr uint32_t kFpscrPr = 0x00080000;
constexpr uint32_t kFpscrSz = 0x00100000;
constexpr uint32_t kFpscrMode = kFpscrPr | kFpscrSz;

struct FpuMode {
    bool known = false;
    uint32_t bits = 0;  // fpscr & kFpscrMode when known

    static FpuMode undetermined() { return {}; }
    static FpuMode default_mode() { return {true, 0}; }
    bool operator==(const FpuMode&) const = default;
};

// The FPSCR mode bits general registers hold where they are known: a copy
// of FPSCR taken while the mode was known, changed by constants. Compiled
// code switches precision by STS FPSCR, XOR with a constant and LDS.
using ModeBits = std::array<std::optional<uint32_t>, 16>;

// What a block printer keeps for the floating-point instructions of a block.
struct FpuTracker {
    FpuMode mode;
    // Constants in general registers, for loads of FPSCR.
    RegisterFacts facts;
    // Set once an instruction needed a run-time test of the mode.
    bool tested = false;
    ModeBits bits{};
    // Whether a load of FPSCR from a copy of it changed by constants makes
    // the mode known. Not in the default-mode variant: there the mode known
    // after a call is an assumption about the callee, and only a constant
    // makes a loaded mode known.
    bool follows_copies = true;
};

// Moves `bits` past an instruction that is not a transfer, run in `mode`
// with the general registers' `facts` before it.
void step_mode_bits(ModeBits& bits, const Decoded& d, const RegisterFacts& facts, FpuMode mode);

// The mode after LDS Rm,FPSCR.
FpuMode mode_loaded_from(unsigned m, const RegisterFacts& facts, const ModeBits& bits);

// FMOV in all forms, the arithmetic, FLDS/FSTS, FSCHG, FRCHG and the loads
// and stores of FPUL and FPSCR.
bool is_fpu_instruction(sh4::Op op);

// Whether the instruction's meaning depends on PR or SZ.
bool depends_on_mode(sh4::Op op);

// Prints the instruction and moves the tracker's mode past it. FR0-FR15 of
// the bank in use and FPUL go through regs like the integer registers, so
// they reach the context wherever the integer registers do; the XD bank and
// FPSCR are the context's. Instructions that work on the context's banks
// (FIPR, FTRV, FRCHG, loads of FPSCR, which may exchange the banks) get the
// bank's locals stored before and reloaded after. `ram_base`, when not
// empty: the FMOV's accesses go straight to RAM through that view's base
// (a loop's test found them there).
void print_fpu_instruction(const Decoded& d, RegisterCache& regs, FpuTracker& fpu,
                           const std::string& ram_base = std::string());

// The mode after a block's instructions (its delay slot included) when it
// starts in `mode`, following copies of FPSCR when `follows_copies` (as
// FpuTracker). `tests`, when given, is set when some instruction needs a
// run-time test of the mode.
FpuMode mode_after_block(const Block& b, FpuMode mode, const CodeImage& image, int segment,
                         bool* tests = nullptr, bool follows_copies = false);

}  // namespace korvo::emitter
