// The interpreter's loop: fetch, delay slots, control transfers, native
// calls, cycle counting and event checks.

#include "engine/sh4/interpreter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/runtime.h"
#include "engine/sh4/guest_access.h"
#include "engine/sh4/execute_inline.h"
#include "engine/sh4/interpreter_core.h"

namespace korvo::sh4 {
namespace {

ReplayCheck* g_replay_checker = nullptr;

uint64_t trace_limit() {
    static const uint64_t limit = [] {
        const char* text = std::getenv("KORVO_DEVINTERP_TRACE");
        return text ? std::strtoull(text, nullptr, 0) : 0;
    }();
    return limit;
}

// Every word decoded once, so a fetch is one table read.
const Instruction* decoded_words() {
    static const std::unique_ptr<Instruction[]> table = [] {
        auto words = std::make_unique<Instruction[]>(65536);
        for (uint32_t word = 0; word <= 0xFFFF; ++word) words[word] = decode(static_cast<uint16_t>(word));
        return words;
    }();
    return table.get();
}

enum class Transfer : uint8_t { kJump, kCall, kReturn, kRte };

}  // namespace

Interpreter::Interpreter(Context& ctx, Memory& mem, const InterpOptions& options, InterpStats& stats)
    : ctx_(ctx),
      mem_(mem),
      options_(options),
      stats_(stats),
      trace_limit_(trace_limit()),
      words_(decoded_words()),
      code_ram_(mem.ram) {}

void Interpreter::sleep(uint32_t pc, const Instruction& insn) {
    // Nothing can ever wake the CPU: treat as a failure, not a hang.
    if (ctx_.next_event == kNoEvent) throw_unimplemented(ctx_, insn.opcode, pc);
    if (ctx_.next_event > ctx_.cycles) ctx_.cycles = ctx_.next_event;
    ctx_.pc = pc;
    check_events(ctx_, mem_);
}

void Interpreter::event_check() {
    if (ctx_.cycles >= ctx_.next_event) check_events(ctx_, mem_);
}

bool Interpreter::is_native_target(uint32_t target) const {
    return options_.call_native || (options_.native_lo <= target && target < options_.native_hi);
}

bool Interpreter::run_native(EntryFn entry) {
    stats_.native_calls++;
    if (!options_.catch_non_local) {
        entry(ctx_, mem_);
        return true;
    }
    try {
        entry(ctx_, mem_);
    } catch (const NonLocalReturn& ret) {
        ctx_.pc = ret.target;
        event_check();
        return false;
    }
    return true;
}

[[gnu::cold]] void Interpreter::trace(uint32_t pc, const Instruction& insn) {
    std::fprintf(stderr,
                 "  interp %08x  %04x  %-28s r0=%08x r15=%08x pr=%08x sr=%08x spc=%08x ssr=%08x\n", pc,
                 insn.opcode, disassemble(insn, pc).c_str(), ctx_.r[0], ctx_.r[15], ctx_.pr,
                 full_sr(ctx_), ctx_.spc, ctx_.ssr);
}

// The RAM pointer is read once per call: the memory map fixes it before
// the guest runs. The test is the inline path of a 16-bit read.
[[gnu::always_inline]] inline const Instruction& Interpreter::next(uint32_t pc) {
    uint16_t word;
    if (code_ram_ && in_area3(pc) && below_p4(pc) && (pc & 0xFFFFFF) != 0xFFFFFF) [[likely]] {
        std::memcpy(&word, code_ram_ + (pc & 0xFFFFFF), 2);
    } else {
        word = mem_read16(mem_, pc);
    }
    const Instruction& insn = words_[word];
    if (stats_.instructions < trace_limit_) [[unlikely]] trace(pc, insn);
    return insn;
}

void Interpreter::fetch(Instruction& insn, uint32_t pc) { insn = next(pc); }

// A branch at pc: its slot, its target, native calls and event checks.
// True when interpret() returns, with the result in result.
bool Interpreter::transfer(uint32_t pc, const Instruction& insn, uint32_t stop_pc, int& result) {
    const auto stop = [&result](int value) {
        result = value;
        return true;
    };
    if (insn.op == kOpBt || insn.op == kOpBf) {
        const bool taken = (insn.op == kOpBt) == (ctx_.t != 0);
        if (!taken) {
            ctx_.pc = pc + 2;
            return false;
        }
        ctx_.cycles++;
        const uint32_t target = insn.pc_relative_target(pc);
        if (target == stop_pc) return stop(kInterpReachedStop);
        ctx_.pc = target;
        if (target <= pc) event_check();
        return false;
    }

    // A delayed transfer: condition, target and PR are settled before the slot.
    bool taken = true;
    uint32_t target = 0;
    Transfer kind = Transfer::kJump;
    switch (insn.op) {
    case kOpBfs: taken = ctx_.t == 0; target = insn.pc_relative_target(pc); break;
    case kOpBts: taken = ctx_.t != 0; target = insn.pc_relative_target(pc); break;
    case kOpBra: target = insn.pc_relative_target(pc); break;
    case kOpBraf: target = pc + 4 + ctx_.r[insn.m]; break;
    case kOpBsr:
        target = insn.pc_relative_target(pc);
        ctx_.pr = pc + 4;
        kind = Transfer::kCall;
        break;
    case kOpBsrf:
        target = pc + 4 + ctx_.r[insn.m];
        ctx_.pr = pc + 4;
        kind = Transfer::kCall;
        break;
    case kOpJmp: target = ctx_.r[insn.m]; break;
    case kOpJsr:
        target = ctx_.r[insn.m];
        ctx_.pr = pc + 4;
        kind = Transfer::kCall;
        break;
    case kOpRts: target = ctx_.pr; kind = Transfer::kReturn; break;
    default: kind = Transfer::kRte; break;
    }

    const uint32_t slot_pc = pc + 2;
    const Instruction& slot = next(slot_pc);
    stats_.instructions++;
    ctx_.cycles++;
    if (!step(slot_pc, slot)) throw_unimplemented(ctx_, slot.opcode, slot_pc);
    ctx_.pc = pc;

    switch (kind) {
    case Transfer::kRte:
        if (execute_rte(ctx_, mem_)) return stop(kInterpHandlerDone);
        target = ctx_.pc;
        break;
    case Transfer::kReturn:
        trace_return(ctx_, mem_, pc);
        if (target == stop_pc) return stop(kInterpReachedStop);
        ctx_.pc = target;
        event_check();
        return false;
    case Transfer::kCall:
        if (is_native_target(target)) {
            if (const EntryFn entry = lookup_translated(target, &mem_)) {
                ctx_.pc = pc;
                if (run_native(entry)) {
                    ctx_.pc = pc + 4;
                    event_check();
                }
                return false;
            }
        }
        ctx_.pc = target;
        return false;
    case Transfer::kJump:
        if (!taken) {
            ctx_.pc = pc + 4;
            return false;
        }
        if (target == stop_pc) return stop(kInterpReachedStop);
        break;
    }

    // A taken jump (RTE included).
    if (insn.op == kOpBraf || insn.op == kOpJmp || insn.op == kOpRte) {
        if (is_native_target(target)) {
            if (const EntryFn entry = lookup_translated(target, &mem_)) {
                ctx_.pc = target;
                if (run_native(entry)) {
                    // A tail call that has returned.
                    if (ctx_.pr == stop_pc) return stop(kInterpReachedStop);
                    ctx_.pc = ctx_.pr;
                    event_check();
                }
                return false;
            }
        }
    }
    ctx_.pc = target;
    if (target <= pc) event_check();
    return false;
}

int Interpreter::run(uint32_t stop_pc) {
    stats_.entries++;
    event_check();
    const uint64_t limit = options_.max_instructions ? options_.max_instructions : ~uint64_t{0};
    // pc stays in a register along straight-line code; ctx.pc is stored for
    // every instruction but read back only after a transfer.
    // The hot state in locals, which no guest store or call can alias.
    Context& ctx = ctx_;
    InterpStats& stats = stats_;
    const Instruction* const words = words_;
    const uint8_t* const ram = code_ram_;
    const uint64_t fast_from = trace_limit_;
    uint32_t pc = ctx.pc;
    for (;;) {
        ctx.pc = pc;
        const uint64_t count = stats.instructions;
        if (count >= limit) [[unlikely]] return kInterpLimitReached;
        const Instruction* insn_ptr;
        if (ram && count >= fast_from && in_area3(pc) && below_p4(pc) && (pc & 0xFFFFFF) != 0xFFFFFF)
            [[likely]] {
            uint16_t word;
            std::memcpy(&word, ram + (pc & 0xFFFFFF), 2);
            insn_ptr = &words[word];
        } else {
            insn_ptr = &next(pc);
        }
        const Instruction& insn = *insn_ptr;
        stats.instructions = count + 1;
        ctx.cycles++;
        if (step(pc, insn)) [[likely]] {
            pc += 2;
            continue;
        }
        int result;
        if (transfer(pc, insn, stop_pc, result)) return result;
        pc = ctx_.pc;
    }
}

int interpret(Context& ctx, Memory& mem, uint32_t stop_pc, const InterpOptions& options,
              InterpStats* stats) {
    InterpStats local;
    Interpreter interpreter(ctx, mem, options, stats ? *stats : local);
    return interpreter.run(stop_pc);
}

void set_replay_checker(ReplayCheck* checker) { g_replay_checker = checker; }
ReplayCheck* replay_checker() { return g_replay_checker; }

}  // namespace korvo::sh4
