// Block formatting: widths from the containing block, heights from the
// content, vertical stacking with margin collapsing, min/max sizes.
#include <algorithm>
#include <cmath>

#include "ui/layout/engine.h"

namespace vantrel::ui::layout {

using style::Display;
using style::Length;

namespace {

// `size` (border box) kept within the box's min and max sizes.
float clamp_to_limits(float size, const Length& min, const Length& max, std::optional<float> base,
                      const style::ComputedValues& values, float edges) {
  // The maximum goes first, so the minimum wins a conflict: 300 with a maximum of 200 and a
  // minimum of 250 ends at 250. The edges are the last floor, which keeps the content size from
  // going negative.
  if (auto limit = definite_length(max, base)) size = std::min(size, to_border_box(values, *limit, edges));
  if (auto limit = definite_length(min, base)) size = std::max(size, to_border_box(values, *limit, edges));
  return std::max(size, edges);
}

// Margins of the children stay inside such a box: layout_box turns off collapsing through its top
// and bottom.
bool establishes_independent_context(const style::ComputedValues& values) {
  return clips_overflow(values) || values.display == Display::flex || values.display == Display::inline_block ||
         is_absolute(values);
}

}  // namespace

// Lays out one box and its subtree: the width first, since the content needs it, then a definite
// height if there is one, the content, and last the final height and scroll range. A border size
// in the input wins over the style and is raised only to fit the edges. The box's own position is
// left to the caller; the result carries the margins that leave through its top and bottom.
BoxResult Engine::layout_box(Element& element, const BoxInput& input, int depth) {
  if (too_deep(element, depth)) return {};
  const style::ComputedValues& values = element.computed();
  LayoutGeometry& g = element.mutable_layout_geometry();
  // An absent size is stored as -1 and the flag bits say which sizes were present, so both are
  // needed to recognise an input. A border width alone gives flags of 2.
  const float key[4] = {input.containing_width, input.containing_height ? *input.containing_height : -1,
                        input.border_width ? *input.border_width : -1, input.border_height ? *input.border_height : -1};
  const uint8_t key_flags = static_cast<uint8_t>((input.containing_height ? 1 : 0) | (input.border_width ? 2 : 0) |
                                                 (input.border_height ? 4 : 0) | (input.independent ? 8 : 0));
  // Reuse needs the same pass and an exactly equal input. The sizes are still in the geometry, so
  // only the margins and the collapse flag are rebuilt.
  if (g.box_pass == pass_ && g.box_cacheable && g.box_input_flags == key_flags &&
      std::equal(key, key + 4, g.box_input)) {
    BoxResult cached;
    cached.top_through = {g.result_margins[0], g.result_margins[1]};
    cached.bottom_through = {g.result_margins[2], g.result_margins[3]};
    cached.collapses_through = g.result_flags != 0;
    return cached;
  }
  g.laid_out = true;
  resolve_edges(element, input.containing_width);
  const float edges_w = edges_x(g), edges_h = edges_y(g);

  float border_width = 0;
  if (input.border_width) {
    border_width = std::max(*input.border_width, edges_w);
  } else {
    std::optional<float> width = definite_length(values.width, input.containing_width);
    if (!width && is_replaced(element))
      width = replaced_content_size(element, input.containing_width, input.containing_height).x;
    // Without a width the box fills its container less the margins: 400 with margins of 10 and 20
    // leaves 370.
    border_width = width ? to_border_box(values, *width, edges_w) : input.containing_width - g.margin[3] - g.margin[1];
    border_width = clamp_to_limits(border_width, values.min_width, values.max_width, input.containing_width, values,
                                   edges_w);
    // Auto margins of a block of set width share what is left.
    const bool auto_left = values.margin[3].is_auto(), auto_right = values.margin[1].is_auto();
    if (width && (auto_left || auto_right)) {
      // A 300 wide box in a container of 500 has 200 left, so two auto margins get 100 each. The
      // floor of 0 keeps a box wider than its container from getting negative auto margins.
      float free = input.containing_width - border_width - (auto_left ? 0 : g.margin[3]) - (auto_right ? 0 : g.margin[1]);
      free = std::max(0.0f, free);
      if (auto_left && auto_right) g.margin[3] = g.margin[1] = free / 2;
      else if (auto_left) g.margin[3] = free;
      else g.margin[1] = free;
    }
  }
  border_width = sane(border_width);

  std::optional<float> border_height;
  if (input.border_height) {
    border_height = std::max(*input.border_height, edges_h);
  } else if (auto height = definite_length(values.height, input.containing_height)) {
    border_height = clamp_to_limits(to_border_box(values, *height, edges_h), values.min_height, values.max_height,
                                    input.containing_height, values, edges_h);
  } else if (is_replaced(element)) {
    const float natural = replaced_content_size(element, input.containing_width, input.containing_height).y;
    border_height = clamp_to_limits(natural + edges_h, values.min_height, values.max_height, input.containing_height,
                                    values, edges_h);
  }

  const bool independent = input.independent || establishes_independent_context(values);
  // A border or padding at an edge keeps the children's margins from meeting the parent's there.
  // The bottom also needs an auto height, as a set height fixes where the box ends regardless of
  // its content.
  const bool collapse_top = !independent && g.border[0] == 0 && g.padding[0] == 0;
  const bool collapse_bottom = !independent && g.border[2] == 0 && g.padding[2] == 0 && values.height.is_auto();
  const bool positioned = values.position != style::Position::static_;
  // Absolute boxes queued from this index on come from this subtree. The mark lets a second
  // attempt drop them and lets a positioned box take just its own.
  const size_t first_pending = pending_count();

  BoxResult result;
  float content_height = 0;
  g.scrollbar_width = 0;
  g.last_baseline = -1;
  const bool may_scroll = scrolls_vertically(values);
  const float bar = may_scroll ? scrollbar_width(element) : 0;
  if (!spend_work()) {
    // When spend_work refuses, the children are not laid out and the height already stored for the
    // box stands in.
    content_height = std::max(0.0f, g.border_size.y - edges_h);
  } else {
    // The first attempt assumes no scrollbar. A second runs only when one is needed, in the
    // narrower width, and its outcome is final, so the layout cannot swing between having a bar
    // and not.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const float content_width = std::max(0.0f, border_width - edges_w - g.scrollbar_width);
      std::optional<float> inner_height;
      if (border_height) inner_height = std::max(0.0f, *border_height - edges_h);
      // Margins collected by the first attempt must not carry over into the second.
      result = {};
      if (values.display == Display::flex) {
        content_height = layout_flex(element, content_width, inner_height, depth);
      } else {
        content_height =
            layout_block_children(element, content_width, inner_height, collapse_top, collapse_bottom, result, depth);
      }
      if (attempt > 0 || bar <= 0 || !may_scroll) break;
      // The content's height against the room the box gives it.
      float room = border_height ? *border_height - edges_h : content_height;
      // With no set height the maximum height is the room. With neither, the room equals the
      // content and nothing overflows.
      if (!border_height)
        if (auto limit = definite_length(values.max_height, input.containing_height))
          room = to_border_box(values, *limit, edges_h) - edges_h;
      // The slack of 0.01 keeps float rounding from bringing up a scrollbar.
      const bool overflows = content_height > room + 0.01f;
      if (!overflows && values.overflow_y != style::Overflow::scroll) break;
      g.scrollbar_width = std::min(bar, std::max(0.0f, border_width - edges_w));
      pending_.resize(first_pending);  // the content is laid out again
    }
  }

