// The vertical scrollbar under the pointer: a press on the bar starts a
// drag that moves the scroll offset in proportion to the pointer, a press
// on the track beside the bar pages by one view.
#include <algorithm>

#include "ui/context.h"
#include "ui/dom/element.h"
#include "ui/layout/layout.h"

namespace vantrel::ui {

namespace {

bool is_part(const Element* element, const char* tag) { return element != nullptr && element->tag_name() == tag; }

// The scroller whose scrollbar holds `track`, or null.
Element* scroller_of_track(const Element& track) {
  Element* bar = track.parent_node();
  if (!is_part(bar, "scrollbarvertical")) return nullptr;
  Element* scroller = bar->parent_node();
  if (scroller == nullptr || !scroller->layout_geometry().laid_out || scroller->layout_geometry().max_scroll_top <= 0)
    return nullptr;
  return scroller;
}

Element* slider_of(const Element& track) {
  for (const auto& child : track.children())
    if (child->tag_name() == "sliderbar") return child.get();
  return nullptr;
}

}  // namespace

void Context::press_scrollbar(Element* target) {
  drag_ = {};
  if (is_part(target, "sliderbar")) {
    Element* track = target->parent_node();
    Element* scroller = is_part(track, "slidertrack") ? scroller_of_track(*track) : nullptr;
    if (scroller != nullptr) drag_ = {scroller, mouse_position_.y, scroller->scroll_top()};
    return;
  }
  if (!is_part(target, "slidertrack")) return;
  Element* scroller = scroller_of_track(*target);
  Element* slider = slider_of(*target);
  if (scroller == nullptr || slider == nullptr || !slider->layout_geometry().laid_out) return;
  const LayoutGeometry& g = scroller->layout_geometry();
  const float view = std::max(0.0f, g.border_size.y - g.border[0] - g.border[2]);
  const float y = static_cast<float>(mouse_position_.y);
  const float bar_top = slider->absolute_offset().y, bar_bottom = bar_top + slider->border_box_size().y;
  if (y < bar_top)
    scroller->set_scroll_top(scroller->scroll_top() - view);
  else if (y >= bar_bottom)
    scroller->set_scroll_top(scroller->scroll_top() + view);
}

void Context::drag_scrollbar() {
  Element* scroller = drag_.scroller;
  const float travel = layout::slider_travel(*scroller);
  const float range = scroller->layout_geometry().max_scroll_top;
  if (travel <= 0 || range <= 0) return;
  // In double: the pointer may be anywhere within the clamped coordinates.
  const double moved = static_cast<double>(mouse_position_.y) - drag_.start_y;
  const double wanted = std::clamp(drag_.start_scroll + moved * range / travel, 0.0, static_cast<double>(range));
  scroller->set_scroll_top(static_cast<float>(wanted));
}

}  // namespace vantrel::ui
