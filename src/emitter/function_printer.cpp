#include "emitter/function_printer.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "emitter/access_windows.h"
#include "emitter/cycles.h"
#include "emitter/fpu_printer.h"
#include "emitter/instruction_printer.h"
#include "emitter/loop_windows.h"
#include "emitter/mode_copies.h"
#include "emitter/mov_forms.h"
#include "emitter/register_cache.h"
#include "emitter/register_facts.h"
#include "emitter/stack_frames.h"
#include "emitter/table_reads.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

using StateMap = std::map<uint32_t, RegisterState>;

// In the body, just before the entry check: where a jump that dispatch would
// resume in this body starts over with its target as the resume argument.
const std::string kReentryLabel = "reentry";

// Jump tables whose targets lie at most this far apart (in halfwords, in
// all and per target) get a table of label addresses; others a switch.
constexpr uint32_t kDenseTableSlots = 4096;
constexpr uint32_t kDenseSlotsPerTarget = 64;

RegisterState all_in_context() {
    RegisterState state;
    state.fill(Held::kContext);
    return state;
}

std::string label(uint32_t addr) {
    char text[24];
    std::snprintf(text, sizeof text, "block_%08x", addr);
    return text;
}

// Prints one block: its instructions, its cycle count and its exit.
class BlockPrinter {
public:
    // `states` gives the register state each block expects at its start;
    // without it (the first pass, which only records `events`) nothing is
    // loaded for the edges.
    BlockPrinter(const Function& fn, const Block& b, const CodeImage& image, uint32_t next_block,
                 FpuTracker& fpu, std::string& out, const RegisterState& in, const StateMap* states,
                 std::vector<RegisterEvent>* events, bool in_body = false, const ModeCopies* copies = nullptr,
                 bool is_copy = false, const LoopWindows* loops = nullptr, bool is_loop_copy = false,
                 const LoopWindows* mode_loops = nullptr, bool is_mode_loop_copy = false,
                 LoopCopy loop_copy = LoopCopy::kChecked)
        : fn_(fn), b_(b), image_(image), next_block_(next_block), fpu_(fpu), out_(out), states_(states),
          regs_(out, in, events), in_body_(in_body), copies_(copies), is_copy_(is_copy), loops_(loops),
          is_loop_copy_(is_loop_copy), mode_loops_(mode_loops), is_mode_loop_copy_(is_mode_loop_copy),
          loop_copy_(loop_copy), copy_mode_(fpu.mode) {}

    // Code that must stand outside the block's braces, after it (see
    // dense_table), and declarations that must stand before it at function
    // scope, where the code after it sees them too.
    const std::string& stubs() const { return stubs_; }
    const std::string& statics() const { return statics_; }

    // Lets a block whose accesses share windows be printed twice: its code
    // runs with every windowed access going straight to RAM once all the
    // windows passed their tests, and a plain copy after it, with each
    // access on its usual road, runs otherwise. Only for the ordinary code,
    // whose stubs its caller prints.
    void allow_plain_copy() { plain_copy_allowed_ = true; }
    // Elsewhere the copy for failed windows runs the block's instructions
    // through the interpreter, one call each and no test between them, so
    // that it adds little code where plain copies would cost too much.
    void allow_interpreted_copy() { interpreted_copy_allowed_ = true; }
    // A failed test of a single access leaves the block for its tail: the
    // rest of the block through the interpreter, printed after it.
    void allow_tails() { tails_allowed_ = true; }
    // The function's stack frame test (emitter/stack_frames.h), which the
    // accesses it covers go through.
    void use_stack_frame(const StackFrame* frame) { frame_ = frame && !frame->empty() ? frame : nullptr; }

    void print() {
        tails_ = tails_allowed_ && states_ && interpretable();
        print_code();
        if (first_tail_) print_tail();
    }

private:
    void print_code() {
        const FpuTracker fpu_at_start = fpu_;
        open_access_windows();
        const bool any_at_start = std::any_of(windows_.windows.begin(), windows_.windows.end(),
                                              [](const AccessWindow& w) { return w.at_start; });
        if (plain_copy_allowed_ && states_ && any_at_start && b_.exit != Exit::kJump) {
            print_plain_copy(fpu_at_start, false);
        } else if (interpreted_copy_allowed_ && states_ && any_at_start && interpretable()) {
            print_plain_copy(fpu_at_start, true);
        }
        window_exits_.assign(windows_.windows.size(), false);
        const size_t body = b_.has_slot ? b_.insns.size() - 2 : b_.insns.size() - 1;
        for (size_t i = 0; i < body; ++i) instruction(b_.insns[i]);
        const Decoded& last = b_.insns[body];
        comment(last);
        // The exit reads what it needs before its slot runs: a tail from the
        // slot starts with it.
        if (tail_labels_ && b_.has_slot && b_.insns.back().addr >= tail_from_) {
            line(tail_label(b_.insns.back().addr) + ": __attribute__((unused));");
        }
        switch (b_.exit) {
        case Exit::kFallThrough:
            instruction_only(last);
            finish();
            edge(b_.next, last.addr, false);
            return;
        case Exit::kBranch:
            slot();
            finish();
            edge(b_.taken, last.addr, b_.taken.target <= last.addr);
            return;
        case Exit::kConditional: conditional(last); return;
        case Exit::kCall: call(last); return;
        case Exit::kReturn: ret(last); return;
        case Exit::kRte:
            slot();
            finish();
            regs_.flush();
            line("ctx.pc = " + hex_constant(last.addr) + ";");
            line("if (execute_rte(ctx, mem)) return;");
            line("non_local_return(ctx, mem, ctx.pc);");
            return;
        case Exit::kJump: jump(last); return;
        case Exit::kInvalid:
            regs_.flush();
            throw_unimplemented(last);
            return;
        case Exit::kIllegalSlot: illegal_slot(last); return;
        case Exit::kTrap: trap(last); return;
        }
    }

    // The tails of the block's single accesses, one chain from the first:
    // the registers are in the context at each label, the instructions from
    // there on run through the interpreter, then the block's exit.
    void print_tail() {
        std::string code;
        FpuTracker fpu = fpu_;
        BlockPrinter tail(fn_, b_, image_, 0, fpu, code, all_in_context(), states_, nullptr, in_body_, copies_,
                          is_copy_, loops_, is_loop_copy_, mode_loops_, is_mode_loop_copy_);
        tail.without_windows_ = true;
        tail.frame_ = frame_;
        tail.interpreted_ = true;
        tail.interpreting_ = true;
        tail.tail_labels_ = true;
        tail.tail_from_ = *first_tail_;
        tail.print();
        statics_ += tail.statics();
        stubs_ += "    {\n" + code + "    }\n" + tail.stubs();
    }
    std::string tail_label(uint32_t addr) const { return temp("tail", b_.start) + temp("", addr); }
    // Instructions whose one access comes before any change to the
    // registers, so that the interpreter can run them again from the start:
    // every MOV form but the pushes (which decrement first), and the forms
    // with an access of their own.
    static bool has_tail(const sh4::Instruction& insn) {
        switch (insn.op) {
        case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
            return false;
        case kOpMovwPc: case kOpMovlPc:
        case kOpMovbStoreGbr: case kOpMovwStoreGbr: case kOpMovlStoreGbr:
        case kOpMovbLoadGbr: case kOpMovwLoadGbr: case kOpMovlLoadGbr:
        case kOpLdclGbr: case kOpLdslMach: case kOpLdslMacl: case kOpLdslPr: case kOpMovca:
            return true;
        default:
            return mov_address(insn).found;
        }
    }

