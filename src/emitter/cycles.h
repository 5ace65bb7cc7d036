#pragma once
// The blocks of a function that lie on cycles of its edges.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace korvo::emitter {

// Each block on a cycle of `forward` (block -> the blocks it goes on to),
// with its strongly connected component named by its lowest block: for each
// block not yet placed, the component is what it reaches and what reaches it.
inline std::map<uint32_t, uint32_t> cycle_components(const std::map<uint32_t, std::vector<uint32_t>>& forward) {
    std::map<uint32_t, std::vector<uint32_t>> backward;
    for (const auto& [from, targets] : forward) {
        for (uint32_t t : targets) backward[t].push_back(from);
    }
    const std::vector<uint32_t> none;
    auto reach = [&none](uint32_t from, const std::map<uint32_t, std::vector<uint32_t>>& graph) {
        std::set<uint32_t> seen;
        auto next = [&](uint32_t at) -> const std::vector<uint32_t>& {
            const auto it = graph.find(at);
            return it == graph.end() ? none : it->second;
        };
        std::vector<uint32_t> work = next(from);
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            if (!seen.insert(at).second) continue;
            for (uint32_t t : next(at)) work.push_back(t);
        }
        return seen;  // `from` itself only when it lies on a cycle
    };
    std::set<uint32_t> placed;
    std::map<uint32_t, uint32_t> component;
    for (const auto& [start, targets] : forward) {
        if (placed.count(start)) continue;
        const std::set<uint32_t> ahead = reach(start, forward);
        if (!ahead.count(start)) {
            placed.insert(start);
            continue;
        }
        for (uint32_t other : reach(start, backward)) {
            if (!ahead.count(other)) continue;
            placed.insert(other);
            component[other] = start;
        }
    }
    return component;
}

}  // namespace korvo::emitter
