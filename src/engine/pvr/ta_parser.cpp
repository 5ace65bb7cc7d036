/*
 * Decodes the parameter stream into the display list. The stream is taken eight words at a time:
 * global parameters set up `current` and the colour state, and vertex parameters add geometry
 * under it. A parameter of 64 bytes is split across two calls, with `pending` naming what the
 * second half completes. All of this state lives in the parser, so a frame may arrive in several
 * parse() calls, and reset() must come before a new frame.
 */
#include "engine/pvr/ta_parser.h"

#include <algorithm>

#include "engine/pvr/float_bits.h"

namespace korvo::pvr {

namespace {

// Parameter control word fields.
constexpr uint32_t kParaTypeShift = 29;
constexpr uint32_t kEndOfStrip = 1u << 28;
constexpr uint32_t kListTypeShift = 24;
constexpr uint32_t kUserClipShift = 16;
constexpr uint32_t kTwoVolumes = 1u << 6;
constexpr uint32_t kColourTypeShift = 4;
constexpr uint32_t kTextured = 1u << 3;
constexpr uint32_t kOffset = 1u << 2;
constexpr uint32_t kUv16 = 1u << 0;

// Sprites are culled the other way round from polygons.
constexpr uint32_t kIspCullLow = 1u << 27;

enum ParaType : uint32_t {
    kEndOfList = 0,
    kUserTileClip = 1,
    kPolygonOrVolume = 4,
    kSprite = 5,
    kVertexParam = 7,
};

// Only kIntensity loads a new face colour; kIntensityPrevious reuses the one left by an earlier
// header, which is why clear_current() leaves face colours alone.
enum ColourType : uint32_t { kPacked = 0, kFloating = 1, kIntensity = 2, kIntensityPrevious = 3 };

constexpr uint32_t colour_type(uint32_t pcw) { return (pcw >> kColourTypeShift) & 3; }

bool is_modifier_list(uint32_t list) { return list == kListOpaqueModifier || list == kListTranslucentModifier; }

// u and v packed as the upper halves of two floats: u high, v low.
float upper_half(uint32_t word) { return as_float(word & 0xFFFF0000); }
// Shifting puts the low 16 bits where a float keeps its sign, exponent and top mantissa bits. The
// word 0x3F003E80 gives u = 0.5 and v = 0.25.
float lower_half(uint32_t word) { return as_float(word << 16); }

}  // namespace

// Reads four floats in the order A, R, G, B. The values 1, 0.5, 0, 0 give 0xFF800000, as 0.5 * 255
// + 0.5 = 128.
uint32_t pack_float_colour(const uint32_t* argb) {
    return channel_byte(as_float(argb[0])) << 24 | channel_byte(as_float(argb[1])) << 16 |
           channel_byte(as_float(argb[2])) << 8 | channel_byte(as_float(argb[3]));
}

// Alpha passes through unscaled. A channel of 200 at intensity 0.5 becomes 100, and intensities
// above 1 saturate at 255.
uint32_t apply_intensity(uint32_t colour, float intensity) {
    uint32_t out = colour & 0xFF000000;
    for (uint32_t shift : {16u, 8u, 0u}) {
        const float c = static_cast<float>((colour >> shift) & 0xFF);
        out |= channel_byte(c / 255.0f * intensity) << shift;
    }
    return out;
}

void TaParser::clear_current() {
    current = Polygon{};
    current.tsp2 = 0xFFFFFFFF;
    current.tcw2 = 0xFFFFFFFF;
    current.clip_x_max = 1280;
    current.clip_y_max = 480;
}

// Clearing `pending` matters as much as clearing the lists: a frame cut off inside a 64-byte
// parameter would otherwise swallow the first parameter of the next one as data.
void TaParser::reset() {
    list.vertices.clear();
    for (auto& records : list.lists) records.clear();
    list.modifier_volumes.clear();
    current_list = kNoList;
    clear_current();
    polygon_open = false;
    tile_clip[0] = 0;
    tile_clip[1] = 0;
    tile_clip[2] = 1280;
    tile_clip[3] = 480;
    pending = kPendingNone;
    face_colour = 0xFFFFFFFF;
    face_offset = 0;
    sprite_base = 0xFFFFFFFF;
    sprite_offset = 0;
    sprite_open = false;
}

void TaParser::parse(const uint32_t* words, size_t count) {
    // A trailing partial parameter is dropped: 20 words make two parameters and the last four are
    // ignored.
    const size_t params = count / 8;
    for (size_t i = 0; i < params; ++i) parameter(words + 8 * i);
}

// Fewer than three vertices make no triangle, so such a strip gets no record, though its vertices
// stay in the array. The count is left as it is, so restart_strip() must follow or the strip could
// be recorded twice.
void TaParser::close_strip() {
    if (current.vertex_count >= 3 && current_list < kListCount) list.lists[current_list].push_back(current);
}

// Keeps the header fields, so that further strips under one header inherit them.
void TaParser::restart_strip() {
    current.vertex_count = 0;
    current.first_vertex = static_cast<uint32_t>(list.vertices.size());
}

void TaParser::parameter(const uint32_t* w) {
    // Must precede the type switch: the second half of a long parameter starts with data, not a
    // control word, and its top bits would select a random case.
    if (pending != kPendingNone) {
        const uint32_t kind = pending;
        pending = kPendingNone;
        finish_pending(kind, w);
        return;
    }
    switch (w[0] >> kParaTypeShift) {
    case kEndOfList:
        close_strip();
        restart_strip();
        polygon_open = false;
        sprite_open = false;
        current_list = kNoList;
        break;
    case kUserTileClip:
        tile_clip[0] = static_cast<uint16_t>((w[4] & 63) * 32);
        tile_clip[1] = static_cast<uint16_t>((w[5] & 31) * 32);
        // The maximum tile is inclusive in the stream, hence the extra 32 to make it exclusive in
        // pixels: tile 19 gives 19 * 32 + 32 = 640. Only later headers pick up the new clip.
        tile_clip[2] = static_cast<uint16_t>((w[6] & 63) * 32 + 32);
        tile_clip[3] = static_cast<uint16_t>((w[7] & 31) * 32 + 32);
        break;
    case kPolygonOrVolume:
    case kSprite:
        global_parameter(w);
        break;
    case kVertexParam:
        vertex_parameter(w);
        break;
    default:  // object list set and the unused types
        break;
    }
}

void TaParser::finish_pending(uint32_t kind, const uint32_t* s) {
    switch (kind) {
    case kPendingFaceColours:
        face_colour = pack_float_colour(s);
        // With two volumes the second half is the second volume's face colour.
        face_offset = (current.pcw & kTwoVolumes) ? 0 : pack_float_colour(s + 4);
        break;
    case kPendingVertex:
        build_vertex(first_half, s);
        break;
    case kPendingSprite:
        build_sprite(first_half, s);
        break;
    case kPendingModifierTriangle:
        build_modifier_triangle(first_half, s);
        break;
    default:
        break;
    }
}

void TaParser::global_parameter(const uint32_t* w) {
    // The open strip is recorded first, because its record takes its header words from `current`,
    // which is overwritten below.
    close_strip();
    restart_strip();
    polygon_open = false;

    // The list type counts only while no list is open; until the end-of-list parameter, later
    // headers stay in that list whatever type they carry. Types 5 to 7 open nothing, and the
    // vertices after them are skipped.
    if (current_list == kNoList) {
        const uint32_t type = (w[0] >> kListTypeShift) & 7;
        if (type >= kListCount) return;
        current_list = type;
    }

    clear_current();
    current.pcw = w[0];
    current.isp = w[1];
    current.tsp = w[2];
    current.tcw = w[3];
    current.user_clip = (w[0] >> kUserClipShift) & 3;
    current.clip_x_min = tile_clip[0];
    current.clip_y_min = tile_clip[1];
    current.clip_x_max = tile_clip[2];
    current.clip_y_max = tile_clip[3];
    current.first_vertex = static_cast<uint32_t>(list.vertices.size());

    if ((w[0] >> kParaTypeShift) == kSprite) {
        current.isp ^= kIspCullLow;
        sprite_base = w[4];
        sprite_offset = w[5];
        sprite_open = true;
        polygon_open = false;
        return;
    }

    sprite_open = false;
    if (is_modifier_list(current_list)) {
        polygon_open = true;
        // Each header starts a new volume number, which its triangles then share.
        ++volume_count;
        volume_flag = (w[0] & kTwoVolumes) ? 1 : 0;
        volume_translucent = current_list == kListTranslucentModifier ? 1 : 0;
        return;
    }
    const bool two_volumes = (w[0] & kTwoVolumes) != 0;
    if (two_volumes) {
        current.tsp2 = w[4];
        current.tcw2 = w[5];
    }
    if (colour_type(w[0]) == kIntensity) {
        // Words 4 to 7 hold the face colour only in the short form; otherwise the colours come in
        // the next 32 bytes and finish_pending() stores them before any vertex is read.
        const bool long_header = ((w[0] & kTextured) && (w[0] & kOffset)) || two_volumes;
        if (long_header) {
            for (int i = 0; i < 8; ++i) first_half[i] = w[i];
            pending = kPendingFaceColours;
        } else {
            face_colour = pack_float_colour(w + 4);
            face_offset = 0;
        }
    }
    polygon_open = true;
}

void TaParser::vertex_parameter(const uint32_t* w) {
    // Vertices with no usable header before them are dropped.
    if (!polygon_open && !sprite_open) return;
    uint32_t kind = kPendingNone;
    const uint32_t pcw = current.pcw;
    if (is_modifier_list(current_list)) {
        kind = kPendingModifierTriangle;
    } else if (sprite_open) {
        kind = kPendingSprite;
    } else if ((pcw & kTextured) && ((pcw & kTwoVolumes) || colour_type(pcw) == kFloating)) {
        kind = kPendingVertex;
    }
    if (kind == kPendingNone) {
        build_vertex(w, nullptr);
        return;
    }
    for (int i = 0; i < 8; ++i) first_half[i] = w[i];
    pending = kind;
}

void TaParser::build_vertex(const uint32_t* f, const uint32_t* s) {
    const uint32_t pcw = current.pcw;
    const bool textured = (pcw & kTextured) != 0;
    const bool two_volumes = (pcw & kTwoVolumes) != 0;
    Vertex v{};
    v.x = as_float(f[1]);
    v.y = as_float(f[2]);
    v.z = as_float(f[3]);
    uint32_t k = 6;  // the colour word
    if (textured) {
        if (pcw & kUv16) {
            v.u = upper_half(f[4]);
            v.v = lower_half(f[4]);
        } else {
            v.u = as_float(f[4]);
            v.v = as_float(f[5]);
        }
    } else if (two_volumes) {
        k = 4;
    }
    // An untextured vertex with two volumes has its colour in word 4, and no offset colour is read
    // for it even if the header asks for one.
    const bool with_offset = (pcw & kOffset) && !(two_volumes && !textured);
    switch (colour_type(pcw)) {
    case kPacked:
        v.base = f[k];
        v.offset = with_offset ? f[7] : 0;
        break;
    case kFloating:
        // In the long form the second half holds the base colour in words 0 to 3 and the offset
        // colour in words 4 to 7.
        if (s) {
            v.base = pack_float_colour(s);
            v.offset = with_offset ? pack_float_colour(s + 4) : 0;
        } else {
            v.base = pack_float_colour(f + 4);
        }
        break;
    default:  // intensity, with this header's face colour or the previous one
        v.base = apply_intensity(face_colour, as_float(f[k]));
        v.offset = with_offset ? apply_intensity(face_offset, as_float(f[k + 1])) : 0;
        break;
    }
    list.vertices.push_back(v);
    ++current.vertex_count;
    // The next vertex starts a new strip under the same header.
    if (f[0] & kEndOfStrip) {
        close_strip();
        restart_strip();
    }
}

void TaParser::build_sprite(const uint32_t* f, const uint32_t* s) {
    const uint32_t pcw = current.pcw;
    const bool textured = (pcw & kTextured) != 0;
    Vertex a{}, b{}, c{}, d{};
    a.x = as_float(f[1]), a.y = as_float(f[2]), a.z = as_float(f[3]);
    b.x = as_float(f[4]), b.y = as_float(f[5]), b.z = as_float(f[6]);
    c.x = as_float(f[7]), c.y = as_float(s[0]), c.z = as_float(s[1]);
    // The fourth corner comes with x and y only; the rest is derived below.
    d.x = as_float(s[2]), d.y = as_float(s[3]);
    if (textured) {
        a.u = upper_half(s[5]), a.v = lower_half(s[5]);
        b.u = upper_half(s[6]), b.v = lower_half(s[6]);
        c.u = upper_half(s[7]), c.v = lower_half(s[7]);
    }
    for (Vertex* corner : {&a, &b, &c, &d}) {
        corner->base = sprite_base;
        corner->offset = textured ? sprite_offset : 0;
    }

    // The fourth corner's depth and texture coordinates lie on the plane of
    // the other three.
    const float db_x = b.x - a.x, db_y = b.y - a.y;
    const float dc_x = c.x - a.x, dc_y = c.y - a.y;
    const float dd_x = d.x - a.x, dd_y = d.y - a.y;
    // Solves dd = r * db + t * dc. For corners (0,0), (10,0), (10,10), (0,10), det is -100, t is 1
    // and r is -1, so the depth is a.z - b.z + c.z. A zero det means the first three corners are
    // collinear and define no plane.
    const float det = dc_x * db_y - dc_y * db_x;
    if (det == 0.0f) {
        d.z = a.z;
    } else {
        const float t = (dd_x * db_y - dd_y * db_x) / det;
        float r = 0.0f;
        // Divides by whichever component of db is non-zero, since an edge may be exactly vertical.
        if (db_x != 0.0f) {
            r = (dd_x - t * dc_x) / db_x;
        } else if (db_y != 0.0f) {
            r = (dd_y - t * dc_y) / db_y;
        }
        d.z = a.z + r * (b.z - a.z) + t * (c.z - a.z);
        d.u = a.u + r * (b.u - a.u) + t * (c.u - a.u);
        d.v = a.v + r * (b.v - a.v) + t * (c.v - a.v);
    }

    current.first_vertex = static_cast<uint32_t>(list.vertices.size());
    current.vertex_count = 4;
    // Strip order, not outline order: D, C, A and C, A, B share the diagonal and cover the quad,
    // whereas A, B, C, D would overlap.
    list.vertices.push_back(d);
    list.vertices.push_back(c);
    list.vertices.push_back(a);
    list.vertices.push_back(b);
    if (current_list < kListCount) list.lists[current_list].push_back(current);
    // Already recorded, so the zero count keeps the next close_strip() from adding it again.
    current.vertex_count = 0;
}

void TaParser::build_modifier_triangle(const uint32_t* f, const uint32_t* s) {
    ModifierVolumeTriangle t{};
    // The nine coordinates run on from word 1 of the first half, the last two falling in words 0
    // and 1 of the second.
    t.x[0] = as_float(f[1]), t.x[1] = as_float(f[4]), t.x[2] = as_float(f[7]);
    t.y[0] = as_float(f[2]), t.y[1] = as_float(f[5]), t.y[2] = as_float(s[0]);
    t.z[0] = as_float(f[3]), t.z[1] = as_float(f[6]), t.z[2] = as_float(s[1]);
    t.isp = current.isp;
    t.volume = volume_count;
    t.volume_flag = volume_flag;
    t.translucent = volume_translucent;
    list.modifier_volumes.push_back(t);
}

bool DisplayList::uv_outside_unit(const Polygon& polygon) const {
    constexpr float kLow = -0.015625f;
    constexpr float kHigh = 1.015625f;
    const size_t first = polygon.first_vertex;
    if (first >= vertices.size()) return false;
    // Clamped to the array: with 10 vertices, a record of 4 starting at 8 checks only 8 and 9.
    const size_t end = first + std::min<size_t>(polygon.vertex_count, vertices.size() - first);
    for (size_t i = first; i < end; ++i) {
        const Vertex& v = vertices[i];
        // Non-number coordinates fail every comparison and so count as inside.
        if (v.u < kLow || v.u > kHigh || v.v < kLow || v.v > kHigh) return true;
    }
    return false;
}

}  // namespace korvo::pvr