    // The locals of one access window.
    struct WindowNames {
        std::string ok, window, at;
    };

    void line(const std::string& text) { regs_.line(text); }
    void comment(const Decoded& d) { line(disassembly_comment(d)); }

    // The test that sends a failed window to the plain copy, which follows
    // this block (so this one falls into nothing) and starts with the
    // registers as the windows' tests left them.
    void print_plain_copy(const FpuTracker& fpu_at_start, bool interpreted) {
        const std::string plain = label(b_.start) + "_plain";
        std::string all_passed;
        for (size_t w = 0; w < window_names_.size(); ++w) {
            if (windows_.windows[w].at_start) all_passed += (all_passed.empty() ? "" : " && ") + window_names_[w].ok;
        }
        line("if (!(" + all_passed + ")) [[unlikely]] goto " + plain + ";");
        FpuTracker fpu = fpu_at_start;
        std::string code;
        BlockPrinter copy(fn_, b_, image_, next_block_, fpu, code, regs_.state(), states_, nullptr, in_body_, copies_,
                          is_copy_, loops_, is_loop_copy_, mode_loops_, is_mode_loop_copy_);
        copy.without_windows_ = true;
        copy.frame_ = frame_;
        copy.interpreted_ = interpreted;
        copy.print();
        fpu_.tested = fpu_.tested || fpu.tested;
        statics_ += copy.statics();
        stubs_ += plain + ": __attribute__((unused));\n    {\n" + code + "    }\n" + copy.stubs();
        next_block_ = 0;
        windows_passed_ = true;
    }

