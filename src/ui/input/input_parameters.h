// The parameters the input entry points give their events.
#pragma once

#include "ui/input/event.h"
#include "ui/types.h"

namespace vantrel::ui {

// The modifier bits as "ctrl_key", "shift_key", "alt_key", "meta_key",
// "caps_lock_key" and "num_lock_key", each 0 or 1.
void add_modifier_parameters(EventParameters& parameters, int modifiers);
// "button", "mouse_x" and "mouse_y" (floats, context pixels) and the
// modifiers.
EventParameters mouse_parameters(int button, Vector2i position, int modifiers);

}  // namespace vantrel::ui
