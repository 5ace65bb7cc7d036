#include "emitter/access_windows.h"

#include <algorithm>
#include <array>

#include "emitter/mov_forms.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

bool is_pop(Op op) { return op == kOpMovbPop || op == kOpMovwPop || op == kOpMovlPop; }

// A register's value: a sum over values (see LinearTerms) plus a constant,
// modulo 2^32. Every register holds one: what is not a sum of others is a
// value of its own.
struct Linear {
    LinearTerms terms;
    uint32_t constant = 0;

    static Linear of_register(unsigned r) { return {{{r, 1u}}, 0}; }
    Linear plus(uint32_t c) const {
        Linear out = *this;
        out.constant += c;
        return out;
    }
    Linear times(uint32_t k) const {
        Linear out{{}, constant * k};
        for (const auto& [r, m] : terms) {
            if (m * k != 0) out.terms[r] = m * k;
        }
        return out;
    }
};

Linear sum(const Linear& a, const Linear& b) {
    Linear out = a;
    out.constant += b.constant;
    for (const auto& [r, m] : b.terms) {
        const uint32_t total = out.terms[r] + m;
        if (total == 0) {
            out.terms.erase(r);
        } else {
            out.terms[r] = total;
        }
    }
    return out;
}

// Moves the sums past instruction k of the block; `access` is its plain
// access. A register it writes with anything but a sum holds a value of
// its own from then on.
void step(std::array<Linear, kRegisterCount>& regs, size_t k, const Instruction& i, const PlainAccess& access) {
    const unsigned n = i.n, m = i.m;
    const Linear rn = regs[n], rm = regs[m];
    const uint16_t written = written_registers(i);
    // A load into the base leaves the loaded value there: only a move the
    // access alone makes is known.
    const bool moves_base = access.found && access.move != 0 && (written & (1u << access.base));
    const Linear moved = moves_base ? regs[access.base].plus(static_cast<uint32_t>(access.move)) : Linear{};
    for (unsigned r = 0; r < kRegisterCount; ++r) {
        if (written & (1u << r)) regs[r] = Linear::of_register(value_left(k, r));
    }
    if (moves_base) {
        regs[access.base] = moved;
        return;
    }
    switch (i.op) {
    case kOpMov: regs[n] = rm; break;
    case kOpMovImm: regs[n] = {{}, static_cast<uint32_t>(i.imm)}; break;
    case kOpAddImm: regs[n] = rn.plus(static_cast<uint32_t>(i.imm)); break;
    case kOpAdd: regs[n] = sum(rn, rm); break;
    case kOpSub: regs[n] = sum(rn, rm.times(0xFFFFFFFFu)); break;
    case kOpNeg: regs[n] = rm.times(0xFFFFFFFFu); break;
    case kOpDt: regs[n] = rn.plus(0xFFFFFFFFu); break;
    case kOpShll: regs[n] = rn.times(2); break;
    case kOpShll2: regs[n] = rn.times(4); break;
    case kOpShll8: regs[n] = rn.times(256); break;
    case kOpShll16: regs[n] = rn.times(65536); break;
    default: break;
    }
}

struct Access {
    uint32_t addr;
    uint32_t constant;  // the address, less its terms
    uint32_t size;
    bool write;
    PlainAccess how;    // its base register and offset
};

}  // namespace

PlainAccess plain_access(const sh4::Instruction& i) {
    using namespace korvo::sh4;
    const int32_t size = static_cast<int32_t>(move_size(i.op));
    switch (i.op) {
    case kOpStslPr: case kOpStslMach: case kOpStslMacl:
        return {true, i.n, -size, false, true, -size};
    case kOpLdslPr: case kOpLdslMach: case kOpLdslMacl: case kOpLdclGbr:
        return {true, i.m, 0, false, false, size};
    default: break;
    }
    const MovAddress a = mov_address(i);
    if (!a.found) return {};
    const bool push = i.op == kOpMovbPush || i.op == kOpMovwPush || i.op == kOpMovlPush;
    // A pop into its own base leaves the loaded value there, not a move.
    const bool pop = is_pop(i.op) && i.n != a.base;
    return {true, a.base, a.offset, a.plus_r0, a.write, push ? -size : pop ? size : 0};
}

AccessWindows plan_access_windows(const Block& b, const std::set<uint32_t>& skip) {
    std::array<Linear, kRegisterCount> regs;
    for (unsigned r = 0; r < kRegisterCount; ++r) regs[r] = Linear::of_register(r);
    std::map<LinearTerms, std::vector<Access>> by_terms;
    for (size_t k = 0; k < b.insns.size(); ++k) {
        const Decoded& d = b.insns[k];
        const Instruction& insn = d.insn;
        const PlainAccess access = plain_access(insn);
        if (access.found && !skip.count(d.addr)) {
            const Linear base = access.plus_r0 ? sum(regs[access.base], regs[0]) : regs[access.base];
            // Addresses of constants alone are the access planners' of
            // tables and literals, not a window's.
            if (!base.terms.empty()) {
                by_terms[base.terms].push_back({d.addr, base.constant + static_cast<uint32_t>(access.offset),
                                                move_size(insn.op), access.write, access});
            }
        }
        step(regs, k, insn, access);
    }
    // Per sum, the accesses near its first one.
    struct Group {
        const LinearTerms* terms;
        std::vector<Access> accesses;
        int64_t low = 0, high = 0;  // relative to the first access's constant
    };
    std::vector<Group> groups;
    for (const auto& [terms, accesses] : by_terms) {
        Group g{&terms, {}, 0, 0};
        const uint32_t first = accesses.front().constant;
        for (const Access& a : accesses) {
            const int64_t d = static_cast<int32_t>(a.constant - first);
            if (d < -kMaxWindowReach || d > kMaxWindowReach) continue;
            g.low = g.accesses.empty() ? d : std::min(g.low, d);
            g.high = g.accesses.empty() ? d + a.size : std::max(g.high, d + static_cast<int64_t>(a.size));
            g.accesses.push_back(a);
        }
        if (g.accesses.size() >= 2) groups.push_back(std::move(g));
    }
    // The sums with the most accesses, the lower one first on a tie.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& x, const Group& y) { return x.accesses.size() > y.accesses.size(); });
    if (groups.size() > kMaxAccessWindows) groups.resize(kMaxAccessWindows);
    std::sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) { return *x.terms < *y.terms; });

    AccessWindows plan;
    for (const Group& g : groups) {
        const uint32_t first = g.accesses.front().constant;
        AccessWindow window;
        window.terms = *g.terms;
        window.low = first + static_cast<uint32_t>(g.low);
        window.span = static_cast<uint32_t>(g.high - g.low);
        window.at_start = g.terms->rbegin()->first < kRegisterCount;
        const Access& opening = g.accesses.front();
        window.first_access = opening.addr;
        window.first_base = opening.how.base;
        window.first_plus_r0 = opening.how.plus_r0;
        window.first_offset = opening.how.offset;
        window.from_first = static_cast<int32_t>(g.low);
        for (const Access& a : g.accesses) {
            window.writes = window.writes || a.write;
            plan.accesses[a.addr] = {plan.windows.size(), static_cast<int32_t>(a.constant - window.low)};
        }
        plan.windows.push_back(window);
    }
    return plan;
}

}  // namespace korvo::emitter
