// The background plane read from object data in video memory, and the fog
// registers with the table lookup.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/pvr/fog.h"
#include "engine/pvr/pvr_regs.h"
#include "engine/pvr/ta_parser.h"
#include "engine/pvr/ta_words.h"

namespace korvo::pvr {
namespace {

using test::fb;

constexpr size_t kVram = 0x800000;
constexpr uint32_t kParamBase = 0x100000;
constexpr uint32_t kTagAddress = 0x400;            // in the 32-bit view, from the parameter base
// Byte address 0x400 is word 0x100, and 0x100 << 3 is 0x800, the same as 0x400 << 1.
constexpr uint32_t kTagWord = kTagAddress << 1;    // ISP_BACKGND_T bits 3-23 hold it in words
constexpr uint32_t kPlane = kParamBase + kTagAddress;

constexpr uint32_t kTextured = 1u << 25;
constexpr uint32_t kOffsetBit = 1u << 24;
constexpr uint32_t kGouraud = 1u << 23;
constexpr uint32_t kUv16 = 1u << 22;

class Background : public ::testing::Test {
protected:
    Background() : vram(kVram, 0), regs(regs::kRegisterWords, 0) {
        regs[regs::kParamBase] = kParamBase;
        regs[regs::kIspBackgndT] = kTagWord;
    }

    // A word of the object area: 32-bit view offsets interleave the two
    // 4 MB halves of video memory word by word.
    void put(uint32_t address, uint32_t value) {
        // The word index is doubled to skip the other half's words, and address bit 22 picks the
        // half through offset bit 2. So 0x100400 lands at 0x200800 and 0x100404 at 0x200808, while
        // 0x400000 lands at 4.
        const uint32_t offset = (((address >> 2) << 3) & 0x7FFFFF) | (address & 3) | ((address >> 20) & 4);
        std::memcpy(vram.data() + offset, &value, 4);
    }
    void put_words(uint32_t address, std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) put(address, v), address += 4;
    }

    std::vector<uint8_t> vram;
    std::vector<uint32_t> regs;
    TaParser parser;
};

TEST_F(Background, UntexturedPlaneCoversTheWidenedScreenAndStandsFirst) {
    // One strip already in the opaque list.
    const auto w = test::words({test::polygon(0), test::vertex(0, 0), test::vertex(1, 0),
                                test::vertex(2, 0, 1, ~0u, true)});
    // These three vertices take indices 0 to 2. The background's vertices are appended behind them
    // from index 3, although its polygon goes to the front of the opaque list.
    parser.parse(w.data(), w.size());
    regs[regs::kIspBackgndT] = kTagWord | 1u << 24;  // one colour word after x, y, z
    // The object starts with three words, ISP, TSP and texture control, so vertex data begins 12
    // bytes in. With one word after x, y, z, a vertex here is 16 bytes long.
    put_words(kPlane, {kGouraud | kOffsetBit, 0x12345678, 0x9ABCDEF0});
    put_words(kPlane + 12, {fb(5), fb(6), fb(7), 0xFFFF0000, fb(8), fb(9), fb(10), 0xFF00FF00, fb(1), fb(2),
                            fb(3), 0xFF0000FF});
    ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), vram.size()));

    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 2u);
    const Polygon& plane = opaque[0];
    EXPECT_EQ(plane.first_vertex, 3u);
    EXPECT_EQ(plane.vertex_count, 4u);
    // ISP bits 22 to 25 move down to bits 0 to 3: 16-bit UV, Gouraud, offset, textured. Here bits
    // 23 and 24 become 0b110.
    EXPECT_EQ(plane.pcw, 0b110u);  // offset, Gouraud
    // The stored ISP word is 0x01800000; the plane keeps those bits and gets depth compare mode 7
    // in bits 29 to 31, so it passes whatever depth is already there.
    EXPECT_EQ(plane.isp, 0xE1800000u);
    EXPECT_EQ(plane.tsp, 0x12345678u);
    EXPECT_EQ(plane.tcw, 0x9ABCDEF0u);
    EXPECT_EQ(plane.tsp2, 0xFFFFFFFFu);
    EXPECT_EQ(plane.clip_x_max, 1280u);
    EXPECT_EQ(plane.clip_y_max, 480u);
    EXPECT_EQ(opaque[1].first_vertex, 0u);

    const Vertex* v = parser.list.vertices.data() + 3;
    // The stored positions, such as (5, 6), are not used for an untextured plane. The corners are
    // those of a 640 x 480 screen with 256 pixels added on the left and right.
    const float expected[4][2] = {{-256, 0}, {896, 0}, {-256, 480}, {896, 480}};
    // The object holds three vertices, so the fourth corner repeats the colour of the third.
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].base, colours[i]) << i;
        // A zero depth still gives a small positive z, where the 1e-6 taken off in the textured
        // test would make it negative.
        EXPECT_EQ(v[i].z, 1e-11f);  // ISP_BACKGND_D 0
    }
}

