#pragma once
// Runs guest SH-4 code from guest memory one instruction at a time, on the
// same context and memory as translated code.

#include <cstdint>

#include "engine/context.h"
#include "engine/memory.h"

struct ReplayCheck;  // the host's replay-check state; the runtime only keeps its address

namespace korvo::sh4 {

struct InterpOptions {
    bool call_native = false;     // calls and register jumps to translated entries run natively
    uint32_t native_lo = 0;       // targets in [native_lo, native_hi) always run natively
    uint32_t native_hi = 0;
    bool catch_non_local = false; // continue at a NonLocalReturn's target from a native call
    uint64_t max_instructions = 0;  // 0 = no limit
};

struct InterpStats {
    uint64_t entries = 0;
    uint64_t instructions = 0;
    uint64_t native_calls = 0;
};

// Result of interpret().
enum : int {
    kInterpReachedStop = 0,   // a control transfer reached stop_pc
    kInterpHandlerDone = 1,   // an RTE ended an interrupt or exception handler
    kInterpLimitReached = 2,  // max_instructions reached
};

// Interprets from host code: the host's floating-point mode is the guest's
// meanwhile (engine/sh4/host_fp.h).
int interpret(Context& ctx, Memory& mem, uint32_t stop_pc, const InterpOptions& options,
              InterpStats* stats);
// The same from inside guest code (an untranslated call, a handler), where
// the guest's mode is in force already and stays as the code leaves FPSCR.
int interpret_in_guest(Context& ctx, Memory& mem, uint32_t stop_pc, const InterpOptions& options,
                       InterpStats* stats);

void set_replay_checker(ReplayCheck* checker);
ReplayCheck* replay_checker();

}  // namespace korvo::sh4
