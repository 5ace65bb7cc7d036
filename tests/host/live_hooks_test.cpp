// The host hook table of a window run, filled over a presentation state that
// was never opened: each slot changes what it names, and requests the
// presentation cannot honour are refused or limited.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/pvr/core.h"
#include "engine/system.h"
#include "host/extension.h"
#include "host/live.h"

namespace korvo::host {
namespace {

class LiveHooks : public ::testing::Test {
protected:
    void SetUp() override { fill_host_hooks(live, volume, soft_clip); }
    void TearDown() override { host_hooks() = HostHooks{}; }

    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    Live live{sys.memory, core};
    int32_t volume = 100;
    bool soft_clip = false;
};

TEST_F(LiveHooks, FreshStateCountsNothing) {
    EXPECT_EQ(live.renders + live.presented + live.written_back + live.decoded_from_vram + live.backgrounds, 0u);
    EXPECT_TRUE(live.throttle);
    EXPECT_TRUE(live.events_ok);
    EXPECT_TRUE(live.overlay_dirty);
    EXPECT_EQ(live.target.mode, render::vk::OffscreenTarget::kReadback);
    EXPECT_EQ(live.blend_target.mode, render::vk::OffscreenTarget::kReadback);
    EXPECT_EQ(live.sync.margin_ns, 3'000'000);
    EXPECT_EQ(live.sync.pad_ns, 1'000'000);
}

TEST_F(LiveHooks, ScaleAndAspectRequests) {
    HostHooks& hooks = host_hooks();
    struct Case {
        uint32_t scale;
        uint32_t requested;
    };
    for (const Case c : {Case{0, 1}, Case{3, 3}, Case{8, 8}, Case{9, 8}, Case{0xFFFFFFFF, 8}}) {
        hooks.set_scale(c.scale);
        EXPECT_EQ(live.requested_scale, c.requested) << c.scale;
    }
    hooks.set_render_aspect(16.0f / 9.0f);
    EXPECT_FLOAT_EQ(live.requested_aspect, 16.0f / 9.0f);
    // Shapes no render target can have leave the last request in place.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f,
                            1e9f, 0.01f}) {
        hooks.set_render_aspect(bad);
        EXPECT_FLOAT_EQ(live.requested_aspect, 16.0f / 9.0f) << bad;
    }
    hooks.set_render_aspect(0.0f);  // back to the console's own shape
    EXPECT_EQ(live.requested_aspect, 0.0f);
}

TEST_F(LiveHooks, SoundRumbleQuitAndTheBindingsScreen) {
    HostHooks& hooks = host_hooks();
    hooks.set_volume(0.125f);  // 12.5: halves go up
    EXPECT_EQ(volume, 13);
    hooks.set_volume(2.0f);
    EXPECT_EQ(volume, 100);
    hooks.set_volume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(volume, 0);
    hooks.set_soft_clip(true);
    EXPECT_TRUE(soft_clip);
    hooks.set_rumble(1.5f);
    EXPECT_EQ(live.window.rumble_scale, 1.0f);
    hooks.set_rumble(0.25f);
    EXPECT_EQ(live.window.rumble_scale, 0.25f);
    EXPECT_EQ(hooks.window_aspect(), 0.0f);  // no swap chain yet

    live.bindings_path = "/somewhere/bindings.txt";
    EXPECT_EQ(hooks.bindings_path(), "/somewhere/bindings.txt");

    live.have_image = true;  // the screen is drawn over a picture
    live.bindings_dirty = true;
    live.wait_menu_release = true;
    hooks.open_bindings_screen();
    EXPECT_TRUE(live.bindings_screen.open_flag);
    EXPECT_FALSE(live.bindings_dirty);
    EXPECT_FALSE(live.wait_menu_release);
    EXPECT_FALSE(live.window.input.escape_quits);
    live.bindings_dirty = true;
    hooks.open_bindings_screen();  // already open: nothing changes
    EXPECT_TRUE(live.bindings_dirty);

    hooks.quit();
    EXPECT_FALSE(live.window.is_open);
}

// Before the first picture the CONTROLLER screen could not be seen, yet it
// would hold the guest: F1 and the hook leave it closed until there is one.
TEST_F(LiveHooks, TheBindingsScreenWaitsForTheFirstPicture) {
    render::vk::InputDevices& input = live.window.input;
    input.menu_pressed[static_cast<int>(render::vk::MenuKey::f1)] = true;
    live.events_polled = true;  // this frame's keys are the one above
    ASSERT_TRUE(live.present(1, 0));  // the display is off: nothing to show
    EXPECT_FALSE(live.have_image);
    EXPECT_FALSE(live.bindings_screen.open_flag);
    EXPECT_TRUE(input.escape_quits);
    EXPECT_FALSE(live.open_bindings_screen());
    host_hooks().open_bindings_screen();
    EXPECT_FALSE(live.bindings_screen.open_flag);

    live.have_image = true;  // what present sets once a picture is shown
    EXPECT_TRUE(live.open_bindings_screen());
    EXPECT_TRUE(live.bindings_screen.open_flag);
    EXPECT_FALSE(input.escape_quits);
}

// The in-game menu's Rebind opens the screen from a task in the frame whose
// keys hold the Return that chose Rebind: the screen must not take it as its
// own Return, which would start a capture and bind the player's next key.
TEST_F(LiveHooks, TheKeysThatOpenedTheBindingsScreenDoNotActOnIt) {
    render::vk::InputDevices& input = live.window.input;
    const int enter = static_cast<int>(render::vk::MenuKey::return_key);
    input.menu_down[enter] = true;
    input.menu_pressed[enter] = true;
    live.have_image = true;
    host_hooks().open_bindings_screen();
    ASSERT_TRUE(live.bindings_screen.open_flag);
    EXPECT_FALSE(input.menu_key_pressed(render::vk::MenuKey::return_key));
    EXPECT_TRUE(input.menu_key_down(render::vk::MenuKey::return_key));  // held: no new press until let go
}

}  // namespace
}  // namespace korvo::host
