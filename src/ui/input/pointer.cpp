// The pointer's entry points: hover, mouse buttons, clicks and the wheel,
// with the default actions that follow their dispatch (press focus, the
// scrollbar, the select's drop-down, scrolling).
#include <algorithm>
#include <cmath>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/select.h"
#include "ui/input/input_parameters.h"

namespace vantrel::ui {

namespace {

// Far outside any context, yet exact as a float and safe to add to.
constexpr int kCoordinateLimit = 1 << 24;
// One wheel notch scrolls three lines of 20dp.
constexpr float kWheelLinesPerNotch = 3;
constexpr float kWheelLineDp = 20;

bool is_button(int button) { return button >= 0 && button <= 2; }

// True when the pointer is over an element of a page, not only a document.
bool consumed_by(const Element* hover) { return hover != nullptr && hover->parent_node() != nullptr; }

// The nearest ancestor-or-self of both; null when they share no tree.
Element* common_ancestor(Element* a, Element* b) {
  for (Element* x = a; x != nullptr; x = x->parent_node())
    for (Element* y = b; y != nullptr; y = y->parent_node())
      if (x == y) return x;
  return nullptr;
}

bool scrolls_vertically(const Element& element) {
  const style::Overflow overflow = element.computed().overflow_y;
  return (overflow == style::Overflow::auto_ || overflow == style::Overflow::scroll) &&
         element.layout_geometry().laid_out && element.layout_geometry().max_scroll_top > 0;
}

}  // namespace

void Context::update_hover() {
  if (!mouse_seen_) return;
  set_hover(element_at_point({static_cast<float>(mouse_position_.x), static_cast<float>(mouse_position_.y)}));
}

bool Context::process_mouse_move(int x, int y, int modifiers) {
  (void)modifiers;
  mouse_position_ = {std::clamp(x, -kCoordinateLimit, kCoordinateLimit),
                     std::clamp(y, -kCoordinateLimit, kCoordinateLimit)};
  mouse_seen_ = true;
  update_hover();
  // The pointer takes the keys' mark along, so one option looks chosen.
  highlight_hovered_option();
  if (drag_.scroller != nullptr) drag_scrollbar();
  return consumed_by(hover_);
}

bool Context::process_mouse_button_down(int button, int modifiers) {
  if (!is_button(button)) return false;
  Element* target = hover_;
  if (target == nullptr) return false;
  close_select_box_unless_within(target);
  if (button == 0) {
    active_ = target;
    set_active_chain(target);
  }
  target->dispatch_event("mousedown", mouse_parameters(button, mouse_position_, modifiers), true);
  if (button == 0 && target->in_document()) press_scrollbar(target);
  // A listener may have removed the target; hover then holds what remains.
  Element* from = target->in_document() ? target : hover_;
  Element* focusable = from;
  while (focusable != nullptr && focusable->computed().focus != style::FocusMode::auto_)
    focusable = focusable->parent_node();
  if (focusable == nullptr || !focusable->focus(false)) {
    if (from != nullptr && from->owner_document() != nullptr) from->owner_document()->focus(false);
  }
  return consumed_by(target);
}

bool Context::process_mouse_button_up(int button, int modifiers) {
  if (!is_button(button)) return false;
  Element* target = hover_;
  Element* pressed = button == 0 ? active_ : nullptr;
  if (button == 0) {
    active_ = nullptr;
    clear_active_chain();
    drag_ = {};
  }
  if (target == nullptr) return false;
  target->dispatch_event("mouseup", mouse_parameters(button, mouse_position_, modifiers), true);
  // Both ends must still be in a document; removal clears the press.
  if (pressed != nullptr && pressed->in_document() && target->in_document()) {
    if (Element* clicked = common_ancestor(pressed, target)) {
      clicked->dispatch_event("click", mouse_parameters(button, mouse_position_, modifiers), true);
      if (clicked->in_document()) click_select(clicked);
    }
  }
  return consumed_by(target);
}

bool Context::process_mouse_wheel(float delta_y, int modifiers) {
  (void)modifiers;
  if (!std::isfinite(delta_y)) return false;
  Element* target = hover_;
  if (target == nullptr) return false;
  // An open drop-down takes the wheel wherever the pointer is; the page
  // under it stays still, so the box stays beside its select.
  Element* scroller = nullptr;
  if (open_select_ != nullptr) {
    Element* box = open_select_->box();
    if (box != nullptr && scrolls_vertically(*box)) scroller = box;
  } else {
    scroller = target;
    while (scroller != nullptr && !scrolls_vertically(*scroller)) scroller = scroller->parent_node();
  }
  if (scroller != nullptr && delta_y != 0) {
    // In double, so a huge delta stays finite and clamps to the end.
    const double step = static_cast<double>(delta_y) * kWheelLinesPerNotch * kWheelLineDp * dp_ratio_;
    const double wanted = std::clamp(static_cast<double>(scroller->scroll_top()) + step, 0.0,
                                     static_cast<double>(scroller->layout_geometry().max_scroll_top));
    scroller->set_scroll_top(static_cast<float>(wanted));
  }
  return consumed_by(target);
}

}  // namespace vantrel::ui
