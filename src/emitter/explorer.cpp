/*
 * Finds the code of one guest function and describes it as blocks with typed exits. A walk from
 * the known roots decodes instructions and records edges, the blocks are cut from those records,
 * and register jumps in them are resolved to table targets, which become roots for another walk.
 * This repeats until a round adds no root. Only then are callees guessed for calls through
 * registers and the function's end, callees and tail targets summed up. The walk's maps are shared
 * state: cutting blocks relies on the walk having recorded an edge for each exit that needs one.
 */
#include "emitter/explorer.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

// Bounds a table for which none of the other end tests strikes.
constexpr size_t kMaxTableEntries = 1024;

bool is_plain_branch(Op op) { return op == kOpBt || op == kOpBf; }

// BT and BF have no delay slot themselves, so has_delay_slot misses them and they are tested
// apart. The walk and finish_block both use this test, and they must agree on which branches have
// recorded edges.
bool bad_slot(const Instruction& slot) {
    return slot.op == kOpInvalid || has_delay_slot(slot.op) || is_plain_branch(slot.op) ||
           cannot_run(slot) || slot.op == kOpTrapa || slot.op == kOpSleep;
}

class Explorer {
public:
    // Rules, image and segment are held by reference, so they must outlive the explorer and the
    // segment list must not change meanwhile.
    Explorer(uint32_t start, int segment, const ExploreRules& rules)
        : rules_(rules), image_(rules.image), segment_(image_.segments[segment]) {
        fn_.start = start;
        fn_.segment = segment;
    }

    // Extra roots that are not internal are not walked, though the function still keeps the full
    // set it was given.
    Function run(const std::set<uint32_t>& extra_roots) {
        std::set<uint32_t> roots{fn_.start};
        for (uint32_t r : extra_roots) {
            if (internal(r)) roots.insert(r);
        }
        fn_.extra_roots = extra_roots;
        // A table's targets can uncover blocks that jump through further tables, hence the rounds.
        // Roots are only ever added and are even addresses of one segment, so comparing the set's
        // size is enough and the loop ends.
        for (;;) {
            walk(roots);
            build_blocks();
            const size_t before = roots.size();
            read_jump_tables(roots);
            if (roots.size() == before) break;
        }
        // The guesses need the final blocks and jump tables, and finish() needs the guesses to
        // list them among the callees.
        guess_register_callees();
        finish();
        return std::move(fn_);
    }

private:
    // The start passes before the cut points are asked, so being listed there does not shut a
    // function out of its own code. Nothing below the start is internal: with a start of
    // 0x0C010100, a branch back to 0x0C0100F0 leaves the function.
    bool internal(uint32_t t) const {
        if (t == fn_.start) return true;
        if ((t & 1) || t < fn_.start || !segment_.contains(t, 2)) return false;
        return !(rules_.cut_points && rules_.cut_points->count(t));
    }

    // The edge of a branch or of code that flows on to t.
    Edge edge_to(uint32_t t, bool flows) const {
        // The order decides: internal first, then code that can be translated as a function of its
        // own, and only then the two kinds for the rest, which differ by whether control flows
        // there or branches there.
        if (internal(t)) return {Edge::kInternal, t};
        if (rules_.translatable(t, fn_.segment)) return {Edge::kTail, t};
        return {flows ? Edge::kElsewhere : Edge::kDispatch, t};
    }

    Instruction fetch(uint32_t pc) const {
        if (!segment_.contains(pc, 2)) return Instruction{};
        return decode(image_.read16(fn_.segment, pc));
    }

