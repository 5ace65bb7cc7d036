#include "emitter/loop_windows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "emitter/instruction_printer.h"
#include "emitter/mov_forms.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

constexpr unsigned kRegisters = 16;
// Offsets beyond this are given up: the spans stay far inside 64 bits.
constexpr int64_t kMaxOffset = int64_t{1} << 33;

// Scales of a bound beyond this are given up.
constexpr int64_t kMaxScale = 1024;

// A general register's value during one iteration of a block: the sum of
// up to two registers' values at the block's start, a value in [low, high]
// and, with a `bound` register, a value in [0, scale * bound] (what AND
// with that register's value at the block's start leaves, shifted). Any
// representative of the offset modulo 2^32 describes the same 32-bit
// address; the span test only passes where no sum wrapped.
struct Form {
    bool known = false;
    std::array<int, 2> roots{-1, -1};
    int64_t low = 0, high = 0;
    int bound = -1;
    int64_t scale = 0;
    uint16_t ranged = 0;  // the ranged registers whose range the value relies on

    static Form of_register(unsigned r) { return {true, {static_cast<int>(r), -1}, 0, 0}; }
    static Form range(int64_t low, int64_t high) { return {true, {-1, -1}, low, high}; }
    static Form at_most(unsigned r) { return {true, {-1, -1}, 0, 0, static_cast<int>(r), 1}; }
    bool pure() const { return known && roots[0] < 0 && bound < 0; }
    // The register's own value at the block's start, plus a constant.
    bool single(int& root, int64_t& offset) const {
        if (!known || roots[0] < 0 || roots[1] >= 0 || low != high || bound >= 0) return false;
        root = roots[0];
        offset = low;
        return true;
    }
    bool is_root(unsigned r, int64_t& step) const {
        int root = -1;
        return single(root, step) && root == static_cast<int>(r);
    }
};

Form sum(const Form& a, const Form& b) {
    if (!a.known || !b.known) return {};
    Form out = a;
    for (int r : b.roots) {
        if (r < 0) continue;
        if (out.roots[0] < 0) {
            out.roots[0] = r;
        } else if (out.roots[1] < 0) {
            out.roots[1] = r;
        } else {
            return {};
        }
    }
    out.low += b.low;
    out.high += b.high;
    out.ranged |= b.ranged;
    if (out.low < -kMaxOffset || out.high > kMaxOffset) return {};
    if (b.bound >= 0) {
        if (out.bound >= 0 && out.bound != b.bound) return {};
        out.bound = b.bound;
        out.scale += b.scale;
        if (out.scale > kMaxScale) return {};
    }
    return out;
}

// A bounded value keeps its bound, scaled.
Form shifted_left(const Form& f, unsigned bits) {
    if (!f.known || f.roots[0] >= 0 || f.low < 0 || (f.high << bits) > 0xFFFFFFFFll) return {};
    Form out = Form::range(f.low << bits, f.high << bits);
    out.ranged = f.ranged;
    if (f.bound >= 0) {
        if ((f.scale << bits) > kMaxScale) return {};
        out.bound = f.bound;
        out.scale = f.scale << bits;
    }
    return out;
}

Form shifted_right(const Form& f, unsigned bits) {
    if (f.pure() && f.low >= 0 && f.high <= 0xFFFFFFFFll) {
        Form out = Form::range(f.low >> bits, f.high >> bits);
        out.ranged = f.ranged;
        return out;
    }
    return Form::range(0, 0xFFFFFFFFll >> bits);
}

// One access the instruction printer prints through load() or store(), with
// its address as a form of the registers before the instruction.
struct Access {
    bool found = false;
    Form address;
    unsigned size = 0;
    bool write = false;
};

// `fmov_bytes` is what an FMOV moves in the loop, 0 where that is unknown.
Access access_of(const Instruction& i, const std::array<Form, kRegisters>& forms, unsigned fmov_bytes) {
    const MovAddress mov = mov_address(i);
    const MovAddress a = mov.found || !fmov_bytes ? mov : fmov_address(i, fmov_bytes);
    if (!a.found) return {};
    const Form base = a.plus_r0 ? sum(forms[0], forms[a.base]) : forms[a.base];
    return {true, sum(base, Form::range(a.offset, a.offset)), mov.found ? move_size(i.op) : fmov_bytes, a.write};
}

