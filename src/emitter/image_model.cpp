#include "emitter/image_model.h"

#include <algorithm>
#include <set>

#include "emitter/explorer.h"

namespace korvo::emitter {
namespace {

using namespace korvo::sh4;

constexpr int kMaxResumeFixRounds = 8;
constexpr int kContainingSearchLimit = 1024;

// A word that typically opens a compiled function: STS.L PR,@-R15 or
// MOV.L Rm,@-R15 for a callee-saved register R8-R14.
bool is_prologue(uint16_t word) {
    if (word == 0x4F22) return true;
    return (word & 0xFF0F) == 0x2F06 && ((word >> 4) & 0xF) >= 8 && ((word >> 4) & 0xF) <= 14;
}

// What discovery keeps of one function: whether its whole code stays in
// itself, and the highest address below its start that its code leaves to
// or lists in a jump table (in its own segment), if any.
struct Reach {
    bool self_contained = true;
    bool leaves_below = false;
    uint32_t highest_below = 0;

    void leave_below(uint32_t t) {
        highest_below = leaves_below ? std::max(highest_below, t) : t;
        leaves_below = true;
    }
};

// A function walked only up to the starts of other known functions.
struct PartialWalk {
    int segment = 0;
    Reach own;                      // of the code walked
    std::set<uint32_t> continues;   // starts its code goes on into
    bool exact = true;              // false: composing would not give the whole walk
};

class Analysis {
public:
    Analysis(const CodeImage& image, const host::GameConfig& config)
        : image_(image), config_(config), rules_{image, excluded_, nullptr},
          partial_rules_{image, excluded_, &known_starts_} {
        for (uint32_t a : config.exclude) excluded_.insert(to_link(a));
        covered_.assign(image.segments[0].bytes.size() / 2, false);
    }

    ImageModel run(const std::vector<uint32_t>& symbols) {
        add_start(config_.entry, 0);
        for (size_t i = 0; i < config_.relocations.size(); ++i) {
            for (uint32_t e : config_.relocations[i].entries) add_start(e, static_cast<int>(i) + 1);
        }
        for (uint32_t a : config_.extra) add_start(a, 0);
        for (uint32_t a : symbols) add_start(a, 0);
        if (config_.pointers) add_pointer_targets();
        discover();

        // Code that only ever stays in itself can be left to by a tail
        // transfer instead of being copied into every function that flows
        // into it; chains of such transfers only go upwards, so they end.
        std::set<uint32_t> cut_points;
        for (const auto& [start, reach] : reach_) {
            if (reach.self_contained) cut_points.insert(start);
        }
        const ExploreRules final_rules{image_, excluded_, &cut_points};
        ImageModel model;
        for (const auto& [start, segment] : starts_) {
            model.functions.emplace(start, explore_function(start, segment, {}, final_rules));
        }
        fix_resume_points(model, final_rules);
        return model;
    }

private:
    void add_start(uint32_t addr, int preferred) {
        const uint32_t a = to_link(addr);
        if (!rules_.translatable(a, preferred)) return;
        const int segment = image_.segment_of(a, 2, preferred);
        if (!starts_.emplace(a, segment).second) return;
        known_starts_.insert(a);
        unwalked_.emplace_back(a, segment);
    }

    void add_pointer_targets() {
        const Segment& s = image_.segments[0];
        for (uint32_t at = (s.base + 3) & ~3u; at + 4 <= s.end(); at += 4) {
            const uint32_t value = image_.read32(0, at);
            if ((value >> 29) == 7) continue;  // P4 is never code
            const uint32_t a = to_link(value);
            const int segment = image_.segment_of(a, 2, 0);
            if (segment < 0 || (a & 1)) continue;
            if (decode(image_.read16(segment, a)).op == kOpInvalid) continue;
            add_start(a, segment);
        }
    }

    // A function's code runs on into every function it calls or branches to
    // after its last instruction returns, so walking each one whole costs
    // the square of a chain of calls that each return into the next
    // function. Each function is walked only up to the starts of the others,
    // and its answer is composed from theirs; where the whole walk could
    // differ from the composition, the function is walked whole.
    void discover() {
        for (;;) {
            walk_pending();
            if (!compose_reach()) return;
        }
    }

