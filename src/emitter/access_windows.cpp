#include "emitter/access_windows.h"

#include <algorithm>
#include <array>

#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

constexpr unsigned kRegisters = 16;

unsigned size_of(Op op) {
    switch (op) {
    case kOpMovbPush: case kOpMovbPop: case kOpMovbStore: case kOpMovbLoad:
    case kOpMovbStoreDisp: case kOpMovbLoadDisp:
        return 1;
    case kOpMovwPush: case kOpMovwPop: case kOpMovwStore: case kOpMovwLoad:
    case kOpMovwStoreDisp: case kOpMovwLoadDisp:
        return 2;
    default: return 4;
    }
}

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
    const int32_t size = static_cast<int32_t>(size_of(i.op));
    switch (i.op) {
    case kOpMovbPush: case kOpMovwPush: case kOpMovlPush:
    case kOpStslPr: case kOpStslMach: case kOpStslMacl:
        return {true, i.n, -size, true, -size};  // pushes address the base after their decrement
    case kOpMovbPop: case kOpMovwPop: case kOpMovlPop:
    case kOpLdslPr: case kOpLdslMach: case kOpLdslMacl: case kOpLdclGbr:
        return {true, i.m, 0, false, size};
    case kOpMovlStoreDisp: return {true, i.n, i.imm * 4, true, 0};
    case kOpMovbStoreDisp: case kOpMovwStoreDisp: return {true, i.m, i.imm * size, true, 0};
    case kOpMovlLoadDisp: return {true, i.m, i.imm * 4, false, 0};
    case kOpMovbLoadDisp: case kOpMovwLoadDisp: return {true, i.m, i.imm * size, false, 0};
    case kOpMovbStore: case kOpMovwStore: case kOpMovlStore: return {true, i.n, 0, true, 0};
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad: return {true, i.m, 0, false, 0};
    default: return {};
    }
}

bool is_pop(Op op) { return op == kOpMovbPop || op == kOpMovwPop || op == kOpMovlPop; }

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
            t.accesses.push_back({d.addr, t.delta + access.offset, size_of(insn.op), access.write});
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