// Moves the forms past one instruction that is not a transfer;
// `loop_writes` holds the registers the loop writes (AND bounds by the
// others only).
void step(std::array<Form, kRegisters>& forms, const Decoded& d, const CodeImage& image, int segment,
          uint16_t loop_writes, unsigned fmov_bytes) {
    const Instruction& i = d.insn;
    const unsigned n = i.n, m = i.m;
    const Form rn = forms[n], rm = forms[m];
    const unsigned size = move_size(i.op);
    const uint16_t written = written_registers(i);
    for (unsigned r = 0; r < kRegisters; ++r) {
        if (written & (1u << r)) forms[r] = {};
    }
    uint32_t literal = 0;
    switch (i.op) {
    case kOpMov: forms[n] = rm; break;
    case kOpMovImm: forms[n] = Form::range(i.imm, i.imm); break;
    case kOpMovwPc:
    case kOpMovlPc:
        if (fold_literal(image, segment, d, literal)) forms[n] = Form::range(literal, literal);
        break;
    case kOpAddImm: forms[n] = sum(rn, Form::range(i.imm, i.imm)); break;
    case kOpAdd: forms[n] = sum(rn, rm); break;
    case kOpSub:
        if (rm.pure() && rm.low == rm.high) forms[n] = sum(rn, Form::range(-rm.low, -rm.low));
        break;
    case kOpDt: forms[n] = sum(rn, Form::range(-1, -1)); break;
    case kOpExtub: forms[n] = Form::range(0, 0xFF); break;
    case kOpExtuw: forms[n] = Form::range(0, 0xFFFF); break;
    case kOpAndImm: forms[0] = Form::range(0, i.imm & 0xFF); break;
    case kOpAnd: {
        // The result is at most either operand.
        int root = -1;
        int64_t offset = 0;
        auto invariant = [&](const Form& f) {
            return f.single(root, offset) && offset == 0 && !(loop_writes & (1u << root));
        };
        for (const Form& operand : {rm, rn}) {
            if (operand.pure() && operand.low >= 0 && operand.high <= 0xFFFFFFFFll) {
                forms[n] = Form::range(0, operand.high);
                forms[n].ranged = operand.ranged;
            }
        }
        // An invariant bound is the tighter one, and relies on no range.
        if (invariant(rm) || invariant(rn)) forms[n] = Form::at_most(static_cast<unsigned>(root));
        break;
    }
    case kOpShll: forms[n] = shifted_left(rn, 1); break;
    case kOpShll2: forms[n] = shifted_left(rn, 2); break;
    case kOpShll8: forms[n] = shifted_left(rn, 8); break;
    case kOpShll16: forms[n] = shifted_left(rn, 16); break;
    case kOpShlr: forms[n] = shifted_right(rn, 1); break;
    case kOpShlr2: forms[n] = shifted_right(rn, 2); break;
    case kOpShlr8: forms[n] = shifted_right(rn, 8); break;
    case kOpShlr16: forms[n] = shifted_right(rn, 16); break;
    // The base moves by the access alone (a pop into its own base leaves
    // the loaded value there).
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
        forms[n] = sum(rn, Form::range(-int64_t{size}, -int64_t{size}));
        break;
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
        if (n != m) forms[m] = sum(rm, Form::range(size, size));
        break;
    case kOpFmovPush:
        if (fmov_bytes) forms[n] = sum(rn, Form::range(-int64_t{fmov_bytes}, -int64_t{fmov_bytes}));
        break;
    case kOpFmovPop:
        if (fmov_bytes) forms[m] = sum(rm, Form::range(fmov_bytes, fmov_bytes));
        break;
    default: break;
    }
}

// What an FMOV moves in every iteration of the loop: 4 or 8 bytes where
// the mode is known, and the same, at all its blocks and no instruction
// of the loop changes it; 0 otherwise.
unsigned fmov_bytes(const Function& fn, const std::set<uint32_t>& blocks, const std::map<uint32_t, FpuMode>& modes) {
    std::optional<uint32_t> bits;
    for (uint32_t start : blocks) {
        const auto mode = modes.find(start);
        if (mode == modes.end() || !mode->second.known || (bits && *bits != mode->second.bits)) return 0;
        bits = mode->second.bits;
        for (const Decoded& d : fn.blocks.at(start).insns) {
            const Op op = d.insn.op;
            if (op == kOpFschg || op == kOpFrchg || op == kOpLdsFpscr || op == kOpLdslFpscr) return 0;
        }
    }
    return bits && (*bits & kFpscrSz) ? 8 : 4;
}

// Whether the instruction leaves T alone (a conservative list).
bool leaves_t(Op op) {
    switch (op) {
    case kOpNop: case kOpMov: case kOpMovImm: case kOpMovwPc: case kOpMovlPc: case kOpMova: case kOpMovt:
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad: case kOpMovbStore: case kOpMovwStore: case kOpMovlStore:
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush: case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
    case kOpMovbLoadDisp: case kOpMovwLoadDisp: case kOpMovlLoadDisp: case kOpMovbStoreDisp:
    case kOpMovwStoreDisp: case kOpMovlStoreDisp: case kOpMovbLoadR0: case kOpMovwLoadR0: case kOpMovlLoadR0:
    case kOpMovbStoreR0: case kOpMovwStoreR0: case kOpMovlStoreR0:
    case kOpSwapb: case kOpSwapw: case kOpXtrct: case kOpAdd: case kOpAddImm: case kOpSub:
    case kOpAnd: case kOpAndImm: case kOpOr: case kOpOrImm: case kOpXor: case kOpXorImm: case kOpNot: case kOpNeg:
    case kOpExtsb: case kOpExtsw: case kOpExtub: case kOpExtuw:
    case kOpShll2: case kOpShll8: case kOpShll16: case kOpShlr2: case kOpShlr8: case kOpShlr16:
    case kOpShad: case kOpShld: case kOpMull: case kOpMulsw: case kOpMuluw: case kOpDmuls: case kOpDmulu:
    case kOpFldi0: case kOpFldi1: case kOpFmov: case kOpFmovLoad: case kOpFmovStore: case kOpFmovPop:
    case kOpFmovPush: case kOpFmovLoadR0: case kOpFmovStoreR0: case kOpFlds: case kOpFsts: case kOpFabs:
    case kOpFneg: case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv: case kOpFmac: case kOpFloat:
    case kOpFtrc: case kOpFsqrt: case kOpLdsFpul: case kOpStsFpul:
        return true;
    default: return false;
    }
}

// The loops of fn, nested ones too, in families of growing loops with one
// head each. A block that an edge goes back to heads the blocks on the
// cycles through that edge that pass neither end of it twice (those it
// reaches, and that reach the edge's source, without passing either end
// again); the family adds the cycles of its edges one by one, the smallest
// first. A block that goes back to itself is a family of its own.
using LoopFamily = std::pair<uint32_t, std::vector<std::set<uint32_t>>>;  // head, loops

