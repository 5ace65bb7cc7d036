#pragma once
// A frame's display list as the host keeps it: screen-space vertices, one
// record per triangle strip or sprite in each of the five TA lists, and the
// triangles of the modifier volumes. A value: copying it copies everything.

#include <array>
#include <cstdint>
#include <vector>

namespace korvo::pvr {

// TA list types, which index DisplayList::lists.
enum ListType : uint32_t {
    kListOpaque = 0,
    kListOpaqueModifier = 1,
    kListTranslucent = 2,
    kListTranslucentModifier = 3,
    kListPunchThrough = 4,
};
constexpr uint32_t kListCount = 5;

struct Vertex {
    float x;
    float y;
    float z;  // 1/w: larger is nearer
    float u;
    float v;
    uint32_t base;    // ARGB8888
    uint32_t offset;  // ARGB8888
};

// One triangle strip, sprite or background plane.
struct Polygon {
    uint32_t first_vertex;
    uint32_t vertex_count;
    uint32_t pcw;
    uint32_t isp;
    uint32_t tsp;
    uint32_t tcw;
    uint32_t tsp2;  // 0xFFFFFFFF with one volume
    uint32_t tcw2;
    uint32_t user_clip;
    // Tile clip in force when the global parameter arrived: minimum
    // inclusive, maximum exclusive.
    uint16_t clip_x_min;
    uint16_t clip_y_min;
    uint16_t clip_x_max;
    uint16_t clip_y_max;

    bool operator==(const Polygon&) const = default;
};

struct ModifierVolumeTriangle {
    float x[3];
    float y[3];
    float z[3];
    uint32_t isp;
    uint32_t volume;  // consecutive triangles with one number form one volume
    uint8_t volume_flag;
    uint8_t translucent;
};

struct DisplayList {
    std::vector<Vertex> vertices;
    std::array<std::vector<Polygon>, kListCount> lists;
    std::vector<ModifierVolumeTriangle> modifier_volumes;

    // Whether a vertex of the strip lies more than 1/64 outside [0, 1] in u
    // or v; vertices past the end of the array are not looked at.
    bool uv_outside_unit(const Polygon& polygon) const;

    // Whether the record's vertex range lies inside `vertices`. Readers check
    // this rather than trust records that an editor may have broken.
    bool in_range(const Polygon& polygon) const {
        return polygon.first_vertex <= vertices.size() &&
               polygon.vertex_count <= vertices.size() - polygon.first_vertex;
    }
};

}  // namespace korvo::pvr
