// The presenter's picture checked against what the X server shows (grabbed
// with xwd, code we did not write) and against the window's own read-back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "render/vk/presenter.h"
#include "window_frames.h"
#include "x_session.h"

namespace korvo::render::vk {
namespace {

struct Rgb {
    int r, g, b;
};

constexpr uint32_t pack(Rgb c) {
    return 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | uint32_t(c.r);
}

// Four quadrants of distinct colours.
constexpr Rgb kQuadrant[4] = {{230, 30, 40}, {20, 200, 60}, {40, 50, 220}, {250, 240, 10}};

std::vector<uint32_t> test_card(uint32_t w, uint32_t h) {
    std::vector<uint32_t> pixels(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int quadrant = (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0);
            pixels[size_t{y} * w + x] = pack(kQuadrant[quadrant]);
        }
    }
    return pixels;
}

class PresenterGrabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::use_test_display()) GTEST_SKIP() << "no X server from the Xvfb fixture";
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        if (!capturing_) return;
        presenter.destroy();
        window.close();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("vulkan: "), std::string::npos) << log;
    }

    void open(int w, int h) {
        capturing_ = true;
        ASSERT_TRUE(window.open("korvo test", w, h, true)) << window.error;
        ASSERT_TRUE(presenter.create(window.context, window.render_pass)) << presenter.error;
    }

    // Uploads the picture and presents it a few times so the X server holds it.
    void show(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2) window.request_read_presented();
            const bool shown = test::present_frame(
                window, [&](VkCommandBuffer cmd, VkExtent2D target) { EXPECT_TRUE(presenter.draw_image(cmd, target)); },
                [&](VkCommandBuffer cmd) { ASSERT_TRUE(presenter.upload_image(cmd, pixels.data(), w, h, {})); });
            ASSERT_TRUE(shown) << window.error;
        }
        vkDeviceWaitIdle(window.context.device);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    Window window;
    Presenter presenter;

private:
    bool capturing_ = false;
};

bool near(const uint8_t* got, Rgb want) {
    return std::abs(got[0] - want.r) <= 2 && std::abs(got[1] - want.g) <= 2 && std::abs(got[2] - want.b) <= 2;
}

