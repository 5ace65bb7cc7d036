// Single-line flex layout: rows and columns, flex base sizes, growing and
// shrinking with min/max limits, justify-content and align-items. Items
// are blockified; text directly inside becomes an anonymous item.
#include <algorithm>
#include <cmath>

#include "ui/layout/engine.h"

namespace vantrel::ui::layout {

using style::AlignItems;
using style::Display;
using style::JustifyContent;

namespace {

// Working state for one flex item during a single layout_flex call. Main-axis sizes are border-box
// sizes without margins; `base` is the size before flexing, `hypothetical` is base kept within min
// and max, and `target` is the flexed result.
struct Item {
  Element* element = nullptr;  // null: anonymous text at `child`
  size_t child = 0;
  float base = 0, hypothetical = 0, target = 0, min = 0, max = 0;
  float margin_start = 0, margin_end = 0;  // main axis
  float grow = 0, shrink = 1;
  bool frozen = false;
  float cross_size = 0;  // border box
  // Columns: the width the item is laid out at, and its height when
  // measured at that width.
  std::optional<float> cross_input;
  // Set only when the column item was really laid out to measure it, which lets the cross-size
  // step keep that layout.
  std::optional<float> measured_height;
};

// NaN, infinite and negative factors count as 0, and the cap keeps the sums and products below
// finite.
float sanitised_factor(float factor) { return std::isfinite(factor) && factor > 0 ? std::min(factor, 1e6f) : 0.0f; }

// CSS Flexbox's resolution of flexible lengths for one line.
void resolve_flexible_lengths(std::vector<Item>& items, float available) {
  float outer_hypothetical = 0;
  for (const Item& item : items) outer_hypothetical += item.hypothetical + item.margin_start + item.margin_end;
  // Whether the line grows or shrinks is decided once, from the hypothetical sizes, and holds for
  // every round.
  const bool growing = outer_hypothetical < available;
  for (Item& item : items) {
    const float factor = growing ? item.grow : item.shrink;
    // Items that cannot flex in the chosen direction are settled at once: those with a zero
    // factor, and those whose limits already moved them the opposite way from their base size.
    item.frozen = factor == 0 || (growing && item.base > item.hypothetical) ||
                  (!growing && item.base < item.hypothetical);
    item.target = item.frozen ? item.hypothetical : item.base;
  }
  // Each round shares out the space again among the items still open. With 300 available and three
  // items of base 0 and grow 1, the first limited to 50, round one offers 100 each and freezes the
  // first at 50; round two splits the other 250 into 125 each. The bound on rounds ends the loop
  // even if rounding leaves a small violation.
  for (size_t round = 0; round <= items.size(); ++round) {
    float used = 0, factors = 0, scaled = 0;
    bool any_open = false;
    for (const Item& item : items) {
      // Open items count at their base size, not at last round's target, so free space is measured
      // afresh every round.
      used += (item.frozen ? item.target : item.base) + item.margin_start + item.margin_end;
      if (item.frozen) continue;
      any_open = true;
      factors += item.grow;
      scaled += item.shrink * item.base;
    }
    if (!any_open) break;
    const float free = available - used;
    float violation = 0;
    for (Item& item : items) {
      if (item.frozen) continue;
      float size = item.base;
      if (growing && factors > 0) size += free * item.grow / factors;
      // Shrinking is weighted by base size, so large items give up more. Bases of 100 and 200 in
      // 200 available, both with shrink 1, lose 33.3 and 66.7 of the missing 100.
      if (!growing && scaled > 0) size += free * item.shrink * item.base / scaled;
      const float clamped = std::max(item.min, std::min(size, item.max));
      violation += clamped - size;
      item.target = clamped;
    }
    for (Item& item : items) {
      if (item.frozen) continue;
      // The sign of the total tells which limits took effect overall. A positive total means
      // minimums added space, so only items at their minimum freeze; a negative one freezes those
      // at their maximum. Zero means the targets fit as they are.
      if (violation == 0) item.frozen = true;
      else if (violation > 0 && item.target <= item.min) item.frozen = true;
      else if (violation < 0 && item.target >= item.max) item.frozen = true;
    }
    if (violation == 0) break;
  }
}

// A stretched item still keeps to its own cross-axis min and max sizes.
float clamp_cross(const style::ComputedValues& values, const LayoutGeometry& g, float size, bool row,
                  std::optional<float> base) {
  const style::Length& min = row ? values.min_height : values.min_width;
  const style::Length& max = row ? values.max_height : values.max_width;
  const float edges = row ? edges_y(g) : edges_x(g);
  if (auto limit = definite_length(max, base)) size = std::min(size, to_border_box(values, *limit, edges));
  // The minimum is applied last, so it wins where it exceeds the maximum.
  if (auto limit = definite_length(min, base)) size = std::max(size, to_border_box(values, *limit, edges));
  return size;
}

}  // namespace

// Works in order: collect the items with their base sizes and limits, flex them along the main
// axis, lay each out to learn its cross size, then place them. Later steps read the geometry that
// layout_box wrote in earlier ones, so the order matters.
float Engine::layout_flex(Element& container, float content_width, std::optional<float> content_height, int depth) {
  LayoutGeometry& cg = container.mutable_layout_geometry();
  const style::ComputedValues& values = container.computed();
  const bool row = values.flex_direction == style::FlexDirection::row;
  const Vector2f origin{cg.border[3] + cg.padding[3], cg.border[0] + cg.padding[0]};
  // An auto height still keeps within min-height and max-height: the line
  // (rows) or the main size (columns) takes the clamped height.
  const float edges_h = edges_y(cg);
  // Takes and returns a content height, going through the border box so that box-sizing is
  // respected. With edges of 20, a border-box max-height of 100 leaves 80 inside. Percentage
  // limits have no base here and are ignored.
  auto clamp_height = [&](float inner) {
    if (auto limit = definite_length(values.max_height, std::nullopt))
      inner = std::min(inner, to_border_box(values, *limit, edges_h) - edges_h);
    if (auto limit = definite_length(values.min_height, std::nullopt))
      inner = std::max(inner, to_border_box(values, *limit, edges_h) - edges_h);
    return std::max(0.0f, inner);
  };
  // Always known for rows. For a column of auto height it is empty, so percentage sizes along the
  // main axis do not resolve below.
  const std::optional<float> main_size = row ? std::optional<float>(content_width) : content_height;

  std::vector<Item> items;
  for (size_t i = 0; i < container.child_count(); ++i) {
    Element& child = *container.child(i);
    if (child.is_text()) {
      if (is_whitespace_text(child)) continue;
      Item item;
      item.child = i;
      Intrinsic sizes = inline_intrinsic(container, i, i + 1, depth + 1);
      if (row) {
        item.base = sizes.max;
        item.min = sizes.min;
      } else {
        // A column's text height depends on its wrapping, so it is laid out at the full width just
        // to be measured. Making that height the minimum too keeps the text from shrinking.
        item.base = layout_inline_run(container, i, i + 1, content_width, origin, depth + 1).height;
        item.min = item.base;
      }
      item.max = kCoordinateLimit;
      item.hypothetical = std::max(item.min, item.base);
      item.shrink = 1;
      items.push_back(item);
      continue;
    }
    const style::ComputedValues& item_values = child.computed();
    // This check comes before the one for absolutes, so a hidden absolute element is never
    // deferred.
    if (skipped_in_flow(child)) continue;
    if (is_absolute(item_values)) {
      // The static position is the container's content corner; the element takes no space and
      // becomes no item.
      defer_absolute(child, container, origin, depth + 1);
      continue;
    }
    if (too_deep(child, depth + 1)) continue;
    Item item;
    item.element = &child;
    item.grow = sanitised_factor(item_values.flex_grow);
    item.shrink = sanitised_factor(item_values.flex_shrink);
    resolve_edges(child, content_width);
    LayoutGeometry& g = child.mutable_layout_geometry();
    const float edges = row ? edges_x(g) : edges_y(g);
    item.margin_start = row ? g.margin[3] : g.margin[0];
    item.margin_end = row ? g.margin[1] : g.margin[2];
    const style::Length& main_property = row ? item_values.width : item_values.height;
    const style::Length& min_property = row ? item_values.min_width : item_values.min_height;
    const style::Length& max_property = row ? item_values.max_width : item_values.max_height;

    if (!row && !definite_length(item_values.width, content_width)) {
      // A column item's width, when not set: stretched across, or fitted.
      if (values.align_items == AlignItems::stretch) {
        // The width left after margins, kept within the item's own min-width and max-width.
        item.cross_input =
            clamp_cross(item_values, g, std::max(0.0f, content_width - g.margin[3] - g.margin[1]), false, content_width);
      } else {
        Intrinsic sizes = intrinsic_widths(child, content_width, depth + 1);
        resolve_edges(child, content_width);
        // Fits the content: the space left after margins, but no more than max-content and no less
        // than min-content. With 40 and 200 as those sizes, 120 of space gives 120, 300 gives 200
        // and 20 gives 40.
        item.cross_input = std::min(std::max(sizes.min, content_width - g.margin[3] - g.margin[1]), sizes.max);
      }
    }
    // The content's size along the main axis, when needed.
    std::optional<float> content_main;
    // Measured at most once per item, since both the base size and the automatic minimum may ask
    // for it. A row takes the max-content width; a column needs a real layout at the item's width
    // to learn its height.
    auto measure_content = [&]() {
      if (content_main) return *content_main;
      if (row) {
        content_main = intrinsic_widths(child, content_width, depth + 1).max;
      } else {
        BoxInput input;
        input.containing_width = content_width;
        input.containing_height = content_height;
        input.independent = true;
        input.border_width = item.cross_input;
        layout_box(child, input, depth + 1);
        content_main = g.border_size.y;
        item.measured_height = content_main;
      }
      // Resolved again so that the margins and edges read from here on are those for
      // content_width, whatever measuring left in the geometry.
      resolve_edges(child, content_width);
      return *content_main;
    };

    // The flex basis comes first, then the set width or height, then the content. A percentage of
    // an unknown main size falls through to the next choice.
    if (auto basis = definite_length(item_values.flex_basis, main_size)) {
      item.base = to_border_box(item_values, *basis, edges);
    } else if (auto size = definite_length(main_property, main_size)) {
      item.base = to_border_box(item_values, *size, edges);
    } else {
      item.base = measure_content();
    }
    item.max = kCoordinateLimit;
    if (auto limit = definite_length(max_property, main_size)) item.max = to_border_box(item_values, *limit, edges);
    // With an auto minimum the item does not shrink below its content, unless it clips its
    // overflow; then the minimum falls to its border and padding alone.
    const bool automatic_minimum = min_property.is_auto() && !clips_overflow(item_values);
    if (automatic_minimum) {
      float minimum = row ? intrinsic_widths(child, content_width, depth + 1).min : measure_content();
      resolve_edges(child, content_width);
      // A set size caps the automatic minimum: content that needs 150 in an item set to 100 gives
      // a minimum of 100.
      if (auto size = definite_length(main_property, main_size))
        minimum = std::min(minimum, to_border_box(item_values, *size, edges));
      item.min = std::min(minimum, item.max);
    } else {
      item.min = to_border_box(item_values, resolve_length(min_property, main_size, 0), edges);
    }
    item.hypothetical = std::max(item.min, std::min(item.base, item.max));
    items.push_back(item);
  }

  float outer_sum = 0;
  for (const Item& item : items) outer_sum += item.hypothetical + item.margin_start + item.margin_end;
  // A column of auto height takes the sum of its items, clamped. Items adding up to 300 under a
  // max-height of 200 therefore get 200 and shrink, while a min-height of 400 lets them grow.
  const float available = main_size ? *main_size : (row ? outer_sum : clamp_height(outer_sum));
  resolve_flexible_lengths(items, available);

  // Cross sizes.
  const std::optional<float> cross_size = row ? content_height : std::optional<float>(content_width);
  float line_cross = 0;
  for (Item& item : items) {
    if (item.element == nullptr) {
      // A row's text is laid out at its flexed width because wrapping decides its height; the
      // position given here is provisional.
      item.cross_size = row ? layout_inline_run(container, item.child, item.child + 1, item.target, origin, depth + 1).height
                            : content_width;
      line_cross = std::max(line_cross, item.cross_size);
      continue;
    }
    Element& child = *item.element;
    const style::ComputedValues& item_values = child.computed();
    LayoutGeometry& g = child.mutable_layout_geometry();
    BoxInput input;
    input.containing_width = content_width;
    input.containing_height = content_height;
    input.independent = true;
    const bool stretch = values.align_items == AlignItems::stretch;
    if (row) {
      input.border_width = item.target;
      // Stretching now needs a known line height. Without one, the items first get their own
      // heights, and the later loop stretches them to the tallest. A set height or an auto
      // vertical margin keeps the item from stretching here.
      if (stretch && item_values.height.is_auto() && cross_size && !item_values.margin[0].is_auto() &&
          !item_values.margin[2].is_auto())
        input.border_height =
            clamp_cross(item_values, g, std::max(0.0f, *cross_size - g.margin[0] - g.margin[2]), true, cross_size);
    } else {
      // The flexed height is imposed on the item, while its width is the one it was measured at,
      // or its own set width when cross_input is empty.
      input.border_height = item.target;
      input.border_width = item.cross_input;
    }
    // A column item measured at the height it ends with keeps that layout.
    const bool measured = !row && item.measured_height && std::fabs(*item.measured_height - item.target) < 0.01f;
    if (!measured) layout_box(child, input, depth + 1);
    item.cross_size = row ? g.border_size.y : g.border_size.x;
    line_cross = std::max(line_cross, item.cross_size + (row ? g.margin[0] + g.margin[2] : g.margin[3] + g.margin[1]));
  }
  // A known cross size replaces the tallest item's, even when that item overflows it.
  if (cross_size) line_cross = *cross_size;
  else if (row) line_cross = clamp_height(line_cross);
  // Stretching to a line whose size came from the items.
  if (row && !cross_size && values.align_items == AlignItems::stretch) {
    for (Item& item : items) {
      if (item.element == nullptr || !item.element->computed().height.is_auto()) continue;
      LayoutGeometry& g = item.element->mutable_layout_geometry();
      const float stretched = clamp_cross(item.element->computed(), g,
                                          std::max(0.0f, line_cross - g.margin[0] - g.margin[2]), true, std::nullopt);
      // The item that set the line's height already has it, so it is not laid out twice. With
      // heights of 20 and 50 and no margins, only the first is laid out again, at 50.
      if (std::fabs(stretched - g.border_size.y) < 0.001f) continue;
      BoxInput input;
      input.containing_width = content_width;
      input.independent = true;
      input.border_width = item.target;
      input.border_height = stretched;
      layout_box(*item.element, input, depth + 1);
      item.cross_size = g.border_size.y;
    }
  }

  // Main-axis placement.
  float used = 0;
  for (const Item& item : items) used += item.target + item.margin_start + item.margin_end;
  // May be negative when the items overflow. Centring then spills evenly over both ends: -40
  // starts the first item at -20.
  const float free = (main_size ? *main_size : (row ? used : available)) - used;
  float position = 0, gap = 0;
  switch (values.justify_content) {
    case JustifyContent::flex_start: break;
    case JustifyContent::center: position = free / 2; break;
    case JustifyContent::flex_end: position = free; break;
    case JustifyContent::space_between:
      // A free 60 among three items gives two gaps of 30. A single item, or items that overflow,
      // stay at the start.
      if (items.size() > 1 && free > 0) gap = free / static_cast<float>(items.size() - 1);
      break;
  }
  for (Item& item : items) {
    position += item.margin_start;
    float cross_margin_start = 0, cross_outer = item.cross_size;
    if (item.element != nullptr) {
      const LayoutGeometry& g = item.element->layout_geometry();
      cross_margin_start = row ? g.margin[0] : g.margin[3];
      cross_outer += row ? g.margin[0] + g.margin[2] : g.margin[3] + g.margin[1];
    }
    float cross = cross_margin_start;
    switch (values.align_items) {
      // The margin box is what gets aligned, and the start margin then leads to the border box. In
      // a line of 100, an outer size of 40 with a start margin of 10 puts the border box at 30 +
      // 10 = 40.
      case AlignItems::center: cross = (line_cross - cross_outer) / 2 + cross_margin_start; break;
      case AlignItems::flex_end: cross = line_cross - cross_outer + cross_margin_start; break;
      default: break;
    }
    const Vector2f at = row ? Vector2f{origin.x + position, origin.y + cross} : Vector2f{origin.x + cross, origin.y + position};
    if (item.element == nullptr) {
      // Earlier runs only measured the text at the content corner; this one places it for good, so
      // it must use the same width as they did.
      layout_inline_run(container, item.child, item.child + 1, row ? item.target : content_width, at, depth + 1);
    } else {
      LayoutGeometry& g = item.element->mutable_layout_geometry();
      const Vector2f relative = relative_offset(*item.element, content_width, content_height);
      g.placement_parent = &container;
      // The relative offset moves only this box. `position` advances without it, so the items that
      // follow stay where they were.
      g.position = {at.x + relative.x, at.y + relative.y};
    }
    position += item.target + item.margin_end + gap;
  }
  if (row) return content_height ? *content_height : line_cross;
  // A column of auto height reports the larger of the space it was given and the space its items
  // used, which differ when the items cannot flex to fill or fit it.
  return content_height ? *content_height : std::max(used, available);
}

// Items in a row stand side by side, so their widths add up; in a column the widest decides. Items
// with min and max of 30 and 80, and of 50 and 60, give 80 and 140 as a row but 50 and 80 as a
// column.
Intrinsic Engine::flex_intrinsic(Element& container, int depth) {
  const bool row = container.computed().flex_direction == style::FlexDirection::row;
  Intrinsic result;
  for (size_t i = 0; i < container.child_count(); ++i) {
    Element& child = *container.child(i);
    Intrinsic sizes;
    float margins = 0;
    if (child.is_text()) {
      if (is_whitespace_text(child)) continue;
      sizes = inline_intrinsic(container, i, i + 1, depth + 1);
    } else {
      const style::ComputedValues& values = child.computed();
      if (skipped_in_flow(child) || is_absolute(values)) continue;
      // No containing width is known yet, so 0 is passed. The margins are read after this call,
      // and negative ones count as 0 rather than narrowing the container.
      sizes = intrinsic_widths(child, 0, depth + 1);
      const LayoutGeometry& g = child.layout_geometry();
      margins = std::max(0.0f, g.margin[3]) + std::max(0.0f, g.margin[1]);
    }
    if (row) {
      result.min += sizes.min + margins;
      result.max += sizes.max + margins;
    } else {
      result.min = std::max(result.min, sizes.min + margins);
      result.max = std::max(result.max, sizes.max + margins);
    }
  }
  return result;
}

}  // namespace vantrel::ui::layout