    void walk_pending() {
        for (;;) {
            if (unwalked_.empty() && !(config_.sweep && sweep_gaps())) return;
            std::vector<std::pair<uint32_t, int>> pending;
            pending.swap(unwalked_);
            for (const auto& [start, segment] : pending) {
                const Function fn = explore_function(start, segment, {}, partial_rules_);
                learn_starts(fn);
                walked_.emplace(start, partial_walk(fn));
            }
        }
    }

    void learn_starts(const Function& fn) {
        for (uint32_t c : fn.callees) add_start(c, fn.segment);
        for (uint32_t t : fn.tail_targets) add_start(t, fn.segment);
        mark_covered(fn);
    }

    bool in_segment(const Function& fn, uint32_t t) const {
        return (t & 1) == 0 && image_.segments[fn.segment].contains(t, 2);
    }

    // The edges that leave fn's code and the table targets outside it.
    template <typename Visit>
    void outside_targets(const Function& fn, Visit visit) const {
        for (const auto& [start, b] : fn.blocks) {
            const bool taken_used = b.exit == Exit::kBranch || b.exit == Exit::kConditional;
            const bool next_used = b.exit == Exit::kFallThrough || b.exit == Exit::kConditional ||
                                   b.exit == Exit::kCall || b.exit == Exit::kTrap;
            if (taken_used && b.taken.kind != Edge::kInternal) visit(b.taken.target, false, false);
            if (next_used && b.next.kind != Edge::kInternal) {
                visit(b.next.target, false, b.exit == Exit::kFallThrough);
            }
        }
        for (const JumpTable& table : fn.jump_tables) {
            for (uint32_t t : table.targets) {
                if (!fn.blocks.count(t)) visit(t, true, false);
            }
        }
    }

    // The whole function's answer, from a walk that did not stop at others.
    Reach whole_reach(const Function& fn) const {
        Reach reach;
        reach.self_contained = fn.self_contained;
        outside_targets(fn, [&](uint32_t t, bool, bool) {
            if (in_segment(fn, t) && t < fn.start) reach.leave_below(t);
        });
        return reach;
    }

    PartialWalk partial_walk(const Function& fn) const {
        PartialWalk walk;
        walk.segment = fn.segment;
        outside_targets(fn, [&](uint32_t t, bool table_target, bool plain_fall_through) {
            if (in_segment(fn, t) && t > fn.start) {
                // Only a start of another function stops a walk above its
                // own start. Code that runs into one without a branch would
                // be one block with it in the whole walk.
                walk.continues.insert(t);
                if (plain_fall_through) walk.exact = false;
                return;
            }
            if (!table_target) walk.own.self_contained = false;
            if (in_segment(fn, t) && t < fn.start) walk.own.leave_below(t);
        });
        return walk;
    }

    // Fills reach_ for every start, highest first so that the functions a
    // walk went on into are known; true when a whole walk found new starts.
    bool compose_reach() {
        reach_.clear();
        const size_t known = starts_.size();
        for (auto it = walked_.rbegin(); it != walked_.rend(); ++it) {
            const uint32_t start = it->first;
            const PartialWalk& walk = it->second;
            Reach reach = walk.own;
            bool exact = walk.exact;
            for (uint32_t next : walk.continues) {
                const auto found = reach_.find(next);
                // The other function's code below its start but not below
                // this one's would be walked as part of this function.
                if (found == reach_.end() || walked_.at(next).segment != walk.segment ||
                    (found->second.leaves_below && found->second.highest_below >= start)) {
                    exact = false;
                    break;
                }
                reach.self_contained = reach.self_contained && found->second.self_contained;
                if (found->second.leaves_below) reach.leave_below(found->second.highest_below);
            }
            if (!exact) {
                const Function fn = explore_function(start, walk.segment, {}, rules_);
                learn_starts(fn);
                reach = whole_reach(fn);
            }
            reach_.emplace(start, reach);
        }
        return starts_.size() != known;
    }

