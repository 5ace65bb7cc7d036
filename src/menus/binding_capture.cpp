// The binding capture: the next key, gamepad input or joystick input of the
// edited device becomes the binding of the chosen control and slot. Joystick
// axes count from where they stood when the capture began, so a pedal resting
// at one end of its range does not bind on its own jitter.
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "menus/action_value.h"
#include "menus/binding_store.h"
#include "menus/menu_ui.h"
#include "platform/input_devices.h"

namespace vantrel::frontend {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;
using korvo::render::vk::Control;
using korvo::render::vk::JoystickRole;
using korvo::render::vk::kRoleCount;

namespace {

constexpr int kJoystickThreshold = 12000;
constexpr int kGamepadThreshold = 16384;
constexpr uint64_t kRoleMessageMs = 2500;
const char* const kDeviceNames[] = {"keyboard", "controller", "joystick"};

// -1 when the joystick fills no role; the wheel wins over the pedals, and
// they over the handbrake, when one device fills several.
int role_of(const korvo::render::vk::BindingProfile& profile, const std::string& guid) {
  if (guid.empty()) return -1;
  for (int role = 0; role < kRoleCount; ++role)
    if (profile.role_device(static_cast<JoystickRole>(role)) == guid) return role;
  return -1;
}

std::string role_input(int role, int index) {
  return std::string(korvo::render::vk::role_name(static_cast<JoystickRole>(role))) + ":" + std::to_string(index);
}

// The wheel steers by the way it turned; pedals and handbrake use the whole axis.
Binding axis_binding(int role, int axis, int change) {
  const int direction = role == 0 ? (change < 0 ? -1 : 1) : 0;
  return Binding{BindingKind::jaxis, role_input(role, axis), direction};
}

}  // namespace

void MenuUi::start_capture(const std::string& argument) {
  const std::optional<BindTarget> target = parse_bind_argument(argument);
  if (!target) return;
  refresh_joysticks();
  capturing = true;
  capture_control = target->control;
  capture_slot = target->slot;
  capture_axes.clear();
  capture_buttons.clear();
  for (const OpenJoystick& joystick : open_joysticks) {
    if (joystick.handle == nullptr) continue;
    const int axes = SDL_GetNumJoystickAxes(joystick.handle);
    for (int axis = 0; axis < axes; ++axis)
      capture_axes.push_back({joystick.id, axis, SDL_GetJoystickAxis(joystick.handle, axis)});
    const int buttons = SDL_GetNumJoystickButtons(joystick.handle);
    for (int button = 0; button < buttons; ++button)
      if (SDL_GetJoystickButton(joystick.handle, button)) capture_buttons.push_back({joystick.id, button});
  }
  focus_request = focus_id();
  dirty = true;
}

bool MenuUi::capture_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      if (event.key.repeat) return true;
      if (event.key.key == SDLK_ESCAPE) {
        finish_capture(std::nullopt);
        return true;
      }
      if (edit_device != 0) return true;
      // SDL warns this is not thread safe: it reads a table only
      // SDL_SetScancodeName changes, and this program never calls that.
      const char* name = SDL_GetScancodeName(event.key.scancode);
      if (name != nullptr && *name != '\0') finish_capture(Binding{BindingKind::key, name, 1});
      return true;
    }
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      // The click goes on, so a click on another slot starts a capture there.
      finish_capture(std::nullopt);
      return false;
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
      if (edit_device != 2) return true;
      int baseline = 0;
      for (const AxisSample& sample : capture_axes)
        if (sample.joystick == event.jaxis.which && sample.axis == event.jaxis.axis) baseline = sample.value;
      const int change = int(event.jaxis.value) - baseline;
      if (std::abs(change) < kJoystickThreshold) return true;
      const int role = role_of(profile, korvo::render::vk::InputDevices::joystick_guid(event.jaxis.which));
      if (role < 0) break;
      finish_capture(axis_binding(role, event.jaxis.axis, change));
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN: {
      if (edit_device != 2) return true;
      const int role = role_of(profile, korvo::render::vk::InputDevices::joystick_guid(event.jbutton.which));
      if (role < 0) break;
      finish_capture(Binding{BindingKind::jbutton, role_input(role, event.jbutton.button), 1});
      return true;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      if (edit_device != 1 || std::abs(int(event.gaxis.value)) < kGamepadThreshold) return true;
      const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(event.gaxis.axis));
      if (name != nullptr && *name != '\0')
        finish_capture(Binding{BindingKind::axis, name, event.gaxis.value < 0 ? -1 : 1});
      return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
      if (event.gbutton.button == SDL_GAMEPAD_BUTTON_BACK) {
        finish_capture(std::nullopt);
        return true;
      }
      if (edit_device != 1) return true;
      const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(event.gbutton.button));
      if (name != nullptr && *name != '\0') finish_capture(Binding{BindingKind::button, name, 1});
      return true;
    }
    default:
      return false;
  }
  // A joystick input from a device that fills no role.
  message = "Assign this device as WHEEL / PEDALS / HANDBRAKE first";
  message_until = ticks() + kRoleMessageMs;
  finish_capture(std::nullopt);
  return true;
}

void MenuUi::poll_joystick_capture() {
  if (!capturing || edit_device != 2) return;
  for (const OpenJoystick& joystick : open_joysticks) {
    if (joystick.handle == nullptr) continue;
    const int role = role_of(profile, joystick.guid);
    if (role < 0) continue;
    const int buttons = SDL_GetNumJoystickButtons(joystick.handle);
    for (int button = 0; button < buttons; ++button) {
      auto held_before = [&](const HeldButton& held) { return held.joystick == joystick.id && held.button == button; };
      if (!SDL_GetJoystickButton(joystick.handle, button)) {
        std::erase_if(capture_buttons, held_before);
        continue;
      }
      if (std::any_of(capture_buttons.begin(), capture_buttons.end(), held_before)) continue;
      finish_capture(Binding{BindingKind::jbutton, role_input(role, button), 1});
      return;
    }
    const int axes = SDL_GetNumJoystickAxes(joystick.handle);
    for (int axis = 0; axis < axes; ++axis) {
      int baseline = 0;
      for (const AxisSample& sample : capture_axes)
        if (sample.joystick == joystick.id && sample.axis == axis) baseline = sample.value;
      const int change = int(SDL_GetJoystickAxis(joystick.handle, axis)) - baseline;
      if (std::abs(change) < kJoystickThreshold) continue;
      finish_capture(axis_binding(role, axis, change));
      return;
    }
  }
}

void MenuUi::finish_capture(const std::optional<Binding>& binding) {
  capturing = false;
  dirty = true;
  // A control outside the profile's fifteen can only come from a state set
  // by hand; it has no slot to return to and none to fill.
  if (capture_control < 0 || capture_control >= korvo::render::vk::kControlCount) {
    std::printf("controls: capture cancelled\n");
    return;
  }
  focus_request = "s-" + id_slug(korvo::render::vk::control_name(static_cast<Control>(capture_control))) + "-" +
                  std::to_string(capture_slot);
  if (!binding) {
    std::printf("controls: capture cancelled\n");
    return;
  }
  assign_binding(edited_section(), capture_control, capture_slot, *binding);
  std::printf("controls: %s %s slot %u = %s\n", kDeviceNames[edit_device < 0 || edit_device > 2 ? 0 : edit_device],
              capture_label(capture_control), unsigned(capture_slot + 1), binding->text().c_str());
  save_bindings_file();
}

}  // namespace vantrel::frontend