TEST_F(PresenterGrabTest, TestCardFitsInsideAWideWindowWithBars) {
    open(1280, 720);
    const auto card = test_card(640, 480);
    show(card, 640, 480);
    test::Grab grab;
    std::string why;
    ASSERT_TRUE(test::grab_window(window.sdl_window, grab, why)) << why;
    ASSERT_EQ(grab.width, 1280u);
    ASSERT_EQ(grab.height, 720u);

    // The picture is 960 x 720 from x = 160, split at x = 640 and y = 360;
    // pixels within one of an edge may take either side.
    const auto on_edge = [](uint32_t v, uint32_t edge) { return v + 1 >= edge && v <= edge; };
    int wrong = 0;
    for (uint32_t y = 0; y < 720; ++y) {
        for (uint32_t x = 0; x < 1280; ++x) {
            if (on_edge(x, 160) || on_edge(x, 1120) || on_edge(x, 640) || on_edge(y, 360)) continue;
            Rgb want{0, 0, 0};
            if (x > 160 && x < 1120) want = kQuadrant[(x > 640 ? 1 : 0) + (y > 360 ? 2 : 0)];
            if (!near(grab.at(x, y), want) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(grab.at(x, y)[0]) << ","
                              << int(grab.at(x, y)[1]) << "," << int(grab.at(x, y)[2]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(window.read_presented(rgb, w, h)) << window.error;
    ASSERT_EQ(w, grab.width);
    ASSERT_EQ(h, grab.height);
    int differ = 0;
    for (size_t i = 0; i < rgb.size(); ++i) differ += std::abs(rgb[i] - grab.rgb[i]) > 2 ? 1 : 0;
    EXPECT_EQ(differ, 0);
}

// A 1280 x 960 checkerboard of single pixels shown at 480 x 360: every
// window pixel averages a 3 x 3 box of texels, so it is a grey between 3/9
// and 6/9 (taps that meet a texel edge may read one texel twice), never the
// black or white that one sample would give.
TEST_F(PresenterGrabTest, ShrunkPictureIsBoxFiltered) {
    open(640, 360);
    std::vector<uint32_t> board(size_t{1280} * 960);
    for (uint32_t y = 0; y < 960; ++y) {
        for (uint32_t x = 0; x < 1280; ++x) board[size_t{y} * 1280 + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    show(board, 1280, 960);
    test::Grab grab;
    std::string why;
    ASSERT_TRUE(test::grab_window(window.sdl_window, grab, why)) << why;
    ASSERT_EQ(grab.width, 640u);
    int unfiltered = 0;
    int bars_lit = 0;
    for (uint32_t y = 0; y < 360; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t* p = grab.at(x, y);
            if (x < 79 || x > 561) {
                bars_lit += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
            } else if (x > 81 && x < 559 && (p[0] < 60 || p[0] > 195)) {
                if (++unfiltered <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]);
            }
        }
    }
    EXPECT_EQ(unfiltered, 0);
    EXPECT_EQ(bars_lit, 0);
}

// Changing the picture's size while the other frame is in flight re-creates
// the presenter's image without a validation complaint, and the new size
// shows.
TEST_F(PresenterGrabTest, NewPictureSizeBetweenFrames) {
    open(320, 240);
    for (uint32_t size : {64u, 32u, 64u, 16u}) {
        const auto card = test_card(size, size * 3 / 4);
        const bool shown = test::present_frame(
            window, [&](VkCommandBuffer cmd, VkExtent2D target) { EXPECT_TRUE(presenter.draw_image(cmd, target)); },
            [&](VkCommandBuffer cmd) {
                ASSERT_TRUE(presenter.upload_image(cmd, card.data(), size, size * 3 / 4, {}));
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(presenter.width, size);
    }
}

// The GPU path: images that lie on the device, filled by a clear, drawn
// through their views; switching views between frames in flight rewrites
// the presenter's set only once nothing reads it.
TEST_F(PresenterGrabTest, OutsideImagesDrawnThroughTheirViews) {
    open(400, 300);
    const Rgb colours[2] = {{200, 40, 90}, {30, 160, 210}};
    Image sources[2];
    for (Image& image : sources) {
        ASSERT_TRUE(image.create(window.context, VK_FORMAT_R8G8B8A8_UNORM, VkExtent2D{200, 100},
                                 VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                 VK_IMAGE_ASPECT_COLOR_BIT));
    }
    bool filled = false;
    const auto fill = [&](VkCommandBuffer cmd) {
        if (filled) return;
        filled = true;
        for (int i = 0; i < 2; ++i) {
            VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = sources[i].image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            VkClearColorValue value{};
            value.float32[0] = colours[i].r / 255.0f;
            value.float32[1] = colours[i].g / 255.0f;
            value.float32[2] = colours[i].b / 255.0f;
            value.float32[3] = 1.0f;
            vkCmdClearColorImage(cmd, sources[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                 &barrier.subresourceRange);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        }
    };
    for (int frame = 0; frame < 6; ++frame) {
        const int which = frame % 2;
        const bool shown = test::present_frame(
            window,
            [&](VkCommandBuffer cmd, VkExtent2D target) {
                EXPECT_TRUE(presenter.draw(cmd, sources[which].view, 200, 100, target));
            },
            fill);
        ASSERT_TRUE(shown) << window.error;
    }
    vkDeviceWaitIdle(window.context.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    test::Grab grab;
    std::string why;
    ASSERT_TRUE(test::grab_window(window.sdl_window, grab, why)) << why;
    // 2:1 in 4:3: the picture is 400 x 200 from y = 50; the last frame drew
    // the second image.
    EXPECT_TRUE(near(grab.at(200, 150), colours[1]));
    EXPECT_TRUE(near(grab.at(5, 52), colours[1]));
    EXPECT_TRUE(near(grab.at(200, 20), Rgb{0, 0, 0}));
    EXPECT_TRUE(near(grab.at(200, 280), Rgb{0, 0, 0}));
    for (Image& image : sources) image.destroy();
}

TEST_F(PresenterGrabTest, DrawsRefuseWhatTheyCannotShow) {
    open(320, 240);
    uint32_t image = 0;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    ASSERT_TRUE(window.begin_frame(image, cmd));
    EXPECT_FALSE(presenter.draw_image(cmd, window.extent));                  // nothing uploaded
    EXPECT_FALSE(presenter.draw(cmd, VK_NULL_HANDLE, 64, 48, window.extent));  // no view
    const uint32_t pixel = 0xFFFFFFFFu;
    EXPECT_FALSE(presenter.upload_image(cmd, &pixel, 0, 1, {}));
    EXPECT_FALSE(presenter.upload_image(cmd, nullptr, 1, 1, {}));
    uint32_t annotated = 0;
    EXPECT_TRUE(presenter.upload_image(cmd, &pixel, 1, 1, [&](uint32_t* p, uint32_t, uint32_t) { annotated = *p; }));
    EXPECT_EQ(annotated, pixel);
    EXPECT_FALSE(presenter.draw_image(cmd, VkExtent2D{0, 240}));
    // Finish the frame so nothing is left half recorded.
    VkClearValue clear[2]{};
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = window.render_pass;
    pass.framebuffer = window.framebuffers[image];
    pass.renderArea.extent = window.extent;
    pass.clearValueCount = 2;
    pass.pClearValues = clear;
    vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdEndRenderPass(cmd);
    window.end_frame(image);
}

}  // namespace
}  // namespace korvo::render::vk
