#pragma once
// Copies of a resumable body's floating-point loops for one known FPSCR mode.
//
// The body does not know the mode (PR and SZ) where it is entered, so each
// mode-dependent instruction tests FPSCR at run time, and every FR local
// must be valid in both forms. Inside loops that costs a test per
// instruction and per iteration. So the blocks of loops that hold such
// instructions get, beside their ordinary (testing) code, copies for one
// known mode, and a block where a loop is entered without a known mode gets
// a mode test: one switch on FPSCR that goes to the copy for the mode in
// force (PR clear or set, SZ clear) or, for any other mode, to the ordinary
// code. Along the edges between copies the mode is followed as it is inside
// a block, so a loop that leaves FPSCR alone tests it once, on entry.
//
// No observer can tell: a copy runs only while FPSCR holds the mode it was
// printed for, and FPSCR changes only through the guest's own instructions,
// which the copies follow as the ordinary code does (constants loaded, FSCHG,
// copies of FPSCR changed by constants), or where code outside the function
// runs: a call, a trap, a yield. After those the mode is undetermined again
// and the next loop block goes through its mode test. A memory access that
// leaves the inline RAM path does not count: the memory interface cannot
// reach the context (the register locals rely on the same). Each copy has
// the same instructions, cycle counts, checks and stores as the ordinary
// code; only the mode tests it no longer needs are gone.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emitter/code_image.h"
#include "emitter/fpu_printer.h"
#include "emitter/function_model.h"

namespace korvo::emitter {

struct ModeCopy {
    uint32_t block = 0;
    uint32_t mode = 0;  // fpscr & kFpscrMode
    bool operator<(const ModeCopy& o) const { return std::pair(mode, block) < std::pair(o.mode, o.block); }
};

class ModeCopies {
public:
    // Plans the copies of fn's body; empty when it has no loop that tests
    // the mode.
    ModeCopies(const Function& fn, const CodeImage& image);

    // The copies to print, grouped by mode, each group in address order.
    const std::set<ModeCopy>& copies() const { return copies_; }
    bool has_mode_test(uint32_t block) const { return tests_.count(block) != 0; }
    // The blocks of loops that test the mode.
    const std::set<uint32_t>& loop_blocks() const { return loop_blocks_; }

    // The label an internal edge from `from` (a copy when from_copy) to
    // `target` goes to, the mode there being `mode`; `plain` is the target's
    // ordinary code.
    std::string route(uint32_t from, bool from_copy, uint32_t target, FpuMode mode, const std::string& plain) const;
    // Where an edge goes on at `target` after a yield, which may have
    // changed FPSCR; `plain` as above.
    std::string after_yield(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const;

    // The mode test of a block: a label and a switch to where `entry` says
    // each of its copies is entered, or to `plain`.
    std::string mode_test(uint32_t block, const std::string& plain,
                          const std::function<std::string(const ModeCopy&)>& entry) const;
    static std::string copy_label(const ModeCopy& copy);
    static std::string test_label(uint32_t block);
    // What follows a block's address in the names of its copy for `mode`.
    static std::string suffix(uint32_t mode);

private:
    void plan(const Function& fn, const CodeImage& image);
    void add_test(uint32_t block, std::vector<ModeCopy>& work);
    void add_copy(const ModeCopy& copy, std::vector<ModeCopy>& work);

    std::set<uint32_t> loop_blocks_;  // blocks of loops that test the mode
    std::set<uint32_t> tests_;        // blocks with a mode test
    std::set<ModeCopy> copies_;
};

}  // namespace korvo::emitter
