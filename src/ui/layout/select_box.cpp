// The select's parts that leave its flow: the arrow, at the right end of
// the select's content box, and the open drop-down, as wide as the select
// and below it, or above it when only there it fits. A drop-down taller
// than the room it gets is cut to that room and scrolls.
#include <algorithm>

#include "ui/layout/engine.h"

namespace vantrel::ui::layout {

namespace {

Element* child_part(const Element& select, std::string_view tag) {
  for (const auto& child : select.children())
    if (child->tag_name() == tag) return child.get();
  return nullptr;
}

}  // namespace

void Engine::lay_out_select_arrow(Element& select) {
  Element* arrow = child_part(select, "selectarrow");
  if (arrow == nullptr || arrow->computed().display == style::Display::none) return;
  const LayoutGeometry& sg = select.layout_geometry();
  const float content_width = std::max(0.0f, sg.border_size.x - edges_x(sg));
  const float content_height = std::max(0.0f, sg.border_size.y - edges_y(sg));
  BoxInput input;
  input.containing_width = content_width;
  input.containing_height = content_height;
  input.independent = true;
  // Without a set height it is as tall as the content box.
  if (!definite_length(arrow->computed().height, content_height)) {
    resolve_edges(*arrow, content_width);
    const LayoutGeometry& a = arrow->layout_geometry();
    input.border_height = std::max(0.0f, content_height - a.margin[0] - a.margin[2]);
  }
  if (!definite_length(arrow->computed().width, content_width)) input.border_width = 0.0f;
  layout_box(*arrow, input, 1);
  LayoutGeometry& a = arrow->mutable_layout_geometry();
  a.placement_parent = &select;
  a.position = {sane(sg.border_size.x - sg.border[1] - sg.padding[1] - a.margin[1] - a.border_size.x),
                sane(sg.border[0] + sg.padding[0] + a.margin[0])};
}

bool Engine::lay_out_drop_down(Element& box) {
  Element* select = box.parent_node();
  if (select == nullptr || !is_select_part_out_of_flow(box) || box.computed().display == style::Display::none)
    return false;
  const LayoutGeometry& sg = select->layout_geometry();
  if (!sg.laid_out) return false;
  const size_t first_pending = pending_count();
  BoxInput input;
  input.containing_width = sg.border_size.x;
  input.independent = true;
  if (!definite_length(box.computed().width, sg.border_size.x)) input.border_width = sg.border_size.x;
  layout_box(box, input, 1);
  LayoutGeometry& g = box.mutable_layout_geometry();
  const float top = sg.border_offset.y, bottom = top + sg.border_size.y;
  const float below = viewport_.y - bottom - g.margin[0] - g.margin[2];
  const float above = top - g.margin[0] - g.margin[2];
  float height = g.border_size.y;
  const bool place_above = height > below && above > below;
  const float room = std::max(0.0f, place_above ? above : below);
  if (height > room) {
    input.border_height = room;
    layout_box(box, input, 1);
    height = g.border_size.y;
  }
  // Positioned boxes inside it have no containing block to wait for.
  if (pending_count() > first_pending) lay_out_absolutes(nullptr, first_pending, {0, 0}, viewport_);
  g.laid_out = true;
  g.drop_down = true;
  g.over_parent_scroll = true;
  g.placement_parent = select;
  g.position = {sane(g.margin[3]), sane(place_above ? -height - g.margin[2] : sg.border_size.y + g.margin[0])};
  return true;
}

}  // namespace vantrel::ui::layout
