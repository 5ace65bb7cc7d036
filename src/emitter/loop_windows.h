#pragma once
// Copies of small loops whose accesses go straight to RAM, entered through
// one test where the loop is entered.
//
// Inside a loop every access carries its own RAM test, on every iteration.
// For a loop without calls, traps or jumps (inner loops first, each block in
// one copy at most) the emitter follows, within each block, how addresses
// derive from registers at the block's start: a register no block of the
// loop writes (invariant); in a single-block loop, one that moves by a
// constant each iteration while DT, or that register's own CMP/EQ with an
// invariant or a constant, counts the iterations (induction), or one that
// the exit's CMP/HI or CMP/HS keeps at or below an invariant (bounded); in a
// loop of several blocks whose passes run from its head along paths without
// cycles, one that every path moves by the same constant while a DT that
// every pass runs, in a block that leaves the loop at zero, counts the
// passes (induction, the test taking the move up to its own block); one
// that every block writing it leaves at most a constant (EXTU, AND with a
// constant: an index loaded in one block and used in the next), which the
// test checks where the loop is entered (ranged); plus
// constant offsets and indexes of known range (EXTU, AND with a constant
// or an invariant, shifts). Every
// byte such an access can touch over all remaining iterations then lies in
// one span per set of registers, computed in 64 bits from the registers
// where the test runs, so that a wrap-around makes it fail. When each span
// lies in one 16 MB view of RAM, tested with the masks the ordinary accesses
// use (the write mask where a span holds a store), every covered access
// would pass its own test. When also every span lies in the view of the
// first (as a program's RAM mostly does), the copy reaches them directly,
// through the base of that view that the test keeps in a local of the
// function.
// Otherwise, and once the loop is left, the ordinary code runs.
//
// The tests stand where a way in from outside enters the loop and where its
// backward edges go: after a yield (the event check on a backward edge) the
// copy goes back through the test, which recomputes every span from the
// registers then. A test that relies on a count or a bound stands only at
// the start of its single block, where the count is taken. A test elsewhere
// than at the head goes to a copy of its own of the blocks before the head
// (the peeled copy, the same code under other labels), which goes on into
// the loop's copy at the head: the host compiler then finds a loop with one
// way in, whose registers it can allocate as a loop's.
//
// Where the FPSCR mode is known at a loop's blocks and no instruction of the
// loop changes it (the default-mode variant, the body's copies for a known
// mode), FMOV moves a known number of bytes and is covered as a MOV is.
//
// No observer can tell: a test reads registers only and changes nothing.
// A copy has the ordinary code's instructions, cycle counts, event checks,
// register stores and exits; a covered access only skips a test that would
// have passed, and the slow-path stores that go with it. The masks and the
// RAM pointer are locals of the function, as for the ordinary accesses, and
// an access that leaves RAM cannot reach the registers. Loops whose blocks
// have copies for an FPSCR mode (emitter/mode_copies.h) keep those instead.
//
// A sealed loop (WindowLoop::sealed) reaches nothing but its registers and
// the RAM its test covers, so nothing inside it can move the time of the
// next event, and it knows at its head how many passes are left. Where the
// test finds that the time after all of them, each counted at its most,
// stays short of the next event, a second copy runs the loop without its
// event checks: each would have found no event due. Otherwise the copy
// with checks runs, and a yield there goes back through the test.
//
// Copies cost code and tests cost time: loops of more than
// kMaxLoopInstructions get none, nor loops without a covered access, nor
// loops of several blocks with no more covered accesses than spans.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emitter/code_image.h"
#include "emitter/fpu_printer.h"
#include "emitter/function_model.h"
#include "emitter/register_cache.h"