    // One test per sum, of every byte the accesses whose addresses are that
    // sum plus constants touch: at the block's start for a sum of the
    // start's registers, before its first access otherwise.
    void open_access_windows() {
        table_read_ = find_table_read(fn_, b_, image_);
        // In a loop's copy the accesses its test covered need none, and a
        // jump table's entry read has a road of its own.
        if (without_windows_) {
            windows_ = {};
        } else {
            std::set<uint32_t> skip = copied_loops() ? covered_accesses() : std::set<uint32_t>{};
            if (table_read_) skip.insert(table_read_->at);
            if (frame_) {
                for (const Decoded& d : b_.insns) {
                    if (frame_->find(d.addr)) skip.insert(d.addr);
                }
            }
            windows_ = plan_access_windows(b_, skip);
        }
        window_names_.clear();
        for (const AccessWindow& w : windows_.windows) {
            // r15, or r1x4_r15 for R1 times 4 plus R15; v40 for a value an
            // instruction of the block left.
            std::string base;
            for (const auto& [r, multiplier] : w.terms) {
                if (!base.empty()) base += "_";
                base += (r < kRegisterCount ? "r" : "v") + std::to_string(r);
                if (multiplier != 1) {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "x%x", multiplier);
                    base += digits;
                }
            }
            const WindowNames names{temp(("window_ok_" + base).c_str(), b_.start),
                                    temp(("window_" + base).c_str(), b_.start),
                                    temp(("window_at_" + base).c_str(), b_.start)};
            window_names_.push_back(names);
            if (!w.at_start) continue;
            std::string sum;
            for (const auto& [r, multiplier] : w.terms) {
                sum += regs_.get(r) + (multiplier != 1 ? " * " + hex_constant(multiplier) : std::string()) + " + ";
            }
            print_window_test(w, names, sum + hex_constant(w.low));
        }
    }
    void print_window_test(const AccessWindow& w, const WindowNames& names, const std::string& at) {
        const char* mask = w.writes ? "write_mask" : "read_mask";
        line("const uint32_t " + names.at + " = " + at + ";");
        line("const bool " + names.ok + " = ram_inline(" + mask + ", " + names.at + ", " + std::to_string(w.span) +
             ");");
        line("uint8_t* const " + names.window + " = " + names.ok + " ? ram + ram_offset(" + mask + ", " + names.at +
             ") : nullptr;");
    }
    // A window whose sum holds values the block computes is tested before
    // its first access, from that access's address.
    void open_windows_at(uint32_t addr) {
        for (size_t w = 0; w < windows_.windows.size(); ++w) {
            const AccessWindow& window = windows_.windows[w];
            if (window.at_start || window.first_access != addr) continue;
            std::string at = regs_.get(window.first_base);
            if (window.first_plus_r0) at += " + " + regs_.get(0);
            at += " + " + hex_constant(static_cast<uint32_t>(window.first_offset + window.from_first));
            print_window_test(window, window_names_[w], at);
            if (tails_) exit_unless_passed(w, addr);
        }
    }
    // A window tested at its first access, at `addr`, leaves the block
    // there for its tail when the test fails; its accesses then go straight
    // to RAM. (A window tested at the block's start would send the whole
    // block to its tail: measured, that cost more than it saved.)
    void exit_unless_passed(size_t w, uint32_t addr) {
        regs_.spill_unless(window_names_[w].ok, "goto " + tail_label(addr) + ";");
        window_exits_[w] = true;
        took_tail(addr);
    }
    // The block's tail runs from the first place that leaves for it, and
    // follows the block, which so falls into nothing.
    void took_tail(uint32_t addr) {
        if (!first_tail_) first_tail_ = addr;
        next_block_ = 0;
    }

    // The loops this block is a copy of (with direct accesses), if any.
    const LoopWindows* copied_loops() const {
        return is_loop_copy_ ? loops_ : is_mode_loop_copy_ ? mode_loops_ : nullptr;
    }
    // Whether the access at addr goes straight to RAM in this loop copy.
    bool direct(uint32_t addr) const { return copied_loops() && copied_loops()->is_direct(addr); }
    // The local holding the view base of a direct access's span, or empty.
    std::string ram_base(uint32_t addr) const { return direct(addr) ? copied_loops()->base_of(addr) : std::string(); }
    std::set<uint32_t> covered_accesses() const {
        std::set<uint32_t> out;
        for (const Decoded& d : b_.insns) {
            if (direct(d.addr)) out.insert(d.addr);
        }
        return out;
    }
    void instruction_only(const Decoded& d) {
        if (interpreted_) {
            // The context holds every register from the first instruction on.
            // The count reaches the context once: the copy adds nothing to it.
            if (!interpreting_) {
                regs_.flush();
                interpreting_ = true;
            }
            if (tail_labels_) {
                if (d.addr < tail_from_) return;
                if (!(b_.has_slot && &d == &b_.insns.back())) line(tail_label(d.addr) + ": __attribute__((unused));");
            }
            // The interpreter sees what the exit has set (PR before a call's
            // slot), and the exit reads again what it may change (T after a
            // branch's slot).
            for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) regs_.to_context(reg);
            char text[96];
            std::snprintf(text, sizeof text, "execute_opcode(ctx, mem, %s, 0x%04x);", hex_constant(d.addr).c_str(),
                          d.insn.opcode);
            line(text);
            return;
        }
        open_windows_at(d.addr);
        const unsigned forgets = regs_.forgets();
        const StackAccess* stack = frame_ && !without_windows_ && !direct(d.addr) ? frame_->find(d.addr) : nullptr;
        if (stack) {
            open_stack_frame_at(d.addr, *stack);
            const WindowAccess access{"stack_frame", "stack_frame", stack->offset, frame_passed_};
            print_instruction({d, image_, fn_.segment, regs_, &access});
        } else if (is_fpu_instruction(d.insn.op)) {
            print_fpu_instruction(d, regs_, fpu_, ram_base(d.addr));
        } else if (direct(d.addr)) {
            InstructionSite site{d, image_, fn_.segment, regs_};
            site.ram_base = ram_base(d.addr);
            site.index_r0 = copied_loops()->indexes_r0(d.addr);
            print_instruction(site);
        } else {
            const auto at = windows_.accesses.find(d.addr);
            if (table_read_ && table_read_->at == d.addr && at == windows_.accesses.end()) {
                const TableAccess table{table_read_->base, table_bound_name(*table_read_)};
                print_instruction({d, image_, fn_.segment, regs_, nullptr, &table});
            } else if (at == windows_.accesses.end()) {
                InstructionSite site{d, image_, fn_.segment, regs_};
                if (tails_ && has_tail(d.insn)) site.tail = tail_label(d.addr);
                if (print_instruction(site)) took_tail(d.addr);
            } else {
                const WindowNames& names = window_names_[at->second.window];
                const bool passed = (windows_passed_ && windows_.windows[at->second.window].at_start) ||
                                    window_exits_[at->second.window];
                const WindowAccess access{names.ok, names.window, at->second.offset, passed};
                print_instruction({d, image_, fn_.segment, regs_, &access});
            }
        }
        if (regs_.forgets() != forgets) forget_stack_frame();
        step_mode_bits(fpu_.bits, d, fpu_.facts, fpu_.mode);
        fpu_.facts.step(d);
    }
    // The block's first access through the stack frame makes its test
    // when no test holds, from R15 as it is there; with a tail, a failed
    // test leaves for it and the block's frame accesses go straight to RAM.
    void open_stack_frame_at(uint32_t addr, const StackAccess& stack) {
        if (frame_tested_) return;
        frame_tested_ = true;
        const std::string r15 = regs_.get(15);
        line("if (stack_frame == nullptr) [[unlikely]] {");
        line("    stack_frame = open_stack_frame(ram, " + std::string(frame_->writes ? "write_mask" : "read_mask") +
             ", " + r15 + " + " + hex_constant(static_cast<uint32_t>(frame_->low - stack.depth)) + ", " +
             std::to_string(frame_->span) + ");");
        line("}");
        if (tails_) {
            regs_.spill_unless("stack_frame", "goto " + tail_label(addr) + ";");
            took_tail(addr);
            frame_passed_ = true;
        }
    }
    // Where something outside the function's code may have moved R15.
    void forget_stack_frame() {
        if (!frame_) return;
        line("stack_frame = nullptr;");
        frame_tested_ = false;
        frame_passed_ = false;
    }
    void instruction(const Decoded& d) {
        comment(d);
        instruction_only(d);
    }
    void slot() { instruction(b_.insns.back()); }
    std::string temp(const char* what, uint32_t addr) const {
        char text[16];
        std::snprintf(text, sizeof text, "_%08x", addr);
        return what + std::string(text);
    }

    unsigned count() const { return static_cast<unsigned>(b_.insns.size()); }

    // Every block adds its cycles to the local count, which reaches the
    // context with the registers before anything outside the function runs.
    void finish() { line("cycles += " + std::to_string(count()) + ";"); }
    RegisterState state_at(uint32_t addr) const {
        return states_ ? states_->at(addr) : all_in_context();
    }

    void throw_unimplemented(const Decoded& d) {
        char text[96];
        std::snprintf(text, sizeof text, "throw_unimplemented(ctx, 0x%04x, %s);", d.insn.opcode,
                      hex_constant(d.addr).c_str());
        line(text);
    }

    // Goes on at an edge's target; a branch backwards first checks the time.
    void edge(const Edge& e, uint32_t from, bool backwards, bool may_fall = true) {
        switch (e.kind) {
        case Edge::kInternal: {
            // Code there finds in locals what it expects; a yield hands the
            // locals to the context and takes them back afterwards.
            const RegisterState to = state_at(e.target);
            const std::string loads = RegisterCache::loads(regs_.state(), to);
            if (!loads.empty()) line(loads);
            // The body's loops may have copies for the FPSCR mode known here.
            std::string at = copies_ ? copies_->route(b_.start, is_copy_, e.target, fpu_.mode, label(e.target))
                                     : label(e.target);
            // A mode copy's loops in that mode may have copies of their own;
            // after a yield the mode test chooses again.
            if (mode_loops_ && at == ModeCopies::copy_label({e.target, copy_mode_.bits})) {
                at = mode_loops_->route(b_.start, is_mode_loop_copy_, e.target, at);
            } else if (loops_) {
                at = loops_->route(b_.start, is_loop_copy_, e.target, at);
            }
            // A sealed copy stays in its own blocks inside its loop, whose
            // test found every check there short of the next event; a
            // peeled one goes on in its own until the head.
            const bool other_copy = loop_copy_ != LoopCopy::kChecked && copied_loops()->same_loop(b_.start, e.target);
            if (other_copy) at = copied_loops()->inside_label(loop_copy_, e.target);
            const bool sealed_inside = other_copy && loop_copy_ == LoopCopy::kSealed;
            if (backwards && !sealed_inside) {
                line("if (cycles >= ctx.next_event) [[unlikely]] {");
                line("    " + RegisterCache::stores(to) + "ctx.cycles = cycles;");
                line("    ctx.pc = " + hex_constant(e.target) + ";");
                line("    check_events(ctx, mem);");
                if (frame_) line("    stack_frame = nullptr;");
                line("    " + RegisterCache::reload_cycles() + " " +
                     RegisterCache::loads(all_in_context(), to));
                std::string again = copies_ ? copies_->after_yield(b_.start, is_copy_, e.target, label(e.target)) : at;
                if (loops_) again = loops_->after_yield(b_.start, is_loop_copy_, e.target, again);
                if (again != at) line("    goto " + again + ";");
                line("}");
            }
            if (at != label(next_block_) || backwards || !may_fall) line("goto " + at + ";");
            return;
        }
        case Edge::kTail:
            line(regs_.spill_text());
            line(entry_name(e.target) + "(ctx, mem);");
            line("return;");
            return;
        case Edge::kDispatch:
            line(regs_.spill_text());
            line("ctx.pc = " + hex_constant(from) + ";");
            line("dispatch_guest(ctx, mem, " + hex_constant(e.target) + ");");
            line("return;");
            return;
        case Edge::kElsewhere:
            line(regs_.spill_text());
            line("ctx.pc = " + hex_constant(e.target) + ";");
            line("resume_elsewhere(ctx, mem, " + hex_constant(e.target) + ");");
            line("return;");
            return;
        }
    }

    // Prints a taken path inside "if (condition) { ... }".
    void taken_path(const std::string& condition, uint32_t from, unsigned cycles) {
        line("if (" + condition + ") {");
        const size_t mark = out_.size();
        if (cycles) line("cycles += " + std::to_string(cycles) + ";");
        edge(b_.taken, from, b_.taken.target <= from, false);
        const std::string inner = out_.substr(mark);
        out_.resize(mark);
        for (size_t at = 0; at < inner.size();) {
            const size_t end = inner.find('\n', at);
            out_ += "    " + inner.substr(at, end - at + 1);
            at = end + 1;
        }
        line("}");
    }

    void conditional(const Decoded& last) {
        const bool on_true = last.insn.op == kOpBt || last.insn.op == kOpBts;
        const std::string t = regs_.get(kRegT);
        const std::string condition = t + (on_true ? " != 0" : " == 0");
        if (!b_.has_slot) {
            // BT and BF: one cycle more when taken.
            taken_path(condition, last.addr, count() + 1);
            line("cycles += " + std::to_string(count()) + ";");
            edge(b_.next, last.addr, false);
            return;
        }
        // BT/S and BF/S test T before their delay slot runs.
        const std::string taken = temp("taken", last.addr);
        line("const bool " + taken + " = " + condition + ";");
        slot();
        finish();
        taken_path(taken, last.addr, 0);
        edge(b_.next, last.addr, false);
    }

    // A register target is read before the delay slot runs.
    std::string register_target(const Decoded& jump) {
        const std::string target = temp("target", jump.addr);
        const std::string rm = regs_.get(jump.insn.m);
        if (jump.insn.op == kOpBraf || jump.insn.op == kOpBsrf) {
            line("const uint32_t " + target + " = " + rm + " + " + hex_constant(jump.addr + 4) + ";");
        } else {
            line("const uint32_t " + target + " = " + rm + ";");
        }
        return target;
    }

    void call(const Decoded& last) {
        const std::string target = b_.direct_call ? std::string() : register_or_constant_target(last);
        regs_.set(kRegPr, hex_constant(last.addr + 4));
        slot();
        finish();
        regs_.flush();
        line("ctx.pc = " + hex_constant(last.addr) + ";");
        if (b_.direct_call) {
            line(entry_name(b_.callee) + "(ctx, mem);");
        } else if (b_.guessed_target) {
            // Dispatch's first question, the lookup cache's, asked here for
            // the guessed value: when it answers with the guessed function,
            // dispatch would call just that entry.
            const std::string guess = hex_constant(b_.guessed_target);
            const std::string entry = entry_name(to_link(b_.guessed_target));
            line("if (" + target + " == " + guess + " && cached_entry(" + guess + ") == &" + entry + ") [[likely]] {");
            line("    " + entry + "(ctx, mem);");
            line("} else {");
            line("    dispatch_guest(ctx, mem, " + target + ");");
            line("}");
        } else {
            line("dispatch_guest(ctx, mem, " + target + ");");
        }
        regs_.forget();
        forget_stack_frame();
        // The callee may have left another FPSCR mode.
        if (copies_) fpu_.mode = FpuMode::undetermined();
        edge(b_.next, last.addr, false);
    }

    std::string register_or_constant_target(const Decoded& last) {
        if (last.insn.op == kOpBsr) return hex_constant(to_link(last.insn.pc_relative_target(last.addr)));
        return register_target(last);
    }

    void ret(const Decoded& last) {
        // The return goes to PR as it was at the RTS, even when the slot loads PR.
        const Instruction& s = b_.insns.back().insn;
        const bool slot_sets_pr = s.op == kOpLdsPr || s.op == kOpLdslPr;
        std::string target;
        if (slot_sets_pr) {
            target = temp("target", last.addr);
            line("const uint32_t " + target + " = " + regs_.get(kRegPr) + ";");
        }
        slot();
        finish();
        regs_.flush();
        if (!slot_sets_pr) target = regs_.get(kRegPr);
        // PR first: that test almost never passes, and `resume` may be out
        // of the registers.
        line("if (" + target + " != pr0 && resume == 0) non_local_return(ctx, mem, " + target + ");");
        line("return;");
    }

    // Where dispatch would resume this very body at the target in a new
    // frame (the registry's kept answer says so), the same frame goes there
    // instead, with the same pc and from then on the unchecked returns of a
    // resumed body; the new frame's entry check is made here. When no yield
    // is due, a target of the jump's table is reached as a block of this
    // function with the locals as they are; otherwise the registers are
    // stored and the body starts over with the target as its resume
    // argument.
    void jump(const Decoded& last) {
        const std::string target = register_target(last);
        slot();
        finish();
        // A mode copy's jump takes the usual road: the table and its stubs belong
        // to the ordinary block.
        const std::vector<uint32_t> targets =
            in_body_ && !is_copy_ ? table_targets(fn_, b_) : std::vector<uint32_t>{};
        if (!targets.empty()) {
            if (is_dense(targets)) {
                dense_table(last, target, targets);
                // A due yield takes the road of a target outside the
                // table, which is the same one: one copy of it keeps the
                // host function smaller.
                line("resume = " + target + ";");
                line("goto " + temp("jump", last.addr) + "_elsewhere;");
                return;
            }
            table_switch(target, targets);
        }
        regs_.flush();
        for (const std::string& text : usual_road(last.addr, target, has_fixed_target())) line(text);
    }

    // Whether the register a JMP or BRAF goes through holds a value known
    // here (a far branch: MOV.W of a literal, BRAF).
    bool has_fixed_target() const {
        RegisterFacts facts(image_, fn_.segment);
        const size_t jump = b_.insns.size() - 2;
        for (size_t i = 0; i < jump; ++i) facts.step(b_.insns[i]);
        return facts[b_.insns[jump].insn.m].kind == RegisterFact::kConstant;
    }

    // The jump's road once the registers are stored: on in this frame where
    // dispatch would resume this body at the target, through dispatch
    // otherwise. A target held in `resume` is not stored there again. A
    // fixed target asks dispatch's first question, the lookup cache's, here,
    // where its slot is a constant, and so leaves for a function that
    // starts there without going through dispatch.
    std::vector<std::string> usual_road(uint32_t jump_at, const std::string& target, bool fixed = false) const {
        std::vector<std::string> text{"ctx.pc = " + hex_constant(jump_at) + ";"};
        if (in_body_) {
            text.push_back("if (cached_resume_body(" + target + ") == &" + body_name(fn_.start) + ") {");
            text.push_back("    ctx.pc = " + target + ";");
            if (target != "resume") text.push_back("    resume = " + target + ";");
            text.push_back("    goto " + kReentryLabel + ";");
            text.push_back("}");
        }
        if (fixed) {
            text.push_back("if (const EntryFn entry = cached_entry(" + target + ")) {");
            text.push_back("    entry(ctx, mem);");
            text.push_back("    return;");
            text.push_back("}");
        }
        text.push_back("dispatch_guest(ctx, mem, " + target + ");");
        text.push_back("return;");
        return text;
    }

    // A table of label addresses indexed by the target's distance from the
    // lowest target in halfwords: one bounds test and one indirect jump
    // whatever the number of targets. Each target's entry leads to a stub
    // that asks the registry about its own constant address; the slots
    // between targets, and a stub whose answer is not this body, lead to
    // the jump's usual road. A stub that found this body has its slot lead
    // past its question (answer_jump_slot) until the registry, on a change
    // that may take that answer away, puts the question back. All these
    // labels stand at function scope, where a jump to them skips no local's
    // initialisation; `resume` carries the target there (the in-place road
    // sets it anyway, and the dispatch road returns).
    static bool is_dense(const std::vector<uint32_t>& targets) {
        const uint32_t slots = (targets.back() - targets.front()) / 2 + 1;
        return slots <= kDenseTableSlots && slots <= kDenseSlotsPerTarget * targets.size();
    }
    void dense_table(const Decoded& last, const std::string& target, const std::vector<uint32_t>& targets) {
        const uint32_t low = targets.front();
        const uint32_t slots = (targets.back() - low) / 2 + 1;
        const std::string miss = temp("jump", last.addr) + "_elsewhere";
        const std::string body = "&" + body_name(fn_.start);
        const std::string table = temp("jump_table", last.addr);
        std::vector<std::string> entries(slots, "&&" + miss);
        for (uint32_t t : targets) {
            const std::string stub = temp("jump", last.addr) + "_to_" + label(t).substr(6);
            const std::string found = temp("jump", last.addr) + "_at_" + label(t).substr(6);
            stubs_ += stub + ": __attribute__((unused));\n";
            stubs_ += "    if (!answer_jump_slot(&" + table + "[" + std::to_string((t - low) / 2) + "], " + hex_constant(t) +
                      ", " + body + ", &&" + stub + ", &&" + found + ")) [[unlikely]] goto " + miss + ";\n";
            stubs_ += found + ": __attribute__((unused));\n";
            stubs_ += "    ctx.pc = " + hex_constant(t) + "; " + RegisterCache::loads(regs_.state(), state_at(t)) +
                      "goto " + label(t) + ";\n";
            entries[(t - low) / 2] = "&&" + stub;
        }
        stubs_ += miss + ": __attribute__((unused));\n";
        stubs_ += "    " + regs_.spill_text() + "\n";
        for (const std::string& text : usual_road(last.addr, "resume")) stubs_ += "    " + text + "\n";

        const std::string distance = temp("jump_distance", last.addr);
        const std::string index = temp("jump_slot", last.addr);
        std::string init = "    static void* " + table + "[" + std::to_string(slots) + "] = {";
        for (uint32_t i = 0; i < slots; ++i) {
            if (i % 8 == 0) {
                statics_ += init + "\n";
                init = "        ";
            }
            init += entries[i] + ",";
            if (i % 8 != 7 && i + 1 != slots) init += " ";
        }
        statics_ += init + "\n    };\n";
        line("if (cycles < ctx.next_event) [[likely]] {");
        if (slots == 1) {
            // A far branch: its one slot is read and compared rather than
            // jumped through. A function without a wider table then has no
            // computed goto, whose edges into every labelled block weigh on
            // the compiler's register allocation.
            const std::string found = temp("jump", last.addr) + "_at_" + label(low).substr(6);
            line("    if (" + target + " == " + hex_constant(low) + ") [[likely]] {");
            line("        resume = " + target + ";");
            line("        if (" + table + "[0] == &&" + found + ") goto " + found + ";");
            line("        goto " + entries[0].substr(2) + ";");
            line("    }");
            line("}");
            return;
        }
        // The rotation moves an odd distance's low bit to the top, past the table.
        line("    const uint32_t " + distance + " = " + target + " - " + hex_constant(low) + ";");
        line("    const uint32_t " + index + " = " + distance + " >> 1 | " + distance + " << 31;");
        line("    if (" + index + " < " + std::to_string(slots) + "u) [[likely]] {");
        line("        resume = " + target + ";");
        line("        goto *" + table + "[" + index + "];");
        line("    }");
        line("}");
    }
    // Targets too far apart for a table: a switch with each case asking the
    // registry about its own constant address.
    void table_switch(const std::string& target, const std::vector<uint32_t>& targets) {
        line("if (cycles < ctx.next_event) [[likely]] {");
        line("    switch (" + target + ") {");
        for (uint32_t t : targets) {
            line("    case " + hex_constant(t) + ":");
            line("        if (cached_resume_body(" + hex_constant(t) + ") != &" + body_name(fn_.start) +
                 ") [[unlikely]] break;");
            line("        ctx.pc = " + target + "; resume = " + target + "; " +
                 RegisterCache::loads(regs_.state(), state_at(t)) + "goto " + label(t) + ";");
        }
        line("    default: break;");
        line("    }");
        line("}");
    }

    void illegal_slot(const Decoded& last) {
        const Op op = last.insn.op;
        if (op == kOpBsr || op == kOpBsrf || op == kOpJsr) regs_.set(kRegPr, hex_constant(last.addr + 4));
        comment(b_.insns.back());
        finish();
        regs_.flush();
        throw_unimplemented(b_.insns.back());
    }

    void trap(const Decoded& last) {
        finish();
        regs_.flush();
        line("ctx.pc = " + hex_constant(last.addr) + ";");
        if (last.insn.op == kOpTrapa) {
            line("raise_trapa(ctx, mem, " + std::to_string(last.insn.imm) + ");");
        } else {
            line("execute_instruction(ctx, mem, " + hex_constant(last.addr) + ", sh4::Instruction{" +
                 std::to_string(last.insn.op) + ", " + std::to_string(last.insn.opcode) + "});");
        }
        regs_.forget();
        forget_stack_frame();
        if (copies_) fpu_.mode = FpuMode::undetermined();
        edge(b_.next, last.addr, false);
    }

    const Function& fn_;
    const Block& b_;
    const CodeImage& image_;
    uint32_t next_block_;
    FpuTracker& fpu_;
    std::string& out_;
    const StateMap* states_;
    RegisterCache regs_;
    bool in_body_;  // the resumable body, whose start a jump may go back to
    const ModeCopies* copies_;  // the body's copies for known modes, if any
    bool is_copy_;              // this is one of them
    const LoopWindows* loops_;  // the copies of loops whose accesses go straight to RAM, if any
    bool is_loop_copy_;         // this is one of them
    const LoopWindows* mode_loops_;  // the same for the loops of this mode copy's mode, if any
    bool is_mode_loop_copy_;         // this is one of them
    LoopCopy loop_copy_;             // which copy of one of them
    FpuMode copy_mode_;              // the mode this block starts in
    std::optional<TableRead> table_read_;
    std::string stubs_;    // printed after the block, at function scope
    std::string statics_;  // printed before the block, at function scope
    AccessWindows windows_;
    std::vector<WindowNames> window_names_;  // the locals of windows_.windows, in order
    bool plain_copy_allowed_ = false;
    bool without_windows_ = false;  // the plain copy: every access on its usual road
    bool interpreted_copy_allowed_ = false;
    bool interpreted_ = false;   // the plain copy runs its instructions through the interpreter
    bool interpreting_ = false;  // the registers have gone to the context for it
    bool tails_allowed_ = false;
    const StackFrame* frame_ = nullptr;  // the function's, when it has one
    bool frame_tested_ = false;          // this block has made the frame's test
    bool frame_passed_ = false;          // the code here runs only when it passed
    bool tails_ = false;                  // single accesses leave for the block's tail on a failed test
    std::optional<uint32_t> first_tail_;  // the first of them
    std::vector<bool> window_exits_;      // windows whose failed test leaves for the tail
    bool tail_labels_ = false;            // this is the tail: labels at the accesses from tail_from_
    uint32_t tail_from_ = 0;

    // Blocks whose instructions the interpreter may run for the copy: no
    // floating point, whose mode the copy's exits must know, and exits
    // without a road of their own for the block's instructions.
    bool interpretable() const {
        switch (b_.exit) {
        case Exit::kFallThrough: case Exit::kBranch: case Exit::kConditional: case Exit::kCall: case Exit::kReturn:
            break;
        default: return false;
        }
        return std::none_of(b_.insns.begin(), b_.insns.end(),
                            [](const Decoded& d) { return is_fpu_instruction(d.insn.op); });
    }
    bool windows_passed_ = false;   // the code after the windows' tests runs only when all passed
};

