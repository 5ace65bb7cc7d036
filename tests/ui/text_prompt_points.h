// Every code point the pages write in prompt-font elements, with the name of
// the control it stands for, written out from the pages' tables.
#pragma once

#include <string>
#include <vector>

namespace vantrel::ui::text::test {

struct PromptGlyph {
  char32_t code_point;
  std::string name;
};

inline std::vector<PromptGlyph> prompt_glyphs() {
  std::vector<PromptGlyph> list = {
      // pad buttons
      {0x21A7, "a"}, {0x21A6, "b"}, {0x21A4, "x"}, {0x21A5, "y"}, {0x21FA, "back"}, {0x21F9, "guide"},
      {0x21FB, "start"}, {0x21BA, "lstick"}, {0x21BB, "rstick"}, {0x2198, "lshoulder"}, {0x2199, "rshoulder"},
      {0x219F, "dpup"}, {0x21A1, "dpdown"}, {0x219E, "dpleft"}, {0x21A0, "dpright"}, {0x21E5, "misc1"},
      {0x2276, "paddle1"}, {0x2277, "paddle2"}, {0x2278, "paddle3"}, {0x2279, "paddle4"}, {0x21E7, "touchpad"},
      // pad axes: positive, then zero or negative
      {0x21C0, "leftx+"}, {0x21BC, "leftx-"}, {0x21C2, "lefty+"}, {0x21BE, "lefty-"}, {0x21C1, "rightx+"},
      {0x21BD, "rightx-"}, {0x21C3, "righty+"}, {0x21BF, "righty-"}, {0x2196, "ltrigger+"}, {0x21DC, "ltrigger-"},
      {0x2197, "rtrigger+"}, {0x21DD, "rtrigger-"},
      // keys
      {0x23F4, "Left"}, {0x23F6, "Up"}, {0x23F5, "Right"}, {0x23F7, "Down"}, {0x242F, "Escape"},
      {0x2430, "PrintScreen"}, {0x2431, "ScrollLock"}, {0x2432, "Pause"}, {0x2434, "Insert"}, {0x242C, "CapsLock"},
      {0x2435, "Home"}, {0x2436, "PageUp"}, {0x2437, "Delete"}, {0x2438, "End"}, {0x2439, "PageDown"},
      {0x243A, "Space"}, {0x242D, "Backspace"}, {0x242B, "Tab"}, {0x242E, "Return"}, {0x2433, "Numlock"},
      // shift, devices, clear
      {0x2429, "Shift"}, {0x243C, "controller"}, {0x243D, "keyboard"}, {0x2717, "clear"}};
  for (char32_t c = 0; c < 26; ++c) list.push_back({0xFF21 + c, std::string(1, static_cast<char>('A' + c))});
  for (char32_t c = 0; c < 10; ++c) list.push_back({0xFF10 + c, std::string(1, static_cast<char>('0' + c))});
  for (char32_t c = 0; c < 12; ++c) list.push_back({0x2460 + c, "F" + std::to_string(c + 1)});
  return list;
}

}  // namespace vantrel::ui::text::test
