#include "generated/runtime.h"

#include "engine/sh4/execute_inline.h"
#include "engine/sh4/interpreter_core.h"

namespace korvo::generated {

void execute_instruction(Context& ctx, Memory& mem, uint32_t pc, const sh4::Instruction& insn) {
    ctx.pc = pc;  // a device access may end the run here: the report names this instruction
    const sh4::InterpOptions options;
    sh4::InterpStats stats;
    sh4::Interpreter interpreter(ctx, mem, options, stats);
    interpreter.execute(pc, insn);
}

void execute_opcode(Context& ctx, Memory& mem, uint32_t pc, uint32_t opcode) {
    execute_instruction(ctx, mem, pc, sh4::decode(static_cast<uint16_t>(opcode)));
}

}  // namespace korvo::generated