std::vector<LoopFamily> loop_families(const Function& fn) {
    std::map<uint32_t, std::vector<uint32_t>> forward, backward;
    std::map<uint32_t, std::vector<uint32_t>> back_edges;  // by target: the sources
    for (const auto& [start, b] : fn.blocks) {
        for (uint32_t t : successors(b)) {
            forward[start].push_back(t);
            backward[t].push_back(start);
            if (t <= start) back_edges[t].push_back(start);
        }
    }
    // The blocks reached from `from` along `graph` without passing `head`
    // or `source`.
    auto reach = [](uint32_t from, uint32_t head, uint32_t source, std::map<uint32_t, std::vector<uint32_t>>& graph) {
        std::set<uint32_t> seen{from};
        std::vector<uint32_t> work{from};
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            if (at == head || (at == source && at != from)) continue;
            for (uint32_t next : graph[at]) {
                if (seen.insert(next).second) work.push_back(next);
            }
        }
        return seen;
    };
    std::vector<LoopFamily> out;
    for (const auto& [head, sources] : back_edges) {
        std::vector<std::set<uint32_t>> cycles;
        for (uint32_t source : sources) {
            if (source == head) {
                out.push_back({head, {{head}}});
                continue;
            }
            std::set<uint32_t> ahead;
            for (uint32_t next : forward[head]) {
                if (next == source) {
                    ahead.insert(source);
                    continue;
                }
                const std::set<uint32_t> r = reach(next, head, source, forward);
                ahead.insert(r.begin(), r.end());
            }
            std::set<uint32_t> cycle{head};
            for (uint32_t b : reach(source, head, source, backward)) {
                if (ahead.count(b)) cycle.insert(b);
            }
            cycles.push_back(cycle);
        }
        std::stable_sort(cycles.begin(), cycles.end(),
                         [](const auto& x, const auto& y) { return x.size() < y.size(); });
        std::vector<std::set<uint32_t>> family;
        for (const std::set<uint32_t>& cycle : cycles) {
            std::set<uint32_t> grown = family.empty() ? std::set<uint32_t>{} : family.back();
            grown.insert(cycle.begin(), cycle.end());
            if (family.empty() || grown != family.back()) family.push_back(grown);
        }
        if (!family.empty()) out.push_back({head, family});
    }
    return out;
}

// A conditional block's branch and the instruction that last set T before
// it (DT or a compare), with only instructions that leave T between them.
struct BranchTest {
    const Decoded* compare = nullptr;
    bool on_true = false;  // the branch is taken when T is set
};

std::optional<BranchTest> branch_test(const Block& b) {
    if (b.exit != Exit::kConditional) return {};
    const size_t branch = b.has_slot ? b.insns.size() - 2 : b.insns.size() - 1;
    const Op op = b.insns[branch].insn.op;
    for (size_t at = branch; at-- > 0;) {
        const Op setter = b.insns[at].insn.op;
        if (setter == kOpDt || setter == kOpCmpHi || setter == kOpCmpHs || setter == kOpCmpEq ||
            setter == kOpCmpEqImm) {
            return BranchTest{&b.insns[at], op == kOpBt || op == kOpBts};
        }
        if (!leaves_t(setter)) return {};
    }
    return {};
}

// The test of a single-block loop's branch back to its own start.
std::optional<BranchTest> self_loop_exit(const Block& b) {
    if (b.taken.kind != Edge::kInternal || b.taken.target != b.start) return {};
    return branch_test(b);
}

// What one run of a block does to the registers: their forms at its end,
// from their values at its start, and the registers it writes.
struct BlockEffect {
    std::array<Form, kRegisters> forms;
    uint16_t writes = 0;
};

struct LoopAccess {
    uint32_t addr;
    uint32_t block;
    Form address;
    unsigned size;
    bool write;
};

// An instruction of a loop's copy that reaches nothing but the registers
// (and the block's own branch): no memory, no runtime call, nothing that
// changes SR or FPSCR.
bool stays_in_registers(const CodeImage& image, int segment, const Decoded& d) {
    uint32_t literal = 0;
    switch (d.insn.op) {
    case kOpMovwPc:
    case kOpMovlPc: return fold_literal(image, segment, d, literal);
    case kOpMov: case kOpMovImm: case kOpMova: case kOpMovt: case kOpSwapb: case kOpSwapw: case kOpXtrct:
    case kOpAdd: case kOpAddImm: case kOpAddc: case kOpAddv: case kOpSub: case kOpSubc: case kOpSubv:
    case kOpNeg: case kOpNegc: case kOpAnd: case kOpAndImm: case kOpOr: case kOpOrImm: case kOpXor:
    case kOpXorImm: case kOpNot: case kOpTst: case kOpTstImm: case kOpCmpEq: case kOpCmpEqImm: case kOpCmpGe:
    case kOpCmpGt: case kOpCmpHi: case kOpCmpHs: case kOpCmpPl: case kOpCmpPz: case kOpCmpStr: case kOpDt:
    case kOpExtsb: case kOpExtsw: case kOpExtub: case kOpExtuw: case kOpShll: case kOpShlr: case kOpShll2:
    case kOpShlr2: case kOpShll8: case kOpShlr8: case kOpShll16: case kOpShlr16: case kOpShal: case kOpShar:
    case kOpShad: case kOpShld: case kOpRotl: case kOpRotr: case kOpRotcl: case kOpRotcr: case kOpNop:
    case kOpClrt: case kOpSett: case kOpMull: case kOpMulsw: case kOpMuluw: case kOpDmuls: case kOpDmulu:
    case kOpClrmac: case kOpStsMach: case kOpStsMacl: case kOpLdsMach: case kOpLdsMacl: case kOpDiv0s:
    case kOpDiv0u: case kOpDiv1: case kOpBf: case kOpBt: case kOpBfs: case kOpBts: case kOpBra:
    // Floating point between registers (FPUL and the XF bank included):
    // host arithmetic in the mode FPSCR gives, which none of these change.
    case kOpFldi0: case kOpFldi1: case kOpFmov: case kOpFlds: case kOpFsts: case kOpFabs: case kOpFneg:
    case kOpFadd: case kOpFsub: case kOpFmul: case kOpFdiv: case kOpFmac: case kOpFcmpEq: case kOpFcmpGt:
    case kOpFloat: case kOpFtrc: case kOpFsqrt: case kOpFsrra: case kOpFcnvsd: case kOpFcnvds: case kOpFipr:
    case kOpFtrv: case kOpFsca: case kOpLdsFpul: case kOpStsFpul: case kOpStsFpscr:
        return true;
    default: return false;
    }
}