// The mode known at each block's start in the default-mode variant: the
// default at the function's start, followed along the internal edges; where
// paths with different modes meet it is undetermined.
std::map<uint32_t, FpuMode> variant_modes(const Function& fn, const CodeImage& image) {
    std::map<uint32_t, FpuMode> in;
    in[fn.start] = FpuMode::default_mode();
    std::deque<uint32_t> work{fn.start};
    while (!work.empty()) {
        const uint32_t at = work.front();
        work.pop_front();
        const Block& b = fn.blocks.at(at);
        const FpuMode out = mode_after_block(b, in[at], image, fn.segment);
        for (uint32_t next : successors(b)) {
            auto [it, added] = in.emplace(next, out);
            if (!added) {
                if (it->second == out || !it->second.known) continue;
                it->second = FpuMode::undetermined();
            }
            work.push_back(next);
        }
    }
    return in;
}

// The addresses at which the body can be resumed: the start of every block
// (branch targets, the code after conditional branches, return addresses,
// jump-table targets), so that a return that lands elsewhere than its
// caller expected, or a jump into a function, goes on in translated code.
// Each point loads what its block expects in locals, so the points cost
// nothing on the paths through the function's own code.
std::set<uint32_t> resume_points(const Function& fn) {
    std::set<uint32_t> points;
    for (const auto& [start, b] : fn.blocks) points.insert(start);
    return points;
}