  float height = border_height ? *border_height : content_height + edges_h;
  // A height imposed by the caller is taken as it is; otherwise the limits apply to content
  // heights too, so 500 of content under a maximum of 200 gives a scrolling box 200 high.
  if (!input.border_height)
    height = clamp_to_limits(height, values.min_height, values.max_height, input.containing_height, values, edges_h);
  height = sane(height);
  // layout_block_children only reports that no child stopped the margins. The box's own height and
  // edges must be zero as well before its top and bottom margins can meet.
  result.collapses_through = !independent && values.display != Display::flex && height <= 0 && edges_h == 0 &&
                             result.collapses_through;

  g.border_size = {border_width, height};
  g.client_left = g.border[3];
  g.client_width = std::max(0.0f, border_width - g.border[3] - g.border[1] - g.scrollbar_width);
  const float padding_height = std::max(0.0f, height - g.border[0] - g.border[2]);
  g.scroll_height = content_height + g.padding[0] + g.padding[2];
  // Content of 500 with padding of 10 above and below scrolls over 520; in a borderless box 200
  // high the offset can reach 320.
  g.max_scroll_top = clips_overflow(values) ? std::max(0.0f, g.scroll_height - padding_height) : 0;
  // An offset kept from an earlier layout is pulled back when the content has shrunk.
  g.scroll_top = std::clamp(g.scroll_top, 0.0f, g.max_scroll_top);
  if (may_scroll) lay_out_scrollbar(element);
  if (element.tag_name() == "select") lay_out_select_arrow(element);

