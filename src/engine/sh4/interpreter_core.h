#pragma once
// The state of one interpret() call and its two steps, fetch and execute.
// Private to the interpreter's sources and their tests.

#include <cstdint>

#include "engine/context.h"
#include "engine/memory.h"
#include "engine/registry.h"
#include "engine/sh4/decoder.h"
#include "engine/sh4/interpreter.h"

namespace korvo::sh4 {

class Interpreter {
public:
    Interpreter(Context& ctx, Memory& mem, const InterpOptions& options, InterpStats& stats);

    int run(uint32_t stop_pc);
    // Reads and decodes the word at pc, writing the trace line.
    void fetch(Instruction& insn, uint32_t pc);
    // One instruction that is not a branch.
    void execute(uint32_t pc, const Instruction& insn);

private:
    template <typename Access>
    bool step(Access& access, uint32_t pc, const Instruction& insn);
    const Instruction& next(uint32_t pc);
    void event_check();
    bool is_native_target(uint32_t target) const;
    // Runs a translated entry; false when a caught NonLocalReturn moved pc.
    bool run_native(EntryFn entry);
    template <typename Access>
    void execute_fpu(Access& access, uint32_t pc, const Instruction& insn);
    void sleep(uint32_t pc, const Instruction& insn);
    void trace(uint32_t pc, const Instruction& insn);

    Context& ctx_;
    Memory& mem_;
    const InterpOptions& options_;
    InterpStats& stats_;
    uint64_t trace_limit_;
    const Instruction* words_;  // every word decoded
    const uint8_t* code_ram_;
};

}  // namespace korvo::sh4