// A loop of several blocks whose passes each run from `head` along paths
// without cycles back to it: a DT counter that every pass runs once, in a
// block whose branch leaves the loop once it reaches zero, counts the
// passes; a register that every path of a pass moves by the same constant,
// each block by a constant of its own, is then an induction register, with
// its move from the head to each block. Sets `loop.trip` and the roots;
// returns the blocks that every pass runs (none when nothing applies).
std::set<uint32_t> plan_passes(const Function& fn, const std::set<uint32_t>& blocks, uint32_t head,
                               uint16_t written, const std::map<uint32_t, BlockEffect>& effects, WindowLoop& loop) {
    std::map<uint32_t, std::vector<uint32_t>> next;  // the edges of a pass
    std::set<uint32_t> latches;                      // blocks that go back to the head
    for (uint32_t start : blocks) {
        for (uint32_t t : successors(fn.blocks.at(start))) {
            if (!blocks.count(t)) continue;
            if (t == head) {
                latches.insert(start);
            } else {
                next[start].push_back(t);
            }
        }
    }
    // The blocks in an order where each follows all that lead to it; a
    // cycle that avoids the head gives up.
    std::vector<uint32_t> order;
    std::map<uint32_t, int> seen;  // 1 while on the path, 2 once done
    bool cyclic = false;
    std::function<void(uint32_t)> visit = [&](uint32_t b) {
        seen[b] = 1;
        for (uint32_t t : next[b]) {
            if (seen[t] == 1) cyclic = true;
            if (!seen[t]) visit(t);
        }
        seen[b] = 2;
        order.push_back(b);
    };
    if (!blocks.count(head)) return {};
    visit(head);
    if (cyclic || order.size() != blocks.size() || latches.empty()) return {};
    std::reverse(order.begin(), order.end());
    // Whether every pass runs a block: without it no latch is reached.
    auto every_pass = [&](uint32_t avoid) {
        if (avoid == head) return true;
        std::set<uint32_t> reached{head};
        std::vector<uint32_t> work{head};
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            if (latches.count(at)) return false;
            for (uint32_t t : next[at]) {
                if (t != avoid && reached.insert(t).second) work.push_back(t);
            }
        }
        return true;
    };
    std::set<uint32_t> always;
    for (uint32_t b : blocks) {
        if (every_pass(b)) always.insert(b);
    }
    // The counter: the only write to its register in the loop, a DT whose
    // T the block's branch takes out of the loop.
    std::optional<unsigned> counter;
    for (uint32_t start : always) {
        const Block& b = fn.blocks.at(start);
        const std::optional<BranchTest> test = branch_test(b);
        if (!test || test->compare->insn.op != kOpDt) continue;
        const bool taken_in = b.taken.kind == Edge::kInternal && blocks.count(b.taken.target);
        const bool next_in = b.next.kind == Edge::kInternal && blocks.count(b.next.target);
        if (test->on_true ? (taken_in || !next_in) : (!taken_in || next_in)) continue;
        const Decoded* dt = test->compare;
        const unsigned c = dt->insn.n;
        bool only = true;
        for (uint32_t other : blocks) {
            for (const Decoded& d : fn.blocks.at(other).insns) {
                if (&d != dt && (written_registers(d.insn) & (1u << c))) only = false;
            }
        }
        if (only) {
            counter = c;
            break;
        }
    }
    if (!counter) return {};
    loop.counter = counter;
    bool any = false;
    for (unsigned r = 0; r < kRegisters; ++r) {
        if (!(written & (1u << r)) || loop.roots.count(r) || r == *counter) continue;
        std::map<uint32_t, int64_t> prefix{{head, 0}};
        std::optional<int64_t> step;
        bool moves_alike = true;
        for (uint32_t b : order) {
            // A constant move, or none.
            int64_t delta = 0;
            if (!effects.at(b).forms[r].is_root(r, delta) || !prefix.count(b)) {
                moves_alike = false;
                break;
            }
            const int64_t out = prefix[b] + delta;
            for (uint32_t t : next[b]) {
                const auto [it, added] = prefix.emplace(t, out);
                moves_alike = moves_alike && it->second == out;
            }
            if (latches.count(b)) {
                moves_alike = moves_alike && (!step || *step == out);
                step = out;
            }
        }
        if (!moves_alike || !step || *step == 0 || *step < -128 || *step > 128) continue;
        loop.roots[r] = {LoopRoot::kInduction, static_cast<int32_t>(*step), 0, 0, prefix};
        any = true;
    }
    if (!any) return {};
    loop.trip = {LoopTrip::kCounter, *counter};
    return always;
}

