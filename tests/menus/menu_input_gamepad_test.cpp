// A real pad as SDL reports it: virtual devices in this process, their
// events taken from SDL's queue and handed to the menu as a host does.
#include <SDL3/SDL.h>

#include "menu_input_support.h"
#include "platform/virtual_pads.h"

namespace vantrel::frontend::test {
namespace {

using korvo::render::vk::VirtualDevice;

// A virtual pad is driven through SDL itself, so the menu gets the events SDL makes from it and
// not hand-filled ones. A test sets a button or axis, then deliver() lets SDL notice the change,
// empties the queue into the menu and returns the keys that reached the page. The menu must exist
// before connect(), which already delivers events to it. Repeats still follow the fixture's clock,
// not real time.
class PadTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
  }
  // The gamepad is closed before its device goes, and both go before SDL_Quit. Either may be unset
  // if connect() failed or never ran.
  void TearDown() override {
    if (gamepad != nullptr) SDL_CloseGamepad(gamepad);
    pad.reset();
    SDL_Quit();
    MenuTest::TearDown();
  }
  void connect() {
    pad = std::make_unique<VirtualDevice>(VirtualDevice::gamepad(1));
    ASSERT_NE(pad->id, 0u) << SDL_GetError();
    gamepad = SDL_OpenGamepad(pad->id);
    ASSERT_NE(gamepad, nullptr) << SDL_GetError();
    // Empties the queue of the events from connecting, so the next delivery returns only what the
    // test caused.
    deliver();
  }
  // SDL's queue into the menu; the keys that reached the page meanwhile.
  std::vector<int> deliver() {
    keys.keys.clear();
    // A virtual device's new state takes effect, and becomes events, only at this update.
    SDL_UpdateJoysticks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) menu->handle(event);
    return keys.keys;
  }
  std::vector<int> stick_x(double position) {
    // The share is cut to a whole number: 0.7 gives 22936, past the press threshold of about
    // 19660.
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, static_cast<int16_t>(position * 32767));
    return deliver();
  }

  std::unique_ptr<VirtualDevice> pad;
  SDL_Gamepad* gamepad = nullptr;
};

TEST_F(PadTest, TheLeftStickPressesOnceHoldsThroughTheBandAndLetsGoAtRest) {
  const int left = static_cast<int>(ui::KeyId::left), right = static_cast<int>(ui::KeyId::right);
  make_menu();
  focus("stray");
  connect();
  EXPECT_EQ(stick_x(0.7), std::vector<int>{right});
  EXPECT_EQ(menu->held_key, ui::KeyId::right);
  // 0.5 would be too little to start a press, but it is above the 0.3 that ends one.
  EXPECT_EQ(stick_x(0.5), std::vector<int>{});
  EXPECT_EQ(menu->held_key, ui::KeyId::right) << "0.5 keeps the direction";
  EXPECT_EQ(stick_x(0.2), std::vector<int>{});
  EXPECT_EQ(menu->held_key, ui::KeyId::unknown);
  EXPECT_EQ(stick_x(-0.7), std::vector<int>{left});
  EXPECT_EQ(stick_x(0.7), std::vector<int>{right}) << "straight across turns at once";
}

TEST_F(PadTest, ADpadHeldForOneSecondGivesOnePressAndSevenRepeats) {
  make_menu();
  focus("stray");
  connect();
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(deliver(), std::vector<int>{static_cast<int>(ui::KeyId::down)});
  const uint64_t pressed = now;
  int repeats = 0;
  // The passes cover 0 to 999 ms after the press; the eighth repeat would come at 1045.
  for (; now < pressed + 1000; ++now) {
    const size_t before = keys.keys.size();
    menu->update();
    repeats += static_cast<int>(keys.keys.size() - before);
  }
  EXPECT_EQ(repeats, 7);  // 380, 475, 570, 665, 760, 855 and 950 ms
  pad->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
  deliver();
  EXPECT_EQ(menu->held_key, ui::KeyId::unknown);
  keys.keys.clear();
  for (int i = 0; i < 500; ++i, ++now) menu->update();
  EXPECT_TRUE(keys.keys.empty());
}

}  // namespace
}  // namespace vantrel::frontend::test
