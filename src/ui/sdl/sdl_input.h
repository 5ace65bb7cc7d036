// SDL's input values as the layer's: pure functions of the event's fields,
// so either host's thread may call them, however late it handles an event.
#pragma once

#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_mouse.h>

#include <cstdint>

#include "ui/types.h"

namespace vantrel::ui::sdl {

// KeyId::unknown for keys the layer has no identity for.
KeyId key_id(SDL_Keycode key);
// SDL's left, right and middle buttons (1, 3, 2) as 0, 1 and 2; -1 for any
// other button.
int mouse_button(uint8_t sdl_button);
// The modifier bits of an event's `mod` field (never SDL's current state:
// the overlay handles events after they happened).
int key_modifiers(SDL_Keymod mod);
// Lines to scroll down: SDL's wheel.y grows upwards, the layer's downwards;
// a flipped wheel reports the other way round. A non-finite value is 0.
float wheel_delta(float wheel_y, SDL_MouseWheelDirection direction);

}  // namespace vantrel::ui::sdl
