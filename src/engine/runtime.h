#pragma once
// The runtime that translated code and the interpreter call for everything
// they cannot do alone: dispatch, resumption, non-local returns, event checks
// and the exceptional instructions.

#include <cstdint>

#include "context.h"
#include "memory.h"

namespace korvo::sh4 {

// Thrown by value when a guest return does not land where the host call
// stack expects; deliberately not a std::exception.
struct NonLocalReturn {
    uint32_t target;
};

// What the console provides to the runtime; without it the runtime is a bare
// harness in which time triggers nothing.
class Hooks {
public:
    virtual ~Hooks() = default;
    virtual void check_events(Context& ctx, Memory& mem) = 0;
    virtual void trapa(Context& ctx, Memory& mem, uint32_t imm) = 0;
    virtual void rte(Context& ctx, Memory& mem) = 0;
    virtual void call_untranslated(Context& ctx, Memory& mem, uint32_t target) = 0;
    virtual void resume_untranslated(Context& ctx, Memory& mem, uint32_t pc) = 0;
    virtual bool in_interrupt() = 0;
};

}  // namespace korvo::sh4

namespace korvo {

void set_hooks(sh4::Hooks* hooks);
sh4::Hooks* get_hooks();

void dispatch_guest(sh4::Context& ctx, Memory& mem, uint32_t target);
void check_events(sh4::Context& ctx, Memory& mem);
[[noreturn]] void non_local_return(sh4::Context& ctx, Memory& mem, uint32_t target);
void resume_guest(sh4::Context& ctx, Memory& mem, uint32_t pc);
void resume_elsewhere(sh4::Context& ctx, Memory& mem, uint32_t pc);
// Runs guest code from host code, to the return to the PR it was entered
// with; the host's floating-point mode is the guest's meanwhile
// (engine/sh4/host_fp.h).
void run_guest(sh4::Context& ctx, Memory& mem, uint32_t entry);
void raise_trapa(sh4::Context& ctx, Memory& mem, uint32_t imm);
bool execute_rte(sh4::Context& ctx, Memory& mem);
[[noreturn]] void throw_unimplemented(sh4::Context& ctx, uint16_t opcode, uint32_t pc);
void trace_return(sh4::Context& ctx, Memory& mem, uint32_t pc);

}  // namespace korvo