    // Follows code from each root until it ends, joins code already seen or
    // leaves the function.
    void walk(const std::set<uint32_t>& roots) {
        // Everything is rebuilt each round, because a new root may fall inside what was one
        // straight run and must split it.
        visited_.clear();
        slots_.clear();
        leaders_ = roots;
        edges_.clear();
        continuations_.clear();
        stops_.clear();
        std::deque<uint32_t> work(roots.begin(), roots.end());
        std::set<uint32_t> walked;
        while (!work.empty()) {
            const uint32_t root = work.front();
            work.pop_front();
            if (!walked.insert(root).second) continue;
            uint32_t pc = root;
            for (;;) {
                // Running into code already seen makes that address a leader, so the earlier run
                // is split there and both ways in share one block.
                if (visited_.count(pc)) {
                    leaders_.insert(pc);
                    break;
                }
                if (pc != root && !internal(pc)) {
                    // Keyed by the first address outside, which is what build_blocks looks up
                    // after the last instruction inside.
                    stops_[pc] = edge_to(pc, true);
                    break;
                }
                const Instruction insn = fetch(pc);
                // Recorded before the validity test, so an instruction that cannot run still ends
                // up in a block and gives it the invalid exit.
                visited_[pc] = insn;
                if (insn.op == kOpInvalid || cannot_run(insn)) break;
                auto follow = [&](uint32_t next) {
                    const Edge e = edge_to(next, true);
                    continuations_[pc] = e;
                    if (e.kind == Edge::kInternal) {
                        leaders_.insert(next);
                        work.push_back(next);
                    }
                };
                auto branch = [&](uint32_t target) {
                    const Edge e = edge_to(to_link(target), false);
                    edges_[pc] = e;
                    if (e.kind == Edge::kInternal) {
                        leaders_.insert(e.target);
                        work.push_back(e.target);
                    }
                };
                if (has_delay_slot(insn.op)) {
                    const Instruction slot = fetch(pc + 2);
                    // The slot goes into a map of its own, not into visited_. A branch straight to
                    // the slot's address is then still walked, and the instruction appears both
                    // behind its branch and at the head of a block.
                    slots_[pc] = slot;
                    // No edge is recorded for a bad slot, so finish_block must also test the slot
                    // before it looks any edge up.
                    if (bad_slot(slot)) break;
                    switch (insn.op) {
                    case kOpBra: branch(insn.pc_relative_target(pc)); break;
                    case kOpBts:
                    case kOpBfs:
                        branch(insn.pc_relative_target(pc));
                        follow(pc + 4);
                        break;
                    // A call gets only its continuation, past the slot; the callee is no edge of
                    // this function and is worked out in resolve_callee.
                    case kOpBsr:
                    case kOpBsrf:
                    case kOpJsr: follow(pc + 4); break;
                    default: break;  // RTS, RTE, JMP, BRAF end the walk
                    }
                    break;
                }
                if (is_plain_branch(insn.op)) {
                    branch(insn.pc_relative_target(pc));
                    follow(pc + 2);
                    break;
                }
                if (insn.op == kOpTrapa || insn.op == kOpSleep) {
                    follow(pc + 2);
                    break;
                }
                pc += 2;
            }
        }
    }

    void build_blocks() {
        fn_.blocks.clear();
        for (uint32_t leader : leaders_) {
            if (!visited_.count(leader)) continue;
            Block b;
            b.start = leader;
            uint32_t pc = leader;
            for (;;) {
                const Instruction insn = visited_.at(pc);
                b.insns.push_back({pc, insn});
                if (finish_block(b, pc, insn)) break;
                const uint32_t next = pc + 2;
                // Stops must be looked up before the test below: a stop's address is never in
                // visited_, so that test would turn the way out into an internal edge.
                if (auto stop = stops_.find(next); stop != stops_.end()) {
                    b.exit = Exit::kFallThrough;
                    b.next = stop->second;
                    break;
                }
                if (leaders_.count(next) || !visited_.count(next)) {
                    b.exit = Exit::kFallThrough;
                    b.next = {Edge::kInternal, next};
                    break;
                }
                pc = next;
            }
            fn_.blocks.emplace(leader, std::move(b));
        }
    }

