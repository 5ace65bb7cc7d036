// A guest program of our own (guest/ta_frame.s) sends one frame of TA
// parameters through the store queues and starts a render, run in the
// interpreter on the console. The words the render hook receives are parsed,
// and the display list must be exactly what the program's source describes:
// every expectation below is read off guest/ta_frame.s.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/holly/console_devices.h"
#include "engine/pvr/ta_parser.h"
#include "engine/runtime.h"

namespace korvo {
namespace {

using pvr::Polygon;
using pvr::Vertex;

constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kNone = 0xFFFFFFFF;

struct StopRun {};

class TaFrameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::strlen(KORVO_TA_FRAME_GUEST) == 0) GTEST_SKIP() << "no SH-4 cross toolchain: guest program not built";
        std::ifstream file(KORVO_TA_FRAME_GUEST, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image.empty());
    }

    void run(uint64_t cycles) {
        System& sys = dev.sys;
        std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());
        dev.core.on_render = [this](std::span<const uint32_t> words) {
            frames.emplace_back(words.begin(), words.end());
        };
        sys.install();
        sh4::Context& ctx = sys.ctx;
        ctx.pc = kLoadAddress;
        ctx.vbr = 0x8C000000;
        sh4::write_sr(ctx, 0x400000F1);
        sh4::write_fpscr(ctx, 0x00040001);
        ctx.r[15] = 0x8C00F400;
        ctx.next_event = 0;
        const uint32_t stop = sys.scheduler.add("stop", [](uint64_t, uint64_t) { throw StopRun{}; });
        sys.scheduler.schedule(stop, cycles);
        try {
            run_guest(ctx, sys.memory, kLoadAddress);
            ADD_FAILURE() << "the program returned";
        } catch (const StopRun&) {
        }
        set_hooks(nullptr);
    }

    std::vector<char> image;
    test::ConsoleDevices dev;
    std::vector<std::vector<uint32_t>> frames;
};

Polygon record(uint32_t first, uint32_t count, uint32_t pcw, uint32_t isp, uint32_t tsp, uint32_t tcw,
               uint32_t tsp2 = kNone, uint32_t tcw2 = kNone) {
    // Every global parameter of the frame comes after the tile clip of
    // tiles x 1-9, y 2-7.
    return {first, count, pcw, isp, tsp, tcw, tsp2, tcw2, (pcw >> 16) & 3, 32, 64, 320, 256};
}

void expect_vertex(const Vertex& got, const Vertex& want, size_t index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
    EXPECT_EQ(got.u, want.u);
    EXPECT_EQ(got.v, want.v);
    EXPECT_EQ(got.base, want.base) << std::hex << got.base;
    EXPECT_EQ(got.offset, want.offset) << std::hex << got.offset;
}

