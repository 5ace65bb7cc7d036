// A picture drawn at twice the size, reduced by averaging each 2 x 2 block,
// equals the picture at the console's size away from edges; one of the
// lists is the frame our own guest program sends through the TA FIFO.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/holly/console_devices.h"
#include "engine/pvr/ta_parser.h"
#include "engine/runtime.h"
#include "render_fixture.h"

namespace korvo::render::vk {
namespace {

using namespace test;

class ScaleTest : public RenderTest {
protected:
    // Compares the two sizes away from edges: on every pixel whose 3 x 3
    // neighbourhood at the console's size changes by at most 3 per channel
    // (smooth shading counts as inside).
    void expect_same_at_both_sizes(const pvr::DisplayList& list, const FrameParams& params = {}) {
        const std::vector<uint32_t> small = render(list, params);
        OffscreenTarget big;
        big.mode = OffscreenTarget::kReadback;
        ASSERT_TRUE(big.create(context, 2 * kWidth, 2 * kHeight)) << big.error;
        renderer.textures.begin_frame();
        ASSERT_TRUE(big.render(renderer, list, params)) << big.error;
        const uint32_t* pixels = big.read_pixels();
        for (int tries = 0; !pixels && big.pending && tries < 60; ++tries) pixels = big.read_pixels();
        ASSERT_NE(pixels, nullptr) << big.error;
        ASSERT_EQ(small.size(), size_t{kWidth} * kHeight);

        uint32_t compared = 0, wrong = 0;
        for (uint32_t y = 1; y + 1 < kHeight; ++y) {
            for (uint32_t x = 1; x + 1 < kWidth; ++x) {
                const uint32_t centre = small[y * kWidth + x];
                bool flat = true;
                for (int dy = -1; dy <= 1 && flat; ++dy) {
                    for (int dx = -1; dx <= 1 && flat; ++dx) flat = near(small[(y + dy) * kWidth + x + dx], centre, 3);
                }
                if (!flat) continue;
                uint32_t reduced = 0;
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t k = 0; k < 4; ++k) {
                        sum += channel(pixels[(2 * y + k / 2) * 2 * kWidth + 2 * x + k % 2], c);
                    }
                    reduced |= ((sum + 2) / 4) << (8 * c);
                }
                ++compared;
                if (!near(reduced, centre, 2) && wrong++ < 5) {
                    ADD_FAILURE() << "at " << x << "," << y << ": 0x" << std::hex << reduced << " against 0x" << centre;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(compared, kWidth * kHeight / 2);
    }
};

TEST_F(ScaleTest, HandBuiltSceneAtTwiceTheSize) {
    for (uint32_t i = 0; i < 256; ++i) {
        vram[0x1000 + 2 * i] = static_cast<uint8_t>(i * 7);
        vram[0x1000 + 2 * i + 1] = static_cast<uint8_t>(i * 13);
    }
    Scene scene;
    scene.strip(pvr::kListOpaque,
                {{0, 0, 1, 0, 0, 0xFFFF0000, 0}, {640, 0, 1, 0, 0, 0xFF00FF00, 0}, {0, 480, 1, 0, 0, 0xFF0000FF, 0},
                 {640, 480, 1, 0, 0, 0xFFFFFFFF, 0}},
                0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    scene.quad(pvr::kListOpaque, 64, 64, 192, 192, 2, 0xFFFFFFFF, kPcwTexture, kIspGreaterEqual,
               kTspOneZero | kTspNoFog | 0x9, pvr::kTex565 << 27 | 1u << 26 | 0x1000 >> 3);
    scene.quad(pvr::kListTranslucent, 300, 100, 500, 300, 3, 0x80FFFF00, 0, kIspAlways,
               blend_words(4, 5) | kTspNoFog | kTspUseAlpha);
    scene.quad(pvr::kListOpaque, 400, 350, 600, 450, 2, 0xFF808080, kPcwShadow, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    scene.volume_triangle(380, 330, 620, 330, 380, 470, 3, 1u << 29, 0);
    FrameParams params;
    params.shadow_scale = 0.5f;
    expect_same_at_both_sizes(scene.list, params);
}

struct StopRun {};

TEST_F(ScaleTest, TheGuestProgramsFrameAtTwiceTheSize) {
    if (std::strlen(KORVO_TA_FRAME_GUEST) == 0) GTEST_SKIP() << "no SH-4 cross toolchain: guest program not built";
    std::ifstream file(KORVO_TA_FRAME_GUEST, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());

    // The console runs the program until its start-render write hands over
    // the frame's TA words.
    constexpr uint32_t kLoadAddress = 0x8C010000;
    korvo::test::ConsoleDevices dev;
    std::vector<uint32_t> words;
    System& sys = dev.sys;
    std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());
    dev.core.on_render = [&](std::span<const uint32_t> frame) { words.assign(frame.begin(), frame.end()); };
    sys.install();
    sh4::Context& ctx = sys.ctx;
    ctx.pc = kLoadAddress;
    ctx.vbr = 0x8C000000;
    sh4::write_sr(ctx, 0x400000F1);
    sh4::write_fpscr(ctx, 0x00040001);
    ctx.r[15] = 0x8C00F400;
    ctx.next_event = 0;
    const uint32_t stop = sys.scheduler.add("stop", [](uint64_t, uint64_t) { throw StopRun{}; });
    sys.scheduler.schedule(stop, 2'000'000);
    try {
        run_guest(ctx, sys.memory, kLoadAddress);
    } catch (const StopRun&) {
    }
    set_hooks(nullptr);
    ASSERT_FALSE(words.empty());

    pvr::TaParser parser;
    parser.parse(words.data(), words.size());
    const pvr::DisplayList& list = parser.list;
    const std::vector<uint32_t> pixels = render(list);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(renderer.draws, list.lists[0].size() + list.lists[2].size() + list.lists[4].size());
    // The sprite modulates a texture of zero texels and replaces what lies
    // below it (ONE, ZERO): colour and alpha 0.
    EXPECT_EQ(pixels[170 * kWidth + 170], 0u);
    expect_same_at_both_sizes(list);
}

}  // namespace
}  // namespace korvo::render::vk
