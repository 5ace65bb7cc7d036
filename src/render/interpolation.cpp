/*
 * Builds a blended frame by matching strips between two display lists and moving the matched
 * vertices. The output starts as a copy of the current frame, so whatever is unmatched or rejected
 * simply stays at its current position. Pairing runs first, then the median movement of the pairs
 * decides whether the view has cut, and only after that are positions written. The pair list and
 * the statistics are handed back to the caller.
 */
#include "render/interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korvo::render {

namespace {

// Positions are left out on purpose of the comparison, since a moving object changes them. Equal
// vertex counts let the blend walk both strips with one index.
bool same_object(const pvr::Polygon& a, const pvr::Polygon& b) {
    return a.vertex_count == b.vertex_count && a.pcw == b.pcw && a.isp == b.isp && a.tsp == b.tsp &&
           a.tcw == b.tcw && a.tsp2 == b.tsp2 && a.tcw2 == b.tcw2;
}

bool on_screen(const pvr::Vertex& v) { return v.x >= 0.0f && v.x <= 640.0f && v.y >= 0.0f && v.y <= 480.0f; }

bool finite(const pvr::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float mix(float previous, float current, float blend) { return (current - previous) * blend + previous; }

}  // namespace

// Walks both lists with one cursor each, so pairs come out in ascending order and a record joins
// at most one pair. The counters are added to, not reset; interpolate_frame clears them
// beforehand.
void pair_strips(const pvr::DisplayList& previous, const pvr::DisplayList& current, uint32_t window,
                 std::vector<StripPair>& pairs, InterpolationStats& stats) {
    pairs.clear();
    for (uint32_t list = 0; list < pvr::kListCount; ++list) {
        const auto& before = previous.lists[list];
        const auto& now = current.lists[list];
        for (const pvr::Polygon& record : now) stats.vertices += record.vertex_count;
        size_t p = 0, c = 0;
        while (p < before.size() && c < now.size()) {
            if (same_object(before[p], now[c])) {
                pairs.push_back({list, static_cast<uint32_t>(p), static_cast<uint32_t>(c)});
                stats.paired_vertices += now[c].vertex_count;
                ++p;
                ++c;
                continue;
            }
            bool found = false;
            // Looks for the nearest resynchronisation, trying a removed record before an inserted
            // one at each distance. With A B C before and A C now, B against C fails, l = 1 finds
            // C in the previous list, and the next pass of the outer loop pairs it.
            for (size_t l = 1; l <= window && !found; ++l) {
                if (p + l < before.size() && same_object(before[p + l], now[c])) {
                    p += l;
                    found = true;
                } else if (c + l < now.size() && same_object(before[p], now[c + l])) {
                    c += l;
                    found = true;
                }
            }
            // Neither side matches within the window, so both records are given up and the walk
            // still advances.
            if (!found) {
                ++p;
                ++c;
            }
        }
    }
}

bool interpolate_frame(const pvr::DisplayList& previous, const pvr::DisplayList& current,
                       const InterpolationParams& params, std::vector<StripPair>& pairs, pvr::DisplayList& out,
                       InterpolationStats& stats) {
    // `out` must be a different object from `previous`, whose vertices are still read after this
    // copy.
    out = current;
    stats = InterpolationStats{};
    pair_strips(previous, current, params.window, pairs, stats);

    // A record whose vertices run past its list's array (an editor's
    // mistake) takes no part: it is neither measured nor moved.
    auto usable = [&](const StripPair& pair) {
        const pvr::Polygon& a = previous.lists[pair.list][pair.previous];
        const pvr::Polygon& b = current.lists[pair.list][pair.current];
        return previous.in_range(a) && current.in_range(b);
    };

    std::vector<float> moves;
    moves.reserve(pairs.size());
    for (const StripPair& pair : pairs) {
        if (!usable(pair)) continue;
        const pvr::Polygon& a = previous.lists[pair.list][pair.previous];
        const pvr::Polygon& b = current.lists[pair.list][pair.current];
        if (b.vertex_count == 0) continue;
        const pvr::Vertex& from = previous.vertices[a.first_vertex];
        const pvr::Vertex& to = current.vertices[b.first_vertex];
        // Only strips whose first vertex is visible now vote on the cut.
        if (!on_screen(to)) continue;
        // A previous position that is not a number counts as infinitely far,
        // which keeps the selection's ordering sound.
        const float move = std::hypot(to.x - from.x, to.y - from.y);
        moves.push_back(std::isnan(move) ? INFINITY : move);
    }
    float median = 0.0f;
    if (!moves.empty()) {
        // With an even count this is the upper of the two middle values: moves of 1, 2, 50 and 60
        // give 50.
        auto middle = moves.begin() + static_cast<std::ptrdiff_t>(moves.size() / 2);
        std::nth_element(moves.begin(), middle, moves.end());
        median = *middle;
    }
    // With no moves the median is 0, which does not exceed a threshold of zero or more.
    if (median > params.cut_threshold) return false;

    for (const StripPair& pair : pairs) {
        if (!usable(pair)) {
            ++stats.not_blended;
            continue;
        }
        const pvr::Polygon& a = previous.lists[pair.list][pair.previous];
        const pvr::Polygon& b = current.lists[pair.list][pair.current];
        const pvr::Vertex* from = previous.vertices.data() + a.first_vertex;
        const pvr::Vertex* to = current.vertices.data() + b.first_vertex;
        bool plausible = true;
        // One bad vertex rejects the whole strip; blending only the others would tear its shape.
        for (uint32_t k = 0; k < b.vertex_count && plausible; ++k) {
            plausible = finite(from[k]) && finite(to[k]) && std::fabs(to[k].x - from[k].x) <= params.max_vertex_jump &&
                        std::fabs(to[k].y - from[k].y) <= params.max_vertex_jump;
        }
        if (!plausible) {
            ++stats.not_blended;
            continue;
        }
        // Only x, y and z are blended; the other vertex data stays that of the current frame. An x
        // going from 100 to 110 at blend 0.5 becomes 105.
        pvr::Vertex* blended = out.vertices.data() + b.first_vertex;
        for (uint32_t k = 0; k < b.vertex_count; ++k) {
            blended[k].x = mix(from[k].x, to[k].x, params.blend);
            blended[k].y = mix(from[k].y, to[k].y, params.blend);
            blended[k].z = mix(from[k].z, to[k].z, params.blend);
        }
    }
    return true;
}

}  // namespace korvo::render
