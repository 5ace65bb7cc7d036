// One presented frame's work of an open CONTROLLER screen, run after the
// input poll: a finished capture, else Escape, else the menu keys. Opening it
// with F1 and saving when it closes are the host's.
#pragma once

#include "platform/bindings_screen.h"
#include "platform/input_devices.h"

namespace korvo::render::vk {

struct ScreenFrame {
  bool close = false;             // the screen asks to be closed and saved
  bool bindings_changed = false;  // the window now plays the edited profile
};

ScreenFrame drive_bindings_screen(BindingsScreen& screen, InputDevices& input);

}  // namespace korvo::render::vk
