/*
 * Follows register constants through each block and records the aligned words hit by stores whose
 * address they give. The returned flag tells whether any segment's set grew.
 */
#include "emitter/written_literals.h"

#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

// The address a store writes when its base register is a known constant.
bool store_address(const Instruction& insn, const RegisterFacts& facts, uint32_t& addr) {
    auto constant = [&](unsigned reg, uint32_t offset) {
        if (facts[reg].kind != RegisterFact::kConstant) return false;
        addr = facts[reg].value + offset;
        return true;
    };
    // The displacement counts operands, not bytes: 3 means 12 bytes in a long store, 6 in a word
    // store.
    const uint32_t disp = static_cast<uint32_t>(insn.imm);
    switch (insn.op) {
    case kOpMovbStore:
    case kOpMovwStore:
    case kOpMovlStore: return constant(insn.n, 0);
    case kOpMovlStoreDisp: return constant(insn.n, disp * 4);
    case kOpMovbStoreDisp: return constant(insn.m, disp);
    case kOpMovwStoreDisp: return constant(insn.m, disp * 2);
    default: return false;
    }
}

}  // namespace

bool mark_written_literals(const ImageModel& model, CodeImage& image) {
    bool added = false;
    for (const auto& [start, fn] : model.functions) {
        for (const auto& [block_start, b] : fn.blocks) {
            RegisterFacts facts(image, fn.segment);
            for (const Decoded& d : b.insns) {
                uint32_t addr = 0;
                if (store_address(d.insn, facts, addr)) {
                    const uint32_t word = to_link(addr) & ~3u;
                    for (Segment& s : image.segments) {
                        // The insertion stands left of the `||`; the other order would skip it
                        // once `added` is true.
                        if (s.contains(word, 4)) added = s.written_words.insert(word).second || added;
                    }
                }
                // Stepping comes last, so the test above sees the registers as they were before
                // this instruction.
                facts.step(d);
            }
        }
    }
    return added;
}

}  // namespace korvo::emitter
