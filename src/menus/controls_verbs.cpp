// The controls tab's verbs: opening and leaving a profile, switching the
// edited device, cycling a role's joystick, clearing a binding and resetting
// a profile. Every change of the profile is saved at once.
#include <string>

#include "menus/action_value.h"
#include "menus/binding_store.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

using korvo::render::vk::Binding;
using korvo::render::vk::DeviceBindings;

namespace {

constexpr int kStickRight = 14;

}  // namespace

bool MenuUi::controls_verb(const std::string& verb, const std::string& argument) {
  if (verb == "bind") {
    start_capture(argument);
  } else if (verb == "ctl-edit") {
    profile_open = 1;
    edit_device = read_int(argument) < int(pads.size()) ? 1 : 0;
    focus_request = "s-stick_up-0";
    dirty = true;
  } else if (verb == "ctl-edit-joy") {
    profile_open = 1;
    edit_device = 2;
    refresh_joysticks();
    focus_request = "s-role-0";
    dirty = true;
  } else if (verb == "ctl-back") {
    profile_open = 0;
    focus_request = "c-edit-0";
    dirty = true;
  } else if (verb == "ctl-device") {
    edit_device = (edit_device + 1) % 3;
    capturing = false;
    focus_request = "c-dev";
    dirty = true;
  } else if (verb == "ctl-role") {
    const int role = read_int(argument);
    if (role >= 0 && role < korvo::render::vk::kRoleCount) cycle_role_device(role, +1);
    focus_request = "s-role-" + std::to_string(role);
    dirty = true;
  } else if (verb == "ctl-clear") {
    const int control = read_int(argument);
    if (control < 0 || control >= korvo::render::vk::kControlCount) return true;
    DeviceBindings& section = edited_section();
    for (auto* column : {&section.primary, &section.second}) {
      // A split steering axis is one binding on two controls.
      if (is_split_steering(control, (*column)[control])) (*column)[kStickRight] = Binding{};
      (*column)[control] = Binding{};
    }
    save_bindings_file();
    dirty = true;
  } else if (verb == "ctl-reset") {
    // The port's own layout, not the generic one: that is what the player started from.
    const korvo::render::vk::BindingProfile defaults = port_default_bindings();
    if (edit_device == 0) {
      profile.keyboard = defaults.keyboard;
    } else if (edit_device == 2) {
      profile.joystick = defaults.joystick;
      profile.wheel_device = defaults.wheel_device;
      profile.pedals_device = defaults.pedals_device;
      profile.handbrake_device = defaults.handbrake_device;
    } else {
      profile.gamepad = defaults.gamepad;
    }
    save_bindings_file();
    dirty = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace vantrel::frontend
