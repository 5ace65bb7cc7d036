// How a grab of the sample program with the frontend's real documents tells
// the game's picture from the menu's.
#pragma once

#include <cstdint>

#include "x_client.h"

namespace vantrel::frontend::test {

// The guest's own picture: red on the left, blue on the right.
inline bool guest_picture(const Picture& p) {
  return p.width > 20 && (p.at(10, 10) >> 16) > 90 && (p.at(p.width - 10, 10) & 0xFF) > 90;
}

// The menu's dark panel over the middle of the window.
inline bool panel_in_middle(const Picture& p) {
  if (p.width == 0) return false;
  const uint32_t middle = p.at(p.width / 2, p.height / 2);
  return (middle >> 16) < 60 && (middle & 0xFF) < 60;
}

}  // namespace vantrel::frontend::test
