// Scroll offsets of elements: set by the host or by scroll_into_view,
// clamped to the content, and applied to the boxes' offsets at once.
#include <algorithm>
#include <cmath>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/layout/engine.h"
#include "ui/layout/layout.h"

namespace vantrel::ui {

namespace {

void place_again(Element& element) {
  Document* document = element.owner_document();
  Context* context = element.context();
  if (document == nullptr || context == nullptr || !document->layout_geometry().laid_out) return;
  const Vector2i size = context->dimensions();
  layout::place_document(*document, {static_cast<float>(size.x), static_cast<float>(size.y)});
}

}  // namespace

void Element::set_scroll_top(float offset) {
  if (!std::isfinite(offset) || offset < 0) offset = 0;
  // Before the first layout the offset waits, unclamped, for it.
  if (layout_.laid_out) offset = std::min(offset, layout_.max_scroll_top);
  if (offset == layout_.scroll_top) return;
  layout_.scroll_top = offset;
  place_again(*this);
}

void Element::scroll_into_view() {
  if (!layout_.laid_out) return;
  float top = layout_.border_offset.y;
  float bottom = top + layout_.border_size.y;
  bool moved = false;
  for (Element* ancestor = parent_node(); ancestor != nullptr; ancestor = ancestor->parent_node()) {
    LayoutGeometry& g = ancestor->mutable_layout_geometry();
    if (!g.laid_out || !layout::clips_overflow(ancestor->computed()) || g.max_scroll_top <= 0) continue;
    const float view_top = g.border_offset.y + g.border[0];
    const float view_bottom = g.border_offset.y + g.border_size.y - g.border[2];
    // Nearest: the least movement that shows the box, its top first when
    // it is taller than the view.
    float delta = 0;
    if (top < view_top) delta = top - view_top;
    else if (bottom > view_bottom) delta = std::min(bottom - view_bottom, top - view_top);
    const float offset = std::clamp(g.scroll_top + delta, 0.0f, g.max_scroll_top);
    const float applied = offset - g.scroll_top;
    if (applied == 0) continue;
    g.scroll_top = offset;
    top -= applied;
    bottom -= applied;
    moved = true;
  }
  if (moved) place_again(*this);
}

}  // namespace vantrel::ui
