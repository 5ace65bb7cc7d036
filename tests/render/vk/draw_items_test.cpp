// The per-frame draw's order, keys, vertex conversion and tile clip,
// without a GPU.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/vk/draw_items.h"

namespace korvo::render::vk {
namespace {

// Checks, on plain data, the steps that turn a display list into draws: the depth a strip is
// sorted by, the order of the items, the keys that pick a texture binding and a pipeline, the
// vertex floats and the clip rectangle. Polygons refer to vertices by index into one array shared
// by the whole list, so much of the checking concerns strips with no vertices, with NaN depths or
// with a range past the end of that array.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Appends one vertex for each depth and returns a polygon covering just those. The start index is
// taken before the vertices are added. The polygon is not put in any list; the caller does that.
// The tag travels in tcw, by which a test recognises the polygon after ordering.
pvr::Polygon strip(pvr::DisplayList& list, std::initializer_list<float> depths, uint32_t tag = 0) {
    pvr::Polygon p{};
    p.first_vertex = static_cast<uint32_t>(list.vertices.size());
    p.vertex_count = static_cast<uint32_t>(depths.size());
    p.tcw = tag;
    for (float z : depths) list.vertices.push_back({0, 0, z, 0, 0, 0, 0});
    return p;
}

TEST(TextureBindingKey, KeepsSizeAndSamplingBits) {
    // The first word fills the upper 32 bits. Of the second, bits 0 to 5 stay in place and bits 8
    // to 18 move down by one, so 0x0007FF00 becomes 0x3FF80. Bits 6, 7 and 19 upwards leave no
    // trace, so polygons differing only there share a binding.
    EXPECT_EQ(texture_binding_key(0xABCD0123, 0x0000003F), 0xABCD01230000003Full);
    EXPECT_EQ(texture_binding_key(0, 0x0007FF00), 0x3FF80ull);
    EXPECT_EQ(texture_binding_key(0, 0xFFF800C0), 0ull);
}

TEST(SortDepth, SmallestOneOverWOfTheStrip) {
    pvr::DisplayList list;
    struct Case {
        const char* name;
        pvr::Polygon polygon;
        float depth;
    };
    // A strip without a usable depth gets 1e30, larger than real depths, which places it last when
    // sorting upwards. Infinities count as ordinary values, so the smallest of the last strip is
    // minus infinity.
    const Case cases[] = {
        {"smallest", strip(list, {3, 1.5f, 2}), 1.5f},
        {"no vertices", strip(list, {}), 1e30f},
        {"a NaN is passed over", strip(list, {kNaN, 4, 5}), 4.0f},
        {"only NaNs", strip(list, {kNaN, kNaN}), 1e30f},
        {"infinities order", strip(list, {kInf, -kInf}), -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sort_depth(list, c.polygon), c.depth);
    }
    pvr::Polygon past_end{};
    // The list holds ten vertices by now, so 5 + 100 runs past its end and the strip counts as
    // having no depth. Taking just the vertices that exist would give minus infinity from the last
    // case instead.
    past_end.first_vertex = 5;
    past_end.vertex_count = 100;
    EXPECT_EQ(sort_depth(list, past_end), 1e30f);
}

TEST(DrawOrder, OpaqueThenPunchThroughThenTranslucentFarthestFirst) {
    pvr::DisplayList list;
    list.lists[pvr::kListTranslucent].push_back(strip(list, {2}, 20));
    list.lists[pvr::kListOpaque].push_back(strip(list, {1}, 1));
    list.lists[pvr::kListPunchThrough].push_back(strip(list, {9}, 40));
    list.lists[pvr::kListTranslucent].push_back(strip(list, {1}, 21));
    list.lists[pvr::kListTranslucent].push_back(strip(list, {}, 22));     // no vertices: last
    list.lists[pvr::kListTranslucent].push_back(strip(list, {2}, 23));    // equal to 20: after it
    list.lists[pvr::kListTranslucent].push_back(strip(list, {kNaN}, 24));  // like no vertices
    list.lists[pvr::kListOpaqueModifier].push_back(strip(list, {1}, 10));
    list.lists[pvr::kListTranslucentModifier].push_back(strip(list, {1}, 30));
    pvr::Polygon broken = strip(list, {1}, 2);
    broken.vertex_count = 1000;  // runs past the vertex array
    list.lists[pvr::kListOpaque].push_back(broken);
    list.lists[pvr::kListOpaque].push_back(strip(list, {1}, 3));

    std::vector<DrawItem> items;
    build_draw_order(list, items);
    std::vector<uint32_t> tags;
    for (const DrawItem& item : items) tags.push_back(item.polygon->tcw);
    // Opaque items keep their list order, and the strip tagged 2 is dropped for its bad range. Tag
    // 40 follows despite its depth of 9, since only translucent items are sorted: depth 1 (21),
    // then 2 (20 and 23 in list order), then 1e30 (22 and 24). The modifier strips 10 and 30 are
    // not drawn as items.
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 3, 40, 21, 20, 23, 22, 24}));
    EXPECT_TRUE(items[2].punch_through);
    EXPECT_FALSE(items[2].translucent);
    EXPECT_TRUE(items[3].translucent);
}