    void mark_covered(const Function& fn) {
        if (fn.segment != 0) return;
        const uint32_t base = image_.segments[0].base;
        for (const auto& [start, b] : fn.blocks) {
            for (const Decoded& d : b.insns) {
                const uint32_t index = (d.addr - base) / 2;
                if (d.addr >= base && index < covered_.size()) covered_[index] = true;
            }
        }
    }

    // Adds the first function prologue of every stretch of the boot image
    // that no function covers; true when it found one.
    bool sweep_gaps() {
        const Segment& s = image_.segments[0];
        bool added = false;
        bool in_gap_with_start = false;
        for (size_t i = 0; i < covered_.size(); ++i) {
            if (covered_[i]) {
                in_gap_with_start = false;
                continue;
            }
            if (in_gap_with_start) continue;
            const uint32_t a = s.base + static_cast<uint32_t>(i) * 2;
            const uint16_t word = image_.read16(0, a);
            if (!is_prologue(word) || starts_.count(a) || excluded_.count(a)) continue;
            add_start(a, 0);
            added = added || starts_.count(a);
            in_gap_with_start = true;
        }
        return added;
    }

    // The row the registry would pick for an address inside functions.
    static Function* containing(ImageModel& model, uint32_t addr) {
        auto it = model.functions.upper_bound(addr);
        for (int n = 0; n < kContainingSearchLimit && it != model.functions.begin(); ++n) {
            --it;
            if (it->second.start <= addr && addr < it->second.end) return &it->second;
        }
        return nullptr;
    }

    // Jump-table targets are reached through dispatch, which resumes the
    // innermost function containing them: make them resume points there.
    void fix_resume_points(ImageModel& model, const ExploreRules& rules) {
        for (int round = 0; round < kMaxResumeFixRounds; ++round) {
            std::set<uint32_t> targets;
            for (const auto& [start, fn] : model.functions) {
                for (const JumpTable& table : fn.jump_tables) {
                    targets.insert(table.targets.begin(), table.targets.end());
                }
            }
            bool changed = false;
            for (uint32_t t : targets) {
                if (model.functions.count(t)) continue;
                Function* owner = containing(model, t);
                if (!owner) {
                    const int segment = image_.segment_of(t, 2, 0);
                    if (segment < 0 || excluded_.count(t)) continue;
                    model.functions.emplace(t, explore_function(t, segment, {}, rules));
                    changed = true;
                    continue;
                }
                if (owner->blocks.count(t)) continue;
                std::set<uint32_t> roots = owner->extra_roots;
                if (!roots.insert(t).second) continue;
                *owner = explore_function(owner->start, owner->segment, roots, rules);
                changed = true;
            }
            // Code that a new resume point reveals can call or leave to
            // addresses that are no function yet.
            std::set<uint32_t> transfers;
            for (const auto& [start, fn] : model.functions) {
                transfers.insert(fn.tail_targets.begin(), fn.tail_targets.end());
                transfers.insert(fn.callees.begin(), fn.callees.end());
            }
            for (uint32_t t : transfers) {
                if (model.functions.count(t)) continue;
                const int segment = image_.segment_of(t, 2, 0);
                if (segment < 0 || excluded_.count(t)) continue;
                model.functions.emplace(t, explore_function(t, segment, {}, rules));
                changed = true;
            }
            if (!changed) return;
        }
    }

    const CodeImage& image_;
    const host::GameConfig& config_;
    std::set<uint32_t> excluded_;
    ExploreRules rules_;
    ExploreRules partial_rules_;      // walks stop at the starts known so far
    std::map<uint32_t, int> starts_;  // start -> segment
    std::set<uint32_t> known_starts_; // the keys of starts_
    std::vector<std::pair<uint32_t, int>> unwalked_;  // starts added since the last walks
    std::map<uint32_t, PartialWalk> walked_;
    std::map<uint32_t, Reach> reach_;
    std::vector<bool> covered_;       // halfwords of the boot image inside some function
};

}  // namespace

ImageModel analyse_image(const CodeImage& image, const host::GameConfig& config,
                         const std::vector<uint32_t>& symbol_addresses) {
    return Analysis(image, config).run(symbol_addresses);
}

}  // namespace korvo::emitter
