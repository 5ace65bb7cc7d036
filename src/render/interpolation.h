#pragma once
// An in-between picture of two game frames: strips that are the same object
// in both display lists are paired by their state words and moved halfway.

#include <cstdint>
#include <vector>

#include "engine/pvr/display_list.h"

namespace korvo::render {

struct InterpolationParams {
    float blend = 0.5f;             // 0 = previous frame, 1 = current frame
    uint32_t window = 8;            // records the pairing may look ahead
    float max_vertex_jump = 64.0f;  // pixels along x and along y
    float cut_threshold = 40.0f;    // median move of a camera cut, pixels
};

struct StripPair {
    uint32_t list;
    uint32_t previous;
    uint32_t current;
};

struct InterpolationStats {
    uint32_t vertices = 0;
    uint32_t paired_vertices = 0;
    uint32_t not_blended = 0;
};

// Pairs the records of the two lists, list type by list type, in order.
void pair_strips(const pvr::DisplayList& previous, const pvr::DisplayList& current, uint32_t window,
                 std::vector<StripPair>& pairs, InterpolationStats& stats);

// Builds `out`: true when it is an in-between picture, false on a camera cut
// (then `out` is a copy of `current`).
bool interpolate_frame(const pvr::DisplayList& previous, const pvr::DisplayList& current,
                       const InterpolationParams& params, std::vector<StripPair>& pairs, pvr::DisplayList& out,
                       InterpolationStats& stats);

}  // namespace korvo::render