    // Fills the block's exit when insn ends it; false when the block goes on.
    bool finish_block(Block& b, uint32_t pc, const Instruction& insn) {
        // The tests run in the walk's order, so each at() below finds the entry the walk made for
        // the same instruction.
        if (insn.op == kOpInvalid || cannot_run(insn)) {
            b.exit = Exit::kInvalid;
            return true;
        }
        if (has_delay_slot(insn.op)) {
            const Instruction slot = slots_.at(pc);
            // With the slot appended, the transfer itself is the last instruction but one, which
            // is where the callee and table code looks for it.
            b.insns.push_back({pc + 2, slot});
            b.has_slot = true;
            if (bad_slot(slot)) {
                b.exit = Exit::kIllegalSlot;
                return true;
            }
            switch (insn.op) {
            case kOpBra:
                b.exit = Exit::kBranch;
                b.taken = edges_.at(pc);
                break;
            case kOpBts:
            case kOpBfs:
                b.exit = Exit::kConditional;
                b.taken = edges_.at(pc);
                b.next = continuations_.at(pc);
                break;
            case kOpBsr:
            case kOpBsrf:
            case kOpJsr:
                b.exit = Exit::kCall;
                b.next = continuations_.at(pc);
                resolve_callee(b, pc, insn);
                break;
            case kOpRts: b.exit = Exit::kReturn; break;
            case kOpRte: b.exit = Exit::kRte; break;
            default: b.exit = Exit::kJump; break;
            }
            return true;
        }
        if (is_plain_branch(insn.op)) {
            b.exit = Exit::kConditional;
            b.taken = edges_.at(pc);
            b.next = continuations_.at(pc);
            return true;
        }
        if (insn.op == kOpTrapa || insn.op == kOpSleep) {
            b.exit = Exit::kTrap;
            b.next = continuations_.at(pc);
            return true;
        }
        return false;
    }

    // Starts with nothing known from earlier blocks, so a fact found here holds however the block
    // was entered.
    RegisterFacts facts_before(const Block& b, size_t count) const {
        RegisterFacts facts(image_, fn_.segment);
        for (size_t i = 0; i < count; ++i) facts.step(b.insns[i]);
        return facts;
    }

    void resolve_callee(Block& b, uint32_t pc, const Instruction& insn) {
        uint32_t target = 0;
        if (insn.op == kOpBsr) {
            target = to_link(insn.pc_relative_target(pc));
        } else if (insn.op == kOpJsr) {
            // Leaves out the call and its slot: the target register is read before the slot runs,
            // so a slot that changes it must not count.
            const RegisterFacts facts = facts_before(b, b.insns.size() - 2);
            if (facts[insn.m].kind != RegisterFact::kConstant) return;
            target = to_link(facts[insn.m].value);
        } else {
            return;
        }
        // The callee is kept even when it cannot be translated; direct_call tells the two cases
        // apart.
        b.callee = target;
        b.direct_call = rules_.translatable(target, fn_.segment);
    }

