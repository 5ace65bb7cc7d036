// Input the renderer must survive with a defined picture and no validation
// message: broken records, numbers that are not numbers, empty lists, odd
// frame parameters, and each of the renderer's switches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "render_fixture.h"

namespace korvo::render::vk {
namespace {

using namespace test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(RenderTest, RecordsRunningPastTheVertexArrayAreSkipped) {
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 1, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    pvr::Polygon& broken =
        scene.quad(pvr::kListOpaque, 100, 0, 200, 100, 1, 0xFF00FF00, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // Added to a first vertex n, this count wraps to n - 1 in 32 bits, so a check on the plain sum
    // would let it through. The far start below is out of range before any count is added.
    broken.vertex_count = 0xFFFFFFFF;
    pvr::Polygon& far_start =
        scene.quad(pvr::kListTranslucent, 200, 0, 300, 100, 1, 0xFF0000FF, kPcwTexture, kIspAlways, kTspNoFog);
    far_start.first_vertex = 0xFFFFFFF0;
    const std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[50 * kWidth + 50], rgba(255, 0, 0));
    EXPECT_EQ(pixels[50 * kWidth + 150], rgba(0, 0, 0));
    EXPECT_EQ(pixels[50 * kWidth + 250], rgba(0, 0, 0));
    EXPECT_EQ(renderer.draws, 1u);
}

TEST_F(RenderTest, NonNumbersInVerticesAndTranslucentDepths) {
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 1, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // The three vertices have their NaN in x, in y and in the depth. The strip still counts as a
    // draw (1 + 1 + 50 = 52) but must leave the red quad alone.
    scene.strip(pvr::kListOpaque, {{kNaN, 0, 1, 0, 0, 0xFFFFFFFF, 0}, {300, kNaN, 1, 0, 0, 0, 0}, {0, 300, kNaN, kNaN, 0, 0, 0}},
                0, kIspGreaterEqual, kTspOneZero);
    for (int i = 0; i < 50; ++i) {
        // Every other depth is NaN, which compares false with everything. A plain less-than on
        // such depths is not the ordering std::sort requires, and sorting with it would be
        // undefined behaviour.
        scene.quad(pvr::kListTranslucent, 400, 0, 500, 100, i % 2 ? kNaN : 1.0f, 0x10FFFFFF, 0, kIspAlways,
                   blend_words(4, 5) | kTspNoFog | kTspUseAlpha);
    }
    const std::vector<uint32_t> pixels = render(scene.list);
    EXPECT_EQ(pixels[50 * kWidth + 50], rgba(255, 0, 0));
    EXPECT_EQ(renderer.draws, 52u);
}

TEST_F(RenderTest, VolumesWithoutPolygonsAndEmptyLists) {
    Scene volumes;
    volumes.list.vertices.push_back({0, 0, 1, 0, 0, 0, 0});
    // A volume with no polygon to act on is still counted, and the picture stays black.
    volumes.volume_triangle(0, 0, 100, 0, 0, 100, 2, 1u << 29, 0);
    std::vector<uint32_t> pixels = render(volumes.list);
    EXPECT_EQ(renderer.modifier_volume_triangles, 1u);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(0, 0, 0));

    pixels = render(pvr::DisplayList{});
    EXPECT_EQ(renderer.draws, 0u);
    EXPECT_EQ(pixels[10 * kWidth + 10], rgba(0, 0, 0));
}

TEST_F(RenderTest, DegenerateFrameParametersStillGiveAPicture) {
    Scene scene;
    pvr::Polygon& p =
        scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 1, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    p.user_clip = 2;
    scene.volume_triangle(0, 0, 100, 0, 0, 100, 2, 1u << 29, 0);
    // Sizes that upset a division or a conversion to whole pixels; the clip and the volume above
    // are there so that they meet them too. The picture must keep the target's size, and its
    // contents are left open.
    for (float size : {0.0f, -640.0f, kNaN}) {
        SCOPED_TRACE(size);
        FrameParams params;
        params.width = size;
        params.height = size;
        const std::vector<uint32_t> pixels = render(scene.list, params);
        EXPECT_EQ(pixels.size(), size_t{kWidth} * kHeight);
    }
}

// A scene that each switch changes in one place.
struct SwitchCase {
    const char* variable;
    uint32_t x, y;
    // Colours expected at (x, y) with the variable set and with it unset.
    uint32_t with_switch;
    uint32_t without;
};

TEST_F(RenderTest, EachSwitchTurnsItsFeatureOff) {
    Scene scene;
    // Table fog at full strength over the left strip.
    scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 4, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero);
    // A strip clipped to its inside rectangle.
    pvr::Polygon& clipped =
        scene.quad(pvr::kListOpaque, 200, 0, 400, 100, 1, 0xFF00FF00, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    clipped.user_clip = 2;
    // The part from x = 300 on stays, so the pixel at 250 is black unless clipping is off, and 350
    // is green in both renders.
    clipped.clip_x_min = 300;
    // A shadow receiver under a volume.
    scene.quad(pvr::kListOpaque, 0, 200, 100, 300, 1, 0xFFFFFFFF, kPcwShadow, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // Pixel (50, 250) is inside the triangle, as 50 + (250 - 200) = 100 is under 200. With
    // shadow_scale 0 the shadow turns white into black.
    scene.volume_triangle(0, 200, 200, 200, 0, 400, 2, 1u << 29, 0);
    FrameParams params;
    params.fog.colour_ram = rgba(0, 0, 255);
    std::fill(std::begin(params.fog.table_hi), std::end(params.fog.table_hi), 255);
    std::fill(std::begin(params.fog.table_lo), std::end(params.fog.table_lo), 255);
    params.shadow_scale = 0.0f;

    const SwitchCase cases[] = {
        {"KORVO_NO_FOG", 50, 50, rgba(255, 0, 0), rgba(0, 0, 255)},
        {"KORVO_NO_TILE_CLIP", 250, 50, rgba(0, 255, 0), rgba(0, 0, 0)},
        {"KORVO_NO_MODVOL", 50, 250, rgba(255, 255, 255), rgba(0, 0, 0)},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.variable);
        // The variable is removed before the assertions, since a failed ASSERT leaves the test and
        // would pass the switch on to later ones.
        setenv(c.variable, "1", 1);
        const std::vector<uint32_t> on = render(scene.list, params);
        unsetenv(c.variable);
        const std::vector<uint32_t> off = render(scene.list, params);
        ASSERT_FALSE(on.empty());
        ASSERT_FALSE(off.empty());
        EXPECT_EQ(on[c.y * kWidth + c.x], c.with_switch);
        EXPECT_EQ(off[c.y * kWidth + c.x], c.without);
        EXPECT_EQ(on[50 * kWidth + 350], rgba(0, 255, 0));  // the rest of the picture stays
    }
}

}  // namespace
}  // namespace korvo::render::vk
