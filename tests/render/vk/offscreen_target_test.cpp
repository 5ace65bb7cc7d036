// The offscreen target's creation, read-back in both modes, and waits.

#include <gtest/gtest.h>

#include "render_fixture.h"

namespace korvo::render::vk {
namespace {

using namespace test;

// Draws small scenes into an offscreen target and checks single pixels of what comes back. A frame
// starts with begin_frame on the textures, then render submits it and leaves the target pending,
// and read_pixels waits for the GPU and returns the pixels, or null when there are none to give.
// The tests follow that state through repeated reads, a change of mode, a new size and a wait that
// runs out. The square made here spans 10 to 20 on both axes.
pvr::DisplayList red_square() {
    Scene scene;
    scene.quad(pvr::kListOpaque, 10, 10, 20, 20, 1, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    return scene.list;
}

TEST_F(GpuTest, AnEmptySizeIsRefused) {
    for (auto [w, h] : {std::pair{0u, 480u}, std::pair{640u, 0u}, std::pair{0u, 0u}}) {
        OffscreenTarget target;
        EXPECT_FALSE(target.create(context, w, h));
        EXPECT_EQ(target.error, "an offscreen target needs a non-empty size");
        // Neither this renderer nor the target has been created, so each call below must report
        // failure instead of using null handles, and destroy must accept a target that holds
        // nothing.
        PvrRenderer renderer;
        EXPECT_FALSE(target.render(renderer, red_square(), {}));
        EXPECT_EQ(target.read_pixels(), nullptr);
        EXPECT_FALSE(target.copy_to_readback());
        target.destroy();
        target.destroy();
    }
}

TEST_F(RenderTest, ReadbackModeReturnsTheSamePixelsWithoutWaitingAgain) {
    const pvr::DisplayList list = red_square();
    renderer.textures.begin_frame();
    ASSERT_TRUE(target.render(renderer, list, {}));
    EXPECT_TRUE(target.pending);
    const uint32_t* first = target.read_pixels();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(target.pending);
    EXPECT_TRUE(target.pixels_ready);
    EXPECT_EQ(target.read_pixels(), first);
    // Pixels are indexed as row times width plus column: 15, 15 lies inside the square and 5, 5
    // outside it.
    EXPECT_EQ(first[15 * kWidth + 15], rgba(255, 0, 0));
    EXPECT_EQ(first[5 * kWidth + 5], rgba(0, 0, 0));
    EXPECT_EQ(target.frames, 1u);
}

TEST_F(RenderTest, SampledModeCopiesOnRequestAndTheModeAtSubmissionDecides) {
    OffscreenTarget sampled;
    sampled.mode = OffscreenTarget::kSampled;
    ASSERT_TRUE(sampled.create(context, kWidth, kHeight)) << sampled.error;
    EXPECT_EQ(sampled.read_pixels(), nullptr);  // nothing rendered yet

    Scene blue;
    blue.quad(pvr::kListOpaque, 10, 10, 20, 20, 1, 0xFF0000FF, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    // Neighbouring frames differ in colour, so pixels left over from the frame before would be
    // noticed. The modes alternate too, which covers a switch in both directions on one target.
    const pvr::DisplayList lists[] = {red_square(), blue.list, red_square()};
    const uint8_t modes[] = {OffscreenTarget::kSampled, OffscreenTarget::kReadback, OffscreenTarget::kSampled};
    const uint32_t colours[] = {rgba(255, 0, 0), rgba(0, 0, 255), rgba(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        sampled.mode = modes[i];
        renderer.textures.begin_frame();
        ASSERT_TRUE(sampled.render(renderer, lists[i], {})) << sampled.error;
        // One minus the mode gives the other one, which relies on the two modes being 0 and 1. The
        // read below must follow submitted_mode, since that decided how the frame was recorded.
        sampled.mode = static_cast<uint8_t>(1 - modes[i]);  // changed after the submission: no effect
        EXPECT_EQ(sampled.submitted_mode, modes[i]);
        const uint32_t* pixels = sampled.read_pixels();
        ASSERT_NE(pixels, nullptr) << sampled.error;
        EXPECT_EQ(pixels[15 * kWidth + 15], colours[i]);
        EXPECT_EQ(sampled.read_pixels(), pixels);
    }
}

TEST_F(RenderTest, RecreatingAtAnotherSizeStartsAfresh) {
    renderer.textures.begin_frame();
    ASSERT_TRUE(target.render(renderer, red_square(), {}));
    // Destroying with a frame in flight waits for it first.
    ASSERT_TRUE(target.create(context, 320, 240)) << target.error;
    EXPECT_FALSE(target.pending);
    // The frame drawn before the new size still counts: create does not reset this number.
    EXPECT_EQ(target.frames, 1u);
    renderer.textures.begin_frame();
    ASSERT_TRUE(target.render(renderer, red_square(), {}));
    const uint32_t* pixels = target.read_pixels();
    ASSERT_NE(pixels, nullptr);
    // The console's 640 x 480 now covers 320 x 240 pixels.
    EXPECT_EQ(pixels[7 * 320 + 7], rgba(255, 0, 0));
    // At half size the square spans 5 to 10, so pixel 7 is inside and pixel 3 outside.
    EXPECT_EQ(pixels[3 * 320 + 3], rgba(0, 0, 0));
    target.destroy();
    target.destroy();
    EXPECT_EQ(target.read_pixels(), nullptr);
}

TEST_F(RenderTest, AFrameOutlastingTheWaitStaysPendingUntilItEnds) {
    // Enough blended full-screen strips that the software device may need
    // more than the one-second wait; whether it does or not, the pixels that
    // finally come are the whole frame's.
    Scene scene;
    for (int i = 0; i < 800; ++i) {
        // Both blend factors are one, so each strip adds its 0x01 to what is already in each
        // channel.
        scene.quad(pvr::kListTranslucent, 0, 0, 640, 480, 1, 0x01010101, 0, kIspAlways, blend_words(1, 1) | kTspNoFog);
    }
    renderer.textures.begin_frame();
    ASSERT_TRUE(target.render(renderer, scene.list, {}));
    const uint32_t* pixels = target.read_pixels();
    int timeouts = 0;
    // Each call waits a second at most, so this gives up after about a minute. A timeout must keep
    // the frame pending, because the next call goes on waiting for the same submission and nothing
    // is drawn again.
    while (!pixels && timeouts < 60) {
        ++timeouts;
        EXPECT_EQ(target.error, "the GPU did not finish the frame within a second");
        EXPECT_TRUE(target.pending);
        EXPECT_FALSE(target.pixels_ready);
        pixels = target.read_pixels();
    }
    ASSERT_NE(pixels, nullptr);
    EXPECT_FALSE(target.pending);
    // 800 additions of 1/255 saturate every channel.
    EXPECT_EQ(pixels[240 * kWidth + 320], rgba(255, 255, 255, 255));
}

}  // namespace
}  // namespace korvo::render::vk
