#pragma once
// The per-frame draw's arithmetic, kept apart from Vulkan: the order strips
// are drawn in, their pipeline keys, texture binding keys, vertex conversion
// and the tile-clip rectangle.

#include <cstdint>
#include <vector>

#include "engine/pvr/display_list.h"

namespace korvo::render::vk {

struct DrawItem {
    const pvr::Polygon* polygon = nullptr;
    float sort_depth = 1e30f;
    bool translucent = false;
    bool punch_through = false;
};

// Floats per converted vertex: x, y, z, u, v, base RGBA, offset RGBA, fog.
constexpr uint32_t kVertexFloats = 14;

// tcw in bits 32-63; tsp bits 0-5 in place and bits 8-18 in bits 7-17.
uint64_t texture_binding_key(uint32_t tcw, uint32_t tsp);

// The smallest 1/w of the strip's vertices, 1e30 without any. Vertices whose
// 1/w is not a number are passed over, so that every strip has a key the
// sort can order.
float sort_depth(const pvr::DisplayList& list, const pvr::Polygon& polygon);

// Opaque, then punch-through, then translucent strips, the translucent ones
// sorted farthest first (stable). Strips whose vertex range does not lie in
// the vertex array are left out.
void build_draw_order(const pvr::DisplayList& list, std::vector<DrawItem>& items);

uint32_t pipeline_key(const DrawItem& item, bool autosort, bool volumes_supported);

// One vertex as the polygon pipelines read it.
void convert_vertex(const pvr::Vertex& v, float fog, float* out);

struct ScissorRect {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ScissorRect&) const = default;
};

// The strip's tile clip in target pixels, clamped to the target.
ScissorRect tile_clip_rect(const pvr::Polygon& polygon, float x, float y, float sx, float sy, uint32_t target_width,
                           uint32_t target_height);

}  // namespace korvo::render::vk
