// The SDL conversions, one table each, expected values written out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/sdl/sdl_input.h"

namespace vantrel::ui::sdl {
namespace {

// The ids are written as plain numbers, so a renumbering of the keys shows here. A key without an
// id gives 0.
TEST(SdlInput, Keys) {
  struct Case {
    SDL_Keycode key;
    int id;
  };
  // Letters and digits run in order: A is 12 and Z is 12 + 25 = 37; 0 is 2 and 9 is 11. The
  // function keys run from F1 at 107 to F12 at 118, and F13 must give 0, not 119. Keypad Enter has
  // an id apart from Return's.
  const Case cases[] = {
      {SDLK_RETURN, 72},   {SDLK_LEFT, 90},      {SDLK_UP, 91},       {SDLK_RIGHT, 92},    {SDLK_DOWN, 93},
      {SDLK_SPACE, 1},     {SDLK_KP_ENTER, 100}, {SDLK_ESCAPE, 81},   {SDLK_BACKSPACE, 69}, {SDLK_TAB, 70},
      {SDLK_A, 12},        {SDLK_M, 24},         {SDLK_Z, 37},        {SDLK_0, 2},         {SDLK_5, 7},
      {SDLK_9, 11},        {SDLK_F1, 107},       {SDLK_F10, 116},     {SDLK_F12, 118},     {SDLK_F13, 0},
      {SDLK_KP_5, 0},      {SDLK_LSHIFT, 0},     {SDLK_DELETE, 0},    {SDLK_UNKNOWN, 0},   {0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(key_id(c.key)), c.id) << "keycode 0x" << std::hex << c.key;
  }
}

TEST(SdlInput, MouseButtons) {
  struct Case {
    uint8_t sdl;
    int button;
  };
  // SDL counts left, middle, right as 1, 2, 3, while the layer wants left, right, middle as 0, 1,
  // 2, so the last two change places. Any other button gives -1.
  const Case cases[] = {{1, 0}, {3, 1}, {2, 2}, {4, -1}, {5, -1}, {0, -1}, {255, -1}};
  for (const Case& c : cases) EXPECT_EQ(mouse_button(c.sdl), c.button) << "SDL button " << int(c.sdl);
}

TEST(SdlInput, Modifiers) {
  struct Case {
    SDL_Keymod mod;
    int bits;
  };
  // Left and right keys share one bit. The two combined cases are written as numbers to hold the
  // bit layout: ctrl, shift and num lock together make 35, and every SDL bit set gives just the
  // six known ones, 63.
  const Case cases[] = {
      {SDL_KMOD_NONE, 0},
      {SDL_KMOD_LCTRL, modifier_ctrl},
      {SDL_KMOD_RCTRL, modifier_ctrl},
      {SDL_KMOD_LSHIFT, modifier_shift},
      {SDL_KMOD_RSHIFT, modifier_shift},
      {SDL_KMOD_LALT, modifier_alt},
      {SDL_KMOD_RALT, modifier_alt},
      {SDL_KMOD_LGUI, modifier_meta},
      {SDL_KMOD_RGUI, modifier_meta},
      {SDL_KMOD_CAPS, modifier_caps_lock},
      {SDL_KMOD_NUM, modifier_num_lock},
      {SDL_KMOD_MODE, 0},
      {SDL_KMOD_SCROLL, 0},
      {static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT | SDL_KMOD_NUM), 0b10'0011},
      {static_cast<SDL_Keymod>(0xFFFF), 0b11'1111},
  };
  for (const Case& c : cases) EXPECT_EQ(key_modifiers(c.mod), c.bits) << "mod 0x" << std::hex << c.mod;
}

TEST(SdlInput, Wheel) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float y;
    SDL_MouseWheelDirection direction;
    float delta;
  };
  // A normal wheel changes sign and a flipped one keeps it. NaN and infinity become 0 in place of
  // a scroll distance. Negating 0 may give -0, which still compares equal.
  const Case cases[] = {
      {1.0f, SDL_MOUSEWHEEL_NORMAL, -1.0f},  {-2.5f, SDL_MOUSEWHEEL_NORMAL, 2.5f}, {0.0f, SDL_MOUSEWHEEL_NORMAL, 0.0f},
      {1.0f, SDL_MOUSEWHEEL_FLIPPED, 1.0f},  {-2.5f, SDL_MOUSEWHEEL_FLIPPED, -2.5f},
      {nan, SDL_MOUSEWHEEL_NORMAL, 0.0f},    {nan, SDL_MOUSEWHEEL_FLIPPED, 0.0f},
      {inf, SDL_MOUSEWHEEL_NORMAL, 0.0f},    {-inf, SDL_MOUSEWHEEL_FLIPPED, 0.0f},
  };
  for (const Case& c : cases) {
    const float delta = wheel_delta(c.y, c.direction);
    // A NaN would fail the comparison below too, as it equals nothing; this check names the cause.
    EXPECT_FALSE(std::isnan(delta)) << "wheel " << c.y;
    EXPECT_EQ(delta, c.delta) << "wheel " << c.y << " direction " << c.direction;
  }
}

}  // namespace
}  // namespace vantrel::ui::sdl
