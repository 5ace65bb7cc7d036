// Absolute positioning: boxes laid out once their containing block (the
// nearest positioned ancestor's padding box, else the context) has its
// size, with auto offsets and widths solved as CSS 2.1 10.3.7 and 10.6.4
// solve them.
#include <algorithm>

#include "ui/layout/engine.h"

namespace vantrel::ui::layout {

// Keeps the place the box would have had in the flow, measured from `static_parent`'s border box,
// and queues the box until its containing block has a size.
void Engine::defer_absolute(Element& element, Element& static_parent, Vector2f static_position, int depth) {
  LayoutGeometry& g = element.mutable_layout_geometry();
  g.static_parent = &static_parent;
  g.static_position = static_position;
  g.static_depth = depth;
  pending_.push_back(&element);
}

// Takes the boxes queued from `first_pending` on, which belong to this containing block, and
// leaves earlier entries for an outer one. A null `containing_block` stands for the context.
void Engine::lay_out_absolutes(Element* containing_block, size_t first_pending, Vector2f padding_origin,
                               Vector2f padding_size) {
  if (first_pending >= pending_.size()) return;
  std::vector<Element*> boxes(pending_.begin() + static_cast<std::ptrdiff_t>(first_pending), pending_.end());
  // The queue is cut back before the layout below, so a box deferred meanwhile is appended after
  // the outer entries and not mixed with those being handled.
  pending_.resize(first_pending);
  // A new serial for each call lets a later call lay the same box out again, while a box queued
  // twice in one call is done once. The stamps stay in the element after the engine is gone, so
  // the pass number is compared too.
  const uint32_t serial = ++absolute_serial_;
  for (Element* box : boxes) {
    LayoutGeometry& g = box->mutable_layout_geometry();
    // Registered again by a second layout of its parent.
    if (g.absolute_pass == pass_ && g.absolute_serial == serial) continue;
    g.absolute_pass = pass_;
    g.absolute_serial = serial;
    // The static position, from its parent's box to the containing block's.
    Vector2f static_position = g.static_position;
    // Adds up positions to reach the containing block's border box: (5, 40) in a parent at (10,
    // 100) becomes (15, 140). Taking off a padding origin of (2, 2) then gives (13, 138).
    for (Element* up = g.static_parent; up != nullptr && up != containing_block;
         up = up->layout_geometry().placement_parent) {
      static_position.x += up->layout_geometry().position.x;
      static_position.y += up->layout_geometry().position.y;
    }
    layout_absolute(*box, containing_block, padding_origin, padding_size,
                    {static_position.x - padding_origin.x, static_position.y - padding_origin.y});
  }
}

// Solves the width first, because the height of the content depends on it, then lays the box out,
// and only then solves the vertical position, which may need the resulting height.
void Engine::layout_absolute(Element& element, Element* containing_block, Vector2f padding_origin,
                             Vector2f padding_size, Vector2f static_position) {
  const style::ComputedValues& values = element.computed();
  LayoutGeometry& g = element.mutable_layout_geometry();
  const float cb_width = padding_size.x, cb_height = padding_size.y;
  resolve_edges(element, cb_width);
  const float edges_w = edges_x(g), edges_h = edges_y(g);
  std::optional<float> left = definite_length(values.left, cb_width);
  std::optional<float> right = definite_length(values.right, cb_width);
  std::optional<float> top = definite_length(values.top, cb_height);
  std::optional<float> bottom = definite_length(values.bottom, cb_height);
  std::optional<float> width = definite_length(values.width, cb_width);
  std::optional<float> height = definite_length(values.height, cb_height);

  // The minimum is applied after the maximum, so it wins when the two conflict, and the border box
  // does not get narrower than its own padding and borders.
  auto clamp_width = [&](float border) {
    if (auto limit = definite_length(values.max_width, cb_width))
      border = std::min(border, to_border_box(values, *limit, edges_w));
    if (auto limit = definite_length(values.min_width, cb_width))
      border = std::max(border, to_border_box(values, *limit, edges_w));
    return std::max(border, edges_w);
  };
  // With content widths of 50 at least and 300 at most, a room of 200 gives 200, a room of 20
  // gives 50 and a room of 500 gives 300. Replaced elements take their own size instead.
  auto shrink_to_fit = [&](float room) {
    if (is_replaced(element)) return clamp_width(replaced_content_size(element, cb_width, cb_height).x + edges_w);
    Intrinsic sizes = intrinsic_widths(element, cb_width, g.static_depth);
    // Measuring comes with its own pass over the box, so the edges are resolved against the
    // containing block again before the margins are read for x.
    resolve_edges(element, cb_width);
    return clamp_width(std::min(std::max(sizes.min, room), sizes.max));
  };

  const bool auto_margin_left = values.margin[3].is_auto(), auto_margin_right = values.margin[1].is_auto();
  float border_width = 0;
  float x = 0;
  if (width) {
    border_width = clamp_width(to_border_box(values, *width, edges_w));
    if (left && right) {
      // In a block 400 wide with left and right 20 and a box of 200, 160 is free: two auto margins
      // get 80 each, a lone auto left margin gets all of it. A lone auto right margin needs no
      // value, as it would not move the box.
      float free = cb_width - *left - *right - border_width - g.margin[3] - g.margin[1];
      if (auto_margin_left && auto_margin_right) {
        g.margin[3] = g.margin[1] = free / 2;
      } else if (auto_margin_left) {
        g.margin[3] = free;
      }
      x = *left;
    } else if (left) {
      x = *left;
    } else if (right) {
      // Here and below x is the left margin edge; the left margin is added once, at the end.
      x = cb_width - *right - g.margin[1] - border_width - g.margin[3];
    } else {
      x = static_position.x;
    }
  } else if (left && right) {
    border_width = clamp_width(cb_width - *left - *right - g.margin[3] - g.margin[1]);
    x = *left;
  } else if (right) {
    border_width = shrink_to_fit(cb_width - *right - g.margin[3] - g.margin[1]);
    x = cb_width - *right - g.margin[1] - border_width - g.margin[3];
  } else {
    // With neither width nor right set, the box starts at left, or at its static position, and
    // shrinks to fit what remains to the right.
    const float start = left ? *left : static_position.x;
    border_width = shrink_to_fit(cb_width - start - g.margin[3] - g.margin[1]);
    x = start;
  }

  BoxInput input;
  input.containing_width = cb_width;
  input.containing_height = cb_height;
  input.border_width = border_width;
  input.independent = true;
  if (height) {
    float border = to_border_box(values, *height, edges_h);
    if (auto limit = definite_length(values.max_height, cb_height))
      border = std::min(border, to_border_box(values, *limit, edges_h));
    if (auto limit = definite_length(values.min_height, cb_height))
      border = std::max(border, to_border_box(values, *limit, edges_h));
    input.border_height = border;
  } else if (top && bottom) {
    float border = cb_height - *top - *bottom - g.margin[0] - g.margin[2];
    if (auto limit = definite_length(values.max_height, cb_height))
      border = std::min(border, to_border_box(values, *limit, edges_h));
    if (auto limit = definite_length(values.min_height, cb_height))
      border = std::max(border, to_border_box(values, *limit, edges_h));
    // Offsets that overlap, such as 60 and 60 in a block 100 high, give a negative height, which
    // is raised to the padding and borders.
    input.border_height = std::max(border, edges_h);
  }
  const float margin_left = g.margin[3], margin_right = g.margin[1];
  layout_box(element, input, g.static_depth);
  // The box's own layout resolved its edges again; keep the solved margins.
  g.margin[3] = margin_left;
  g.margin[1] = margin_right;
  const float border_height = g.border_size.y;

  float y = 0;
  // Auto margins share the free height only when a height is set; otherwise top and bottom have
  // already stretched the box.
  if (top && bottom && height) {
    const bool auto_top = values.margin[0].is_auto(), auto_bottom = values.margin[2].is_auto();
    const float free = cb_height - *top - *bottom - border_height - g.margin[0] - g.margin[2];
    if (auto_top && auto_bottom) g.margin[0] = g.margin[2] = free / 2;
    else if (auto_top) g.margin[0] = free;
    y = *top;
  } else if (top) {
    y = *top;
  } else if (bottom) {
    // Measured up from the bottom edge, so it needs the height the layout above arrived at.
    y = cb_height - *bottom - g.margin[2] - border_height - g.margin[0];
  } else {
    y = static_position.y;
  }
  // The position is that of the border box within the containing block's border box, which
  // place_document adds to the block's offset.
  g.placement_parent = containing_block;
  g.position = {sane(padding_origin.x + x + g.margin[3]), sane(padding_origin.y + y + g.margin[0])};
}

}  // namespace vantrel::ui::layout
