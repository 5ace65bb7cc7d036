/*
 * Turns a script's step name into a zeroed SDL event with its press fields filled in, and turns
 * such a press into its release. A "pad:" prefix selects the button table; other names go to the
 * key table. A caller parses first and passes the event on for release only if parsing returned
 * true.
 */
#include "menus/script_key.h"

#include <SDL3/SDL_keyboard.h>

#include <cstring>
#include <string_view>

namespace vantrel::frontend {
namespace {

struct PadName {
  std::string_view name;
  SDL_GamepadButton button;
};

// "back" and "select" are two names for the same button.
constexpr PadName kPadButtons[] = {
    {"a", SDL_GAMEPAD_BUTTON_SOUTH},          {"b", SDL_GAMEPAD_BUTTON_EAST},
    {"x", SDL_GAMEPAD_BUTTON_WEST},           {"y", SDL_GAMEPAD_BUTTON_NORTH},
    {"lb", SDL_GAMEPAD_BUTTON_LEFT_SHOULDER}, {"rb", SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER},
    {"start", SDL_GAMEPAD_BUTTON_START},      {"back", SDL_GAMEPAD_BUTTON_BACK},
    {"select", SDL_GAMEPAD_BUTTON_BACK},      {"up", SDL_GAMEPAD_BUTTON_DPAD_UP},
    {"down", SDL_GAMEPAD_BUTTON_DPAD_DOWN},   {"left", SDL_GAMEPAD_BUTTON_DPAD_LEFT},
    {"right", SDL_GAMEPAD_BUTTON_DPAD_RIGHT},
};

struct KeyName {
  std::string_view name;
  SDL_Keycode key;
};

constexpr KeyName kKeys[] = {
    {"up", SDLK_UP},      {"down", SDLK_DOWN}, {"left", SDLK_LEFT}, {"right", SDLK_RIGHT}, {"enter", SDLK_RETURN},
    {"esc", SDLK_ESCAPE}, {"f1", SDLK_F1},     {"f2", SDLK_F2},     {"s", SDLK_S},         {"p", SDLK_P},
    {"q", SDLK_Q},        {"e", SDLK_E},       {"k", SDLK_K},       {"tab", SDLK_TAB},     {"space", SDLK_SPACE},
};

}  // namespace

bool parse_script_key(const std::string& name, SDL_Event& out) {
  // Fields not set below, such as the device id and modifiers, stay zero. The event is cleared
  // even when the name turns out to be unknown.
  std::memset(&out, 0, sizeof out);
  const std::string_view text = name;
  if (text.size() > 3 && text.starts_with("pad:")) {
    for (const PadName& pad : kPadButtons) {
      // The prefix guarantees four characters, so substr cannot throw; a bare "pad:" leaves an
      // empty name that matches nothing.
      if (text.substr(4) != pad.name) continue;
      out.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
      out.gbutton.button = static_cast<uint8_t>(pad.button);
      out.gbutton.down = true;
      return true;
    }
    return false;
  }
  for (const KeyName& key : kKeys) {
    if (text != key.name) continue;
    out.type = SDL_EVENT_KEY_DOWN;
    out.key.key = key.key;
    // SDL looks the scancode up in the current keyboard layout, so it can differ between machines
    // while the keycode stays the same.
    out.key.scancode = SDL_GetScancodeFromKey(key.key, nullptr);
    out.key.down = true;
    return true;
  }
  return false;
}

// Works on its own copy, so the caller's press stays unchanged. Anything but a gamepad press is
// treated as a key.
SDL_Event script_key_release(SDL_Event press) {
  if (press.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
    press.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
    press.gbutton.down = false;
  } else {
    press.type = SDL_EVENT_KEY_UP;
    press.key.down = false;
  }
  return press;
}

}  // namespace vantrel::frontend