// Plans one loop; empty `direct` when nothing in it can go straight to RAM.
WindowLoop plan_loop(const Function& fn, const CodeImage& image, const std::set<uint32_t>& blocks,
                     const std::map<uint32_t, FpuMode>& modes, uint32_t head) {
    WindowLoop loop;
    loop.blocks = blocks;
    const unsigned fmov = fmov_bytes(fn, blocks, modes);
    uint16_t written = 0;
    for (uint32_t start : blocks) {
        for (const Decoded& d : fn.blocks.at(start).insns) written |= written_registers(d.insn);
    }
    std::map<uint32_t, BlockEffect> effects;
    for (uint32_t start : blocks) {
        BlockEffect& e = effects[start];
        for (unsigned r = 0; r < kRegisters; ++r) e.forms[r] = Form::of_register(r);
        for (const Decoded& d : fn.blocks.at(start).insns) {
            e.writes |= written_registers(d.insn);
            step(e.forms, d, image, fn.segment, written, fmov);
        }
    }
    // A register every block that writes it leaves in a constant range
    // stays there from block to block, once it starts there.
    std::array<std::optional<uint32_t>, kRegisters> most;
    uint16_t unranged = 0;
    for (const auto& [start, e] : effects) {
        for (unsigned r = 0; r < kRegisters; ++r) {
            if (!(e.writes & (1u << r))) continue;
            const Form& f = e.forms[r];
            if (f.pure() && f.low >= 0 && f.high <= 0xFFFFFFFFll) {
                most[r] = std::max(most[r].value_or(0), static_cast<uint32_t>(f.high));
            } else {
                unranged |= static_cast<uint16_t>(1u << r);
            }
        }
    }
    std::map<unsigned, uint32_t> ranged;
    for (unsigned r = 0; r < kRegisters; ++r) {
        if (most[r] && !(unranged & (1u << r))) ranged[r] = *most[r];
    }
    // The accesses, each block from the registers at its start, the ranged
    // ones as their range; `forms` ends as the last block leaves them.
    std::vector<LoopAccess> accesses;
    std::array<Form, kRegisters> forms;
    std::set<uint32_t> index_r0;
    for (uint32_t start : blocks) {
        for (unsigned r = 0; r < kRegisters; ++r) forms[r] = Form::of_register(r);
        for (const auto& [r, most_value] : ranged) {
            forms[r] = Form::range(0, most_value);
            forms[r].ranged = static_cast<uint16_t>(1u << r);
        }
        for (const Decoded& d : fn.blocks.at(start).insns) {
            const Access a = access_of(d.insn, forms, fmov);
            if (a.found && a.address.known) accesses.push_back({d.addr, start, a.address, a.size, a.write});
            const MovAddress mov = mov_address(d.insn);
            int root = -1;
            int64_t offset = 0;
            if (mov.found && mov.plus_r0 && forms[mov.base].single(root, offset) && offset == 0 &&
                !(written & (1u << root)) && forms[0].pure() && forms[0].low >= 0 && forms[0].high <= 0xFFFFFFFFll) {
                index_r0.insert(d.addr);
            }
            step(forms, d, image, fn.segment, written, fmov);
        }
    }
    for (unsigned r = 0; r < kRegisters; ++r) {
        if (!(written & (1u << r))) loop.roots[r] = {};
    }
    // A single block: `forms` holds what one iteration does to each register.
    if (blocks.size() == 1) {
        const Block& b = fn.blocks.at(*blocks.begin());
        const std::optional<BranchTest> exit = self_loop_exit(b);
        const Instruction* compare = exit ? &exit->compare->insn : nullptr;
        // T after the compare names the register it tests, unchanged until
        // the block's end.
        auto untouched_after = [&](unsigned r) {
            bool after = false;
            for (const Decoded& d : b.insns) {
                if (after && (written_registers(d.insn) & (1u << r))) return false;
                if (&d == exit->compare) after = true;
            }
            return true;
        };
        // DT alone may move the counter.
        if (compare && compare->op == kOpDt && !exit->on_true) {
            const unsigned c = compare->n;
            const bool only_dt = std::all_of(b.insns.begin(), b.insns.end(), [&](const Decoded& d) {
                return &d == exit->compare || !(written_registers(d.insn) & (1u << c));
            });
            if (only_dt) {
                loop.trip = {LoopTrip::kCounter, c};
                loop.counter = c;
            }
        }
        auto step_of = [&](unsigned r, int64_t& step) {
            return !loop.roots.count(r) && forms[r].is_root(r, step) && step != 0 && step >= -128 && step <= 128;
        };
        // CMP/EQ ends the loop (BF) once a register moving by a constant
        // reaches an invariant or a constant.
        if (compare && (compare->op == kOpCmpEq || compare->op == kOpCmpEqImm) && !exit->on_true) {
            std::array<Form, kRegisters> at = forms;
            for (unsigned r = 0; r < kRegisters; ++r) at[r] = Form::of_register(r);
            for (const Decoded& d : b.insns) {
                if (&d == exit->compare) break;
                step(at, d, image, fn.segment, written, fmov);
            }
            auto moving = [&](const Form& f, int64_t& step) {
                int root = -1;
                int64_t offset = 0;
                return f.single(root, offset) && step_of(static_cast<unsigned>(root), step);
            };
            const Form x = compare->op == kOpCmpEqImm ? at[0] : at[compare->n];
            const Form y = compare->op == kOpCmpEqImm ? Form::range(compare->imm, compare->imm) : at[compare->m];
            for (const auto& [mover, other] : {std::pair(x, y), std::pair(y, x)}) {
                int64_t step = 0;
                if (!moving(mover, step)) continue;
                LoopTrip trip{LoopTrip::kEquals, static_cast<unsigned>(mover.roots[0]), mover.low,
                              static_cast<int32_t>(step)};
                int root = -1;
                int64_t offset = 0;
                if (other.pure() && other.low == other.high) {
                    trip.against_constant = true;
                    trip.constant = static_cast<uint32_t>(other.low);
                } else if (other.single(root, offset) && !(written & (1u << root))) {
                    trip.other = static_cast<unsigned>(root);
                    trip.offset -= offset;
                } else {
                    continue;
                }
                loop.trip = trip;
                break;
            }
        }
        for (unsigned r = 0; r < kRegisters; ++r) {
            int64_t step = 0;
            if (loop.roots.count(r) || !forms[r].is_root(r, step)) continue;
            if (step == 0) {
                loop.roots[r] = {};
            } else if (loop.trip.kind != LoopTrip::kNone && step_of(r, step)) {
                loop.roots[r] = {LoopRoot::kInduction, static_cast<int32_t>(step), 0};
            }
        }
        // CMP/HI Rm,Rn sets T when Rn > Rm, CMP/HS when Rn >= Rm; the loop
        // goes on while that is false (BF), or true with the operands
        // swapped (BT): the register compared is then at most the other.
        if (compare && (compare->op == kOpCmpHi || compare->op == kOpCmpHs)) {
            const unsigned moving = exit->on_true ? compare->m : compare->n;
            const unsigned limit = exit->on_true ? compare->n : compare->m;
            if (moving != limit && !(written & (1u << limit)) && !loop.roots.count(moving) &&
                untouched_after(moving)) {
                loop.roots[moving] = {LoopRoot::kBounded, 0, limit};
            }
        }
    }
    const std::set<uint32_t> always =
        blocks.size() > 1 ? plan_passes(fn, blocks, head, written, effects, loop) : std::set<uint32_t>{};
    // One span per set of registers the covered accesses go through (and
    // bound, which must be invariant).
    using SpanKey = std::tuple<std::vector<unsigned>, int, int64_t>;
    std::map<SpanKey, LoopSpan> spans;
    std::map<uint32_t, SpanKey> span_of;
    uint16_t ranged_used = 0;
    for (const LoopAccess& a : accesses) {
        std::vector<unsigned> roots;
        bool usable = true;
        for (int r : a.address.roots) {
            if (r < 0) continue;
            usable = usable && loop.roots.count(static_cast<unsigned>(r));
            roots.push_back(static_cast<unsigned>(r));
        }
        const int bound = a.address.bound;
        if (bound >= 0) {
            const auto root = loop.roots.find(static_cast<unsigned>(bound));
            usable = usable && root != loop.roots.end() && root->second.kind == LoopRoot::kInvariant;
        }
        if (!usable) continue;
        std::sort(roots.begin(), roots.end());
        // Spans start from the registers at the head: a block's own are
        // those moved by the pass so far.
        int64_t moved = 0;
        for (unsigned r : roots) {
            const LoopRoot& root = loop.roots.at(r);
            if (!root.prefix.empty()) moved += root.prefix.at(a.block);
        }
        const int64_t low = a.address.low + moved, end = a.address.high + a.size + moved;
        const SpanKey key{roots, bound, a.address.scale};
        auto [it, added] = spans.try_emplace(key, LoopSpan{roots, low, end, a.write, bound, a.address.scale});
        if (!added) {
            it->second.low = std::min(it->second.low, low);
            it->second.end = std::max(it->second.end, end);
            it->second.writes = it->second.writes || a.write;
        }
        span_of.emplace(a.addr, key);
        ranged_used |= a.address.ranged;
        if (always.count(a.block)) ++loop.every_pass;
    }
    std::map<SpanKey, size_t> index;
    for (auto& [key, span] : spans) {
        index[key] = loop.spans.size();
        loop.spans.push_back(span);
    }
    for (const auto& [addr, key] : span_of) {
        loop.direct[addr] = index.at(key);
        if (index_r0.count(addr)) loop.index_r0.insert(addr);
    }
    // Only the registers the spans use are tested.
    std::set<unsigned> used;
    for (const LoopSpan& s : loop.spans) {
        if (s.bound >= 0) used.insert(static_cast<unsigned>(s.bound));
        for (unsigned r : s.roots) {
            used.insert(r);
            const LoopRoot& root = loop.roots.at(r);
            if (root.kind == LoopRoot::kBounded) used.insert(root.limit);
        }
    }
    std::erase_if(loop.roots, [&](const auto& entry) { return !used.count(entry.first); });
    for (const auto& [r, most_value] : ranged) {
        if (ranged_used & (1u << r)) loop.roots[r] = {LoopRoot::kRanged, 0, 0, most_value};
    }
    loop.head = head;
    loop.sealed = loop.trip.kind != LoopTrip::kNone || loop.counter;
    for (uint32_t start : blocks) {
        const Block& b = fn.blocks.at(start);
        loop.pass_cycles += b.insns.size() + 1;
        for (const Decoded& d : b.insns) {
            if (!loop.direct.count(d.addr) && !stays_in_registers(image, fn.segment, d)) loop.sealed = false;
        }
    }
    return loop;
}

