#include "emitter/mode_copies.h"

#include <cstdio>

#include "emitter/cycles.h"
#include "emitter/instruction_printer.h"

namespace korvo::emitter {
namespace {

// An internal edge as the mode sees it.
struct ModeEdge {
    uint32_t target = 0;
    bool after_call = false;  // the callee or the runtime may have changed FPSCR
    bool backwards = false;   // checks the time first: a yield may change FPSCR
};

std::vector<ModeEdge> mode_edges(const Block& b) {
    std::vector<ModeEdge> out;
    const uint32_t last = b.insns[b.has_slot ? b.insns.size() - 2 : b.insns.size() - 1].addr;
    auto add = [&](const Edge& e, bool after_call, bool may_loop) {
        if (e.kind == Edge::kInternal) out.push_back({e.target, after_call, may_loop && e.target <= last});
    };
    switch (b.exit) {
    case Exit::kFallThrough: add(b.next, false, false); break;
    case Exit::kBranch: add(b.taken, false, true); break;
    case Exit::kConditional:
        add(b.taken, false, true);
        add(b.next, false, false);
        break;
    case Exit::kCall:
    case Exit::kTrap: add(b.next, true, false); break;
    default: break;
    }
    return out;
}

// The blocks that lie on cycles of internal edges, each with its strongly
// connected component.
std::map<uint32_t, uint32_t> loop_components(const Function& fn) {
    std::map<uint32_t, std::vector<uint32_t>> forward;
    for (const auto& [start, b] : fn.blocks) {
        std::vector<uint32_t>& targets = forward[start];
        for (const ModeEdge& e : mode_edges(b)) targets.push_back(e.target);
    }
    return cycle_components(forward);
}

const char* mode_name(uint32_t mode) {
    switch (mode) {
    case 0: return "single";
    case kFpscrPr: return "double";
    case kFpscrSz: return "single_pairs";
    default: return "double_pairs";
    }
}

// The modes a mode test has copies for. Compiled code keeps SZ clear
// between its paired moves, so SZ set at a loop's entry goes to the
// ordinary code.
constexpr uint32_t kTestedModes[] = {0, kFpscrPr};

}  // namespace

ModeCopies::ModeCopies(const Function& fn, const CodeImage& image) { plan(fn, image); }

void ModeCopies::plan(const Function& fn, const CodeImage& image) {
    // Loops whose ordinary code tests the mode: all blocks of their
    // components, since the blocks that test nothing carry the mode from one
    // iteration to the next.
    const std::map<uint32_t, uint32_t> components = loop_components(fn);
    std::set<uint32_t> testing;
    for (const auto& [start, component] : components) {
        bool tests = false;
        mode_after_block(fn.blocks.at(start), FpuMode::undetermined(), image, fn.segment, &tests, true);
        if (tests) testing.insert(component);
    }
    for (const auto& [start, component] : components) {
        if (testing.count(component)) loop_blocks_.insert(start);
    }
    if (loop_blocks_.empty()) return;

    std::vector<ModeCopy> work;
    // An edge into a loop enters the copy for the mode the block leaves when
    // that is known and no call came between; otherwise it goes through the
    // target's test. A backward edge may yield first, so it needs the test too.
    auto enter_loops = [&](const Block& b, const FpuMode& out) {
        for (const ModeEdge& e : mode_edges(b)) {
            if (!loop_blocks_.count(e.target)) continue;
            if (e.backwards) add_test(e.target, work);
            if (out.known && !e.after_call) {
                add_copy({e.target, out.bits}, work);
            } else {
                add_test(e.target, work);
            }
        }
    };
    // Where ordinary code outside the loops enters them, and the body's start.
    if (loop_blocks_.count(fn.start)) add_test(fn.start, work);
    for (const auto& [start, b] : fn.blocks) {
        if (loop_blocks_.count(start)) continue;
        const FpuMode out = mode_after_block(b, FpuMode::undetermined(), image, fn.segment, nullptr, true);
        enter_loops(b, out);
    }
    // Along the copies.
    while (!work.empty()) {
        const ModeCopy copy = work.back();
        work.pop_back();
        const Block& b = fn.blocks.at(copy.block);
        const FpuMode out = mode_after_block(b, FpuMode{true, copy.mode}, image, fn.segment, nullptr, true);
        enter_loops(b, out);
    }
}

void ModeCopies::add_test(uint32_t block, std::vector<ModeCopy>& work) {
    if (!tests_.insert(block).second) return;
    for (uint32_t mode : kTestedModes) add_copy({block, mode}, work);
}

void ModeCopies::add_copy(const ModeCopy& copy, std::vector<ModeCopy>& work) {
    if (copies_.insert(copy).second) work.push_back(copy);
}

std::string ModeCopies::route(uint32_t from, bool from_copy, uint32_t target, FpuMode mode,
                              const std::string& plain) const {
    if (!loop_blocks_.count(target)) return plain;
    if (mode.known && copies_.count({target, mode.bits})) return copy_label({target, mode.bits});
    // Ordinary code of a loop stays in its ordinary code (it runs only
    // after a resume, or where a mode test found SZ set).
    if ((from_copy || !loop_blocks_.count(from)) && tests_.count(target)) return test_label(target);
    return plain;
}

std::string ModeCopies::after_yield(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const {
    if (tests_.count(target) && (from_copy || !loop_blocks_.count(from))) return test_label(target);
    return plain;
}

std::string ModeCopies::mode_test(uint32_t block, const std::string& plain,
                                  const std::function<std::string(const ModeCopy&)>& entry) const {
    std::string out = test_label(block) + ": __attribute__((unused));\n";
    out += "    switch (ctx.fpscr & " + hex_constant(kFpscrMode) + ") {\n";
    for (uint32_t mode : kTestedModes) {
        out += "    case " + hex_constant(mode) + ": goto " + entry({block, mode}) + ";\n";
    }
    out += "    default: goto " + plain + ";\n";
    out += "    }\n";
    return out;
}

std::string ModeCopies::test_label(uint32_t block) {
    char text[32];
    std::snprintf(text, sizeof text, "mode_test_%08x", block);
    return text;
}

std::string ModeCopies::copy_label(const ModeCopy& copy) {
    char text[48];
    std::snprintf(text, sizeof text, "block_%08x", copy.block);
    return text + suffix(copy.mode);
}

std::string ModeCopies::suffix(uint32_t mode) { return std::string("_") + mode_name(mode); }

}  // namespace korvo::emitter
