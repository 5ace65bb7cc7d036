/*
 * Runs a layout pass over a document and holds the small rules that the formatting code shares.
 * Engine::run clears the whole tree, lays out the root box and then the absolutes still pending,
 * so an element the pass does not reach stays marked as not laid out. The free helpers classify
 * elements and turn style lengths into border-box sizes. The depth and work checks bound the pass;
 * their counters and log flags live in the Engine and run does not reset them, so an Engine serves
 * one pass.
 */
#include <algorithm>
#include <cmath>

#include "ui/dom/document.h"
#include "ui/layout/engine.h"
#include "ui/paint/textures.h"
#include "ui/ui.h"

namespace vantrel::ui::layout {

using style::Display;
using style::Length;


bool is_absolute(const style::ComputedValues& values) { return values.position == style::Position::absolute; }

bool is_block_level(const Element& element) {
  if (element.is_text()) return false;
  const style::ComputedValues& values = element.computed();
  return (values.display == Display::block || values.display == Display::flex) && !is_absolute(values);
}

bool skipped_in_flow(const Element& element) {
  if (element.is_text()) return false;
  if (element.computed().display == Display::none) return true;
  const std::string& tag = element.tag_name();
  return tag == "scrollbarvertical" || is_select_part_out_of_flow(element);
}

// The tag alone is not enough: a `selectbox` or `selectarrow` whose direct parent is not a
// `select` flows like other elements.
bool is_select_part_out_of_flow(const Element& element) {
  const std::string& tag = element.tag_name();
  if (tag != "selectbox" && tag != "selectarrow") return false;
  const Element* parent = element.parent_node();
  return parent != nullptr && parent->tag_name() == "select";
}

bool is_whitespace_text(const Element& element) {
  if (!element.is_text()) return false;
  // An empty text node has no character to fail the test, so it counts as whitespace too.
  for (char c : element.text())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  return true;
}

void mark_not_laid_out(Element& element) {
  // Iterative: the subtree may be deep.
  std::vector<Element*> pending{&element};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    LayoutGeometry& g = e->mutable_layout_geometry();
    g.laid_out = false;
    g.border_offset = g.border_size = {};
    g.client_left = g.client_width = 0;
    g.fragments.clear();
    g.inline_lines.clear();
    for (const auto& child : e->children()) pending.push_back(child.get());
  }
}

bool clips_overflow(const style::ComputedValues& values) {
  return values.overflow_x != style::Overflow::visible || values.overflow_y != style::Overflow::visible;
}

// With edges of 20, a content-box size of 100 gives 120. A border-box size of 100 stays 100, but
// one of 10 becomes 20, since a box cannot be smaller than its own edges. Negative sizes count as
// 0 first.
float to_border_box(const style::ComputedValues& values, float specified, float edges) {
  specified = std::max(0.0f, sane(specified));
  if (values.box_sizing == style::BoxSizing::border_box) return std::max(specified, edges);
  return specified + edges;
}

Vector2f replaced_content_size(Element& image, float containing_width, std::optional<float> containing_height) {
  const style::ComputedValues& values = image.computed();
  Vector2i natural;
  paint::image_texture(image, natural);
  float width = static_cast<float>(natural.x), height = static_cast<float>(natural.y);
  std::optional<float> set_width = definite_length(values.width, containing_width);
  std::optional<float> set_height = definite_length(values.height, containing_height);
  // Attributes only fill in for a style length that did not resolve, such as auto or a percentage
  // of an unknown height.
  if (!set_width && image.has_attribute("width")) set_width = static_cast<float>(image.attribute_int("width"));
  if (!set_height && image.has_attribute("height")) set_height = static_cast<float>(image.attribute_int("height"));
  if (set_width && set_height) {
    width = *set_width;
    height = *set_height;
  } else if (set_width) {
    // The ratio needs the natural width, so the height is worked out before width is overwritten.
    // A 200 by 100 picture set to width 50 gets 50 * 100 / 200 = 25. Without a natural width there
    // is no ratio, and the height is 0.
    height = natural.x > 0 ? *set_width * height / width : 0;
    width = *set_width;
  } else if (set_height) {
    width = natural.y > 0 ? *set_height * width / height : 0;
    height = *set_height;
  }
  return {std::max(0.0f, sane(width)), std::max(0.0f, sane(height))};
}

Engine::Engine(Document& document, Vector2f viewport, uint32_t pass)
    : document_(document), viewport_(viewport), pass_(pass) {}

bool Engine::too_deep(Element& element, int depth) {
  if (depth <= kMaxDepth) return false;
  if (!depth_logged_) {
    depth_logged_ = true;
    logf(LogType::warning, "layout: boxes nested deeper than %d levels are not laid out", kMaxDepth);
  }
  // The refused subtree may hold results from before, so it is cleared here; callers then just
  // skip the element.
  mark_not_laid_out(element);
  return true;
}

bool Engine::spend_work() {
  if (++work_ <= kWorkBudget) return true;
  if (!budget_logged_) {
    budget_logged_ = true;
    log(LogType::warning, "layout: the page asks for too many layouts; some boxes keep an earlier one");
  }
  return false;
}

// Sides run top, right, bottom, left. Percentages on all four resolve against the containing
// width, vertical ones included, and auto margins become 0. Margins may be negative; padding and
// borders may not.
void Engine::resolve_edges(Element& element, float containing_width) {
  const style::ComputedValues& values = element.computed();
  LayoutGeometry& g = element.mutable_layout_geometry();
  for (int side = 0; side < 4; ++side) {
    g.margin[side] = resolve_length(values.margin[side], containing_width, 0);
    g.padding[side] = std::max(0.0f, resolve_length(values.padding[side], containing_width, 0));
    // Borders take whole pixels, at least one where a width is set, as
    // browsers draw them.
    const float border = std::max(0.0f, sane(values.border_width[side]));
    // A border of 0.4 becomes 1 and one of 2.7 becomes 2.
    g.border[side] = border > 0 ? std::max(1.0f, std::floor(border)) : 0.0f;
  }
}

Vector2f Engine::relative_offset(const Element& element, float containing_width,
                                 std::optional<float> containing_height) {
  const style::ComputedValues& values = element.computed();
  if (values.position != style::Position::relative) return {};
  Vector2f offset;
  // Left wins over right and top over bottom. A percentage top of an unknown height does not
  // resolve, so bottom is tried next.
  if (auto left = definite_length(values.left, containing_width)) offset.x = *left;
  else if (auto right = definite_length(values.right, containing_width)) offset.x = -*right;
  if (auto top = definite_length(values.top, containing_height)) offset.y = *top;
  else if (auto bottom = definite_length(values.bottom, containing_height)) offset.y = -*bottom;
  return offset;
}

void Engine::run() {
  Element& root = document_;
  // Whatever this pass does not reach is out of the layout.
  mark_not_laid_out(root);
  BoxInput input;
  input.containing_width = viewport_.x;
  input.containing_height = viewport_.y;
  input.independent = true;
  layout_box(root, input, 0);
  LayoutGeometry& g = root.mutable_layout_geometry();
  g.placement_parent = nullptr;
  g.position = Vector2f{g.margin[3], g.margin[0]};
  Vector2f relative = relative_offset(root, viewport_.x, viewport_.y);
  g.position.x += relative.x;
  g.position.y += relative.y;
  // The root must be sized and placed first. A null containing block with index 0 covers the
  // pending list from its start, against the viewport.
  lay_out_absolutes(nullptr, 0, {0, 0}, viewport_);
}

}  // namespace vantrel::ui::layout
