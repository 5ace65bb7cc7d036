// Inside layout: one pass over a document, shared by the formatting models
// (block.cpp, inline.cpp, flex.cpp, positioned.cpp, overflow.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/dom/element.h"
#include "ui/style/computed.h"

namespace vantrel::ui {
class Document;
}

namespace vantrel::ui::layout {

// Boxes nested deeper than this are not laid out (logged once a pass), so
// the recursive formatting code stays within the stack for any tree.
inline constexpr int kMaxDepth = 200;
// Box layouts one pass may make; past it, boxes get their edges and set
// sizes without their content (logged), so no tree can make the pass take
// exponential time.
inline constexpr uint64_t kWorkBudget = 4'000'000;

// Coordinates and sizes stay within this many px, so a page of 100,000
// rows still has distinct offsets and every later conversion is defined.
inline constexpr float kCoordinateLimit = 1e7f;
// A finite float within the coordinate limit.
inline float sane(float value) {
  if (!(value >= -kCoordinateLimit)) return value > 0 ? kCoordinateLimit : -kCoordinateLimit * (value < 0);
  return value > kCoordinateLimit ? kCoordinateLimit : value;
}

// Margins that collapse: the largest positive and the most negative.
struct CollapsedMargin {
  float positive = 0, negative = 0;
  void add(float margin) {
    if (margin > positive) positive = margin;
    if (margin < negative) negative = margin;
  }
  void add(const CollapsedMargin& other) {
    add(other.positive);
    add(other.negative);
  }
  float value() const { return positive + negative; }
};

// What the box's container tells it.
struct BoxInput {
  float containing_width = 0;
  std::optional<float> containing_height;
  // A border-box size fixed from outside (shrink-to-fit, flex, stretch).
  std::optional<float> border_width, border_height;
  // Whether the box's vertical margins may collapse with its children's.
  bool independent = false;
};

struct BoxResult {
  // The first and last children's margins that collapse through the box.
  CollapsedMargin top_through, bottom_through;
  // No line boxes, no height and no border or padding: its margins
  // collapse through it.
  bool collapses_through = false;
};

struct Intrinsic {
  float min = 0, max = 0;
};

struct InlineResult {
  float height = 0;
  float last_baseline = -1;  // from the run's top; < 0 without lines
  bool has_lines = false;
};

class Engine {
 public:
  Engine(Document& document, Vector2f viewport, uint32_t pass);
  void run();

  // block.cpp
  BoxResult layout_box(Element& element, const BoxInput& input, int depth);
  // The border-box widths the box's content asks for (min- and
  // max-content), without margins.
  Intrinsic intrinsic_widths(Element& element, float containing_width, int depth);
  // Resolved edges, written into the element's geometry.
  void resolve_edges(Element& element, float containing_width);

  // inline.cpp: children [begin, end) of `container` as line boxes of
  // `width`, placed with their top-left at `origin` in the container's
  // border box.
  InlineResult layout_inline_run(Element& container, size_t begin, size_t end, float width, Vector2f origin,
                                 int depth);
  Intrinsic inline_intrinsic(Element& container, size_t begin, size_t end, int depth);

  // flex.cpp: lays out the flex items; returns the content height.
  float layout_flex(Element& container, float content_width, std::optional<float> content_height, int depth);
  Intrinsic flex_intrinsic(Element& container, int depth);

  // positioned.cpp
  void defer_absolute(Element& element, Element& static_parent, Vector2f static_position, int depth);
  void lay_out_absolutes(Element* containing_block, size_t first_pending, Vector2f padding_origin, Vector2f padding_size);
  // scrollbar.cpp: the scroller's vertical scrollbar and its parts, once
  // the scroller's box is sized; left out where it keeps no room for one.
  void lay_out_scrollbar(Element& scroller);
  // select_box.cpp: the select's arrow at the right of its content box,
  // once the select is sized; and an open drop-down below its placed
  // select (above when only there it fits), as tall as the context lets
  // it be. False when the drop-down could not be laid out.
  void lay_out_select_arrow(Element& select);
  bool lay_out_drop_down(Element& box);
  // Relative positioning: the offset `element`'s box moves by.
  Vector2f relative_offset(const Element& element, float containing_width, std::optional<float> containing_height);
  size_t pending_count() const { return pending_.size(); }

  // Logs the depth refusal once per pass; true when `depth` is too deep.
  bool too_deep(Element& element, int depth);
  bool spend_work();
  uint32_t pass() const { return pass_; }

 private:
  Document& document_;
  Vector2f viewport_;
  uint32_t pass_ = 0;
  uint64_t work_ = 0;
  bool depth_logged_ = false, budget_logged_ = false;
  std::vector<Element*> pending_;
  uint32_t absolute_serial_ = 0;
  float layout_block_children(Element& element, float content_width, std::optional<float> content_height,
                              bool collapse_top, bool collapse_bottom, BoxResult& result, int depth);
  void layout_absolute(Element& element, Element* containing_block, Vector2f padding_origin, Vector2f padding_size,
                       Vector2f static_position);
};

// Helpers over computed values (box.cpp).
bool is_absolute(const style::ComputedValues& values);
bool is_block_level(const Element& element);
bool is_whitespace_text(const Element& element);
// Not laid out in flow: display none, the scrollbar's own element and a
// select's arrow and drop-down.
bool skipped_in_flow(const Element& element);
bool is_select_part_out_of_flow(const Element& element);
// Resolves a length against `base`; `fallback` for auto, none and a
// percentage of an unknown base.
inline std::optional<float> definite_length(const style::Length& length, std::optional<float> base) {
  if (length.unit == style::Length::Unit::px) return sane(length.value);
  if (length.unit != style::Length::Unit::percent || !base) return std::nullopt;
  return sane(length.value / 100.0f * *base);
}
inline float resolve_length(const style::Length& length, std::optional<float> base, float fallback) {
  std::optional<float> value = definite_length(length, base);
  return value ? *value : fallback;
}
// The whole subtree leaves layout (display: none, past the depth limit).
void mark_not_laid_out(Element& element);
// A box with overflow other than visible in either axis.
bool clips_overflow(const style::ComputedValues& values);
// Horizontal and vertical sums of border and padding.
inline float edges_x(const LayoutGeometry& g) { return g.border[3] + g.border[1] + g.padding[3] + g.padding[1]; }
inline float edges_y(const LayoutGeometry& g) { return g.border[0] + g.border[2] + g.padding[0] + g.padding[2]; }
// overflow.cpp: the width a vertical scrollbar takes from the box's
// content: the margin box of a `scrollbarvertical` child, 0 without one.
float scrollbar_width(const Element& element);
bool scrolls_vertically(const style::ComputedValues& values);
// scrollbar.cpp: the `scrollbarvertical` child (the last one), or null.
Element* vertical_scrollbar(const Element& scroller);
// A scrollbar with its arrows, and its track holding the bar.
std::unique_ptr<Element> make_vertical_scrollbar();
// Moves the bar along its track to the scroller's scroll offset.
void place_slider(const Element& scroller);
// An `img`'s content size: its picture's, scaled to a set width or
// height (from style or attributes).
Vector2f replaced_content_size(Element& image, float containing_width,
                               std::optional<float> containing_height = std::nullopt);
inline bool is_replaced(const Element& element) { return element.tag_name() == "img"; }
// Converts a specified width or height to the border box's.
float to_border_box(const style::ComputedValues& values, float specified, float edges);

}  // namespace vantrel::ui::layout