// Each way into a copy tests every span once; an iteration of a loop of
// several blocks may pass few of its accesses, and the loop may run only a
// few times: such a loop needs more covered accesses than spans, or as many
// in blocks that every pass runs. A single block reaches all its accesses on
// every iteration.
bool pays_off(const WindowLoop& loop) {
    if (loop.direct.empty()) return false;
    return loop.blocks.size() == 1 || loop.direct.size() > loop.spans.size() ||
           loop.every_pass >= loop.spans.size();
}

bool loop_qualifies(const Function& fn, const std::set<uint32_t>& blocks, const std::set<uint32_t>& excluded) {
    size_t instructions = 0;
    for (uint32_t start : blocks) {
        if (excluded.count(start)) return false;
        const Block& b = fn.blocks.at(start);
        if (b.exit != Exit::kFallThrough && b.exit != Exit::kBranch && b.exit != Exit::kConditional) return false;
        instructions += b.insns.size();
    }
    return instructions <= kMaxLoopInstructions;
}

// The register's value as the test reads it, and widened to 64 bits.
std::string raw(unsigned r, const RegisterState& state) {
    return state[r] == Held::kContext ? "ctx." + context_field(r) : local_name(r);
}
std::string value(unsigned r, const RegisterState& state) { return "int64_t{" + raw(r, state) + "}"; }

