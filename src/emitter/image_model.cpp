#include "emitter/image_model.h"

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

class Analysis {
public:
    Analysis(const CodeImage& image, const host::GameConfig& config)
        : image_(image), config_(config), rules_{image, excluded_, nullptr} {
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
        for (const auto& [start, fn] : found_) {
            if (fn.self_contained) cut_points.insert(start);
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
        starts_.emplace(a, image_.segment_of(a, 2, preferred));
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

    void discover() {
        for (;;) {
            std::vector<std::pair<uint32_t, int>> pending;
            for (const auto& [start, segment] : starts_) {
                if (!found_.count(start)) pending.emplace_back(start, segment);
            }
            if (pending.empty() && !(config_.sweep && sweep_gaps())) return;
            for (const auto& [start, segment] : pending) {
                Function fn = explore_function(start, segment, {}, rules_);
                for (uint32_t c : fn.callees) add_start(c, segment);
                for (uint32_t t : fn.tail_targets) add_start(t, segment);
                mark_covered(fn);
                found_.emplace(start, std::move(fn));
            }
        }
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
    std::map<uint32_t, int> starts_;  // start -> segment
    std::map<uint32_t, Function> found_;
    std::vector<bool> covered_;       // halfwords of the boot image inside some function
};

}  // namespace

ImageModel analyse_image(const CodeImage& image, const host::GameConfig& config,
                         const std::vector<uint32_t>& symbol_addresses) {
    return Analysis(image, config).run(symbol_addresses);
}

}  // namespace korvo::emitter
