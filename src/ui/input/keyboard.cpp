// The keyboard's entry points: key events to the focused element, then the
// default actions (an open drop-down's keys; Return, keypad Enter and Space
// click; Tab steps focus).
#include <vector>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/tree_walk.h"
#include "ui/input/input_parameters.h"

namespace vantrel::ui {

namespace {

EventParameters key_parameters(KeyId key, int modifiers) {
  EventParameters parameters{{"key_identifier", static_cast<int>(key)}};
  add_modifier_parameters(parameters, modifiers);
  return parameters;
}

bool is_activation_key(KeyId key) {
  return key == KeyId::return_key || key == KeyId::keypad_enter || key == KeyId::space;
}

}  // namespace

bool Context::process_key_down(KeyId key, int modifiers) {
  Element* target = focus_element();
  if (target == nullptr) return false;
  const bool stopped = !target->dispatch_event("keydown", key_parameters(key, modifiers), true);
  // An open drop-down takes its keys before the focused element's actions.
  if (!stopped && select_key(key)) return true;
  // Only when a listener left the focus where the key found it.
  if (is_activation_key(key) && target->as_document() == nullptr && focus_element() == target) {
    // No "mouse_x": the slider tells a key's click from a pointer's.
    target->dispatch_event("click", {{"button", 0}}, true);
    // As a pointer's click does: a focused select opens.
    if (target->in_document()) click_select(target);
    return true;
  }
  if (key == KeyId::tab && step_focus((modifiers & modifier_shift) != 0)) return true;
  return stopped;
}

bool Context::process_key_up(KeyId key, int modifiers) {
  Element* target = focus_element();
  if (target == nullptr) return false;
  return !target->dispatch_event("keyup", key_parameters(key, modifiers), true);
}

bool Context::step_focus(bool backwards) {
  Element* current = focus_element();
  if (current == nullptr) return false;
  Document* document = current->owner_document();
  if (document == nullptr) return false;
  std::vector<Element*> order;
  size_t at = 0;  // where the focus sits in `order`, or would
  for_each_descendant(*document, [&](Element& element) {
    if (&element == current) at = order.size();
    if (element.computed().tab_index == style::TabIndex::auto_) order.push_back(&element);
    return true;
  });
  if (order.empty()) return false;
  const size_t count = order.size();
  // From the document, or an element out of the order, Tab takes the next
  // one after it and Shift+Tab the one before; both wrap around.
  const bool in_order = at < count && order[at] == current;
  size_t next = backwards ? (at + count - 1) % count : (in_order ? at + 1 : at) % count;
  if (current == document) next = backwards ? count - 1 : 0;
  // Skip those that cannot take focus (display: none).
  for (size_t tried = 0; tried < count; ++tried) {
    Element* candidate = order[next];
    if (candidate == current) return true;
    if (candidate->focus(true)) {
      candidate->scroll_into_view();
      return true;
    }
    next = backwards ? (next + count - 1) % count : (next + 1) % count;
  }
  return false;
}

}  // namespace vantrel::ui