TEST(DrawOrder, ManyNonNumberDepthsSortWithoutHarm) {
    // Without a defined key for them the sort's ordering would be broken.
    pvr::DisplayList list;
    for (int i = 0; i < 200; ++i) {
        list.lists[pvr::kListTranslucent].push_back(strip(list, {i % 3 == 0 ? kNaN : static_cast<float>(i % 7)}, i));
    }
    std::vector<DrawItem> items;
    build_draw_order(list, items);
    ASSERT_EQ(items.size(), 200u);
    // A comparison with NaN is false, so this also fails if an item kept a NaN as its sort depth.
    for (size_t i = 1; i < items.size(); ++i) EXPECT_LE(items[i - 1].sort_depth, items[i].sort_depth);
}

TEST(PipelineKey, FromTheItemKindAndItsWords) {
    struct Case {
        const char* name;
        bool translucent, punch_through, autosort, volumes;
        uint32_t pcw, isp, tsp;
        uint32_t key;
    };
    const uint32_t isp = 3u << 29 | 2u << 27;  // LESS_OR_EQUAL, cull 2
    const uint32_t tsp = 4u << 29 | 5u << 26;  // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    // The key holds the depth comparison in bits 0 to 2, depth write in bit 3, culling from bit 4,
    // the blend factors from bits 6 and 9, translucency in bit 12 and shadow receiving in bit 13.
    // Bit 26 of isp turns depth writing off for opaque items, while punch-through writes anyway
    // and compares with 6. Translucent items have no write bit here and ignore the shadow bit
    // 0x80; autosort changes their comparison to 6.
    const Case cases[] = {
        {"opaque", false, false, false, true, 0, isp, tsp, 3 | 8 | 2 << 4 | 4 << 6 | 5 << 9},
        {"opaque, no depth write", false, false, false, true, 0, isp | 1u << 26, tsp, 3 | 2 << 4 | 4 << 6 | 5 << 9},
        {"opaque shadow receiver", false, false, false, true, 0x80, isp, tsp, 3 | 8 | 2 << 4 | 4 << 6 | 5 << 9 | 1 << 13},
        {"shadow without volume support", false, false, false, false, 0x80, isp, tsp, 3 | 8 | 2 << 4 | 4 << 6 | 5 << 9},
        {"punch-through", false, true, false, true, 0, isp | 1u << 26, tsp, 6 | 8 | 2 << 4 | 4 << 6 | 5 << 9},
        {"translucent", true, false, false, true, 0x80, isp, tsp, 3 | 2 << 4 | 4 << 6 | 5 << 9 | 1 << 12},
        {"translucent, autosort", true, false, true, true, 0, isp, tsp, 6 | 2 << 4 | 4 << 6 | 5 << 9 | 1 << 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvr::Polygon p{};
        p.pcw = c.pcw;
        p.isp = c.isp;
        p.tsp = c.tsp;
        const DrawItem item{&p, 0, c.translucent, c.punch_through};
        EXPECT_EQ(pipeline_key(item, c.autosort, c.volumes), c.key);
    }
}

TEST(ConvertVertex, SplitsArgbIntoFloats) {
    const pvr::Vertex v{1, 2, 0.5f, 0.25f, 0.75f, 0xFF336600, 0x80000033};
    float out[kVertexFloats];
    convert_vertex(v, 0.125f, out);
    // Each colour word is unpacked to red, green, blue, alpha, with each byte divided by 255:
    // 0xFF336600 gives 0x33, 0x66, 0 and 1. The separate float argument comes last.
    const float want[kVertexFloats] = {1, 2, 0.5f, 0.25f, 0.75f, 0x33 / 255.0f, 0x66 / 255.0f, 0, 1,
                                       0,  0, 0x33 / 255.0f, 0x80 / 255.0f, 0.125f};
    for (uint32_t i = 0; i < kVertexFloats; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
}

TEST(TileClip, RectangleInTargetPixels) {
    struct Case {
        const char* name;
        uint16_t x0, y0, x1, y1;
        float x, y, sx, sy;
        ScissorRect want;
    };
    // The origin is subtracted and the scale multiplies, then the result is cut to 640 x 480.
    // Scaled twice, 160..480 becomes 320..960 and is cut to a width of 320. A rectangle outside
    // has its corner moved to the target's edge, and reversed corners give a size of zero, never a
    // negative one. NaN scales give an empty rectangle at the origin.
    const Case cases[] = {
        {"inside", 160, 120, 480, 360, 0, 0, 1, 1, {160, 120, 320, 240}},
        {"scaled twice, cut at the target", 160, 120, 480, 360, 0, 0, 2, 2, {320, 240, 320, 240}},
        {"shifted origin", 160, 120, 480, 360, 100, 20, 1, 1, {60, 100, 320, 240}},
        {"past the right edge", 600, 0, 1280, 480, 0, 0, 1, 1, {600, 0, 40, 480}},
        {"wholly outside", 700, 500, 900, 600, 0, 0, 1, 1, {640, 480, 0, 0}},
        {"empty", 200, 200, 100, 100, 0, 0, 1, 1, {200, 200, 0, 0}},
        {"not a number", 0, 0, 640, 480, 0, 0, kNaN, kNaN, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvr::Polygon p{};
        p.clip_x_min = c.x0;
        p.clip_y_min = c.y0;
        p.clip_x_max = c.x1;
        p.clip_y_max = c.y1;
        const ScissorRect r = tile_clip_rect(p, c.x, c.y, c.sx, c.sy, 640, 480);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

}  // namespace
}  // namespace korvo::render::vk
