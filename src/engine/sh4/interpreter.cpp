// The interpreter's loop: fetch, delay slots, control transfers, native
// calls, cycle counting and event checks.

#include "engine/sh4/interpreter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "engine/runtime.h"
#include "engine/sh4/guest_access.h"
#include "engine/sh4/execute_inline.h"
#include "engine/sh4/host_fp.h"
#include "engine/sh4/interpreter_core.h"

namespace korvo::sh4 {
namespace {

// Null until set_replay_checker is called. The pointer is only stored here, so its owner must keep
// the object alive while it is set.
ReplayCheck* g_replay_checker = nullptr;

// The environment is read once, at the first call, and later changes have no effect. Base 0 lets
// the text be decimal or hex (0x100 is 256); an unset variable gives 0, which turns tracing off.
uint64_t trace_limit() {
    static const uint64_t limit = [] {
        const char* text = std::getenv("KORVO_DEVINTERP_TRACE");
        return text ? std::strtoull(text, nullptr, 0) : 0;
    }();
    return limit;
}

// Every word decoded once, so a fetch is one table read.
const Instruction* decoded_words() {
    // The table is built on first use and shared by every Interpreter. A 16-bit word can index all
    // 65536 entries, so lookups need no range check.
    static const std::unique_ptr<Instruction[]> table = [] {
        auto words = std::make_unique<Instruction[]>(65536);
        for (uint32_t word = 0; word <= 0xFFFF; ++word) words[word] = decode(static_cast<uint16_t>(word));
        return words;
    }();
    return table.get();
}

enum class Transfer : uint8_t { kJump, kCall, kReturn, kRte };

}  // namespace

// The RAM pointer is copied here, so an Interpreter must be constructed after the memory map has
// set it.
Interpreter::Interpreter(Context& ctx, Memory& mem, const InterpOptions& options, InterpStats& stats)
    : ctx_(ctx),
      mem_(mem),
      options_(options),
      stats_(stats),
      trace_limit_(trace_limit()),
      words_(decoded_words()),
      code_ram_(mem.ram) {}

// Skips the idle time instead of looping through it: with cycles at 500 and next_event at 900,
// cycles becomes 900 and the event check runs at once. It works on ctx_ directly, so a caller that
// keeps the counts elsewhere must store them first and read them back after.
void Interpreter::sleep(uint32_t pc, const Instruction& insn) {
    // Nothing can ever wake the CPU: treat as a failure, not a hang.
    if (ctx_.next_event == kNoEvent) throw_unimplemented(ctx_, insn.opcode, pc);
    // The clock only moves forward; an event already due leaves it alone.
    if (ctx_.next_event > ctx_.cycles) ctx_.cycles = ctx_.next_event;
    // The pc must be in place before the check, which works from the context and may change it.
    ctx_.pc = pc;
    check_events(ctx_, mem_);
}

void Interpreter::event_check() {
    if (ctx_.cycles >= ctx_.next_event) check_events(ctx_, mem_);
}

// The native range is half-open: native_lo is inside it, native_hi is not. A true result only
// permits a lookup, which may still find no translated code.
bool Interpreter::is_native_target(uint32_t target) const {
    return options_.call_native || (options_.native_lo <= target && target < options_.native_hi);
}

// Returns true when the entry returned normally, leaving the caller to set the pc to resume at.
// False means a non-local return has already set ctx_.pc and checked events, so the caller must
// not overwrite that pc. With catch_non_local off, the exception passes through to whoever entered
// the interpreter.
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
    // The trace runs before the instruction does, so the registers it prints are the values going
    // in.
    if (stats_.instructions < trace_limit_) [[unlikely]] trace(pc, insn);
    return insn;
}

void Interpreter::fetch(Instruction& insn, uint32_t pc) { insn = next(pc); }

namespace {

// The shared access sequences with the memory's fields read once per run,
// and what ctx.pc, ctx.cycles and stats.instructions hold while the loop
// runs, kept in registers: a call out of the loop first stores them and
// reads them back after.
struct LoopAccess {
    // Between store() and load() the context and the statistics are authoritative; at other times
    // state is. Code that looks at ctx.pc, ctx.cycles or stats.instructions must therefore run
    // between the two.
    Context& ctx;
    Memory& mem;
    InterpStats& stats;
    struct {
        uint32_t pc;  // the instruction running; in a delay slot, its branch
        uint64_t instructions;
        // With 1000 cycles and 40 instructions the offset is 960, and one more instruction makes
        // the cycle count 41 + 960 = 1001 with a single increment. Unsigned wrap keeps the sum
        // right even if instructions exceed cycles.
        uint64_t cycle_offset;  // cycles - instructions: one count serves both
    } state;
    uint8_t* const ram;
    uint32_t* const store_queue;
    const uint64_t read_mask;   // ram_mask() of the shared sequences, for reads
    const uint64_t write_mask;  // and for writes

