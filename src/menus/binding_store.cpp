/*
 * Keeps an input on one slot of a device section by emptying the slots that already hold it before
 * the new binding is stored. Steering captured from a joystick axis is first divided into two
 * halves, and both go through that same clear-then-store step.
 */
#include "menus/binding_store.h"

namespace vantrel::frontend {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;
using korvo::render::vk::DeviceBindings;
using korvo::render::vk::kControlCount;

namespace {

constexpr int kStickLeft = 13;
constexpr int kStickRight = 14;

// Direction is ignored for keys and buttons, but a jaxis binding with direction 0 does not match
// one with -1 or 1.
bool same_input(const Binding& held, const Binding& incoming) {
  if (held.kind != incoming.kind || held.input != incoming.input) return false;
  // The halves of an axis, and the whole of a joystick axis, are inputs of their own.
  if (held.kind == BindingKind::axis || held.kind == BindingKind::jaxis) return held.direction == incoming.direction;
  return true;
}

bool valid_control(int control) { return control >= 0 && control < kControlCount; }

}  // namespace

bool is_split_steering(int control, const Binding& binding) {
  return control == kStickLeft && binding.kind == BindingKind::jaxis && binding.direction != 0;
}

void assign_binding_slot(DeviceBindings& section, int slot, int control, const Binding& binding) {
  if (!valid_control(control)) return;
  // Clearing must come before storing, or the new binding would match itself and be erased.
  for (int n = 0; n < kControlCount; ++n) {
    for (Binding* held : {&section.primary[n], &section.second[n]})
      if (same_input(*held, binding)) *held = Binding{};
  }
  (slot != 0 ? section.second : section.primary)[control] = binding;
}

void assign_binding(DeviceBindings& section, int control, int slot, const Binding& binding) {
  if (is_split_steering(control, binding)) {
    // The captured sign is dropped, so turning the wheel either way gives the same pair. The
    // second call leaves the first half alone because their directions differ.
    assign_binding_slot(section, slot, kStickLeft, Binding{BindingKind::jaxis, binding.input, -1});
    assign_binding_slot(section, slot, kStickRight, Binding{BindingKind::jaxis, binding.input, +1});
    return;
  }
  assign_binding_slot(section, slot, control, binding);
}

const char* capture_label(int control) {
  // Ordered by control number: index 13 is "Steering", matching kStickLeft.
  static constexpr const char* kLabels[kControlCount] = {
      "Boost",      "B",     "X",         "Y",           "Start",    "D-Pad Up",     "D-Pad Down",   "D-Pad Left",
      "D-Pad Right", "Brake", "Gas",       "Analog Up",   "Analog Down", "Steering", "Analog Right",
  };
  return valid_control(control) ? kLabels[control] : "";
}

}  // namespace vantrel::frontend
