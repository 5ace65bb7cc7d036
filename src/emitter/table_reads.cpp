/*
 * Finds the load that fetches a jump table's entry in a block ending in an indirect jump, and
 * prints a bound for reading that table directly from RAM. The search replays the block through
 * RegisterFacts and accepts a load only if its base and size match the fact held by the jump's
 * register.
 */
#include "emitter/table_reads.h"

#include <cstdio>

#include "emitter/instruction_printer.h"
#include "emitter/mov_forms.h"
#include "emitter/register_facts.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

// The table address an indexed load reads from, when the facts know it.
std::optional<uint32_t> table_base(const Instruction& insn, const RegisterFacts& facts) {
    switch (insn.op) {
    case kOpMovbLoadR0: case kOpMovwLoadR0: case kOpMovlLoadR0:
        if (facts[0].kind == RegisterFact::kConstant) return facts[0].value;
        if (facts[insn.m].kind == RegisterFact::kConstant) return facts[insn.m].value;
        return std::nullopt;
    case kOpMovbLoad: case kOpMovwLoad: case kOpMovlLoad:
        if (facts[insn.m].kind == RegisterFact::kIndexed) return facts[insn.m].value;
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<TableRead> find_table_read(const Function& fn, const Block& b, const CodeImage& image) {
    if (b.exit != Exit::kJump || b.insns.size() < 2) return std::nullopt;
    // The last instruction is the delay slot, so the jump stands just before it.
    const Decoded& jump = b.insns[b.insns.size() - 2];
    const JumpTable* table = nullptr;
    for (const JumpTable& t : fn.jump_tables) {
        if (t.jump == jump.addr) table = &t;
    }
    if (!table || table->targets.empty()) return std::nullopt;
    RegisterFacts facts(image, fn.segment);
    std::optional<TableRead> found;
    for (size_t i = 0; i + 2 < b.insns.size(); ++i) {
        const Decoded& d = b.insns[i];
        // Looked up before facts.step(), since a load such as MOV.L @(R0,R1),R1 overwrites its own
        // base.
        const std::optional<uint32_t> base = table_base(d.insn, facts);
        const unsigned size = move_size(d.insn.op);
        if (base) {
            // One target per entry read.
            found = TableRead{d.addr, *base, static_cast<uint32_t>(table->targets.size()) * size, size};
        }
        facts.step(d);
    }
    // The entry the jump goes through must come from that load.
    const RegisterFact& entry = facts[jump.insn.m];
    // `found` is the last table load in the block, so an entry from an earlier load with another
    // base or size is rejected.
    if (!found || entry.kind != RegisterFact::kTableEntry || entry.value != found->base || entry.size != found->size) {
        return std::nullopt;
    }
    return found;
}

std::string table_bound_name(const TableRead& read) {
    char text[32];
    std::snprintf(text, sizeof text, "table_bound_%08x", read.at);
    return text;
}

// The bound is one past the last offset where a whole entry fits: eight 2-byte entries span 16
// bytes and give 15, so offset 14 is the highest below it. If the span fails the RAM test the
// bound is 0, and no unsigned offset is below that.
std::string table_bound_declaration(const TableRead& read) {
    return "    [[maybe_unused]] const uint32_t " + table_bound_name(read) + " = ram_inline(read_mask, " +
           hex_constant(read.base) + ", " + std::to_string(read.span) + ") ? " +
           std::to_string(read.span - read.size + 1) + "u : 0u;\n";
}

}  // namespace korvo::emitter