std::string offset(int64_t v) { return v < 0 ? " - " + std::to_string(-v) : " + " + std::to_string(v); }

}  // namespace

LoopWindows::LoopWindows(const Function& fn, const CodeImage& image, const std::set<uint32_t>& excluded,
                         const std::map<uint32_t, FpuMode>& modes, std::string suffix)
    : suffix_(std::move(suffix)) {
    std::map<uint32_t, std::vector<uint32_t>> preds;
    for (const auto& [start, b] : fn.blocks) {
        for (uint32_t t : successors(b)) preds[t].push_back(start);
    }
    // Inner loops first: the families by their smallest loop. Of each the
    // largest loop that qualifies; a block belongs to one copy at most.
    std::vector<LoopFamily> families = loop_families(fn);
    std::stable_sort(families.begin(), families.end(),
                     [](const auto& x, const auto& y) { return x.second.front().size() < y.second.front().size(); });
    for (const auto& [head, family] : families) {
        std::optional<WindowLoop> chosen;
        for (auto it = family.rbegin(); it != family.rend() && !chosen; ++it) {
            const std::set<uint32_t>& blocks = *it;
            if (!loop_qualifies(fn, blocks, excluded)) continue;
            if (std::any_of(blocks.begin(), blocks.end(), [&](uint32_t b) { return block_loop_.count(b); })) continue;
            WindowLoop loop = plan_loop(fn, image, blocks, modes, head);
            if (pays_off(loop)) chosen = std::move(loop);
        }
        if (!chosen) continue;
        WindowLoop& loop = *chosen;
        const std::set<uint32_t>& blocks = loop.blocks;
        for (uint32_t b : blocks) {
            const Block& block = fn.blocks.at(b);
            const uint32_t last = block.insns[block.has_slot ? block.insns.size() - 2 : block.insns.size() - 1].addr;
            for (uint32_t t : successors(block)) {
                if (blocks.count(t) && t <= last) loop.tested.insert(t);
            }
            if (b == fn.start || std::any_of(preds[b].begin(), preds[b].end(),
                                             [&](uint32_t p) { return !blocks.count(p); })) {
                loop.tested.insert(b);
            }
        }
        // What a way in elsewhere than at the head runs before the head.
        std::vector<uint32_t> work;
        for (uint32_t b : loop.tested) {
            if (b != loop.head && loop.peeled.insert(b).second) work.push_back(b);
        }
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            for (uint32_t t : successors(fn.blocks.at(at))) {
                if (t != loop.head && blocks.count(t) && loop.peeled.insert(t).second) work.push_back(t);
            }
        }
        for (uint32_t b : blocks) block_loop_[b] = loops_.size();
        tested_.insert(loop.tested.begin(), loop.tested.end());
        for (const auto& entry : loop.direct) direct_[entry.first] = base_name(loop);
        index_r0_.insert(loop.index_r0.begin(), loop.index_r0.end());
        loops_.push_back(std::move(loop));
    }
}

const WindowLoop* LoopWindows::loop_of(uint32_t block) const {
    const auto at = block_loop_.find(block);
    return at == block_loop_.end() ? nullptr : &loops_[at->second];
}

