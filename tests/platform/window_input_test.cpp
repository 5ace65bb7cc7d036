// Real key presses, sent by xdotool to the window on the Xvfb server, through
// the way a windowed run takes them: the main thread pumps SDL's events into
// the window's queue and the game thread polls the input once a frame.
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_video.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/window.h"
#include "x_session.h"

namespace korvo::render::vk {
namespace {

constexpr unsigned kA = static_cast<unsigned>(Control::a);
constexpr unsigned kStickUp = static_cast<unsigned>(Control::stick_up);

class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_test_display()) GTEST_SKIP() << "no X server from the Xvfb fixture";
    ASSERT_TRUE(window.open("korvo input test", 320, 240, false)) << window.error;
    window.threaded = true;
    window.event_filter = [this](const SDL_Event& e) {
      if (e.type == SDL_EVENT_KEY_DOWN && e.key.repeat) ++repeats;
      return false;
    };
    game = std::thread([this] {
      while (!stop) {
        window.input.escape_quits = escape_quits;
        if (!window.poll_input()) closed = true;
        a_held = window.input.pressed(0, kA);
        stick_up = window.input.control_value(0, kStickUp);
        if (window.input.menu_key_pressed(MenuKey::up)) ++up_presses;
        if (window.input.menu_key_pressed(MenuKey::f10)) ++f10_presses;
        if (window.fullscreen != fullscreen) ++fullscreen_flips;
        fullscreen = window.fullscreen;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
    });
    const auto id = SDL_GetNumberProperty(SDL_GetWindowProperties(window.sdl_window),
                                          SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    xdotool_prefix = "timeout 30 xdotool windowfocus --sync " + std::to_string(static_cast<long long>(id)) + " ";
  }
  void TearDown() override {
    stop = true;
    if (game.joinable()) game.join();
    window.threaded = false;
    window.close();
  }

  void xdotool(const std::string& args) { ASSERT_EQ(std::system((xdotool_prefix + args).c_str()), 0) << args; }

  // Pumps like the main thread until `done` holds or two seconds pass.
  bool pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      window.pump_events(5);
    }
    return true;
  }
  void pump_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) window.pump_events(5);
  }

  Window window;
  std::thread game;
  std::string xdotool_prefix;
  std::atomic<bool> stop{false}, closed{false}, a_held{false}, fullscreen{false}, escape_quits{true};
  std::atomic<float> stick_up{0.0f};
  std::atomic<int> up_presses{0}, f10_presses{0}, repeats{0}, fullscreen_flips{0};
};

TEST_F(WindowInput, KeysDriveTheControlsAndTheMenuKeys) {
  xdotool("keydown z");
  EXPECT_TRUE(pump_until([&] { return a_held.load(); })) << "Z drives A";
  xdotool("keyup z");
  EXPECT_TRUE(pump_until([&] { return !a_held.load(); }));

  // Up is both a control (stick and d-pad) and a menu key.
  xdotool("keydown Up");
  EXPECT_TRUE(pump_until([&] { return stick_up.load() == 1.0f && up_presses.load() == 1; }));
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(up_presses.load(), 1) << "a held key goes down once";
  xdotool("keyup Up");
  EXPECT_TRUE(pump_until([&] { return stick_up.load() == 0.0f; }));
  xdotool("keydown F10");
  EXPECT_TRUE(pump_until([&] { return f10_presses.load() == 1; }));
  xdotool("keyup F10");
  pump_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed.load());
}

TEST_F(WindowInput, TheFullscreenChordTogglesOnceWhileHeld) {
  xdotool("keydown alt+Return");
  // Long enough for the X server's key repeat to send repeats.
  pump_for(std::chrono::milliseconds(1200));
  xdotool("keyup alt+Return");
  pump_for(std::chrono::milliseconds(100));
  EXPECT_GT(repeats.load(), 0) << "the server repeated the held key";
  EXPECT_EQ(fullscreen_flips.load(), 1) << "toggled once, not once per repeat";
  EXPECT_TRUE(fullscreen.load());
  xdotool("key alt+Return");
  EXPECT_TRUE(pump_until([&] { return !fullscreen.load(); })) << "a second press toggles back";
}

TEST_F(WindowInput, EscapeClosesTheWindowUnlessAScreenKeepsIt) {
  escape_quits = false;  // as while the CONTROLLER screen is open
  xdotool("key Escape");
  pump_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(closed.load());
  escape_quits = true;
  xdotool("key Escape");
  EXPECT_TRUE(pump_until([&] { return closed.load(); }));
}

}  // namespace
}  // namespace korvo::render::vk
