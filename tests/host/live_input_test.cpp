// The controller glue of a window run on SDL's virtual gamepads: pads
// plugged in and out take ports B to D, each change is printed once, and a
// pad's buttons reach its port's Maple controller.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/pvr/core.h"
#include "engine/system.h"
#include "host/game_thread.h"
#include "host/live.h"
#include "platform/bindings.h"
#include "../platform/virtual_pads.h"
#include "temp_folder.h"

namespace korvo::host {
namespace {

using render::vk::VirtualDevice;

class LiveInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        live = std::make_unique<Live>(sys.memory, core);
        live->window.input.apply_bindings(render::vk::default_bindings());
        glue = std::make_unique<FrameEnd>(FrameEnd{{}, *live, sys, script_active, port_a, bus, vibration, false});
    }
    void TearDown() override {
        glue.reset();
        live.reset();
        pads.clear();
        SDL_Quit();
    }
    // One frame's input glue; what it printed.
    std::string frame() {
        testing::internal::CaptureStdout();
        glue->input_glue();
        return testing::internal::GetCapturedStdout();
    }
    void plug(uint16_t product) {
        pads.push_back(std::make_unique<VirtualDevice>(VirtualDevice::gamepad(product)));
        ASSERT_NE(pads.back()->id, 0u) << SDL_GetError();
    }

    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    maple::Bus bus{sys.scheduler, sys.holly_intc, sys.memory};
    maple::Controller port_a;
    bool script_active = false;
    std::function<void(uint32_t, float, uint32_t)> vibration;
    std::unique_ptr<Live> live;
    std::unique_ptr<FrameEnd> glue;
    std::vector<std::unique_ptr<VirtualDevice>> pads;
};

TEST_F(LiveInput, PadsTakePortsBToDAndSayItOnce) {
    EXPECT_EQ(frame(), "");
    EXPECT_NE(live->resume_time, 0);
    plug(1);  // the first pad shares port A with the keyboard
    EXPECT_EQ(frame(), "");
    plug(2);
    EXPECT_EQ(frame(), "maple: controller connected on port B\n");
    EXPECT_EQ(frame(), "");
    for (uint16_t product = 3; product <= 5; ++product) plug(product);
    EXPECT_EQ(frame(), "maple: controller connected on port C\nmaple: controller connected on port D\n");
    ASSERT_NE(glue->attached[1], nullptr);

    // The second pad's A button and right trigger reach port B.
    pads[1]->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pads[1]->axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    frame();
    frame();
    EXPECT_EQ(glue->attached[1]->state.buttons, 0xFFFF & ~0x0004);
    EXPECT_GT(glue->attached[1]->state.right_trigger, 0);
    EXPECT_EQ(glue->attached[2]->state.buttons, 0xFFFF);
    EXPECT_EQ(glue->attached[3]->state.stick_x, 128);

    pads.resize(2);
    EXPECT_EQ(frame(), "maple: controller removed on port C\nmaple: controller removed on port D\n");
    pads.clear();
    EXPECT_EQ(frame(), "maple: controller removed on port B\n");
    EXPECT_EQ(frame(), "");
}

TEST_F(LiveInput, AClosedWindowEndsTheRun) {
    live->window.is_open = false;
    try {
        glue->input_glue();
        FAIL() << "the run went on";
    } catch (const StopRun& stop) {
        EXPECT_STREQ(stop.reason, "the window was closed");
    }
}

// Whatever stands under the bindings file's name, the run starts with the
// default bindings when it is no file to read, and says why; a file is read.
TEST_F(LiveInput, BindingsThatCannotBeReadAreTheDefaults) {
    test::TempFolder dir;
    std::filesystem::create_directory(dir / "bindings.txt");
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    test::write_text(dir / "mine.txt", "version = 1\n[keyboard]\na = key:K\n");
    const struct {
        std::filesystem::path path;
        bool defaults;
        std::string out, err;
    } cases[] = {
        {dir / "bindings.txt", true, "",
         "cannot read " + (dir / "bindings.txt").string() + ": it is a folder, not a file; the default bindings are used\n"},
        {dir / "fifo.txt", true, "",
         "cannot read " + (dir / "fifo.txt").string() + ": it is a pipe, not a file; the default bindings are used\n"},
        {"/dev/zero", true, "", "cannot read /dev/zero: it is a device, not a file; the default bindings are used\n"},
        {dir / "missing.txt", true, "", ""},
        {"", true, "", ""},
        {dir / "mine.txt", false, "bindings: " + (dir / "mine.txt").string() + "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        live->bindings_path = c.path.string();
        live->window.input.profile = render::vk::BindingProfile{};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        live->load_bindings();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(live->window.input.profile == render::vk::default_bindings(), c.defaults);
    }
    EXPECT_EQ(live->window.input.profile.keyboard.primary[static_cast<int>(render::vk::Control::a)].input, "K");
}

// The bindings file lies in SDL's preference folder; without one there is
// no file ("" tells the callers so), never one in the working folder.
TEST_F(LiveInput, TheDefaultBindingsPathIsEmptyWithoutAPreferenceFolder) {
    test::TempFolder dir;
    SDL_Environment* environment = SDL_GetEnvironment();
    const char* was = SDL_GetEnvironmentVariable(environment, "XDG_DATA_HOME");
    const std::string saved = was ? was : "";
    ASSERT_TRUE(SDL_SetEnvironmentVariable(environment, "XDG_DATA_HOME", dir.path().c_str(), true));
    EXPECT_EQ(default_bindings_path(), (dir / "korvo" / "korvo" / "bindings.txt").string());
    // A file where the folder would be made: SDL has no preference folder.
    test::write_text(dir / "plain", "");
    ASSERT_TRUE(SDL_SetEnvironmentVariable(environment, "XDG_DATA_HOME", (dir / "plain").c_str(), true));
    EXPECT_EQ(default_bindings_path(), "");
    if (was) {
        SDL_SetEnvironmentVariable(environment, "XDG_DATA_HOME", saved.c_str(), true);
    } else {
        SDL_UnsetEnvironmentVariable(environment, "XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace korvo::host