TEST_F(Background, TexturedPlaneWidensUWithTheScreen) {
    const struct {
        const char* name;
        float bx, cx, cu;  // b.x, c.x and c.u as stored
    } cases[] = {{"third corner below the first", 640, 0, 0}, {"third corner below the second", 640, 640, 1}};
    // The third stored vertex may sit under either of the first two. Both layouts describe the
    // same texture mapping, so both must give the same four corners.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the second case would append to the first case's vertices and the
        // size check of 4 would fail.
        parser.reset();
        regs[regs::kIspBackgndT] = kTagWord | 3u << 24 | 1;  // u, v, colour; start at the second vertex
        regs[regs::kIspBackgndD] = fb(0.5f);
        put_words(kPlane, {kTextured, 1, 2});
        // Three words after x, y, z make a vertex 24 bytes long, and start index 1 skips one of
        // them, hence 12 + 24 bytes from the plane's first word.
        put_words(kPlane + 12 + 24, {fb(0), fb(0), 0, fb(0), fb(0), 0xFF000001, fb(c.bx), fb(0), 0, fb(1), fb(0),
                                     0xFF000002, fb(c.cx), fb(480), 0, fb(c.cu), fb(1), 0xFF000003});
        ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), vram.size()));
        const auto& v = parser.list.vertices;
        ASSERT_EQ(v.size(), 4u);
        const float x[4] = {-256, 896, -256, 896};
        const float y[4] = {0, 0, 480, 480};
        // U runs from 0 to 1 over 640 pixels, so the 256 extra pixels on either side add 256 / 640
        // = 0.4, giving -0.4 and 1.4. V keeps its range because the height is not widened.
        const float u[4] = {-0.4f, 1.4f, -0.4f, 1.4f};
        const float vv[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].x, x[i]) << i;
            EXPECT_EQ(v[i].y, y[i]) << i;
            EXPECT_FLOAT_EQ(v[i].u, u[i]) << i;
            EXPECT_EQ(v[i].v, vv[i]) << i;
            // The register depth of 0.5 comes back lowered by 1e-6.
            EXPECT_EQ(v[i].z, 0.5f - 1e-6f);
        }
        EXPECT_EQ(v[3].base, 0xFF000003u);
        EXPECT_EQ(parser.list.lists[kListOpaque][0].pcw, 0b1000u);
    }
}

TEST_F(Background, PackedUvHoldsUInTheLowHalf) {
    regs[regs::kIspBackgndT] = kTagWord | 2u << 24;
    put_words(kPlane, {kTextured | kUv16, 0, 0});
    // Each half is the upper 16 bits of a float: 0x3E80 stands for 0x3E800000, which is 0.25, and
    // 0x3F00 for 0.5. All three vertices share the same pair, so the gradient is zero and widening
    // leaves u at 0.25.
    put_words(kPlane + 12, {fb(0), fb(0), 0, 0x3F003E80, 0xFF000000, fb(640), fb(0), 0, 0x3F003E80, 0xFF000000,
                            fb(0), fb(480), 0, 0x3F003E80, 0xFF000000});
    ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), vram.size()));
    EXPECT_EQ(parser.list.vertices[0].v, 0.5f);
    EXPECT_EQ(parser.list.vertices[2].u, 0.25f);
    EXPECT_EQ(parser.list.lists[kListOpaque][0].pcw, 0b1001u);
}