    // A call through a register whose value this block does not fix often
    // goes through a function address loaded once for a whole loop of
    // calls, into a register kept across them. Where every way into the
    // call gives that register the same constant, one translated function's
    // start, the call guesses it. The guess is tested when the call runs, so
    // any other value the register holds then is dispatched as before: the
    // guess may rest on hopes the guest need not keep (that a callee leaves
    // R8-R15 as it found them).
    void guess_register_callees() {
        // Per register: no way in seen yet, one constant on every way in
        // seen, or anything.
        struct Known {
            enum Kind : uint8_t { kNone, kConstant, kAny };
            Kind kind = kNone;
            uint32_t value = 0;
        };
        using Registers = std::array<Known, 16>;
        Registers anything;
        for (Known& k : anything) k.kind = Known::kAny;
        std::map<uint32_t, Registers> at_start;
        std::deque<uint32_t> work;
        // Merges the registers of one more way into a block. Equal constants stay, while two
        // different ones, say 0x8C010200 and 0x8C010300, become anything and never turn back into
        // a constant. Each register can therefore change only a few times, which bounds how often
        // a block is queued again.
        auto arrive = [&](uint32_t block, const Registers& in) {
            auto [it, fresh] = at_start.try_emplace(block, in);
            bool changed = fresh;
            for (unsigned r = 0; !fresh && r < 16; ++r) {
                Known& k = it->second[r];
                const Known merged = k.kind == Known::kNone                 ? in[r]
                                     : in[r].kind == Known::kNone           ? k
                                     : k.kind == Known::kConstant && in[r].kind == Known::kConstant &&
                                               k.value == in[r].value
                                         ? k
                                         : anything[r];
                if (merged.kind != k.kind || merged.value != k.value) {
                    k = merged;
                    changed = true;
                }
            }
            if (changed) work.push_back(block);
        };
        // Where control comes from outside this function's own edges.
        arrive(fn_.start, anything);
        for (const JumpTable& table : fn_.jump_tables) {
            for (uint32_t t : table.targets) arrive(t, anything);
        }
        for (uint32_t r : fn_.extra_roots) {
            if (fn_.blocks.count(r)) arrive(r, anything);
        }
        // The registers before the block's last transfer, from those at its start.
        auto run = [&](const Block& b, const Registers& in, size_t count) {
            RegisterFacts facts(image_, fn_.segment);
            for (unsigned r = 0; r < 16; ++r) {
                if (in[r].kind == Known::kConstant) facts.assume_constant(r, in[r].value);
            }
            for (size_t i = 0; i < count; ++i) {
                const Decoded& d = b.insns[i];
                // Transfers are passed over rather than ending the loop, so that a slot behind one
                // still takes effect when the count covers the whole block.
                if (!has_delay_slot(d.insn.op) && !is_plain_branch(d.insn.op)) facts.step(d);
            }
            Registers out;
            for (unsigned r = 0; r < 16; ++r) {
                if (facts[r].kind == RegisterFact::kConstant) out[r] = {Known::kConstant, facts[r].value};
                else out[r] = anything[r];
            }
            return out;
        };
        while (!work.empty()) {
            const uint32_t start = work.front();
            work.pop_front();
            const auto it = fn_.blocks.find(start);
            // A table may list targets outside this function, which arrive above but have no
            // block.
            if (it == fn_.blocks.end()) continue;
            const Block& b = it->second;
            // Takes the whole block, slot included, since successors see what the slot did.
            Registers out = run(b, at_start.at(start), b.insns.size());
            if (b.exit == Exit::kCall || b.exit == Exit::kTrap) {
                // A callee or trap handler may change R0 to R7, so nothing known about them
                // survives.
                for (unsigned r = 0; r < 8; ++r) out[r] = anything[r];
            }
            for (uint32_t next : successors(b)) arrive(next, out);
        }
        // Waits until the work list is empty: a constant seen earlier could still be undone by
        // another way in.
        for (auto& [start, b] : fn_.blocks) {
            if (b.exit != Exit::kCall || b.direct_call || !at_start.count(start)) continue;
            const Instruction& call = b.insns[b.insns.size() - 2].insn;
            if (call.op != kOpJsr) continue;
            const Known k = run(b, at_start.at(start), b.insns.size() - 2)[call.m];
            if (k.kind == Known::kConstant && rules_.translatable(to_link(k.value), fn_.segment)) {
                // Kept as the register holds it, top bits included; finish() reduces it to link
                // form and takes zero to mean no guess.
                b.guessed_target = k.value;
            }
        }
    }

    // Targets of the table a register jump goes through, added as roots.
    void read_jump_tables(std::set<uint32_t>& roots) {
        // Tables are read anew from each round's blocks, so the last round leaves those that match
        // the final ones.
        fn_.jump_tables.clear();
        for (const auto& [start, b] : fn_.blocks) {
            if (b.exit != Exit::kJump) continue;
            const Decoded& jump = b.insns[b.insns.size() - 2];
            const RegisterFacts facts = facts_before(b, b.insns.size() - 2);
            const RegisterFact& f = facts[jump.insn.m];
            // BRAF adds its register to its own address plus 4, while JMP takes the register as
            // the address. With 0x20 in the register, BRAF at 0x0C010000 goes to 0x0C010024.
            const uint32_t base = jump.insn.op == kOpBraf ? jump.addr + 4 : 0;
            JumpTable table;
            table.jump = jump.addr;
            if (f.kind == RegisterFact::kConstant) {
                const uint32_t t = to_link(base + f.value);
                // A far branch within the function (MOV.W of a literal,
                // BRAF) is a table of one target: its code stays a block of
                // this function instead of starting a function of its own.
                if (t != fn_.start && internal(t) && fetch(t).op != kOpInvalid) {
                    table.targets.push_back(t);
                    roots.insert(t);
                    fn_.jump_tables.push_back(std::move(table));
                } else if (rules_.translatable(t, fn_.segment)) {
                    fn_.tail_targets.insert(t);
                }
                continue;
            }
            if (f.kind != RegisterFact::kTableEntry) continue;
            uint32_t lowest_target = ~0u;
            for (size_t i = 0; i < kMaxTableEntries; ++i) {
                const uint32_t at = to_link(f.value) + static_cast<uint32_t>(i) * f.size;
                // The table ends at its lowest target ahead, at the segment's end or at code
                // already walked. With halfword entries from 0x0C010010 and a lowest target of
                // 0x0C010018, the entries at offsets 0x10, 0x12, 0x14 and 0x16 are read and the
                // fifth is not.
                if (at >= lowest_target || !segment_.contains(at, f.size) || visited_.count(at)) break;
                uint32_t entry = f.size == 4 ? image_.read32(fn_.segment, at)
                                 : f.size == 2 ? image_.read16(fn_.segment, at)
                                               : image_.segments[fn_.segment].bytes[at - segment_.base];
                // Sign extension lets a negative offset wrap in the 32-bit sum: the byte 0xF0
                // becomes 0xFFFFFFF0, which moves the target back by 16.
                if (f.is_signed && f.size == 2) entry = static_cast<uint32_t>(static_cast<int16_t>(entry));
                if (f.is_signed && f.size == 1) entry = static_cast<uint32_t>(static_cast<int8_t>(entry));
                const uint32_t t = to_link(base + entry + f.addend);
                // An entry that cannot be code ends the table instead of being skipped, so a
                // target's place in the list remains its index.
                if ((t & 1) || !segment_.contains(t, 2) || fetch(t).op == kOpInvalid) break;
                table.targets.push_back(t);
                // The table ends where code after it begins; targets before
                // the table (negative offsets) say nothing about its end.
                if (t > at) lowest_target = std::min(lowest_target, t);
                // A target outside the function stays in the table but is not walked.
                if (internal(t)) roots.insert(t);
            }
            if (!table.targets.empty()) fn_.jump_tables.push_back(std::move(table));
        }
    }

