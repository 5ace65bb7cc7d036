#pragma once
// The contract between translated code and the runtime, in one place.
//
// Every translated guest function is a pair of host functions in
// korvo::generated: the entry fn_XXXXXXXX(ctx, mem) and the resumable body
// fn_XXXXXXXX_body(ctx, mem, resume), XXXXXXXX being the guest start address
// in its 29-bit form. The entry calls the body with resume 0, except that a
// function of one block of at most four instructions that returns has the
// block in its entry as well. A body:
//   - reads PR into pr0 before anything else, and compares it with PR at each
//     RTS when it was entered with resume 0 (a mismatch is non_local_return);
//   - checks the time at its entry (cycles >= next_event: pc = resume or
//     start, check_events) and after every taken backward branch (pc = the
//     branch target), except inside the sealed copy of a counted loop, which
//     its test enters only when no check there could find an event due
//     (emitter/loop_windows.h);
//   - continues at `resume` when it is one of its block starts, and hands any
//     other non-zero value to resume_elsewhere;
//   - adds each block's cycle count once, at the block's end, before the
//     block's transfer; a taken BT or BF counts one more;
//   - keeps guest registers (R0-R15, T, MACH, MACL, GBR, PR, FR0-FR15 of the
//     bank in use and FPUL) in locals of the whole function and stores the
//     written ones back before every call, runtime call, return and yield,
//     and before a memory access that leaves the inline RAM path (only on
//     that path); each resume point loads what its block expects;
//   - keeps the cycle count in a local of the function, stored into the
//     context before anything outside the function runs (calls, runtime
//     calls, memory calls, returns) and reloaded after calls;
//   - reads Memory::ram and Memory::fast_write once, at its start, and
//     tests a block's stack accesses once for their whole span
//     (generated/fast_access.h), and each jump table it reads once for the
//     entries the translator read (a read inside them goes straight to RAM);
//   - stores pc (29-bit) before check_events, calls, dispatch_guest and
//     execute_rte, and pr = call address + 4 before a call; execute_opcode
//     and execute_instruction store the pc they are given;
//   - calls known callees directly through their entries, and everything
//     whose address is only known at run time through dispatch_guest; a
//     JMP or BRAF to a fixed address, and a JSR through a register whose
//     value the translator guessed, first asks dispatch's lookup cache
//     (cached_entry) itself;
//   - continues a JMP or BRAF in place where the registry's kept answer
//     (cached_resume_body) says dispatch would resume this same body at the
//     target: pc = target, resume = target, then the entry check of a new
//     frame, made at the jump (a target of the jump's table is reached as a
//     block when no yield is due; otherwise the body starts over at the label
//     `reentry`, just before its entry check); table targets lying close together
//     are found through a static table of label addresses indexed by the
//     distance from the lowest target in halfwords; each target's label
//     asks cached_resume_body about its own address, and the slots between
//     targets take the jump's usual road; a label that found this body has
//     its slot lead past the question (answer_jump_slot) until the
//     registry puts the question back. Wider tables use a switch;
//   - runs a loop whose instructions depend on the FPSCR mode in a copy of
//     its blocks for the mode that one switch on FPSCR (PR and SZ) finds
//     where the loop is entered, and goes through that switch again after
//     calls, runtime calls and yields (emitter/mode_copies.h); FMAC uses
//     host_fmac (generated/host_fmac.h);
//   - computes floating point in the host's current mode, which is the one
//     FPSCR asks for whenever guest code runs: run_guest sets it, LDS to
//     FPSCR changes it (sh4::load_fpscr), and the runtime's calls out to
//     host work (the console's device catch-up in check_events, device
//     accesses) put round-to-nearest in force only for their own length
//     (engine/sh4/host_fp.h).
// Tables of TranslatedFunction rows register the functions before main.

#include <cstddef>
#include <cstdint>

#include "engine/context.h"
#include "engine/memory.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/decoder.h"
#include "engine/sh4/guest_access.h"
#include "engine/sh4/semantics.h"
#include "generated/fast_access.h"
#include "generated/host_fmac.h"

namespace korvo::generated {

using sh4::Context;
using sh4::add_overflow;
using sh4::add_with_carry;
using sh4::any_byte_equal;
using sh4::div1;
using sh4::mac_l;
using sh4::mac_w;
using sh4::shad;
using sh4::shld;
using sh4::subtract_overflow;
using sh4::subtract_with_borrow;
using sh4::write_sr;

constexpr uint32_t sign_extend8(uint32_t value) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
}
constexpr uint32_t sign_extend16(uint32_t value) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
}

// Runs one instruction with the interpreter's own definition of it: the
// floating-point instructions and SLEEP, which have no rendering of their own.
void execute_instruction(Context& ctx, Memory& mem, uint32_t pc, const sh4::Instruction& insn);
// The same for the word `opcode` at pc: the road of a block whose accesses
// could not all go straight to RAM, one short call per instruction.
void execute_opcode(Context& ctx, Memory& mem, uint32_t pc, uint32_t opcode);

// For the static initialisers of the generated tables.
inline bool register_table(const TranslatedFunction* rows, size_t count) {
    register_translated(rows, count);
    return true;
}

}  // namespace korvo::generated