    [[gnu::always_inline]] void store() {
        ctx.pc = state.pc;
        ctx.cycles = state.instructions + state.cycle_offset;
        stats.instructions = state.instructions;
    }
    // Leaves state.pc alone: a caller whose call may have moved ctx.pc must copy it back itself.
    [[gnu::always_inline]] void load() {
        state.instructions = stats.instructions;
        state.cycle_offset = ctx.cycles - state.instructions;
    }
    // If body throws, load() is skipped, but the store before it has already left the context and
    // statistics current for the handler.
    template <typename Call>
    [[gnu::always_inline]] auto call(Call&& body) {
        store();
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            load();
        } else {
            const auto result = body();
            load();
            return result;
        }
    }

    [[gnu::always_inline]] uint32_t read8(uint32_t a) {
        if (ram_inline(read_mask, a, 1)) [[likely]] return ram[ram_offset(read_mask, a)];
        return call([&]() __attribute__((always_inline)) { return mem.read8(a); });
    }
    [[gnu::always_inline]] uint32_t read16(uint32_t a) {
        // For 0x8C000010 the offset is 0x10 and passes. An offset of 0xFFFFFF exceeds the 0xFFFFFE
        // limit, as its second byte would lie past the 16 MB block, so it takes the slow path.
        if (ram_inline(read_mask, a, 2)) [[likely]] {
            uint16_t value;
            std::memcpy(&value, ram + ram_offset(read_mask, a), 2);
            return value;
        }
        return call([&]() __attribute__((always_inline)) { return mem_read16(mem, a); });
    }
    [[gnu::always_inline]] uint32_t read32(uint32_t a) {
        if (ram_inline(read_mask, a, 4)) [[likely]] {
            uint32_t value;
            std::memcpy(&value, ram + ram_offset(read_mask, a), 4);
            return value;
        }
        return call([&]() __attribute__((always_inline)) { return mem_read32(mem, a); });
    }
    [[gnu::always_inline]] void write8(uint32_t a, uint8_t value) {
        // Uses write_mask, which also demands fast_write; without it every RAM write goes through
        // the memory operation.
        if (ram_inline(write_mask, a, 1)) [[likely]] {
            ram[ram_offset(write_mask, a)] = value;
            return;
        }
        call([&]() __attribute__((always_inline)) { mem.write8(a, value); });
    }
    [[gnu::always_inline]] void write16(uint32_t a, uint16_t value) {
        if (ram_inline(write_mask, a, 2)) [[likely]] {
            std::memcpy(ram + ram_offset(write_mask, a), &value, 2);
            return;
        }
        call([&]() __attribute__((always_inline)) { mem_write16(mem, a, value); });
    }
    [[gnu::always_inline]] void write32(uint32_t a, uint32_t value) {
        // The last offset written inline is 0xFFFFFC, whose four bytes end exactly at the end of
        // the block.
        if (ram_inline(write_mask, a, 4)) [[likely]] {
            std::memcpy(ram + ram_offset(write_mask, a), &value, 4);
            return;
        }
        // Address bits 2 to 5 pick one of 16 words, so 0xE0000024 goes to word 9 and the pattern
        // repeats every 64 bytes.
        if (store_queue && in_store_queue_area(a)) {
            store_queue[(a & 0x3C) / 4] = value;
            return;
        }
        call([&]() __attribute__((always_inline)) { mem_write32(mem, a, value); });
    }
};

}  // namespace

