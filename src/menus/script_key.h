// The key names of the launcher's and the overlay's test scripts as the SDL
// events a real key or pad button would send.
#pragma once

#include <SDL3/SDL_events.h>

#include <string>

namespace vantrel::frontend {

// Fills `out` (cleared first) with the key-down or gamepad-button-down event
// of a step name: "pad:" and a button ("a", "b", "x", "y", "lb", "rb",
// "start", "back" or "select", "up", "down", "left", "right"), or a key
// ("up", "down", "left", "right", "enter", "esc", "f1", "f2", "s", "p", "q",
// "e", "k", "tab", "space"). Names are case-sensitive; false for any other.
bool parse_script_key(const std::string& name, SDL_Event& out);

// The release that follows a press `parse_script_key` made.
SDL_Event script_key_release(SDL_Event press);

}  // namespace vantrel::frontend
