// Paint order: a box, then its in-flow descendants in tree order, then its
// positioned descendants, each with its own subtree, ordered by z-index
// (negative ones below the in-flow content). A scrollbar follows the rest
// of its scroller's in-flow content, which it lies over; an open select's
// drop-down comes after everything else.
#include <algorithm>

#include "ui/dom/document.h"
#include "ui/layout/engine.h"
#include "ui/layout/layout.h"

namespace vantrel::ui::layout {

namespace {

bool is_positioned(const Element& element) {
  return !element.is_text() && element.computed().position != style::Position::static_;
}

int z_order(const Element& element) {
  return element.computed().z_index_auto ? 0 : element.computed().z_index;
}

// Pushes `parent`'s children so that they come off in tree order, its
// scrollbar last.
void push_children(const Element& parent, std::vector<Element*>& pending) {
  Element* bar = nullptr;
  if (!parent.is_text() && scrolls_vertically(parent.computed())) bar = vertical_scrollbar(parent);
  if (bar != nullptr) pending.push_back(bar);
  for (size_t i = parent.child_count(); i-- > 0;)
    if (parent.child(i) != bar) pending.push_back(parent.child(i));
}

// `skipped` (an open drop-down) is left out with its content.
void paint_layer(Element& root, std::vector<Element*>& out, int depth, const Element* skipped) {
  out.push_back(&root);
  std::vector<Element*> in_flow, layers;
  std::vector<Element*> pending;
  push_children(root, pending);
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    if (!element->layout_geometry().laid_out || element == skipped) continue;
    if (is_positioned(*element)) {
      layers.push_back(element);
      continue;
    }
    in_flow.push_back(element);
    push_children(*element, pending);
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const Element* a, const Element* b) { return z_order(*a) < z_order(*b); });
  // Layers nest no deeper than the layout does.
  const bool nest = depth < kMaxDepth;
  auto layer_end = layers.begin();
  for (; layer_end != layers.end() && z_order(**layer_end) < 0; ++layer_end)
    if (nest) paint_layer(**layer_end, out, depth + 1, skipped);
  out.insert(out.end(), in_flow.begin(), in_flow.end());
  for (; layer_end != layers.end(); ++layer_end)
    if (nest) paint_layer(**layer_end, out, depth + 1, skipped);
}

}  // namespace

void build_paint_order(Document& document, std::vector<Element*>& out, Element* drop_down) {
  out.clear();
  if (!document.layout_geometry().laid_out) return;
  const bool open = drop_down != nullptr && drop_down->owner_document() == &document &&
                    drop_down->layout_geometry().laid_out;
  paint_layer(document, out, 0, open ? drop_down : nullptr);
  if (open) paint_layer(*drop_down, out, 0, nullptr);
}

}  // namespace vantrel::ui::layout