int Interpreter::run(uint32_t stop_pc) {
    Context& ctx = ctx_;
    Memory& mem = mem_;
    InterpStats& stats = stats_;
    stats.entries++;
    // Must come before access is built, because the check can change the pc and the cycle count
    // that are copied there.
    event_check();

    LoopAccess access{ctx,
                      mem,
                      stats,
                      {ctx.pc, stats.instructions, ctx.cycles - stats.instructions},
                      mem.ram,
                      mem.store_queue,
                      ram_mask(mem.ram),
                      ram_mask(mem.ram, mem.fast_write)};
    // Zero means no limit. The limit is compared with stats.instructions, which adds up over all
    // runs that share the same statistics.
    const uint64_t limit = options_.max_instructions ? options_.max_instructions : ~uint64_t{0};
    auto& state = access.state;
    const bool tracing = trace_limit_ != 0;
    // From this count on each instruction looks at the limit; while tracing, all do.
    const uint64_t attention = tracing ? 0 : limit;
    const Instruction* const words = words_;
    const uint8_t* const code_ram = code_ram_;

    // Fetches from the 16 MB RAM window that held the last inline fetch;
    // a fetch outside it takes the full test once.
    uint32_t window_start = 0;
    // A size of zero makes the first fetch fail the window test, whatever its address.
    uint32_t window_size = 0;
    const auto fetch_plain = [&](uint32_t pc) __attribute__((always_inline)) -> const Instruction* {
        uint16_t word;
        // One unsigned compare tests both ends, since a pc below the window wraps to a huge
        // offset. After a fetch at 0x8C010000 the window starts at 0x8C000000, and offset 0xFFFFFF
        // stays outside it because a word there would overrun the block.
        const uint32_t offset = pc - window_start;
        if (offset < window_size) [[likely]] {
            std::memcpy(&word, code_ram + offset, 2);
        } else if (code_ram && in_area3(pc) && below_p4(pc) && (pc & 0xFFFFFF) != 0xFFFFFF) {
            window_start = pc & 0xFF000000u;
            window_size = 0xFFFFFF;
            std::memcpy(&word, code_ram + (pc & 0xFFFFFF), 2);
        } else {
            word = access.call([&]() __attribute__((always_inline)) { return mem_read16(mem, pc); });
        }
        return &words[word];
    };
    // The call stores state first, as next() compares stats.instructions with the trace limit and
    // trace() prints from the context.
    const auto fetch_traced = [&](uint32_t pc) __attribute__((always_inline)) {
        return access.call([&]() __attribute__((always_inline)) { return &next(pc); });
    };
    // Set state.pc to the next instruction before calling this: the check sees it as ctx.pc, and
    // the value the check leaves there is where the loop goes on.
    const auto event_point = [&]() __attribute__((always_inline)) {
        if (state.instructions + state.cycle_offset >= ctx.next_event) [[unlikely]] {
            access.store();
            check_events(ctx, mem);
            access.load();
            state.pc = ctx.pc;
        }
    };

    for (;;) {
        const uint32_t pc = state.pc;
        const Instruction* insn;
        if (state.instructions >= attention) [[unlikely]] {
            // Tested before the fetch, so ctx.pc names an instruction that has not run and a later
            // run can continue from it.
            if (state.instructions >= limit) {
                access.store();
                return kInterpLimitReached;
            }
            insn = fetch_traced(pc);
        } else {
            insn = fetch_plain(pc);
        }
        state.instructions++;
        // A false result hands the instruction to the control transfer code below.
        if (step(access, pc, *insn)) [[likely]] {
            state.pc = pc + 2;
            continue;
        }

        const Op op = insn->op;
        if (op == kOpBt || op == kOpBf) {
            const bool taken = (op == kOpBt) == (ctx.t != 0);
            if (!taken) {
                state.pc = pc + 2;
                continue;
            }
            // A taken BT or BF costs one cycle more than its instruction count, so only the offset
            // grows.
            state.cycle_offset++;
            const uint32_t target = insn->pc_relative_target(pc);
            // On this exit ctx.pc still holds the branch's own address, not stop_pc.
            if (target == stop_pc) {
                access.store();
                return kInterpReachedStop;
            }
            state.pc = target;
            // Only backward branches, including a branch to itself, check events here. That is
            // enough to keep a loop from running past a due event forever, and it spares forward
            // branches the cost.
            if (target <= pc) event_point();
            continue;
        }

        // A delayed transfer: condition, target and PR are settled before the slot.
        bool taken = true;
        uint32_t target = 0;
        Transfer kind = Transfer::kJump;
        // Register targets are read now, so a slot that changes the register doesn't move the
        // jump. For BRAF at 0x8C010000 with 0x20 in the register, the target is 0x8C010024. PR is
        // also written now, so the slot sees the new value.
        switch (op) {
        case kOpBfs: taken = ctx.t == 0; target = insn->pc_relative_target(pc); break;
        case kOpBts: taken = ctx.t != 0; target = insn->pc_relative_target(pc); break;
        case kOpBra: target = insn->pc_relative_target(pc); break;
        case kOpBraf: target = pc + 4 + ctx.r[insn->m]; break;
        case kOpBsr:
            target = insn->pc_relative_target(pc);
            ctx.pr = pc + 4;
            kind = Transfer::kCall;
            break;
        case kOpBsrf:
            target = pc + 4 + ctx.r[insn->m];
            ctx.pr = pc + 4;
            kind = Transfer::kCall;
            break;
        case kOpJmp: target = ctx.r[insn->m]; break;
        case kOpJsr:
            target = ctx.r[insn->m];
            ctx.pr = pc + 4;
            kind = Transfer::kCall;
            break;
        case kOpRts: target = ctx.pr; kind = Transfer::kReturn; break;
        // Whatever step() declines and no case above names is treated as RTE, so a new transfer op
        // needs its own case.
        default: kind = Transfer::kRte; break;
        }

        const uint32_t slot_pc = pc + 2;
        // The limit is not tested between a branch and its slot, so the pair is never split and
        // the count can end one above the limit.
        const Instruction* const slot = tracing ? fetch_traced(slot_pc) : fetch_plain(slot_pc);
        state.instructions++;
        // A control transfer in a delay slot is refused with an exception, and state.pc still
        // names the branch at that point.
        if (!step(access, slot_pc, *slot)) {
            access.call([&]() __attribute__((always_inline)) { throw_unimplemented(ctx, slot->opcode, slot_pc); });
        }

        switch (kind) {
        case Transfer::kRte: {
            access.store();
            // RTE takes its target from ctx.pc after the call, and that target is not compared
            // with stop_pc.
            const bool done = execute_rte(ctx, mem);
            access.load();
            if (done) return kInterpHandlerDone;
            target = ctx.pc;
            state.pc = target;
            break;
        }
        case Transfer::kReturn:
            access.call([&]() __attribute__((always_inline)) { trace_return(ctx, mem, pc); });
            if (target == stop_pc) {
                access.store();
                return kInterpReachedStop;
            }
            state.pc = target;
            // Returns check events in either direction, unlike jumps.
            event_point();
            continue;
        case Transfer::kCall:
            // Without a translated entry the callee is interpreted in this same loop, so guest
            // calls don't nest host stack frames.
            if (is_native_target(target)) {
                access.store();
                if (const EntryFn entry = lookup_translated(target, &mem)) {
                    if (run_native(entry)) {
                        // Execution resumes after the call's delay slot, which has already run.
                        ctx.pc = pc + 4;
                        event_check();
                    }
                    access.load();
                    state.pc = ctx.pc;
                    continue;
                }
                access.load();
            }
            state.pc = target;
            continue;
        case Transfer::kJump:
            if (!taken) {
                // The slot has run even though the branch was not taken, so it is stepped over.
                state.pc = pc + 4;
                continue;
            }
            if (target == stop_pc) {
                access.store();
                return kInterpReachedStop;
            }
            break;
        }

        // A taken jump (RTE included).
        if ((op == kOpBraf || op == kOpJmp || op == kOpRte) && is_native_target(target)) {
            access.store();
            if (const EntryFn entry = lookup_translated(target, &mem)) {
                ctx.pc = target;
                if (run_native(entry)) {
                    // A tail call that has returned.
                    if (ctx.pr == stop_pc) return kInterpReachedStop;
                    // The native code was entered by a jump, not a call, so control goes on at PR
                    // rather than after the jump.
                    ctx.pc = ctx.pr;
                    event_check();
                }
                access.load();
                state.pc = ctx.pc;
                continue;
            }
            access.load();
        }
        state.pc = target;
        if (target <= pc) event_point();
    }
}

// Leaves MXCSR as it is, so the caller must already have the guest's floating-point mode set.
int interpret_in_guest(Context& ctx, Memory& mem, uint32_t stop_pc, const InterpOptions& options,
                       InterpStats* stats) {
    // Stands in when the caller passes no statistics, since the loop counts through them in any
    // case.
    InterpStats local;
    Interpreter interpreter(ctx, mem, options, stats ? *stats : local);
    return interpreter.run(stop_pc);
}

int interpret(Context& ctx, Memory& mem, uint32_t stop_pc, const InterpOptions& options,
              InterpStats* stats) {
    // Lives until the run has returned or thrown, so an FPSCR load during the run cannot leave its
    // mode behind in the host.
    const GuestFpScope guest_mode(ctx);
    return interpret_in_guest(ctx, mem, stop_pc, options, stats);
}

void set_replay_checker(ReplayCheck* checker) { g_replay_checker = checker; }
ReplayCheck* replay_checker() { return g_replay_checker; }

}  // namespace korvo::sh4
