/*
 * Turns an input's button, position and modifier bits into the named values its event carries; the
 * mouse form calls the modifier form, so both report modifiers alike.
 */
#include "ui/input/input_parameters.h"

namespace vantrel::ui {

void add_modifier_parameters(EventParameters& parameters, int modifiers) {
  static constexpr struct {
    const char* name;
    int bit;
  } kModifiers[] = {
      {"ctrl_key", modifier_ctrl},         {"shift_key", modifier_shift},
      {"alt_key", modifier_alt},           {"meta_key", modifier_meta},
      {"caps_lock_key", modifier_caps_lock}, {"num_lock_key", modifier_num_lock},
  };
  // All six names are written, 0 when the bit is clear, so a listener need not handle a missing
  // one.
  for (const auto& modifier : kModifiers) parameters[modifier.name] = (modifiers & modifier.bit) != 0 ? 1 : 0;
}

EventParameters mouse_parameters(int button, Vector2i position, int modifiers) {
  EventParameters parameters{{"button", button},
                             {"mouse_x", static_cast<float>(position.x)},
                             {"mouse_y", static_cast<float>(position.y)}};
  add_modifier_parameters(parameters, modifiers);
  return parameters;
}

}  // namespace vantrel::ui
