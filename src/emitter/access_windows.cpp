#include "emitter/access_windows.h"

#include <algorithm>
#include <array>

#include "emitter/mov_forms.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

constexpr unsigned kRegisters = 16;

bool is_pop(Op op) { return op == kOpMovbPop || op == kOpMovwPop || op == kOpMovlPop; }

// The one plain access an instruction makes through a base register, and
// how it moves that register.
struct PlainAccess {
    bool found = false;
    unsigned base = 0;
    int32_t offset = 0;  // relative to the base before the instruction
    bool write = false;
    int32_t move = 0;    // of the base, when nothing else writes it
};

PlainAccess plain_access(const Instruction& i) {
    const int32_t size = static_cast<int32_t>(move_size(i.op));
    switch (i.op) {
    case kOpStslPr: case kOpStslMach: case kOpStslMacl:
        return {true, i.n, -size, true, -size};
    case kOpLdslPr: case kOpLdslMach: case kOpLdslMacl: case kOpLdclGbr:
        return {true, i.m, 0, false, size};
    default: break;
    }
    const MovAddress a = mov_address(i);
    if (!a.found || a.plus_r0) return {};
    const bool push = i.op == kOpMovbPush || i.op == kOpMovwPush || i.op == kOpMovlPush;
    return {true, a.base, a.offset, a.write, push ? -size : is_pop(i.op) ? size : 0};
}

struct Access {
    uint32_t addr;
    int32_t offset;  // relative to the base at the block's start
    uint32_t size;
    bool write;
};

// One register's accesses up to the first instruction that leaves it unknown.
struct Track {
    bool known = true;
    int32_t delta = 0;  // the register now, relative to its value at the block's start
    std::vector<Access> accesses;
};

}  // namespace

AccessWindows plan_access_windows(const Block& b, const std::set<uint32_t>& skip) {
    std::array<Track, kRegisters> tracks;
    for (const Decoded& d : b.insns) {
        const Instruction& insn = d.insn;
        const PlainAccess access = plain_access(insn);
        if (access.found && tracks[access.base].known && !skip.count(d.addr)) {
            Track& t = tracks[access.base];
            t.accesses.push_back({d.addr, t.delta + access.offset, move_size(insn.op), access.write});
        }
        const uint16_t written = written_registers(insn);
        for (unsigned r = 0; r < kRegisters; ++r) {
            if (!(written & (1u << r))) continue;
            Track& t = tracks[r];
            // A pop into its own base, or a load into it, leaves the loaded
            // value there: only a move the access alone makes is known.
            const bool moved_only = access.found && access.base == r && access.move != 0 &&
                                    !(is_pop(insn.op) && insn.n == r);
            if (moved_only) {
                t.delta += access.move;
            } else if (insn.op == kOpAddImm && insn.n == r) {
                t.delta += insn.imm;
            } else {
                t.known = false;
            }
        }
    }
    // The registers with the most accesses, the lower one first on a tie.
    std::vector<unsigned> order;
    for (unsigned r = 0; r < kRegisters; ++r) {
        if (tracks[r].accesses.size() >= 2) order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(), [&](unsigned x, unsigned y) {
        return tracks[x].accesses.size() > tracks[y].accesses.size();
    });
    if (order.size() > kMaxAccessWindows) order.resize(kMaxAccessWindows);
    std::sort(order.begin(), order.end());

    AccessWindows plan;
    for (const unsigned r : order) {
        const std::vector<Access>& accesses = tracks[r].accesses;
        AccessWindow window;
        window.base = r;
        int32_t low = accesses.front().offset, high = low;
        for (const Access& a : accesses) {
            low = std::min(low, a.offset);
            high = std::max(high, a.offset + static_cast<int32_t>(a.size));
            window.writes = window.writes || a.write;
        }
        window.low = low;
        window.span = static_cast<uint32_t>(high - low);
        for (const Access& a : accesses) plan.accesses[a.addr] = {plan.windows.size(), a.offset - low};
        plan.windows.push_back(window);
    }
    return plan;
}

}  // namespace korvo::emitter
