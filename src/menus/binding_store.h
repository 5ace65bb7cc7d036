// How a captured binding goes into one section of a profile: an input drives
// one slot only, and a wheel axis captured for steering steers both ways.
#pragma once

#include "platform/bindings.h"

namespace vantrel::frontend {

// Control 13 (stick_left) bound to one half of a joystick axis: the wheel's
// steering, kept as its two halves on stick_left and stick_right.
bool is_split_steering(int control, const korvo::render::vk::Binding& binding);
// Empties every binding of the section equal to this one (for axes in the
// same direction), then stores it in the primary (slot 0) or second slot.
void assign_binding_slot(korvo::render::vk::DeviceBindings& section, int slot, int control,
                         const korvo::render::vk::Binding& binding);
// As assign_binding_slot, but a split steering axis fills stick_left with
// its negative half and stick_right with its positive one.
void assign_binding(korvo::render::vk::DeviceBindings& section, int control, int slot,
                    const korvo::render::vk::Binding& binding);
// The capture's name of a control, with the game's own names for its
// boost, brake, gas and steering; "" outside 0..14.
const char* capture_label(int control);

}  // namespace vantrel::frontend