TEST_F(Background, ShadowedVerticesAreLongerOnlyWhenTheShadowScaleSaysSo) {
    const struct {
        // Bit 27 of the tag is the shadow bit. Only together with bit 8 of the shadow scale does
        // it double the words after x, y, z: (3 + 2 x 1) x 4 = 20 bytes instead of 16.
        uint32_t tag_bits;
        uint32_t shad_scale;
        uint32_t stride;
    } cases[] = {
        {1u << 24, 0, 16}, {1u << 24 | 1u << 27, 0, 16}, {1u << 24 | 1u << 27, 1u << 8, 20}, {1u << 24, 1u << 8, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stride);
        parser.reset();
        // Colours left by the previous case at another stride could otherwise be picked up; in
        // cleared memory a wrong stride reads 0.
        std::fill(vram.begin(), vram.end(), 0);
        regs[regs::kIspBackgndT] = kTagWord | c.tag_bits;
        regs[regs::kFpuShadScale] = c.shad_scale;
        put_words(kPlane, {kGouraud, 0, 0});
        for (uint32_t i = 0; i < 3; ++i) put(kPlane + 12 + i * c.stride + 12, 0xFF000010 + i);
        ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), vram.size()));
        const auto& v = parser.list.vertices;
        EXPECT_EQ((std::array{v[0].base, v[1].base, v[2].base}), (std::array{0xFF000010u, 0xFF000011u, 0xFF000012u}));
        // Bit 7 of the control word copies the shadow bit whatever the shadow scale says.
        EXPECT_EQ(parser.list.lists[kListOpaque][0].pcw >> 7, (c.tag_bits >> 27) & 1);
    }
}

TEST_F(Background, NothingIsAddedForZeroWordsOrMissingInputs) {
    const auto w = test::words({test::polygon(0), test::vertex(0, 0), test::vertex(1, 0),
                                test::vertex(2, 0, 1, ~0u, true)});
    parser.parse(w.data(), w.size());
    // Registers and memory are present here, but the object's words are still zero.
    EXPECT_FALSE(parser.add_background(regs.data(), vram.data(), vram.size()));
    // With a valid plane in memory, each refusal below can come only from the missing input.
    put_words(kPlane, {kGouraud, 0, 0});
    EXPECT_FALSE(parser.add_background(nullptr, vram.data(), vram.size()));
    EXPECT_FALSE(parser.add_background(regs.data(), nullptr, vram.size()));
    EXPECT_FALSE(parser.add_background(regs.data(), vram.data(), 0));
    // A refused call must leave the parsed strip as it was, with no half-added polygon or
    // vertices.
    EXPECT_EQ(parser.list.lists[kListOpaque].size(), 1u);
    EXPECT_EQ(parser.list.vertices.size(), 3u);
}

TEST_F(Background, ObjectWordsPastTheEndOfMemoryReadAsZero) {
    // The plane's words lie at 0x200800, 0x200808 and 0x200810 of video
    // memory, its first vertex from 0x200818 on.
    regs[regs::kIspBackgndT] = kTagWord | 1u << 24;
    put_words(kPlane, {kGouraud, 7, 8});
    put_words(kPlane + 12, {fb(1), fb(2), fb(3), 0xFF000001, fb(4), fb(5), fb(6), 0xFF000002, fb(7), fb(8), fb(9),
                            0xFF000003});
    // The texture word occupies 0x200810 to 0x200813, so this size just includes it and cuts off
    // all vertex data. The plane is still added, with zero colours.
    ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), 0x200814));
    ASSERT_EQ(parser.list.vertices.size(), 4u);
    for (const Vertex& v : parser.list.vertices) EXPECT_EQ(v.base, 0u);
    EXPECT_EQ(parser.list.lists[kListOpaque][0].tcw, 8u);

    // One byte less and the texture word is gone too.
    parser.reset();
    // A word that is only partly inside memory counts as outside and reads as zero whole, not as
    // its remaining bytes.
    ASSERT_TRUE(parser.add_background(regs.data(), vram.data(), 0x200813));
    EXPECT_EQ(parser.list.lists[kListOpaque][0].tcw, 0u);
    EXPECT_EQ(parser.list.lists[kListOpaque][0].tsp, 7u);
}