std::string LoopWindows::route(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const {
    const WindowLoop* loop = loop_of(target);
    if (!loop) return plain;
    const bool inside = loop_of(from) == loop;
    if (from_copy && inside) return copy_label(target);
    // Ordinary code of a loop stays there (it runs after a resume or where
    // the test failed); a way in from outside goes through the test.
    if (!inside && loop->tested.count(target)) return test_label(target);
    return plain;
}

std::string LoopWindows::after_yield(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const {
    const WindowLoop* loop = loop_of(target);
    if (loop && loop->tested.count(target) && (from_copy || loop_of(from) != loop)) return test_label(target);
    return plain;
}

std::string LoopWindows::test(const WindowLoop& loop, uint32_t block, const RegisterState& state,
                              const std::string& plain) const {
    std::vector<std::string> conditions;
    for (const auto& [r, root] : loop.roots) {
        if (root.kind == LoopRoot::kBounded) conditions.push_back(value(r, state) + " <= " + value(root.limit, state));
        if (root.kind == LoopRoot::kRanged) conditions.push_back(value(r, state) + " <= " + std::to_string(root.most));
    }
    // The iterations after this one, for the registers that move.
    const std::string rest = test_label(block) + "_rest";
    std::string rest_value;
    const LoopTrip& trip = loop.trip;
    if (trip.kind == LoopTrip::kEquals) {
        // The loop ends at the first iteration whose compared value equals
        // the other; it never does unless their distance is a multiple of
        // the step.
        const std::string other = trip.against_constant ? hex_constant(trip.constant) : raw(trip.other, state);
        const std::string mover = raw(trip.reg, state) + " + " + hex_constant(static_cast<uint32_t>(trip.offset));
        const std::string distance = trip.step > 0 ? "static_cast<uint32_t>(" + other + " - (" + mover + "))"
                                                   : "static_cast<uint32_t>(" + mover + " - " + other + ")";
        const std::string step = std::to_string(trip.step < 0 ? -trip.step : trip.step);
        conditions.push_back(distance + " % " + step + " == 0");
        rest_value = "int64_t{" + distance + " / " + step + "}";
    } else if (loop.counter) {
        // DT's register holds the passes left, 0 meaning 2^32 (a counted
        // trip's register is the counter).
        rest_value = "int64_t{static_cast<uint32_t>(" + raw(*loop.counter, state) + " - 1u)}";
    }
    const bool seals = loop.sealed && block == loop.head;
    bool uses_rest = false;
    std::string first_of_all;  // the first span's lowest byte
    for (size_t k = 0; k < loop.spans.size(); ++k) {
        const LoopSpan& span = loop.spans[k];
        std::string first, end;
        auto add = [](std::string& to, const std::string& term) { to += (to.empty() ? "" : " + ") + term; };
        for (unsigned r : span.roots) {
            const LoopRoot& root = loop.roots.at(r);
            // An induction register of several blocks, as it was at the
            // head's start in this pass.
            const int64_t moved = root.prefix.empty() ? 0 : root.prefix.at(block);
            const std::string v = value(r, state) + (moved ? offset(-moved) : std::string());
            switch (root.kind) {
            case LoopRoot::kInvariant:
                add(first, v);
                add(end, v);
                break;
            case LoopRoot::kInduction: {
                const std::string moves = rest + " * " + std::to_string(root.step < 0 ? -root.step : root.step);
                add(first, root.step < 0 ? v + " - " + moves : v);
                add(end, root.step > 0 ? v + " + " + moves : v);
                uses_rest = true;
                break;
            }
            case LoopRoot::kBounded: add(end, value(root.limit, state)); break;
            case LoopRoot::kRanged: break;  // folded into the span's offsets
            }
        }
        if (span.bound >= 0) {
            add(end, value(static_cast<unsigned>(span.bound), state) + " * " + std::to_string(span.scale));
        }
        if (first.empty()) first = "int64_t{0}";
        if (end.empty()) end = "int64_t{0}";
        conditions.push_back(std::string("ram_span(") + (span.writes ? "write_mask" : "read_mask") + ", " + first +
                             offset(span.low) + ", " + end + offset(span.end) + ")");
        // The spans share the view of the first, and its base: one local
        // instead of one per span leaves the loop's registers to the guest's.
        if (k == 0) {
            first_of_all = first + offset(span.low);
        } else {
            conditions.push_back("same_ram_view(" + first_of_all + ", " + first + offset(span.low) + ")");
        }
    }
    std::string all;
    for (const std::string& c : conditions) all += (all.empty() ? "" : " && ") + c;
    std::string out = test_label(block) + ": __attribute__((unused));\n";
    out += "    {\n";
    if (uses_rest || seals) out += "        const int64_t " + rest + " = " + rest_value + ";\n";
    out += "        if (" + all + ") {\n";
    out += "            " + base_name(loop) + " = ram_view_base(ram, " + first_of_all + ");\n";
    // Every check inside the loop would find the time short of the next
    // event, even one in the last pass.
    if (seals) {
        out += "            if (cycles + static_cast<uint64_t>(" + rest + " + 1) * " +
               std::to_string(loop.pass_cycles) + "u < ctx.next_event) goto " + sealed_label(block) + ";\n";
    }
    out += "            goto " + (block == loop.head ? copy_label(block) : peeled_label(block)) + ";\n";
    out += "        }\n";
    out += "    }\n";
    out += "    goto " + plain + ";\n";
    return out;
}

std::string LoopWindows::base_name(const WindowLoop& loop) const {
    char text[48];
    std::snprintf(text, sizeof text, "loop_base_%08x", *loop.blocks.begin());
    return text + suffix_;
}

std::string LoopWindows::declarations() const {
    std::string out;
    for (const WindowLoop& loop : loops_) out += "    [[maybe_unused]] uintptr_t " + base_name(loop) + " = 0;\n";
    return out;
}

std::string LoopWindows::copy_label(uint32_t block) const {
    char text[32];
    std::snprintf(text, sizeof text, "block_%08x", block);
    return text + suffix_ + "_ram";
}

std::string LoopWindows::sealed_label(uint32_t block) const { return copy_label(block) + "_sealed"; }

std::string LoopWindows::peeled_label(uint32_t block) const { return copy_label(block) + "_peeled"; }

std::string LoopWindows::inside_label(LoopCopy copy, uint32_t target) const {
    switch (copy) {
    case LoopCopy::kChecked: break;
    case LoopCopy::kSealed: return sealed_label(target);
    case LoopCopy::kPeeled: return target == loop_of(target)->head ? copy_label(target) : peeled_label(target);
    }
    return copy_label(target);
}

std::string LoopWindows::test_label(uint32_t block) const {
    char text[32];
    std::snprintf(text, sizeof text, "loop_test_%08x", block);
    return text + suffix_;
}

}  // namespace korvo::emitter