// One host copy of the function's blocks and the FPSCR mode each block
// starts in (undetermined when absent).
struct Copy {
    const Function& fn;
    const CodeImage& image;
    const std::map<uint32_t, FpuMode>& modes;
    bool resumable;  // the body, not the default-mode variant
    const ModeCopies* copies = nullptr;  // the body's loops for known modes
    const LoopWindows* loops = nullptr;  // loops whose accesses go straight to RAM
    const std::map<uint32_t, LoopWindows>* mode_loops = nullptr;  // the same in the copies, by mode
    const StackFrame* frame = nullptr;  // the function's stack frame test
    const LoopWindows* loops_of_mode(uint32_t mode) const {
        if (!mode_loops) return nullptr;
        const auto at = mode_loops->find(mode);
        return at == mode_loops->end() ? nullptr : &at->second;
    }

    FpuTracker tracker(uint32_t block) const {
        const auto mode = modes.find(block);
        return {mode == modes.end() ? FpuMode::undetermined() : mode->second, RegisterFacts(image, fn.segment),
                false, {}, resumable};
    }
    uint32_t next_block(std::map<uint32_t, Block>::const_iterator it) const {
        const auto following = std::next(it);
        return following == fn.blocks.end() ? 0 : following->first;
    }
};

// Which registers each block expects in locals at its start. The locals of
// a block's code are replayed (in a first pass that only records what the
// code does to them) over the states of its predecessors until nothing
// changes; a value is kept clean in a local only where it is read before it
// is written.
StateMap register_states(const Copy& copy) {
    const Function& fn = copy.fn;
    std::map<uint32_t, std::vector<RegisterEvent>> events;
    std::map<uint32_t, RegisterSet> uses, defs, live;
    std::map<uint32_t, std::vector<uint32_t>> preds;
    // In the body a jump through a table may go straight to its targets.
    auto edges = [&](const Block& b) {
        std::vector<uint32_t> out = successors(b);
        if (copy.resumable) {
            for (uint32_t t : table_targets(fn, b)) out.push_back(t);
        }
        return out;
    };
    for (auto it = fn.blocks.begin(); it != fn.blocks.end(); ++it) {
        const Block& b = it->second;
        std::string scratch;
        FpuTracker fpu = copy.tracker(b.start);
        BlockPrinter printer(fn, b, copy.image, copy.next_block(it), fpu, scratch, all_in_context(), nullptr,
                             &events[b.start]);
        printer.use_stack_frame(copy.frame);
        printer.print();
        uses_and_defs(events[b.start], uses[b.start], defs[b.start]);
        for (uint32_t next : edges(b)) preds[next].push_back(b.start);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = fn.blocks.rbegin(); it != fn.blocks.rend(); ++it) {
            RegisterSet out;
            for (uint32_t next : edges(it->second)) out |= live[next];
            const RegisterSet in = uses[it->first] | (out & ~defs[it->first]);
            if (in != live[it->first]) {
                live[it->first] = in;
                changed = true;
            }
        }
    }
    StateMap in;
    for (const auto& [start, b] : fn.blocks) in[start] = all_in_context();
    for (bool changed = true; changed;) {
        changed = false;
        StateMap out;
        for (const auto& [start, b] : fn.blocks) {
            std::vector<RegisterEvent> until_edges = events[start];
            // A jump leaves for its table's targets before it stores the
            // registers for dispatch.
            if (b.exit == Exit::kJump && !until_edges.empty() && until_edges.back().kind == RegisterEvent::kStoreAll) {
                until_edges.pop_back();
            }
            out[start] = replay(in[start], until_edges);
        }
        for (const auto& [start, b] : fn.blocks) {
            RegisterState merged = all_in_context();
            for (uint32_t pred : preds[start]) merge_into(merged, out[pred], live[start]);
            if (merged != in[start]) {
                in[start] = merged;
                changed = true;
            }
        }
    }
    return in;
}

