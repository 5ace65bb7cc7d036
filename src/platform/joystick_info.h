// A connected joystick as the CONTROLLER screen and the menus list it.
#pragma once

#include <string>

namespace korvo::render::vk {

struct JoystickInfo {
  std::string guid;  // SDL's GUID text
  std::string name;  // upper-cased for the 5x7 font
};

}  // namespace korvo::render::vk