  // Done only now because these boxes are given the padding box as their area, which needs the
  // final height. A box that is not positioned leaves them queued for an ancestor.
  if (positioned)
    lay_out_absolutes(&element, first_pending, {g.border[3], g.border[0]},
                      {std::max(0.0f, border_width - g.border[3] - g.border[1]), padding_height});
  // A subtree that handed boxes to an outer containing block lays out
  // again, so that it hands them over again.
  g.box_pass = pass_;
  g.box_cacheable = pending_count() == first_pending;
  std::copy(key, key + 4, g.box_input);
  g.box_input_flags = key_flags;
  // The positive and negative parts are kept apart because further collapsing needs both, not
  // their combined value.
  g.result_margins[0] = result.top_through.positive;
  g.result_margins[1] = result.top_through.negative;
  g.result_margins[2] = result.bottom_through.positive;
  g.result_margins[3] = result.bottom_through.negative;
  g.result_flags = result.collapses_through ? 1 : 0;
  return result;
}

// Stacks the children and returns the content height. `cursor` is the bottom of what has been
// placed and `pending` holds the margins below it, which become space only when the next box or
// line arrives, so adjoining margins merge first. While `at_top` holds and `collapse_top` is set,
// margins leave through `result` and take no space here.
float Engine::layout_block_children(Element& element, float content_width, std::optional<float> content_height,
                                    bool collapse_top, bool collapse_bottom, BoxResult& result, int depth) {
  LayoutGeometry& g = element.mutable_layout_geometry();
  // The content's corner counted from the border box's corner; child positions include it.
  const Vector2f origin{g.border[3] + g.padding[3], g.border[0] + g.padding[0]};
  float cursor = 0;
  CollapsedMargin pending;
  bool at_top = true;
  const size_t count = element.child_count();
  size_t i = 0;
  while (i < count) {
    Element& child = *element.child(i);
    if (skipped_in_flow(child)) {
      ++i;
      continue;
    }
    if (!child.is_text() && is_absolute(child.computed())) {
      // An absolute child takes no room: it is queued with the place it would have had in the
      // flow, and the cursor and margins stay as they were.
      const float y = cursor + (at_top && collapse_top ? 0 : pending.value());
      defer_absolute(child, element, {origin.x, origin.y + y}, depth + 1);
      ++i;
      continue;
    }
    if (is_block_level(child)) {
      BoxInput input;
      input.containing_width = content_width;
      input.containing_height = content_height;
      BoxResult child_result = layout_box(child, input, depth + 1);
      LayoutGeometry& cg = child.mutable_layout_geometry();
      // Starts from the margins waiting above, so 20 below one box and 30 above the next make a
      // gap of 30, not 50.
      CollapsedMargin top = pending;
      top.add(cg.margin[0]);
      top.add(child_result.top_through);
      const Vector2f relative = relative_offset(child, content_width, content_height);
      cg.placement_parent = &element;
      if (child_result.collapses_through) {
        // Margins that leave through the parent leave the box at its top.
        const float y = at_top && collapse_top ? cursor : cursor + top.value();
        cg.position = {origin.x + cg.margin[3] + relative.x, origin.y + y + relative.y};
        // The box's bottom margins join its top ones and the cursor does not move, so an empty box
        // only adds to the margin the next one meets.
        pending = top;
        pending.add(cg.margin[2]);
        pending.add(child_result.bottom_through);
        ++i;
        continue;
      }
      float y = cursor + top.value();
      // The first box that stops the margins hands them to the parent and sits at the very top of
      // the content.
      if (at_top && collapse_top) {
        result.top_through = top;
        y = cursor;
      }
      cg.position = {origin.x + cg.margin[3] + relative.x, origin.y + y + relative.y};
      // Taken from `y` without the relative offset, so shifting a box does not move those after
      // it.
      cursor = y + cg.border_size.y;
      pending = {};
      pending.add(cg.margin[2]);
      pending.add(child_result.bottom_through);
      // Later children overwrite this, leaving the last baseline, measured from this box's own
      // top.
      if (cg.last_baseline >= 0) g.last_baseline = origin.y + y + cg.last_baseline;
      at_top = false;
      ++i;
      continue;
    }
    // A run of inline-level content forms line boxes.
    size_t end = i;
    while (end < count && !is_block_level(*element.child(end))) ++end;
    const float y = cursor + (at_top && collapse_top ? 0 : pending.value());
    InlineResult lines = layout_inline_run(element, i, end, content_width, {origin.x, origin.y + y}, depth + 1);
    // A run without lines changes nothing, so the margins of the blocks around it still meet.
    if (lines.has_lines) {
      if (at_top && collapse_top) result.top_through = pending;
      cursor = y + lines.height;
      pending = {};
      if (lines.last_baseline >= 0) g.last_baseline = origin.y + y + lines.last_baseline;
      at_top = false;
    }
    i = end;
  }
  if (at_top) {
    // Nothing in flow stopped the margins: they may collapse through.
    result.collapses_through = true;
    // With nothing placed, all the margins leave through the top and the content is 0 high. If the
    // top is closed they leave through the bottom, or else count as height.
    if (collapse_top) {
      result.top_through = pending;
      return 0;
    }
  }
  if (collapse_bottom) {
    result.bottom_through = pending;
    return cursor;
  }
  // Negative margins may outweigh the content, and a height cannot go below 0.
  return std::max(0.0f, cursor + pending.value());
}