// The blocks that lie on a cycle of the function's own edges (a jump
// table's included): where code runs again and again.
std::set<uint32_t> blocks_on_cycles(const Function& fn) {
    std::map<uint32_t, std::vector<uint32_t>> forward;
    for (const auto& [start, b] : fn.blocks) {
        std::vector<uint32_t>& targets = forward[start];
        targets = successors(b);
        for (uint32_t t : table_targets(fn, b)) targets.push_back(t);
        std::erase_if(targets, [&](uint32_t t) { return !fn.blocks.count(t); });
    }
    std::set<uint32_t> out;
    for (const auto& [block, component] : cycle_components(forward)) out.insert(block);
    return out;
}

// Functions of more guest instructions get no plain copies: the compiler's
// time grows faster than their code.
constexpr size_t kMaxPlainCopyInstructions = 1500;

// Prints the blocks of one host copy, each starting with the registers in
// the state `states` gives. True when some instruction had to test the mode
// at run time.
bool print_blocks(const Copy& copy, const StateMap& states, const std::set<uint32_t>& points, std::string& out) {
    std::set<uint32_t> targets;
    for (const auto& [start, b] : copy.fn.blocks) {
        for (uint32_t next : successors(b)) targets.insert(next);
    }
    // Plain copies cost code; they pay where code runs again and again. A
    // body too large for them gets interpreted copies instead, which keep
    // its windowed code free of tests between accesses and the host
    // function small; in smaller bodies they measured no better. Tails cost
    // cold code only, and keep every block's code free of the slow paths'
    // returns into it.
    size_t instructions = 0;
    for (const auto& [start, b] : copy.fn.blocks) instructions += b.insns.size();
    const std::set<uint32_t> repeated =
        instructions <= kMaxPlainCopyInstructions ? blocks_on_cycles(copy.fn) : std::set<uint32_t>{};
    bool tested = false;
    for (auto it = copy.fn.blocks.begin(); it != copy.fn.blocks.end(); ++it) {
        const Block& b = it->second;
        FpuTracker fpu = copy.tracker(b.start);
        std::string code;
        BlockPrinter printer(copy.fn, b, copy.image, copy.next_block(it), fpu, code, states.at(b.start), &states,
                             nullptr, copy.resumable, copy.copies, false, copy.loops);
        if (repeated.count(b.start)) {
            printer.allow_plain_copy();
        } else if (instructions > kMaxPlainCopyInstructions) {
            printer.allow_interpreted_copy();
        }
        printer.allow_tails();
        printer.use_stack_frame(copy.frame);
        printer.print();
        out += printer.statics();
        if (b.start != copy.fn.start ? (targets.count(b.start) || points.count(b.start))
                                     : targets.count(b.start)) {
            out += label(b.start) + ": __attribute__((unused));\n";
        }
        out += "    {\n" + code + "    }\n";
        out += printer.stubs();
        tested = tested || fpu.tested;
    }
    return tested;
}