namespace korvo::emitter {

// How a register's value at an iteration's start moves over the loop.
struct LoopRoot {
    enum Kind : uint8_t {
        kInvariant,  // the same at every iteration
        kInduction,  // moves by `step` per iteration, which the loop's trip counts
        kBounded,    // at most the invariant `limit` (unsigned), entry included
        kRanged,     // at most `most` at every block's start: each block that writes it leaves it so
    };
    Kind kind = kInvariant;
    int32_t step = 0;
    unsigned limit = 0;
    uint32_t most = 0;
    // In a loop of several blocks, an induction register's move from the
    // head's start to each block's start within one pass.
    std::map<uint32_t, int64_t> prefix = {};
};

// How a single-block loop counts its iterations, from its head.
struct LoopTrip {
    enum Kind : uint8_t {
        kNone,
        kCounter,  // DT `reg` ends it: `reg` iterations (0 meaning 2^32)
        kEquals,   // it ends once `reg` + `offset` (`reg` moving by `step`) equals `other` or `constant`
    };
    Kind kind = kNone;
    unsigned reg = 0;
    int64_t offset = 0;
    int32_t step = 0;
    bool against_constant = false;
    unsigned other = 0;
    uint32_t constant = 0;
};

// The bytes a loop's accesses through one set of registers touch: the sum
// of the registers' values plus [low, end), over every iteration.
struct LoopSpan {
    std::vector<unsigned> roots;
    int64_t low = 0;
    int64_t end = 0;
    bool writes = false;
    int bound = -1;      // plus [0, scale * bound] when set (an index masked by an invariant)
    int64_t scale = 0;
};

struct WindowLoop {
    std::set<uint32_t> blocks;
    // The blocks with a test: where the loop is entered and where its
    // backward edges go (a yield there goes back through the test).
    std::set<uint32_t> tested;
    LoopTrip trip;
    // The instructions whose accesses go straight to RAM in the copy, with
    // the index of their span in `spans`.
    std::map<uint32_t, size_t> direct;
    std::map<unsigned, LoopRoot> roots;
    std::vector<LoopSpan> spans;
    // Covered accesses in blocks that every pass of a loop of several
    // blocks runs.
    size_t every_pass = 0;
    // Covered @(R0,Rn) accesses whose Rn no block writes and whose R0 is a
    // non-negative index (InstructionSite::index_r0).
    std::set<uint32_t> index_r0;
    uint32_t head = 0;
    // The DT register that counts the passes from the head, if any.
    std::optional<unsigned> counter;
    // Sealed: every instruction is a covered access or one that reaches
    // nothing outside the registers, and the passes left are known at the
    // head. Nothing in the copy can then move the time of the next event,
    // and where the test finds that all passes left end before it, a
    // second copy runs them without checking the time (see test()).
    bool sealed = false;
    // At least the cycles of one pass: every block once, each with a taken
    // branch.
    uint64_t pass_cycles = 0;
    // The blocks a way in elsewhere than at the head reaches before the
    // head. Such a way in takes a copy of them of their own (the peeled
    // copy), which goes on into the loop's copy at its head: the copy then
    // has one way in, and the host compiler sees a loop it can keep
    // registers for.
    std::set<uint32_t> peeled;
};

// Which copy of a loop's blocks is printed.
enum class LoopCopy {
    kChecked,  // the copy with event checks
    kSealed,   // without them (WindowLoop::sealed)
    kPeeled,   // the blocks before the head, for ways in elsewhere
};

// Loops whose instructions number more get no copy: the copies of large
// images stay small.
constexpr size_t kMaxLoopInstructions = 64;

class LoopWindows {
public:
    // Plans the copies of fn's loops; the blocks in `excluded` get none.
    // `modes` gives the FPSCR mode known at blocks' starts (none where
    // absent); `suffix` follows the block address in the labels, so that
    // copies of a mode copy's loops have names of their own.
    LoopWindows(const Function& fn, const CodeImage& image, const std::set<uint32_t>& excluded,
                const std::map<uint32_t, FpuMode>& modes = {}, std::string suffix = "");

    const std::vector<WindowLoop>& loops() const { return loops_; }
    bool has_test(uint32_t block) const { return tested_.count(block) != 0; }
    // Whether the instruction at addr goes straight to RAM in its block's copy.
    bool is_direct(uint32_t addr) const { return direct_.count(addr) != 0; }
    // The local holding the view base of that instruction's loop.
    std::string base_of(uint32_t addr) const { return direct_.at(addr); }
    bool indexes_r0(uint32_t addr) const { return index_r0_.count(addr) != 0; }
    // Those locals' declarations, for the function's start: a copy is
    // reached by goto, past any declaration nearer to it.
    std::string declarations() const;

    // The label an internal edge from `from` (its copy when from_copy) to
    // `target` goes to; `plain` is where it would go otherwise.
    std::string route(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const;
    // The same after a yield on that edge.
    std::string after_yield(uint32_t from, bool from_copy, uint32_t target, const std::string& plain) const;

    // Whether a and b are blocks of the same copied loop.
    bool same_loop(uint32_t a, uint32_t b) const {
        const WindowLoop* loop = loop_of(a);
        return loop && loop == loop_of(b);
    }
    // The label an edge from a block of `copy` to `target`, a block of the
    // same loop, goes to.
    std::string inside_label(LoopCopy copy, uint32_t target) const;

    // The test at one of a loop's blocks, the registers held as `state`
    // says; it goes to the block's copy (its sealed copy where the passes
    // left end before the next event) or to `plain`.
    std::string test(const WindowLoop& loop, uint32_t block, const RegisterState& state,
                     const std::string& plain) const;
    std::string copy_label(uint32_t block) const;
    std::string sealed_label(uint32_t block) const;
    std::string peeled_label(uint32_t block) const;
    std::string test_label(uint32_t block) const;

private:
    const WindowLoop* loop_of(uint32_t block) const;

    std::string base_name(const WindowLoop& loop) const;

    std::string suffix_;

    std::vector<WindowLoop> loops_;
    std::map<uint32_t, size_t> block_loop_;  // block -> index in loops_
    std::set<uint32_t> tested_;
    std::map<uint32_t, std::string> direct_;  // instruction -> its loop's base local
    std::set<uint32_t> index_r0_;
};

}  // namespace korvo::emitter
