// The controls tab's lists of connected gamepads and joysticks. The menu
// holds one handle per listed joystick, which keeps joystick events coming
// and lets a capture sample and poll them; a joystick stays open across
// refreshes rather than being opened again each time the page is built.
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "menus/menu_ui.h"
#include "platform/input_devices.h"

namespace vantrel::frontend {

void MenuUi::refresh_pads() {
  std::vector<std::string> names;
  int count = 0;
  if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetGamepadNameForID(ids[i]);
      names.push_back(name != nullptr && *name != '\0' ? name : "Controller");
    }
    SDL_free(ids);
  }
  set_pads(std::move(names));
}

void MenuUi::set_pads(std::vector<std::string> names) {
  pads = std::move(names);
  dirty = true;
}

void MenuUi::refresh_joysticks() {
  std::vector<JoystickEntry> entries;
  std::vector<OpenJoystick> handles;
  int count = 0;
  if (SDL_JoystickID* ids = SDL_GetJoysticks(&count)) {
    for (int i = 0; i < count; ++i) {
      const SDL_JoystickID id = ids[i];
      auto kept = std::find_if(open_joysticks.begin(), open_joysticks.end(),
                               [id](const OpenJoystick& open) { return open.id == id && open.handle != nullptr; });
      OpenJoystick open;
      if (kept != open_joysticks.end()) {
        open = std::exchange(*kept, OpenJoystick{});
      } else {
        open.handle = SDL_OpenJoystick(id);
        if (open.handle == nullptr) continue;
        open.id = id;
        open.guid = korvo::render::vk::InputDevices::joystick_guid(id);
      }
      const char* name = SDL_GetJoystickName(open.handle);
      entries.push_back({open.guid, name != nullptr && *name != '\0' ? name : "Joystick", id});
      handles.push_back(std::move(open));
    }
    SDL_free(ids);
  }
  // Whatever is left was unplugged.
  for (OpenJoystick& gone : open_joysticks)
    if (gone.handle != nullptr) SDL_CloseJoystick(gone.handle);
  open_joysticks = std::move(handles);
  if (entries == joysticks) return;
  joysticks = std::move(entries);
  dirty = true;
}

}  // namespace vantrel::frontend
