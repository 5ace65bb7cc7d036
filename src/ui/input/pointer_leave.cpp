// The pointer leaving the window: hover ends until the pointer comes back.
#include "ui/context.h"
#include "ui/dom/element.h"
#include "ui/input/input_parameters.h"

namespace vantrel::ui {

bool Context::process_mouse_leave(int modifiers) {
  // Forgotten, so an update does not hover the last point again.
  mouse_seen_ = false;
  Element* left = hover_;
  if (left == nullptr) return false;
  clear_hover_chain(left);
  hover_ = nullptr;
  EventParameters parameters;
  add_modifier_parameters(parameters, modifiers);
  left->dispatch_event("mouseout", std::move(parameters), false);
  return true;
}

}  // namespace vantrel::ui
