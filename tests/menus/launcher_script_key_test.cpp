// The step names of the test scripts as the events of real keys and pad
// buttons.
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>

#include <cstring>
#include <string>

#include "menus/script_key.h"

namespace vantrel::frontend {
namespace {

// Each row is one step name with the event it must give. The names are not unique in their result:
// "pad:back" and "pad:select" both stand for button 4.
TEST(ScriptKey, KnownNamesGiveThePressOfTheirKeyOrButton) {
  const struct {
    const char* name;
    // Decides which half of the checks a row goes through: the keyboard fields or the gamepad
    // ones.
    SDL_EventType type;
    // One int serves both kinds of row and is cast back to SDL_Keycode for the keys.
    int code;  // the key code, or the gamepad button
    // Compared for keyboard rows only; the pad rows fill it with SDL_SCANCODE_UNKNOWN.
    SDL_Scancode scancode;
  } cases[] = {
      {"up", SDL_EVENT_KEY_DOWN, SDLK_UP, SDL_SCANCODE_UP},
      {"down", SDL_EVENT_KEY_DOWN, SDLK_DOWN, SDL_SCANCODE_DOWN},
      {"left", SDL_EVENT_KEY_DOWN, SDLK_LEFT, SDL_SCANCODE_LEFT},
      {"right", SDL_EVENT_KEY_DOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
      {"enter", SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_SCANCODE_RETURN},
      {"esc", SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
      {"f1", SDL_EVENT_KEY_DOWN, SDLK_F1, SDL_SCANCODE_F1},
      {"f2", SDL_EVENT_KEY_DOWN, SDLK_F2, SDL_SCANCODE_F2},
      {"s", SDL_EVENT_KEY_DOWN, SDLK_S, SDL_SCANCODE_S},
      {"p", SDL_EVENT_KEY_DOWN, SDLK_P, SDL_SCANCODE_P},
      {"q", SDL_EVENT_KEY_DOWN, SDLK_Q, SDL_SCANCODE_Q},
      {"e", SDL_EVENT_KEY_DOWN, SDLK_E, SDL_SCANCODE_E},
      {"k", SDL_EVENT_KEY_DOWN, SDLK_K, SDL_SCANCODE_K},
      {"tab", SDL_EVENT_KEY_DOWN, SDLK_TAB, SDL_SCANCODE_TAB},
      {"space", SDL_EVENT_KEY_DOWN, SDLK_SPACE, SDL_SCANCODE_SPACE},
      {"pad:a", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 0, SDL_SCANCODE_UNKNOWN},
      {"pad:b", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 1, SDL_SCANCODE_UNKNOWN},
      {"pad:x", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 2, SDL_SCANCODE_UNKNOWN},
      {"pad:y", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 3, SDL_SCANCODE_UNKNOWN},
      {"pad:back", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 4, SDL_SCANCODE_UNKNOWN},
      {"pad:select", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 4, SDL_SCANCODE_UNKNOWN},
      {"pad:start", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 6, SDL_SCANCODE_UNKNOWN},
      {"pad:lb", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 9, SDL_SCANCODE_UNKNOWN},
      {"pad:rb", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 10, SDL_SCANCODE_UNKNOWN},
      {"pad:up", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 11, SDL_SCANCODE_UNKNOWN},
      {"pad:down", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 12, SDL_SCANCODE_UNKNOWN},
      {"pad:left", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 13, SDL_SCANCODE_UNKNOWN},
      {"pad:right", SDL_EVENT_GAMEPAD_BUTTON_DOWN, 14, SDL_SCANCODE_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Event event;
    std::memset(&event, 0xAB, sizeof event);  // whatever the caller's event held is cleared
    // Stops at a refused name, since the checks below would then report on an event that describes
    // no press.
    ASSERT_TRUE(parse_script_key(c.name, event));
    EXPECT_EQ(event.type, static_cast<uint32_t>(c.type));
    // SDL_Event is a union, so only the member that belongs to the type may be read.
    if (c.type == SDL_EVENT_KEY_DOWN) {
      EXPECT_EQ(event.key.key, static_cast<SDL_Keycode>(c.code));
      EXPECT_EQ(event.key.scancode, c.scancode);
      EXPECT_TRUE(event.key.down);
      // These fields prove the clearing: one that the parser left alone would still hold AB bytes,
      // so repeat would read as true and windowID as 0xABABABAB.
      EXPECT_EQ(event.key.mod, 0);
      EXPECT_FALSE(event.key.repeat);
      EXPECT_EQ(event.key.windowID, 0u);
    } else {
      EXPECT_EQ(event.gbutton.button, c.code);
      EXPECT_TRUE(event.gbutton.down);
      // The press is tied to no particular pad, just as a key's is tied to no window.
      EXPECT_EQ(event.gbutton.which, 0u);
    }
  }
}

// Names must match exactly: other capitals, a blank at either end, a bare "pad:" prefix or a
// button's letter without it are all refused. So are the "shot:" and "click:" steps, which are not
// keys.
TEST(ScriptKey, OtherNamesAreRefused) {
  for (const char* name : {"", "pad:", "PAD:a", "pad:A", "pad:start ", "Up", "enter ", " esc", "f3", "a", "pad",
                           "shot:x.png", "click:l-start"}) {
    SCOPED_TRACE(name);
    SDL_Event event;
    // The filler makes the type nonzero beforehand, so a zero afterwards can only come from the
    // parser.
    std::memset(&event, 0xAB, sizeof event);
    EXPECT_FALSE(parse_script_key(name, event));
    EXPECT_EQ(event.type, 0u) << "cleared even when the name is unknown";
  }
}

}  // namespace
}  // namespace vantrel::frontend