    void finish() {
        // The end is that of the furthest block, so the range up to it may also hold tables and
        // other data.
        uint32_t end = fn_.start + 2;
        for (const auto& [start, b] : fn_.blocks) {
            end = std::max(end, b.end());
            if (b.exit == Exit::kCall && b.direct_call) fn_.callees.insert(b.callee);
            if (b.exit == Exit::kCall && b.guessed_target) fn_.callees.insert(to_link(b.guessed_target));
            for (const Edge* e : {&b.taken, &b.next}) {
                // An exit uses only some of the two edges, and the unused one holds nothing the
                // walk recorded, so it must not count as a way out.
                const bool used = (e == &b.taken && (b.exit == Exit::kBranch || b.exit == Exit::kConditional)) ||
                                  (e == &b.next && (b.exit == Exit::kFallThrough || b.exit == Exit::kConditional ||
                                                    b.exit == Exit::kCall || b.exit == Exit::kTrap));
                if (!used || e->kind == Edge::kInternal) continue;
                fn_.self_contained = false;
                if (e->kind == Edge::kTail) fn_.tail_targets.insert(e->target);
            }
        }
        fn_.end = end;
    }

    // Members are initialised in this order, and segment_ is taken from image_, so image_ must
    // stay ahead of it.
    const ExploreRules& rules_;
    const CodeImage& image_;
    const Segment& segment_;
    Function fn_;
    std::map<uint32_t, Instruction> visited_;
    std::map<uint32_t, Instruction> slots_;
    std::set<uint32_t> leaders_;
    std::map<uint32_t, Edge> edges_;          // branch targets by branch address
    std::map<uint32_t, Edge> continuations_;  // where code goes on after a call or test
    std::map<uint32_t, Edge> stops_;          // where a walk left the function
};

}  // namespace

// The address is compared with the excluded set as given, so callers pass it in link form. Any
// segment may hold it; the preferred one is merely tried first.
bool ExploreRules::translatable(uint32_t addr, int preferred_segment) const {
    return (addr & 1) == 0 && !excluded.count(addr) &&
           image.segment_of(addr, 2, preferred_segment) >= 0;
}

bool cannot_run(const Instruction& insn) {
    return insn.op == kOpInvalid || insn.op == kOpLdtlb || (insn.flags & kRowUnimplemented);
}

Function explore_function(uint32_t start, int segment, const std::set<uint32_t>& extra_roots,
                          const ExploreRules& rules) {
    // An explorer serves for one run, since run() moves the finished function out of it.
    return Explorer(start, segment, rules).run(extra_roots);
}

}  // namespace korvo::emitter
