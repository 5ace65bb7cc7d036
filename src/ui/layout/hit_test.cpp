// Hit testing: the paint order walked front to back, each box tested
// inside its clip; boxes with pointer-events: none let the point through.
#include "ui/dom/element.h"
#include "ui/layout/layout.h"

namespace vantrel::ui::layout {

Element* hit_test(const std::vector<Element*>& paint_order, Vector2f point) {
  for (size_t i = paint_order.size(); i-- > 0;) {
    Element* element = paint_order[i];
    if (!element->in_document()) continue;
    const LayoutGeometry& g = element->layout_geometry();
    if (!g.laid_out || !g.clip.contains(point)) continue;
    const Rect box{g.border_offset.x, g.border_offset.y, g.border_offset.x + g.border_size.x,
                   g.border_offset.y + g.border_size.y};
    if (!box.contains(point)) continue;
    // Text belongs to the element that holds it.
    Element* target = element;
    while (target != nullptr && target->is_text()) target = target->parent_node();
    if (target == nullptr || target->computed().pointer_events == style::PointerEvents::none) continue;
    return target;
  }
  return nullptr;
}

}  // namespace vantrel::ui::layout
