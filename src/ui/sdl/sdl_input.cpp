/*
 * Turns SDL key codes, button numbers, modifier masks and wheel amounts into the layer's own
 * values. The functions don't call one another apart from a small offset helper, and input with no
 * counterpart gives a fixed fallback, not an error.
 */
#include "ui/sdl/sdl_input.h"

#include <cmath>

namespace vantrel::ui::sdl {
namespace {

KeyId offset_key(KeyId first, SDL_Keycode key, SDL_Keycode base) {
  // The distance from the start of SDL's run carries over: SDLK_C is 2 past SDLK_A, so it gives
  // KeyId::a plus 2. Reordering KeyId inside a run would silently mix up keys.
  return static_cast<KeyId>(static_cast<int>(first) + static_cast<int>(key - base));
}

}  // namespace

KeyId key_id(SDL_Keycode key) {
  // Letters, digits and function keys are contiguous in both numberings.
  if (key >= SDLK_A && key <= SDLK_Z) return offset_key(KeyId::a, key, SDLK_A);
  if (key >= SDLK_0 && key <= SDLK_9) return offset_key(KeyId::n0, key, SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return offset_key(KeyId::f1, key, SDLK_F1);
  switch (key) {
    case SDLK_SPACE: return KeyId::space;
    case SDLK_RETURN: return KeyId::return_key;
    case SDLK_KP_ENTER: return KeyId::keypad_enter;
    case SDLK_ESCAPE: return KeyId::escape;
    case SDLK_BACKSPACE: return KeyId::backspace;
    case SDLK_TAB: return KeyId::tab;
    case SDLK_LEFT: return KeyId::left;
    case SDLK_UP: return KeyId::up;
    case SDLK_RIGHT: return KeyId::right;
    case SDLK_DOWN: return KeyId::down;
    default: return KeyId::unknown;
  }
}

int mouse_button(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

int key_modifiers(SDL_Keymod mod) {
  int bits = 0;
  // SDL's Ctrl, Shift, Alt and Gui masks each join the left and right key's bits, so either side
  // sets the layer's single bit.
  if (mod & SDL_KMOD_CTRL) bits |= modifier_ctrl;
  if (mod & SDL_KMOD_SHIFT) bits |= modifier_shift;
  if (mod & SDL_KMOD_ALT) bits |= modifier_alt;
  if (mod & SDL_KMOD_GUI) bits |= modifier_meta;
  if (mod & SDL_KMOD_CAPS) bits |= modifier_caps_lock;
  if (mod & SDL_KMOD_NUM) bits |= modifier_num_lock;
  return bits;
}

float wheel_delta(float wheel_y, SDL_MouseWheelDirection direction) {
  if (!std::isfinite(wheel_y)) return 0.0f;
  const float down = -wheel_y;
  // With wheel_y at 1, a normal wheel gives -1 and a flipped one gives 1.
  return direction == SDL_MOUSEWHEEL_FLIPPED ? -down : down;
}

}  // namespace vantrel::ui::sdl