// Measures the smallest and the preferred border-box width without placing anything. A set width
// fixes both; otherwise the edges are added to the content's widths. Block children and inline
// runs lie below one another, so the widest counts rather than the sum.
Intrinsic Engine::intrinsic_widths(Element& element, float containing_width, int depth) {
  LayoutGeometry& g = element.mutable_layout_geometry();
  if (g.intrinsic_pass == pass_) return {g.min_content, g.max_content};
  if (depth > kMaxDepth) return {};
  const style::ComputedValues& values = element.computed();
  resolve_edges(element, containing_width);
  const float edges = edges_x(g);
  Intrinsic result;
  // With no base to resolve against, a percentage width counts as not set and the content decides.
  if (auto width = definite_length(values.width, std::nullopt)) {
    result.min = result.max = to_border_box(values, *width, edges);
  } else if (is_replaced(element)) {
    result.min = result.max = replaced_content_size(element, containing_width).x + edges;
  } else {
    Intrinsic content;
    if (values.display == Display::flex) {
      content = flex_intrinsic(element, depth);
    } else {
      const size_t count = element.child_count();
      size_t i = 0;
      while (i < count) {
        Element& child = *element.child(i);
        if (skipped_in_flow(child) || (!child.is_text() && is_absolute(child.computed()))) {
          ++i;
          continue;
        }
        if (is_block_level(child)) {
          Intrinsic inner = intrinsic_widths(child, containing_width, depth + 1);
          const LayoutGeometry& cg = child.layout_geometry();
          // A negative margin counts as 0: margins of -10 and 15 add 15, not 5.
          const float margins = std::max(0.0f, cg.margin[3]) + std::max(0.0f, cg.margin[1]);
          content.min = std::max(content.min, inner.min + margins);
          content.max = std::max(content.max, inner.max + margins);
          ++i;
          continue;
        }
        size_t end = i;
        while (end < count && !is_block_level(*element.child(end))) ++end;
        Intrinsic inner = inline_intrinsic(element, i, end, depth + 1);
        content.min = std::max(content.min, inner.min);
        content.max = std::max(content.max, inner.max);
        i = end;
      }
    }
    result.min = content.min + edges;
    result.max = content.max + edges;
  }
  // Percentages of an unknown width do not limit the preferred widths.
  if (auto limit = definite_length(values.max_width, std::nullopt)) {
    const float border = to_border_box(values, *limit, edges);
    result.min = std::min(result.min, border);
    result.max = std::min(result.max, border);
  }
  // Applied after the maximum so that the minimum wins, as in clamp_to_limits. Widths of 80 and
  // 300 under a maximum of 200 and a minimum of 100 become 100 and 200.
  if (auto limit = definite_length(values.min_width, std::nullopt)) {
    const float border = to_border_box(values, *limit, edges);
    result.min = std::max(result.min, border);
    result.max = std::max(result.max, border);
  }
  // Callers can rely on the preferred width never being below the smallest.
  result.max = std::max(result.max, result.min);
  g.intrinsic_pass = pass_;
  g.min_content = result.min;
  g.max_content = result.max;
  return result;
}

}  // namespace vantrel::ui::layout