// The tests and blocks of one set of loop copies with direct accesses: a
// failed test goes to `plain` of its block; `print_block` prints a copied
// block's code.
void print_window_copies(const LoopWindows& loops, const StateMap& states, std::string& out,
                         const std::function<std::string(uint32_t)>& plain,
                         const std::function<void(uint32_t, LoopCopy)>& print_block) {
    auto print_copy = [&](const std::set<uint32_t>& blocks, LoopCopy copy) {
        for (uint32_t start : blocks) {
            const std::string name = copy == LoopCopy::kChecked  ? loops.copy_label(start)
                                     : copy == LoopCopy::kSealed ? loops.sealed_label(start)
                                                                 : loops.peeled_label(start);
            out += name + ": __attribute__((unused));\n";
            out += "    {\n";
            print_block(start, copy);
            out += "    }\n";
        }
    };
    for (const WindowLoop& loop : loops.loops()) {
        for (uint32_t block : loop.tested) out += loops.test(loop, block, states.at(block), plain(block));
        print_copy(loop.blocks, LoopCopy::kChecked);
        print_copy(loop.peeled, LoopCopy::kPeeled);
        // Only the head's test goes to the sealed copy.
        if (loop.sealed && loop.tested.count(loop.head)) print_copy(loop.blocks, LoopCopy::kSealed);
    }
}

// The body's copies of its floating-point loops for known modes and the mode
// tests that choose them (emitter/mode_copies.h), after its ordinary code.
// Each copy starts with the registers where its block's ordinary code does:
// a copy reads and writes no local the ordinary code, which holds both
// forms of each mode-dependent instruction, leaves alone.
void print_mode_copies(const Copy& copy, const StateMap& states, std::string& out) {
    const ModeCopies& plan = *copy.copies;
    if (plan.copies().empty()) return;
    out += "    // Loops for a known FPSCR mode.\n";
    // A copy whose loop has a copy with direct accesses is entered through
    // that loop's test.
    auto entry = [&](const ModeCopy& c) {
        const LoopWindows* loops = copy.loops_of_mode(c.mode);
        return loops && loops->has_test(c.block) ? loops->test_label(c.block) : ModeCopies::copy_label(c);
    };
    for (const auto& [start, b] : copy.fn.blocks) {
        if (plan.has_mode_test(start)) out += plan.mode_test(start, label(start), entry);
    }
    for (const ModeCopy& c : plan.copies()) {
        out += ModeCopies::copy_label(c) + ": __attribute__((unused));\n";
        FpuTracker fpu{FpuMode{true, c.mode}, RegisterFacts(copy.image, copy.fn.segment), false};
        out += "    {\n";
        BlockPrinter printer(copy.fn, copy.fn.blocks.at(c.block), copy.image, 0, fpu, out, states.at(c.block), &states,
                             nullptr, true, &plan, true, copy.loops, false, copy.loops_of_mode(c.mode));
        printer.use_stack_frame(copy.frame);
        printer.print();
        out += "    }\n";
    }
    for (const auto& [mode, loops] : *copy.mode_loops) {
        print_window_copies(
            loops, states, out, [&](uint32_t block) { return ModeCopies::copy_label({block, mode}); },
            [&](uint32_t start, LoopCopy kind) {
                FpuTracker fpu{FpuMode{true, mode}, RegisterFacts(copy.image, copy.fn.segment), false};
                BlockPrinter printer(copy.fn, copy.fn.blocks.at(start), copy.image, 0, fpu, out, states.at(start),
                                     &states, nullptr, true, &plan, true, copy.loops, false, &loops, true, kind);
                printer.use_stack_frame(copy.frame);
                printer.print();
            });
    }
}

// The body's loops with copies for a known mode get copies with direct
// accesses of their own, planned over the blocks copied for that mode.
std::map<uint32_t, LoopWindows> mode_loop_windows(const Function& fn, const CodeImage& image, const ModeCopies& copies) {
    std::map<uint32_t, std::map<uint32_t, FpuMode>> modes;
    for (const ModeCopy& c : copies.copies()) modes[c.mode][c.block] = FpuMode{true, c.mode};
    std::map<uint32_t, LoopWindows> out;
    for (const auto& [mode, blocks] : modes) {
        std::set<uint32_t> excluded;
        for (const auto& [start, b] : fn.blocks) {
            if (!blocks.count(start)) excluded.insert(start);
        }
        out.emplace(mode, LoopWindows(fn, image, excluded, blocks, ModeCopies::suffix(mode)));
    }
    return out;
}

// The copies of loops whose accesses go straight to RAM, each after the
// tests where it is entered (emitter/loop_windows.h). A copy's block starts with the
// registers where its ordinary code does and is printed as that code is,
// but for its covered accesses, its labels and its edges inside the loop.
void print_loop_copies(const Copy& copy, const StateMap& states, std::string& out) {
    if (!copy.loops || copy.loops->loops().empty()) return;
    out += "    // Loops whose accesses a test where they are entered found in RAM.\n";
    print_window_copies(*copy.loops, states, out, label, [&](uint32_t start, LoopCopy kind) {
        FpuTracker fpu = copy.tracker(start);
        BlockPrinter printer(copy.fn, copy.fn.blocks.at(start), copy.image, 0, fpu, out, states.at(start), &states,
                             nullptr, copy.resumable, copy.copies, false, copy.loops, true, nullptr, false, kind);
        printer.use_stack_frame(copy.frame);
        printer.print();
    });
}

// The resume switch of the body: each point loads what its block expects.
// In a body of many points the loads come first, once for all points: each
// local that any point's block expects, of which a block ignores the ones it
// does not. The cases are then bare jumps, without a host block each. That
// keeps the host code of a large function within the size up to which the
// host compiler allocates registers over its loops; it is a resume's only
// cost, and in small bodies per-case loads give the better code.
constexpr size_t kSharedLoadPoints = 300;
std::string resume_switch(const Function& fn, const StateMap& states, const std::set<uint32_t>& points) {
    const bool shared = points.size() >= kSharedLoadPoints;
    RegisterState loaded = all_in_context();
    if (shared) {
        for (uint32_t point : points) {
            if (point == fn.start) continue;
            const RegisterState& expected = states.at(point);
            for (size_t reg = 0; reg < loaded.size(); ++reg) {
                if (expected[reg] != Held::kContext) loaded[reg] = Held::kClean;
            }
        }
    }
    // A call enters at the start (resume 0): one test of `resume` alone,
    // then the switch only for the runtime's resumes, where the start goes
    // on as a call does.
    std::string out;
    out += "    if (resume != 0) [[unlikely]] {\n";
    const std::string loads = RegisterCache::loads(all_in_context(), loaded);
    if (!loads.empty()) out += "        " + loads + "\n";
    out += "        switch (resume) {\n";
    out += "        case " + hex_constant(fn.start) + ": break;\n";
    for (uint32_t point : points) {
        if (point == fn.start) continue;
        const std::string own = shared ? std::string() : RegisterCache::loads(all_in_context(), states.at(point));
        out += "        case " + hex_constant(point) + ": " + own + "goto " + label(point) + ";\n";
    }
    out += "        default:\n";
    out += "            resume_elsewhere(ctx, mem, resume);\n";
    out += "            return;\n";
    out += "        }\n";
    out += "    }\n";
    return out;
}

