#pragma once
// Front end for one function: follows its control flow from its start (and
// any extra roots), splits it into blocks, classifies every edge and reads
// the jump tables its register jumps go through.

#include <cstdint>
#include <set>

#include "emitter/code_image.h"
#include "emitter/function_model.h"

namespace korvo::emitter {

struct ExploreRules {
    const CodeImage& image;
    const std::set<uint32_t>& excluded;
    // Starts of functions that never leave their own code; an edge into one
    // becomes a tail transfer instead of a copy of its code. Null while
    // functions are still being discovered.
    const std::set<uint32_t>* cut_points = nullptr;

    // A translated function can start here.
    bool translatable(uint32_t addr, int preferred_segment) const;
};

Function explore_function(uint32_t start, int segment, const std::set<uint32_t>& extra_roots,
                          const ExploreRules& rules);

// True for operations that end a run of guest code without a delay slot
// because they cannot run.
bool cannot_run(const sh4::Instruction& insn);

}  // namespace korvo::emitter
