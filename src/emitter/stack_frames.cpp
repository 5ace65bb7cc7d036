#include "emitter/stack_frames.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "emitter/access_windows.h"
#include "emitter/mov_forms.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;
using Depth = std::optional<int32_t>;  // none: R15 no longer a known distance from the start

constexpr unsigned kStack = 15;

// R15 after the instruction, given R15 before it.
Depth step(const Instruction& i, Depth depth) {
    if (!depth || !(written_registers(i) & (1u << kStack))) return depth;
    if (i.op == kOpAddImm && i.n == kStack) return *depth + i.imm;
    const PlainAccess a = plain_access(i);
    if (a.found && a.base == kStack && a.move != 0) return *depth + a.move;
    return std::nullopt;
}

// The blocks control goes on to from b, its jump table's targets included.
std::vector<uint32_t> onward(const Function& fn, const Block& b) {
    std::vector<uint32_t> out = successors(b);
    for (uint32_t t : table_targets(fn, b)) out.push_back(t);
    std::erase_if(out, [&](uint32_t t) { return !fn.blocks.count(t); });
    return out;
}

}  // namespace

StackFrame plan_stack_frame(const Function& fn) {
    // R15 at each block's start, over every way in from the start; ways
    // that disagree leave it unknown.
    std::map<uint32_t, Depth> in{{fn.start, 0}};
    std::deque<uint32_t> work{fn.start};
    while (!work.empty()) {
        const uint32_t at = work.front();
        work.pop_front();
        const Block& b = fn.blocks.at(at);
        Depth depth = in.at(at);
        for (const Decoded& d : b.insns) depth = step(d.insn, depth);
        for (uint32_t next : onward(fn, b)) {
            auto [it, added] = in.emplace(next, depth);
            if (!added) {
                if (it->second == depth || !it->second) continue;
                it->second = std::nullopt;
            }
            work.push_back(next);
        }
    }

    struct Covered {
        uint32_t addr;
        int32_t depth;
        int64_t first;  // its first byte, relative to the start's R15
        bool write;
    };
    std::vector<Covered> covered;
    int64_t low = 0, high = 0;
    for (const auto& [start, depth_in] : in) {
        if (!depth_in) continue;
        Depth depth = depth_in;
        // R0 where the block set it to a constant: an @(R0,R15) access
        // beyond the reach of a displacement.
        std::optional<int32_t> r0;
        for (const Decoded& d : fn.blocks.at(start).insns) {
            const PlainAccess a = plain_access(d.insn);
            if (depth && a.found && a.base == kStack && (!a.plus_r0 || r0)) {
                const int64_t first = int64_t{*depth} + a.offset + (a.plus_r0 ? *r0 : 0);
                const int64_t end = first + move_size(d.insn.op);
                low = covered.empty() ? first : std::min(low, first);
                high = covered.empty() ? end : std::max(high, end);
                covered.push_back({d.addr, *depth, first, a.write});
            }
            depth = step(d.insn, depth);
            if (d.insn.op == kOpMovImm && d.insn.n == 0) {
                r0 = d.insn.imm;
            } else if (written_registers(d.insn) & 1u) {
                r0.reset();
            }
        }
    }
    // A push and a pop gain nothing from a test of their own.
    if (covered.size() < 3 || high - low > kMaxStackFrame) return {};
    StackFrame frame;
    frame.low = static_cast<int32_t>(low);
    frame.span = static_cast<uint32_t>(high - low);
    // A delay slot that is also a branch target stands in two blocks; where
    // its address differs between them, it keeps its usual sequence.
    std::set<uint32_t> conflicting;
    for (const Covered& c : covered) {
        const auto [it, added] = frame.accesses.emplace(c.addr, StackAccess{c.depth, static_cast<int32_t>(c.first - low)});
        if (!added && (it->second.depth != c.depth || it->second.offset != c.first - low)) conflicting.insert(c.addr);
        frame.writes = frame.writes || c.write;
    }
    for (uint32_t addr : conflicting) frame.accesses.erase(addr);

    return frame;
}

}  // namespace korvo::emitter