// What the function's start expects when a loop goes back to it.
std::string entry_loads(const Function& fn, const StateMap& states) {
    const std::string loads = RegisterCache::loads(all_in_context(), states.at(fn.start));
    return loads.empty() ? std::string() : "    " + loads + "\n";
}

// Whether the entry may carry the body: one block of at most this many
// instructions, left by RTS.
constexpr size_t kTinyInstructions = 4;
bool is_tiny(const Function& fn) {
    if (fn.blocks.size() != 1) return false;
    const Block& b = fn.blocks.begin()->second;
    return b.exit == Exit::kReturn && b.insns.size() <= kTinyInstructions;
}

// The tests of the function's jump tables, once for all their reads.
std::string table_bounds(const Function& fn, const CodeImage& image) {
    std::string out;
    for (const auto& [start, b] : fn.blocks) {
        if (const std::optional<TableRead> read = find_table_read(fn, b, image)) out += table_bound_declaration(*read);
    }
    return out;
}

// FMAC takes the host's fused instruction after a test of the host CPU,
// which -O2 leaves inside each loop; loop unswitching moves it out. Only
// functions with FMAC ask for it: over a whole image it costs compile time
// and gains nothing.
std::string attributes(const Function& fn) {
    for (const auto& [start, b] : fn.blocks) {
        for (const Decoded& d : b.insns) {
            if (d.insn.op == kOpFmac) return "[[gnu::optimize(\"unswitch-loops\")]] ";
        }
    }
    return "";
}

std::string prologue(uint32_t start, bool resumable, const StackFrame& frame) {
    std::string out;
    out += "    [[maybe_unused]] const uint32_t pr0 = ctx.pr;\n";
    if (resumable) out += kReentryLabel + ": __attribute__((unused));\n";
    out += "    if (ctx.cycles >= ctx.next_event) [[unlikely]] {\n";
    out += "        ctx.pc = " + (resumable ? "resume ? resume : " + hex_constant(start) : hex_constant(start)) +
           ";\n";
    out += "        check_events(ctx, mem);\n";
    out += "    }\n";
    out += RegisterCache::declarations();
    // No frame test holds on the way in: the first access makes it.
    if (!frame.empty()) {
        out += "    [[maybe_unused]] uint8_t* stack_frame = nullptr;\n";
    }
    return out;
}

}  // namespace

std::string entry_name(uint32_t start) {
    char text[24];
    std::snprintf(text, sizeof text, "fn_%08x", start);
    return text;
}

std::string body_name(uint32_t start) { return entry_name(start) + "_body"; }

std::string variant_name(uint32_t start) { return entry_name(start) + "_default"; }

std::string print_function(const Function& fn, const CodeImage& image, const std::string& patch) {
    const std::set<uint32_t> points = resume_points(fn);
    std::string out;
    char header[160];
    std::snprintf(header, sizeof header, "// %s: guest 0x%08x..0x%08x, %zu resume point%s\n",
                  entry_name(fn.start).c_str(), fn.start, fn.end, points.size(), points.size() == 1 ? "" : "s");
    out += header;
    out += attributes(fn) + "void " + body_name(fn.start) + "(Context& ctx, Memory& mem, uint32_t resume) {\n";
    const StackFrame frame = plan_stack_frame(fn);
    out += prologue(fn.start, true, frame);
    out += table_bounds(fn, image);
    // The body knows no mode at any block: every one can be resumed or
    // reached from one that can.
    const std::map<uint32_t, FpuMode> unknown;
    const ModeCopies copies(fn, image);
    const LoopWindows loops(fn, image, copies.loop_blocks());
    const std::map<uint32_t, LoopWindows> mode_loops = mode_loop_windows(fn, image, copies);
    const Copy body{fn, image, unknown, true, &copies, &loops, &mode_loops, &frame};
    const StateMap states = register_states(body);
    out += loops.declarations();
    for (const auto& [mode, mode_loops_of] : mode_loops) out += mode_loops_of.declarations();
    out += resume_switch(fn, states, points);
    out += entry_loads(fn, states);
    if (copies.has_mode_test(fn.start)) out += "    goto " + ModeCopies::test_label(fn.start) + ";\n";
    if (loops.has_test(fn.start)) out += "    goto " + loops.test_label(fn.start) + ";\n";
    const bool tested = print_blocks(body, states, points, out);
    print_mode_copies(body, states, out);
    print_loop_copies(body, states, out);
    out += "}\n\n";

    // Functions whose body tests the mode get a copy for the default mode,
    // chosen by the entry; it is never resumed.
    if (tested) {
        out += attributes(fn) + "static void " + variant_name(fn.start) + "(Context& ctx, Memory& mem) {\n";
        out += "    [[maybe_unused]] constexpr uint32_t resume = 0;\n";
        out += prologue(fn.start, false, frame);
        out += table_bounds(fn, image);
        const std::map<uint32_t, FpuMode> modes = variant_modes(fn, image);
        const LoopWindows variant_loops(fn, image, {}, modes);
        const Copy variant{fn, image, modes, false, nullptr, &variant_loops, nullptr, &frame};
        const StateMap variant_states = register_states(variant);
        out += variant_loops.declarations();
        out += entry_loads(fn, variant_states);
        if (variant_loops.has_test(fn.start)) out += "    goto " + variant_loops.test_label(fn.start) + ";\n";
        print_blocks(variant, variant_states, {}, out);
        print_loop_copies(variant, variant_states, out);
        out += "}\n\n";
    }

    out += "void " + entry_name(fn.start) + "(Context& ctx, Memory& mem) {\n";
    if (is_tiny(fn) && !tested && patch.empty()) {
        // A function of one short block that returns: the entry carries
        // the body itself instead of calling it.
        out += "    [[maybe_unused]] constexpr uint32_t resume = 0;\n";
        out += prologue(fn.start, false, frame);
        out += entry_loads(fn, states);
        print_blocks(body, states, {}, out);
    } else if (tested) {
        out += "    if (ctx.fpscr & " + hex_constant(kFpscrMode) + ") {\n";
        out += "        " + body_name(fn.start) + "(ctx, mem, 0);\n";
        out += "    } else {\n";
        out += "        " + variant_name(fn.start) + "(ctx, mem);\n";
        out += "    }\n";
    } else {
        out += "    " + body_name(fn.start) + "(ctx, mem, 0);\n";
    }
    if (!patch.empty()) out += "    vantrel::frontend::" + patch + "(ctx, mem);\n";
    out += "}\n\n";
    return out;
}

}  // namespace korvo::emitter
