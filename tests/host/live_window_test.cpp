// The presentation state opened in this process on the Xvfb server with
// lavapipe and the validation layers: render-target size requests made
// mid-run, and an extension that pauses the guest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/pvr/core.h"
#include "engine/pvr/pvr_regs.h"
#include "engine/system.h"
#include "host/extension.h"
#include "host/live.h"

namespace korvo::host {
namespace {

// Pauses the guest for a given number of its questions.
class PausingExtension final : public Extension {
public:
    const char* name() const override { return "pausing"; }
    bool wants_pause() override { return pauses_left > 0 && pauses_left-- > 0; }
    void tick_paused() override { ++ticks; }
    void on_display_list(pvr::DisplayList&) override { ++lists; }
    int pauses_left = 0;
    int ticks = 0;
    int lists = 0;
};
PausingExtension pausing;
const bool registered = (extensions().push_back(&pausing), true);

// A green triangle in the opaque list.
const std::vector<uint32_t> kTriangle = {
    0x80000002, 0xE0000000, 0x20800000, 0, 0, 0, 0, 0xFFFFFFFF,
    0xE0000000, 0x42800000, 0x42800000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
    0xE0000000, 0x43A00000, 0x42800000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
    0xF0000000, 0x42800000, 0x43A00000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
    0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF};

bool use_test_display() {
    const char* state = std::getenv("KORVO_XVFB_STATE");
    std::ifstream in(std::string(state ? state : "") + "/display");
    std::string display;
    if (!(in >> display)) return false;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("KORVO_NO_PIPELINE_CACHE", "1", 1);
    return true;
}

class LiveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!use_test_display()) GTEST_SKIP() << "no X server";
        testing::internal::CaptureStderr();
        live = std::make_unique<Live>(sys.memory, core);
        live->target.mode = render::vk::OffscreenTarget::kSampled;
        ASSERT_TRUE(live->open(1, true, "live window test", 0.0f, false)) << live->error;
        // The display shows the render target: 640x480 RGB565 at 0x100000.
        uint32_t* regs = core.regs.data();
        regs[pvr::regs::kFbWCtrl] = 1;
        regs[pvr::regs::kFbWLinestride] = 160;
        regs[pvr::regs::kFbWSof1] = 0x100000;
        regs[pvr::regs::kFbRSof1] = 0x100000;
        regs[pvr::regs::kFbRSize] = 319u | 479u << 10 | 1u << 20;
        regs[pvr::regs::kFbRCtrl] = 1u | 1u << 2 | 1u << 23;
    }
    void TearDown() override {
        live.reset();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("vulkan:"), std::string::npos) << err;
    }

    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    std::unique_ptr<Live> live;
};

// A render target larger than the device takes is refused when the window
// opens, before anything is made or drawn at that size.
TEST(LiveOpen, RefusesATargetBeyondTheDevicesLimit) {
    if (!use_test_display()) GTEST_SKIP() << "no X server";
    testing::internal::CaptureStderr();
    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    {
        Live live(sys.memory, core);
        live.target.mode = render::vk::OffscreenTarget::kSampled;
        EXPECT_FALSE(live.open(8, true, "live window test", 10.0f, false));
        ASSERT_EQ(live.window.context.max_image_dimension_2d, 16384u);  // lavapipe's
        EXPECT_EQ(live.error,
                  "--scale 8 and --render-aspect 10 draw at 38400x3840, more than the 16384 pixels a side " +
                      live.window.context.device_name + " takes");
        EXPECT_EQ(live.target.width, 0u);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("vulkan:"), std::string::npos) << err;
}

TEST_F(LiveWindow, SizeRequestsRebuildTheTargetBetweenFrames) {
    live->render_frame(kTriangle);
    ASSERT_TRUE(live->present(1, 0));
    EXPECT_TRUE(live->showing_render);
    struct Step {
        uint32_t scale;
        float aspect;
        uint32_t width, height;
    };
    const Step steps[] = {
        {2, 0.0f, 1280, 960},
        {2, 16.0f / 9.0f, 1707, 960},
        {1, 16.0f / 9.0f, 853, 480},
        {1, 4.0f / 3.0f, 640, 480},
        {8, 10.0f, 640, 480},  // beyond the device's 16384: the target stays
        {0, 0.0f, 640, 480},   // nothing asked
    };
    uint64_t frame = 1;
    for (const Step& step : steps) {
        live->requested_scale = step.scale;
        live->requested_aspect = step.aspect;
        ASSERT_TRUE(live->present(++frame, 0));
        EXPECT_EQ(live->target.width, step.width) << step.scale << " " << step.aspect;
        EXPECT_EQ(live->target.height, step.height);
        // A rebuilt target holds no picture until the next list is drawn.
        EXPECT_FALSE(live->showing_render && live->target_stale);
        live->render_frame(kTriangle);
        ASSERT_TRUE(live->present(++frame, 0));
        EXPECT_TRUE(live->showing_render);
    }
    EXPECT_EQ(live->renders, 7u);
    EXPECT_EQ(live->presented, 13u);
}

TEST_F(LiveWindow, AnExtensionsPauseRedrawsTheLastListAndTicksEveryFrame) {
    maple::Bus bus{sys.scheduler, sys.holly_intc, sys.memory};
    maple::Controller port_a;
    bool script_active = false;
    std::function<void(uint32_t, float, uint32_t)> vibration;
    FrameEnd frame_end{{}, *live, sys, script_active, port_a, bus, vibration, true};
    live->render_frame(kTriangle);
    const int lists = pausing.lists;
    pausing.pauses_left = 4;  // the first question, then three more while paused
    testing::internal::CaptureStdout();
    frame_end();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "paused by an extension at frame 0\nresumed\n");
    EXPECT_EQ(pausing.ticks, 3);
    EXPECT_EQ(pausing.lists - lists, 3);  // the paused picture drawn again each tick
    EXPECT_EQ(live->presented, 4u);
    EXPECT_EQ(sys.spg.frames, 0u);
}

}  // namespace
}  // namespace korvo::host
