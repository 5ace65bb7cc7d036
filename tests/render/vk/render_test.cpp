// Display lists drawn into a 640 x 480 target and read back. Every expected
// pixel is computed here from the console's shading, blending, fog and
// modifier-volume rules, never taken from the shaders; away from edges it
// must match within one step per channel.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "engine/pvr/texture.h"
#include "render_fixture.h"

namespace korvo::render::vk {
namespace {

using namespace test;

// Alpha is the top byte and the three colour bytes are zero, so this opaque black reads the same
// in ARGB and RGBA order.
constexpr uint32_t kBackground = 0xFF000000;  // the target's clear colour, RGBA

// An ARGB8888 vertex colour as the RGBA8 pixel it draws when unshaded.
uint32_t pixel_of(uint32_t argb) {
    // Red and blue change places: 0xFFC08040 becomes 0xFF4080C0, because the read-back pixel keeps
    // R in the lowest byte.
    return rgba((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
}

// Alpha is compared as well as colour. ASSERT in this helper returns from the helper alone, so
// after a failed render the calling test goes on and its next checks fail here too, without
// indexing an empty vector. The position is not range-checked: x must stay below width and y below
// the picture's height.
void expect_pixel(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y, uint32_t want,
                  int tolerance = 1) {
    ASSERT_FALSE(pixels.empty());
    const uint32_t got = pixels[size_t{y} * width + x];
    EXPECT_TRUE(near(got, want, tolerance)) << "at " << x << "," << y << ": got 0x" << std::hex << got
                                            << ", want 0x" << want;
}

TEST_F(RenderTest, FlatAndGouraudStrips) {
    Scene scene;
    scene.quad(pvr::kListOpaque, 100, 100, 200, 200, 1, 0xFF204080, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // A triangle with red, green and blue corners, all at one depth.
    scene.strip(pvr::kListOpaque,
                {{300, 100, 1, 0, 0, 0xFFFF0000, 0}, {500, 100, 1, 0, 0, 0xFF00FF00, 0}, {300, 300, 1, 0, 0, 0xFF0000FF, 0}},
                0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    const std::vector<uint32_t> pixels = render(scene.list);

    expect_pixel(pixels, kWidth, 150, 150, rgba(0x20, 0x40, 0x80));
    // The centre of this pixel, 102.5 + 197.5 = 300, lies exactly on the diagonal shared by the
    // strip's two triangles, so a gap between them would show here.
    expect_pixel(pixels, kWidth, 102, 197, rgba(0x20, 0x40, 0x80));
    expect_pixel(pixels, kWidth, 50, 50, kBackground);
    expect_pixel(pixels, kWidth, 205, 150, kBackground);

    for (uint32_t y = 105; y < 290; y += 23) {
        for (uint32_t x = 305; x < 490; x += 29) {
            // Barycentric weights at the pixel centre; only pixels well
            // inside the triangle.
            const float px = x + 0.5f, py = y + 0.5f;
            // Both legs of the triangle are 200 pixels long, so green grows with x, blue with y,
            // and red takes the rest. At 305,105 the weights are 0.0275 for green and blue and
            // 0.945 for red, which gives the pixel 241, 7, 7.
            const float wg = (px - 300) / 200, wb = (py - 100) / 200, wr = 1 - wg - wb;
            // Past the slanted edge wr turns negative. The margin of 0.02 also drops pixels within
            // about four columns of that edge, where coverage is uncertain.
            if (wr < 0.02f) continue;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            expect_pixel(pixels, kWidth, x, y, rgba(to_unorm(wr), to_unorm(wg), to_unorm(wb)));
        }
    }
    // One draw per strip, and the quad's four vertices plus the triangle's three.
    EXPECT_EQ(renderer.draws, 2u);
    EXPECT_EQ(renderer.vertices, 7u);
}

// Depth is 1/w, so the larger z is the nearer one. Two quads overlap between 200 and 300 on both
// axes, and the colour there tells which of them won.
TEST_F(RenderTest, DepthOrder) {
    struct Case {
        const char* name;
        uint32_t first_isp;
        float first_z;
        uint32_t second_isp;
        float second_z;
        bool first_shows;
    };
    // In the first case the second quad fails because 1 >= 2 is false. In the fourth the first
    // quad leaves no depth behind, so the second is tested against the cleared buffer and passes
    // although it lies farther away.
    const Case cases[] = {
        {"nearer drawn first stays", kIspGreaterEqual, 2, kIspGreaterEqual, 1, true},
        {"nearer drawn second covers", kIspGreaterEqual, 1, kIspGreaterEqual, 2, false},
        {"always: the last drawn covers", kIspAlways, 2, kIspAlways, 1, false},
        {"nearer without depth write is covered", kIspGreaterEqual | kIspNoDepthWrite, 2, kIspGreaterEqual, 1, false},
        {"equal depth passes greater-or-equal", kIspGreaterEqual, 1, kIspGreaterEqual, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.quad(pvr::kListOpaque, 100, 100, 300, 300, c.first_z, 0xFFFF0000, 0, c.first_isp, kTspOneZero | kTspNoFog);
        scene.quad(pvr::kListOpaque, 200, 200, 400, 400, c.second_z, 0xFF00FF00, 0, c.second_isp,
                   kTspOneZero | kTspNoFog);
        const std::vector<uint32_t> pixels = render(scene.list);
        // The overlap decides the case. The two probes after it lie in one quad each and show that
        // both were drawn, so a missing quad cannot pass as a hidden one.
        expect_pixel(pixels, kWidth, 250, 250, c.first_shows ? rgba(255, 0, 0) : rgba(0, 255, 0));
        expect_pixel(pixels, kWidth, 150, 150, rgba(255, 0, 0));
        expect_pixel(pixels, kWidth, 350, 350, rgba(0, 255, 0));
    }
}

// One blend factor of the console's eight instructions for channel `c`.
float factor(uint32_t instruction, bool source, const std::array<float, 4>& s, const std::array<float, 4>& d, int c) {
    // For instruction 2 the source factor therefore reads d and the destination factor reads s.
    // From 4 upwards the codes read alpha, index 3, and mean the same on both sides. An odd code
    // is one minus the even code before it.
    const std::array<float, 4>& other = source ? d : s;  // DST_COLOR for the source, SRC_COLOR for the destination
    switch (instruction) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return other[c];
        case 3: return 1.0f - other[c];
        case 4: return s[3];
        case 5: return 1.0f - s[3];
        case 6: return d[3];
        default: return 1.0f - d[3];
    }
}

TEST_F(RenderTest, EveryBlendPairOverAKnownBackground) {
    // The background keeps an alpha below one so that the destination-alpha
    // instructions are seen.
    const uint32_t background = 0x60408CC0;
    const uint32_t source = 0xA0F06020;
    Scene scene;
    // ONE, ZERO replaces the clear colour, alpha included, so the blends below start from exactly
    // this value. The probe at 5,5, outside the small quads, confirms it.
    scene.quad(pvr::kListOpaque, 0, 0, 640, 480, 0.5f, background, 0, kIspGreaterEqual,
               kTspOneZero | kTspNoFog | kTspUseAlpha);
    for (uint32_t s = 0; s < 8; ++s) {
        for (uint32_t d = 0; d < 8; ++d) {
            // Column s holds the source instruction and row d the destination instruction, in
            // cells of 80 x 60. The quads keep 10 pixels clear on every side and never overlap, so
            // each blends over the untouched background and their drawing order does not matter.
            const float x = s * 80.0f, y = d * 60.0f;
            scene.quad(pvr::kListTranslucent, x + 10, y + 10, x + 70, y + 50, 1, source, 0, kIspAlways,
                       blend_words(s, d) | kTspNoFog | kTspUseAlpha);
        }
    }
    const std::vector<uint32_t> pixels = render(scene.list);

    // The order is R, G, B, A, matching the byte order of a read-back pixel, so index c serves
    // both here and in the shift below, and alpha is index 3 as factor() expects.
    const auto floats = [](uint32_t argb) {
        return std::array<float, 4>{((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                                    (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
    };
    const std::array<float, 4> sc = floats(source), dc = floats(background);
    for (uint32_t s = 0; s < 8; ++s) {
        for (uint32_t d = 0; d < 8; ++d) {
            uint32_t want = 0;
            for (int c = 0; c < 4; ++c) {
                // For source 4 and destination 5, red is 240 * 160/255 + 64 * 95/255 = 174.4,
                // stored as 174. Sums above one are clamped by to_unorm: with ONE, ONE red would
                // be 304 and becomes 255.
                const float v = sc[c] * factor(s, true, sc, dc, c) + dc[c] * factor(d, false, sc, dc, c);
                want |= to_unorm(v) << (8 * c);
            }
            SCOPED_TRACE(testing::Message() << "source " << s << ", destination " << d);
            expect_pixel(pixels, kWidth, s * 80 + 40, d * 60 + 30, want);
        }
    }
    expect_pixel(pixels, kWidth, 5, 5, pixel_of(background));
    // The background is in the opaque list and is not counted; the 8 x 8 quads are counted one by
    // one.
    EXPECT_EQ(renderer.translucent_draws, 64u);
}

TEST_F(RenderTest, PunchThroughAlphaReference) {
    struct Case {
        float alpha_ref;
        uint32_t alpha;
        bool drawn;
    };
    // The alpha is rounded to 8 bits before the test: 0x80 passes 0.5, 0x7F not.
    const Case cases[] = {
        {0.5f, 0x00, false}, {0.5f, 0x7F, false}, {0.5f, 0x80, true},  {0.5f, 0xFF, true},
        {0.0f, 0x00, true},  {1.0f, 0xFE, false}, {1.0f, 0xFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reference " << c.alpha_ref << ", alpha 0x" << std::hex << c.alpha);
        Scene scene;
        scene.quad(pvr::kListOpaque, 0, 0, 640, 480, 0.5f, 0xFF102030, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
        // At depth 1 the quad is in front of the backdrop at 0.5, so the depth test passes and the
        // alpha test alone decides which colour is seen.
        scene.quad(pvr::kListPunchThrough, 100, 100, 300, 300, 1, c.alpha << 24 | 0xC08040, 0, kIspGreaterEqual,
                   kTspOneZero | kTspNoFog | kTspUseAlpha);
        FrameParams params;
        params.alpha_ref = c.alpha_ref;
        const std::vector<uint32_t> pixels = render(scene.list, params);
        // A drawn punch-through pixel is opaque.
        expect_pixel(pixels, kWidth, 200, 200, c.drawn ? rgba(0xC0, 0x80, 0x40) : rgba(0x10, 0x20, 0x30));
        // The strip counts as drawn even when the alpha test rejects its pixels. The same renderer
        // serves all the cases, so a count of 1 each time also shows that the counter starts over
        // with a frame.
        EXPECT_EQ(renderer.punch_through_draws, 1u);
    }
}

TEST_F(RenderTest, TileClipInsideAndOutside) {
    struct Case {
        uint32_t user_clip;
        bool inside_drawn;
        bool outside_drawn;
    };
    // Modes 0 and 1 ignore the rectangle, 2 keeps what is inside it and 3 keeps what is outside.
    const Case cases[] = {{0, true, true}, {1, true, true}, {2, true, false}, {3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "user clip " << c.user_clip);
        Scene scene;
        // The reference points into the scene's own list, so the fields set below change the strip
        // that gets drawn. Set them before adding another strip to that list, which may move its
        // elements.
        pvr::Polygon& p =
            scene.quad(pvr::kListOpaque, 0, 0, 640, 480, 1, 0xFF00FF00, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
        p.user_clip = c.user_clip;
        p.clip_x_min = 160;
        p.clip_y_min = 120;
        p.clip_x_max = 480;  // exclusive
        p.clip_y_max = 360;
        const std::vector<uint32_t> pixels = render(scene.list);
        const uint32_t in = c.inside_drawn ? rgba(0, 255, 0) : kBackground;
        const uint32_t out = c.outside_drawn ? rgba(0, 255, 0) : kBackground;
        // The rectangle's edges: minimum inclusive, maximum exclusive.
        expect_pixel(pixels, kWidth, 160, 240, in, 0);
        // Tolerance 0 is possible because the colours use only 0 and 255, which an 8-bit channel
        // stores exactly. The probes sit on both sides of each edge, so an edge that is off by one
        // pixel fails.
        expect_pixel(pixels, kWidth, 479, 240, in, 0);
        expect_pixel(pixels, kWidth, 320, 120, in, 0);
        expect_pixel(pixels, kWidth, 320, 359, in, 0);
        expect_pixel(pixels, kWidth, 159, 240, out, 0);
        expect_pixel(pixels, kWidth, 480, 240, out, 0);
        expect_pixel(pixels, kWidth, 320, 119, out, 0);
        expect_pixel(pixels, kWidth, 320, 360, out, 0);
    }
}

TEST_F(RenderTest, TableFogMixesTowardsTheTableColour) {
    FrameParams params;
    params.fog.density = 1.0f;
    // Entry i holds 2i and 2i + 2, so its second value is the first value of entry i + 1 and the
    // table rises evenly. In the last entry 256 wraps to 0 in eight bits.
    for (int i = 0; i < 128; ++i) {
        params.fog.table_hi[i] = static_cast<uint8_t>(2 * i);
        params.fog.table_lo[i] = static_cast<uint8_t>(2 * i + 2);
    }
    params.fog.colour_ram = rgba(0x20, 0xE0, 0x60);
    const float depths[] = {1.0f, 3.0f, 40.0f};
    Scene scene;
    for (int i = 0; i < 3; ++i) {
        // Fog control 0: table fog.
        scene.quad(pvr::kListOpaque, 100.0f + 150 * i, 100, 200.0f + 150 * i, 200, depths[i], 0xFF8040C0, 0,
                   kIspGreaterEqual, kTspOneZero);
    }
    const std::vector<uint32_t> pixels = render(scene.list, params);
    for (int i = 0; i < 3; ++i) {
        // The amount comes from the CPU-side factor(), so this test checks that the drawn fog
        // agrees with that function, not that the function itself is right.
        const float f = params.fog.factor(depths[i]);
        SCOPED_TRACE(testing::Message() << "1/w " << depths[i] << ", fog " << f);
        const auto mix = [f](float a, float b) { return to_unorm(a + (b - a) * f); };
        expect_pixel(pixels, kWidth, 150 + 150 * i, 150,
                     rgba(mix(0x80 / 255.0f, 0x20 / 255.0f), mix(0x40 / 255.0f, 0xE0 / 255.0f),
                          mix(0xC0 / 255.0f, 0x60 / 255.0f)));
    }
}

// A 16 x 16 RGB565 texture of one colour, not twiddled, at `address`.
uint32_t plain_texture(std::vector<uint8_t>& vram, uint32_t address, uint16_t texel) {
    // Fills 16 * 16 = 256 texels of two bytes, low byte first; the caller must leave 512 bytes
    // free from the address on.
    for (uint32_t i = 0; i < 256; ++i) {
        vram[address + 2 * i] = static_cast<uint8_t>(texel);
        vram[address + 2 * i + 1] = static_cast<uint8_t>(texel >> 8);
    }
    // The address is stored in units of 8 bytes, so it must be a multiple of 8 or its low bits are
    // lost: 0x1000 becomes 0x200. Bit 26 selects scan order.
    return pvr::kTex565 << 27 | 1u << 26 | address >> 3;
}

constexpr uint32_t kTspSize16 = 0x9;  // 16 x 16

TEST_F(RenderTest, VertexFogUsesTheOffsetAlpha) {
    const uint32_t tcw = plain_texture(vram, 0x1000, 0xFFFF);
    FrameParams params;
    params.fog.colour_vertex = rgba(0xF0, 0x10, 0x80);
    Scene scene;
    // Modulate on a white texture leaves the base colour; the offset adds
    // its colour, and its alpha is the fog amount.
    const uint32_t tsp = kTspOneZero | 1u << 22 | 1u << 6 | kTspSize16;
    scene.quad(pvr::kListOpaque, 100, 100, 200, 200, 1, 0xFF402010, kPcwTexture | kPcwOffset, kIspGreaterEqual, tsp,
               tcw, 0x40102030);
    // Without the offset bit, per-vertex fog does nothing.
    scene.quad(pvr::kListOpaque, 300, 100, 400, 200, 1, 0xFF402010, kPcwTexture, kIspGreaterEqual, tsp, tcw,
               0x40102030);
    const std::vector<uint32_t> pixels = render(scene.list, params);
    const float f = 0x40 / 255.0f;
    // The factor 1.0f makes the subtraction a float one; in unsigned arithmetic b - a would wrap
    // whenever the fog channel is the smaller. The offset is added before the fog: red is 0x40 +
    // 0x10 = 80, then 80 + 160 * 64/255 = 120, while green falls from 64 to 52.
    const auto mix = [f](uint32_t a, uint32_t b) { return to_unorm((a + (b - a * 1.0f) * f) / 255.0f); };
    expect_pixel(pixels, kWidth, 150, 150, rgba(mix(0x40 + 0x10, 0xF0), mix(0x20 + 0x20, 0x10), mix(0x10 + 0x30, 0x80)));
    // The offset colour is not added here either, so the plain base colour remains.
    expect_pixel(pixels, kWidth, 350, 150, rgba(0x40, 0x20, 0x10));
    EXPECT_EQ(renderer.textured_draws, 2u);
}

TEST_F(RenderTest, ShadowVolumeDarkensReceivingPixelsInside) {
    const uint32_t colour = 0xFFC08040;
    Scene scene;
    // The left half receives modifier volumes, the right half does not.
    scene.quad(pvr::kListOpaque, 0, 0, 320, 480, 1, colour, kPcwShadow, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // Both halves share one colour and depth, so the receiving bit is their sole difference.
    scene.quad(pvr::kListOpaque, 320, 0, 640, 480, 1, colour, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // An inside volume in front of the surface over the middle...
    const uint32_t inside = 1u << 29;
    // Two triangles of volume 0 make a rectangle that crosses x = 320, so one volume covers
    // receiving and non-receiving pixels. Its depth 2 is nearer than the surface at 1.
    scene.volume_triangle(200, 100, 440, 100, 200, 380, 2, inside, 0);
    scene.volume_triangle(440, 100, 440, 380, 200, 380, 2, inside, 0);
    // ...one behind it, which shades nothing...
    scene.volume_triangle(20, 400, 300, 400, 20, 470, 0.5f, inside, 1);
    scene.volume_triangle(300, 400, 300, 470, 20, 470, 0.5f, inside, 1);
    // ...and one of the translucent volume list, which is never drawn.
    scene.volume_triangle(20, 20, 150, 20, 20, 90, 2, inside, 2, 1, 1);
    scene.volume_triangle(150, 20, 150, 90, 20, 90, 2, inside, 2, 1, 1);
    FrameParams params;
    params.shadow_scale = 0.5f;
    const std::vector<uint32_t> pixels = render(scene.list, params);

    const uint32_t lit = pixel_of(colour);
    // Black at alpha 1 - 0.5 blended over the pixel, alpha included.
    const uint32_t shaded = rgba(to_unorm(0xC0 * 0.5f / 255), to_unorm(0x80 * 0.5f / 255), to_unorm(0x40 * 0.5f / 255),
                                 to_unorm(0.5f * 0.5f + 1.0f * 0.5f));
    // The shaded pixel is 96, 64, 32 with alpha 0.25 + 0.5 = 0.75, stored as 191.
    expect_pixel(pixels, kWidth, 250, 240, shaded);
    expect_pixel(pixels, kWidth, 400, 240, lit);  // inside, but not receiving
    expect_pixel(pixels, kWidth, 100, 240, lit);  // receiving, outside
    expect_pixel(pixels, kWidth, 100, 430, lit);  // behind the surface
    expect_pixel(pixels, kWidth, 60, 50, lit);    // translucent volume list
    // The volume behind the surface is counted although it shades nothing; the two translucent
    // triangles are left out.
    EXPECT_EQ(renderer.modifier_volume_triangles, 4u);
}

// width and height must agree with tsp_size, since they set the quad's size and the walk over its
// pixels, while the decoder takes its size from the word: 0x9 is 16 x 16 and 0x11 is 32 x 16.
struct TextureCase {
    const char* name;
    uint32_t tcw;
    uint32_t tsp_size;
    uint32_t width;
    uint32_t height;
};

TEST_F(RenderTest, PointSampledTexturesReproduceTheDecodedTexels) {
    // Texel bytes and a palette of distinct colours.
    for (uint32_t i = 0; i < 0x4000; ++i) vram[0x2000 + i] = static_cast<uint8_t>(i * 37 + (i >> 7) * 11);
    // The multiplier is odd, so the products stay distinct modulo 2^24 and no two entries share a
    // colour; a wrong palette index therefore shows up as a wrong pixel.
    for (uint32_t i = 0; i < 1024; ++i) palette_ram[i] = 0xFF000000 | (i * 0x0107F3u & 0xFFFFFF);
    renderer.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
    const TextureCase cases[] = {
        {"RGB565 scan order", pvr::kTex565 << 27 | 1u << 26 | 0x2000 >> 3, 0x9, 16, 16},
        {"ARGB4444 twiddled", pvr::kTex4444 << 27 | 0x2000 >> 3, 0x9, 16, 16},
        {"ARGB1555 twiddled 32 x 16", pvr::kTex1555 << 27 | 0x2000 >> 3, 0x11, 32, 16},
        {"8-bit palette twiddled", pvr::kTexPal8 << 27 | 0x2000 >> 3, 0x9, 16, 16},
    };
    // The format argument 3 must match the one given to attach_vram, or the expected texels and
    // the drawn ones would come from differently converted palettes.
    std::vector<uint32_t> converted(1024);
    pvr::convert_palette(palette_ram.data(), 3, converted.data());
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        pvr::TextureInfo info;
        ASSERT_TRUE(pvr::TextureInfo::from_words(c.tcw, c.tsp_size, info));
        std::vector<uint32_t> texels;
        ASSERT_TRUE(info.decode(vram.data(), vram.size(), converted.data(), texels));

        // Each texel covers 4 x 4 pixels; decal shading, point sampling.
        Scene scene;
        // With four pixels to a texel, pixel centres fall at 0.125, 0.375, 0.625 and 0.875 of it,
        // never on a boundary, so the comparison can demand exact equality.
        const float x0 = 64, y0 = 32;
        scene.quad(pvr::kListOpaque, x0, y0, x0 + 4.0f * c.width, y0 + 4.0f * c.height, 1, 0xFFFFFFFF, kPcwTexture,
                   kIspGreaterEqual, kTspOneZero | kTspNoFog | c.tsp_size, c.tcw);
        const std::vector<uint32_t> pixels = render(scene.list);
        ASSERT_FALSE(pixels.empty());
        int wrong = 0;
        for (uint32_t y = 0; y < 4 * c.height; ++y) {
            for (uint32_t x = 0; x < 4 * c.width; ++x) {
                // The index is computed in float because x0 and y0 are; it stays below 2^24, where
                // whole numbers are exact.
                const uint32_t got = pixels[(y0 + y) * kWidth + x0 + x];
                const uint32_t want = texels[(y / 4) * c.width + x / 4];
                // wrong goes up on mismatches alone, since the right side is skipped for equal
                // texels. The first five are reported and the rest are just counted.
                if (got != want && wrong++ < 5) {
                    ADD_FAILURE() << "texel " << x / 4 << "," << y / 4 << ": got 0x" << std::hex << got << ", want 0x"
                                  << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RenderTest, TranslucentStripsAreDrawnFarthestFirst) {
    // Instructions 4 and 5 are source alpha and one minus source alpha. With compare mode ALWAYS
    // no strip can hide another, so the result depends on drawing order alone.
    const uint32_t tsp = blend_words(4, 5) | kTspNoFog | kTspUseAlpha;
    // Submitted nearest first: red (1/w 3), green (2), blue (1).
    Scene scene;
    scene.quad(pvr::kListTranslucent, 100, 100, 300, 300, 3, 0x80FF0000, 0, kIspAlways, tsp);
    scene.quad(pvr::kListTranslucent, 100, 100, 300, 300, 2, 0x8000FF00, 0, kIspAlways, tsp);
    scene.quad(pvr::kListTranslucent, 100, 100, 300, 300, 1, 0x800000FF, 0, kIspAlways, tsp);
    // Equal depths keep their list order: white, then black on top.
    scene.quad(pvr::kListTranslucent, 400, 100, 500, 200, 1, 0x80FFFFFF, 0, kIspAlways, tsp);
    scene.quad(pvr::kListTranslucent, 400, 100, 500, 200, 1, 0x80000000, 0, kIspAlways, tsp);
    const std::vector<uint32_t> pixels = render(scene.list);

    // Blending one strip after another over the clear colour, each result
    // stored in 8 bits.
    const float a = 0x80 / 255.0f;
    const auto over = [a](std::array<uint32_t, 4> dst, std::array<uint32_t, 3> src) {
        for (int c = 0; c < 3; ++c) dst[c] = to_unorm((src[c] * a + dst[c] * (1 - a)) / 255.0f);
        // Alpha is blended by the same factors as colour, so it drops below one: the first layer
        // over 255 gives 64.25 + 127 = 191.25, stored as 191.
        dst[3] = to_unorm(a * a + dst[3] / 255.0f * (1 - a));
        return dst;
    };
    // The innermost call is the first layer, so blue goes down first and red last, giving 128, 64,
    // 32. Drawing in submission order would give 32, 64, 128.
    auto left = over(over(over({0, 0, 0, 255}, {0, 0, 255}), {0, 255, 0}), {255, 0, 0});
    // Black over white leaves 64 in each colour channel; the reverse order would leave 128, so the
    // probe tells them apart.
    auto right = over(over({0, 0, 0, 255}, {255, 255, 255}), {0, 0, 0});
    expect_pixel(pixels, kWidth, 200, 200, rgba(left[0], left[1], left[2], left[3]));
    expect_pixel(pixels, kWidth, 450, 150, rgba(right[0], right[1], right[2], right[3]));
}

TEST_F(RenderTest, AutosortDepthTestsTranslucentStripsAgainstOpaqueOnes) {
    for (bool autosort : {false, true}) {
        SCOPED_TRACE(autosort ? "autosort" : "own compare mode");
        Scene scene;
        // The opaque quad ends at x = 320 and the translucent one spans 100 to 500, so one frame
        // shows it both over a nearer surface and over the bare background.
        scene.quad(pvr::kListOpaque, 0, 0, 320, 480, 2, 0xFF0000FF, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
        // Behind the opaque half, compare mode ALWAYS of its own.
        scene.quad(pvr::kListTranslucent, 100, 100, 500, 300, 1, 0xFFFF0000, 0, kIspAlways,
                   blend_words(1, 0) | kTspNoFog);
        FrameParams params;
        params.autosort = autosort;
        const std::vector<uint32_t> pixels = render(scene.list, params);
        // With autosort the strip's depth 1 loses against the stored 2, despite its own ALWAYS.
        // ONE, ZERO replaces the pixel outright, so the answer is pure red or pure blue.
        expect_pixel(pixels, kWidth, 200, 200, autosort ? rgba(0, 0, 255) : rgba(255, 0, 0));
        expect_pixel(pixels, kWidth, 400, 200, rgba(255, 0, 0));
    }
}

}  // namespace
}  // namespace korvo::render::vk
