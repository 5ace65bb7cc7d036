#pragma once
// What the front end knows about one guest function: its blocks, how each
// block is left, and the addresses at which its body can be resumed.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/sh4/decoder.h"

namespace korvo::emitter {

struct Decoded {
    uint32_t addr = 0;  // 29-bit
    sh4::Instruction insn{};
};

// Where control goes when it leaves through one edge of a block.
struct Edge {
    enum Kind : uint8_t {
        kInternal,  // a label of this function
        kTail,      // the translated entry of the function starting at target
        kDispatch,  // no translated function starts there: dispatch_guest
        kElsewhere, // the code runs off the readable image: resume_elsewhere
    };
    Kind kind = kInternal;
    uint32_t target = 0;
};

enum class Exit : uint8_t {
    kFallThrough,  // into `next`
    kBranch,       // BRA to `taken`
    kConditional,  // BT, BF, BT/S, BF/S: `taken` or `next`
    kCall,         // BSR, BSRF, JSR; returns into `next`
    kReturn,       // RTS
    kRte,
    kJump,         // JMP, BRAF: dispatch_guest as the last action
    kInvalid,      // a word that cannot run: throw_unimplemented
    kIllegalSlot,  // the delay slot holds a branch or a word that is not an instruction
    kTrap,         // TRAPA or SLEEP: a runtime call, then `next`
};

struct Block {
    uint32_t start = 0;
    std::vector<Decoded> insns;  // the delay slot last when has_slot
    bool has_slot = false;
    Exit exit = Exit::kFallThrough;
    Edge taken;  // kBranch, kConditional
    Edge next;   // kFallThrough, kConditional (not taken), kCall, kTrap
    // kCall: the callee when its address is fixed and a translated function
    // starts there (direct host call); otherwise the call is dispatched.
    bool direct_call = false;
    uint32_t callee = 0;
    // kCall through a register that no constant of this block fixes, where
    // every way into the block gives that register this value (all 32 bits,
    // as the guest holds it), the start of a translated function: the call
    // tests for it. 0: no guess.
    uint32_t guessed_target = 0;
    uint32_t end() const { return insns.back().addr + 2; }
};

// The internal edges along which a block's code goes on.
inline std::vector<uint32_t> successors(const Block& b) {
    std::vector<uint32_t> out;
    auto add = [&](const Edge& e) {
        if (e.kind == Edge::kInternal) out.push_back(e.target);
    };
    switch (b.exit) {
    case Exit::kFallThrough:
    case Exit::kCall:
    case Exit::kTrap: add(b.next); break;
    case Exit::kBranch: add(b.taken); break;
    case Exit::kConditional:
        add(b.taken);
        add(b.next);
        break;
    default: break;
    }
    return out;
}

struct JumpTable {
    uint32_t jump = 0;                // address of the JMP or BRAF
    std::vector<uint32_t> targets;    // 29-bit
};

struct Function {
    uint32_t start = 0;
    int segment = 0;
    uint32_t end = 0;  // just past the last instruction translated
    std::map<uint32_t, Block> blocks;  // by start; every block start is a resume point
    std::set<uint32_t> extra_roots;    // resume points asked for from outside
    std::vector<JumpTable> jump_tables;
    std::set<uint32_t> callees;        // fixed call targets
    std::set<uint32_t> tail_targets;   // addresses left to by tail transfers
    std::set<uint32_t> literal_words;  // code addresses named by PC-relative literals
    bool self_contained = true;        // no edge leaves the function's own code
};

// The blocks of fn that the jump table read by b's JMP or BRAF leads to.
inline std::vector<uint32_t> table_targets(const Function& fn, const Block& b) {
    std::set<uint32_t> out;
    if (b.exit != Exit::kJump) return {};
    const uint32_t jump = b.insns[b.insns.size() - 2].addr;
    for (const JumpTable& table : fn.jump_tables) {
        if (table.jump != jump) continue;
        for (uint32_t t : table.targets) {
            if (fn.blocks.count(t)) out.insert(t);
        }
    }
    return {out.begin(), out.end()};
}

}  // namespace korvo::emitter