TEST_F(TaFrameProgram, RenderHookWordsParseIntoTheFrameTheProgramDescribes) {
    run(2'000'000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size() % 8, 0u);

    pvr::TaParser parser;
    parser.reset();
    parser.parse(frames[0].data(), frames[0].size());
    const pvr::DisplayList& list = parser.list;

    const std::vector<Vertex> vertices = {
        // opaque: packed strip of four
        {10, 20, 0.5f, 0, 0, 0xFF102030, 0x00010203},
        {30, 20, 0.5f, 0, 0, 0xFF405060, 0x00040506},
        {10, 40, 0.25f, 0, 0, 0xFF708090, 0x00070809},
        {30, 40, 0.25f, 0, 0, 0xFFA0B0C0, 0x000A0B0C},
        // floating colours (A, R, G, B)
        {50, 60, 1, 0, 0, 0xFF804000, 0},
        {70, 60, 1, 0, 0, 0x80FFFFFF, 0},
        {50, 80, 1, 0, 0, 0xFF0000FF, 0},
        // intensity of face colour 0xFFFF8000 and face offset 0x000000FF
        {100, 100, 1, 0, 0, 0xFFFF8000, 0x000000FF},
        {120, 100, 1, 1, 0, 0xFF804000, 0x00000000},
        {100, 120, 1, 0, 1, 0xFF000000, 0x000000FF},
        {120, 120, 1, 1, 1, 0xFFFF8000, 0x00000080},
        {140, 100, 1, 0.5f, 0, 0xFFFF8000, 0x00000000},
        {140, 120, 1, 0.5f, 1, 0xFFFF8000, 0x000000FF},
        // the previous face colour, 16-bit u and v, no offset
        {200, 200, 2, 1, 0.5f, 0xFFFF8000, 0},
        {220, 200, 2, 0, 1, 0xFF804000, 0},
        {200, 220, 2, 0.25f, 0, 0xFF000000, 0},
        // translucent: two volumes, textured packed with offset
        {300, 300, 1, 0, 0, 0xFFFFFFFF, 0x00000000},
        {340, 300, 1, 1, 0, 0xFF00FF00, 0x11111111},
        {300, 340, 1, 0, 1, 0xFF0000FF, 0x22222222},
        // sprite: d, c, a, b; d's depth and u, v on the plane of a, b, c
        {100, 200, 2, 0, 1, 0xFF336699, 0x11223344},
        {200, 200, 2, 1, 1, 0xFF336699, 0x11223344},
        {100, 100, 1, 0, 0, 0xFF336699, 0x11223344},
        {200, 100, 1, 1, 0, 0xFF336699, 0x11223344},
        // punch-through: two volumes, intensity of face colour 0xFF0000FF
        {400, 400, 1, 0, 0, 0xFF0000FF, 0},
        {440, 400, 1, 0, 0, 0xFF000080, 0},
        {400, 440, 1, 0, 0, 0xFF000000, 0},
    };
    ASSERT_EQ(list.vertices.size(), vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) expect_vertex(list.vertices[i], vertices[i], i);

    const std::vector<Polygon> opaque = {
        record(0, 4, 0x80030004, 0x90800000, 0x20800440, 0),
        record(4, 3, 0x80000010, 0x90800000, 0x20800440, 0),
        record(7, 3, 0x8000002C, 0x90800000, 0x20800440, 0x200),
        record(10, 3, 0x8000002C, 0x90800000, 0x20800440, 0x200),
        record(13, 3, 0x80000039, 0x90800000, 0x20800440, 0x400),
    };
    const std::vector<Polygon> translucent = {
        record(16, 3, 0x8200004C, 0x94000000, 0x20800440, 0x600, 0x30800440, 0x800),
        record(19, 4, 0xA0000008, 0x98000000, 0x20800440, 0xA00),  // culling bit inverted
    };
    const std::vector<Polygon> punch_through = {
        record(23, 3, 0x84000060, 0x90800000, 0x20800440, 0, 0x20800441, 0xC00),
    };
    EXPECT_EQ(list.lists[pvr::kListOpaque], opaque);
    EXPECT_TRUE(list.lists[pvr::kListOpaqueModifier].empty());
    EXPECT_EQ(list.lists[pvr::kListTranslucent], translucent);
    EXPECT_TRUE(list.lists[pvr::kListTranslucentModifier].empty());
    EXPECT_EQ(list.lists[pvr::kListPunchThrough], punch_through);

    struct Triangle {
        float x[3], y[3], z[3];
        uint32_t isp, volume;
        uint8_t flag, translucent;
    };
    const Triangle triangles[] = {
        {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}, 0x20000000, 1, 1, 0},
        {{10, 13, 16}, {11, 14, 17}, {12, 15, 18}, 0x20000000, 1, 1, 0},
        {{20, 23, 26}, {21, 24, 27}, {22, 25, 28}, 0x40000000, 2, 0, 0},
        {{30, 33, 36}, {31, 34, 37}, {32, 35, 38}, 0x60000000, 3, 0, 1},
    };
    ASSERT_EQ(list.modifier_volumes.size(), std::size(triangles));
    for (size_t i = 0; i < std::size(triangles); ++i) {
        SCOPED_TRACE(i);
        const pvr::ModifierVolumeTriangle& got = list.modifier_volumes[i];
        const Triangle& want = triangles[i];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got.x[k], want.x[k]);
            EXPECT_EQ(got.y[k], want.y[k]);
            EXPECT_EQ(got.z[k], want.z[k]);
        }
        EXPECT_EQ(got.isp, want.isp);
        EXPECT_EQ(got.volume, want.volume);
        EXPECT_EQ(got.volume_flag, want.flag);
        EXPECT_EQ(got.translucent, want.translucent);
    }
    EXPECT_EQ(parser.current_list, pvr::TaParser::kNoList);
    EXPECT_EQ(parser.pending, 0u);
}

}  // namespace
}  // namespace korvo
