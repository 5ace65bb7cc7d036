/*
 * Turns a display list's strips and vertices into what the Vulkan draw needs, as plain arithmetic
 * without state or Vulkan calls. build_draw_order() drops bad strips and uses sort_depth() to
 * order the translucent ones; the other functions then work on one strip or vertex at a time.
 * DrawItem points into the display list, so the list must stay alive and unchanged while the items
 * are used.
 */
#include "render/vk/draw_items.h"

#include <algorithm>
#include <cmath>

namespace korvo::render::vk {

// Strips that differ only in the tsp bits left out, such as 6-7 and 19 and above, share one
// binding; the draw passes some of those bits to the shaders as flags instead.
uint64_t texture_binding_key(uint32_t tcw, uint32_t tsp) {
    return uint64_t{tcw} << 32 | ((tsp >> 1) & 0x3FF80u) | (tsp & 0x3Fu);
}

float sort_depth(const pvr::DisplayList& list, const pvr::Polygon& polygon) {
    float depth = 1e30f;
    bool any = false;
    if (!list.in_range(polygon)) return depth;
    for (uint32_t i = 0; i < polygon.vertex_count; ++i) {
        const float z = list.vertices[polygon.first_vertex + i].z;
        if (std::isnan(z)) continue;
        depth = any ? std::min(depth, z) : z;
        any = true;
    }
    return depth;
}

void build_draw_order(const pvr::DisplayList& list, std::vector<DrawItem>& items) {
    items.clear();
    const auto add = [&](uint32_t which, bool translucent, bool punch_through) {
        for (const pvr::Polygon& p : list.lists[which]) {
            if (!list.in_range(p)) continue;
            items.push_back({&p, sort_depth(list, p), translucent, punch_through});
        }
    };
    add(pvr::kListOpaque, false, false);
    add(pvr::kListPunchThrough, false, true);
    const size_t first_translucent = items.size();
    add(pvr::kListTranslucent, true, false);
    // Only the tail is sorted, so opaque and punch-through strips keep list order. Ascending 1/w
    // puts the farthest first, and a strip with no usable depth (1e30) lands last.
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(first_translucent), items.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.sort_depth < b.sort_depth; });
}

// Packs the compare mode in bits 0-2, depth write in 3, cull in 4-5, the two blend fields in 6-8
// and 9-11, translucency in 12 and volume use in 13. An opaque strip with isp 0x80000000 and tsp
// 0x20000000 gives 4 | 8 | 64 = 76.
uint32_t pipeline_key(const DrawItem& item, bool autosort, bool volumes_supported) {
    const pvr::Polygon& p = *item.polygon;
    uint32_t compare = p.isp >> 29;
    if (item.punch_through || (item.translucent && autosort)) compare = 6;
    uint32_t write;
    if (item.punch_through) {
        write = 1;
    } else if (item.translucent) {
        write = 0;
    } else {
        write = (p.isp & (1u << 26)) ? 0 : 1;
    }
    uint32_t key = compare | write << 3 | ((p.isp >> 27) & 3) << 4 | (p.tsp >> 29) << 6 | ((p.tsp >> 26) & 7) << 9;
    if (item.translucent) key |= 1u << 12;
    if (!item.translucent && volumes_supported && (p.pcw & 0x80)) key |= 1u << 13;
    return key;
}

void convert_vertex(const pvr::Vertex& v, float fog, float* out) {
    constexpr float k = 1.0f / 255.0f;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.u;
    out[4] = v.v;
    const auto split = [&](uint32_t argb, float* rgba) {
        rgba[0] = static_cast<float>((argb >> 16) & 0xFF) * k;
        rgba[1] = static_cast<float>((argb >> 8) & 0xFF) * k;
        rgba[2] = static_cast<float>(argb & 0xFF) * k;
        rgba[3] = static_cast<float>(argb >> 24) * k;
    };
    split(v.base, out + 5);
    split(v.offset, out + 9);
    out[13] = fog;
}

namespace {
// Into [0, limit]; a value that is not a number counts as 0, so no
// conversion below ever sees one out of range.
float inside(float v, float limit) {
    // Written as a negated test because comparisons with NaN are false, which sends NaN to 0 too.
    if (!(v > 0.0f)) return 0.0f;
    return v < limit ? v : limit;
}
}  // namespace

// With x = 0 and sx = 2, a clip from 32 to 64 gives left 64 and width 64. Edges are clamped before
// subtracting, so a clip lying wholly outside the target comes out with zero size.
ScissorRect tile_clip_rect(const pvr::Polygon& polygon, float x, float y, float sx, float sy, uint32_t target_width,
                           uint32_t target_height) {
    const float w = static_cast<float>(target_width);
    const float h = static_cast<float>(target_height);
    const float x0 = inside((static_cast<float>(polygon.clip_x_min) - x) * sx, w);
    const float y0 = inside((static_cast<float>(polygon.clip_y_min) - y) * sy, h);
    const float x1 = inside((static_cast<float>(polygon.clip_x_max) - x) * sx, w);
    const float y1 = inside((static_cast<float>(polygon.clip_y_max) - y) * sy, h);
    ScissorRect r;
    r.left = static_cast<int32_t>(x0);
    r.top = static_cast<int32_t>(y0);
    r.width = x1 > x0 ? static_cast<uint32_t>(x1 - x0) : 0;
    r.height = y1 > y0 ? static_cast<uint32_t>(y1 - y0) : 0;
    return r;
}

}  // namespace korvo::render::vk