TEST(FogState, RegistersBecomeDensityColoursAndTables) {
    std::vector<uint32_t> regs(regs::kRegisterWords, 0);
    const struct {
        uint32_t density_reg;
        // The high byte is a mantissa in units of 1/128 and the low byte a signed exponent. 0x80FF
        // gives 128/128 x 2^-1 = 0.5, 0x4002 gives 64/128 x 2^2 = 2, and 0xFF7F gives 255/128 x
        // 2^127, the largest density, which still fits a float.
        float density;
    } cases[] = {{0x00008000, 1.0f}, {0x000080FF, 0.5f}, {0x00004002, 2.0f}, {0x0000FF7F, 0x1.FEp127f}};
    for (const auto& c : cases) {
        regs[regs::kFogDensity] = c.density_reg;
        FogState fog;
        read_fog_state(regs.data(), fog);
        EXPECT_EQ(fog.density, c.density) << std::hex << c.density_reg;
    }
    regs[regs::kFogColRam] = 0x00112233;
    regs[regs::kFogColVert] = 0xFFAABBCC;
    regs[regs::kFogTable + 5] = 0xAB12;
    FogState fog;
    read_fog_state(regs.data(), fog);
    // Red and blue change places and alpha becomes 0xFF, even though the top byte of this register
    // is zero.
    EXPECT_EQ(fog.colour_ram, 0xFF332211u);
    EXPECT_EQ(fog.colour_vertex, 0xFFCCBBAAu);
    EXPECT_EQ(fog.table_hi[5], 0xABu);
    EXPECT_EQ(fog.table_lo[5], 0x12u);

    // The same object is passed again, so this also shows that a null register pointer overwrites
    // old state with defaults instead of leaving it.
    read_fog_state(nullptr, fog);
    EXPECT_EQ(fog.density, 1.0f);
    EXPECT_EQ(fog.colour_ram, 0u);
    EXPECT_EQ(fog.table_hi[5], 0u);
}

TEST(FogState, FactorInterpolatesEachStepAndClampsEveryInput) {
    FogState fog;
    for (int i = 0; i < 128; ++i) {
        // Each entry falls from 1 at its start to 0 at its end, which makes the position inside a
        // step visible in the result.
        fog.table_hi[i] = 0xFF;
        fog.table_lo[i] = 0x00;
    }
    // Entry 0 alone starts at 128, so an input clamped to 1 can be told apart from one that hits
    // the start of another entry.
    fog.table_hi[0] = 0x80;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float w;
        float expected;
    } cases[] = {
        {0.5f, 128.0f / 255},     // clamps to 1: entry 0 at its start
        {1.0f, 128.0f / 255},
        {1.0625f, 1.0f},          // start of entry 1
        {2.0f, 1.0f},             // entry 16
        {3.0f, 1.0f},             // entry 24
        {128.0f, 1.0f},           // entry 112
        {2.0f + 1.0f / 16, 0.5f}, // halfway through entry 16 (a step is 1/8 wide there)
        {std::nanf(""), 128.0f / 255},
        {-inf, 128.0f / 255},
        {std::numeric_limits<float>::denorm_min(), 128.0f / 255},
    };
    // The power of two in w selects a group of 16 entries and the next four mantissa bits the
    // entry in it: 3 is 1.5 x 2, so 16 + 8 = 24. Within an entry the high byte blends into the low
    // byte, then the sum is divided by 255.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(fog.factor(c.w), c.expected) << c.w;
    // Far and infinitely far: the end of entry 127.
    EXPECT_NEAR(fog.factor(1000.0f), 0.0f, 1e-4f);
    // The clamp stops just short of the end of the last entry, so the result is close to 0 but not
    // exactly 0.
    EXPECT_NEAR(fog.factor(inf), 0.0f, 1e-4f);
    // Density scales w: 0.5 x 4 lands at the start of entry 16.
    fog.density = 4.0f;
    EXPECT_FLOAT_EQ(fog.factor(0.5f), 1.0f);
    // Here w is ordinary and the product becomes NaN, so the clamp has to follow the
    // multiplication by density.
    fog.density = std::nanf("");
    EXPECT_FLOAT_EQ(fog.factor(2.0f), 128.0f / 255);
}

}  // namespace
}  // namespace korvo::pvr
