// Overflow: scrollbars that narrow the content, and the placing pass that
// turns laid-out positions into context pixels after scroll offsets, with
// the clip each box is painted and hit under.
#include <algorithm>

#include "ui/dom/document.h"
#include "ui/layout/engine.h"
#include "ui/layout/layout.h"

namespace vantrel::ui::layout {

// Auto counts the same as scroll here, so an element gets its bar whether or not its content
// overflows.
bool scrolls_vertically(const style::ComputedValues& values) {
  return values.overflow_y == style::Overflow::auto_ || values.overflow_y == style::Overflow::scroll;
}

// The room the bar takes from the content is its margin box: a width of 12 with margins of 2 on
// both sides and no padding or border gives 16. Sides 1 and 3 are right and left.
float scrollbar_width(const Element& element) {
  const Element* bar = vertical_scrollbar(element);
  if (bar == nullptr) return 0;
  const style::ComputedValues& values = bar->computed();
  if (values.display == style::Display::none) return 0;
  float width = resolve_length(values.width, std::nullopt, 0);
  for (int side : {1, 3}) {
    width += resolve_length(values.margin[side], std::nullopt, 0);
    width += resolve_length(values.padding[side], std::nullopt, 0) + sane(values.border_width[side]);
  }
  return std::max(0.0f, sane(width));
}

// Scrollers are gathered first and changed after the walk, so the walk does not meet bars it has
// just added, which have no styles yet. A scroller that already has a bar is passed over, so
// calling this again adds no second one.
bool add_scrollbars(Document& document) {
  std::vector<Element*> scrollers;
  std::vector<Element*> pending{&document};
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    if (element->is_text() || element->computed().display == style::Display::none) continue;
    if (scrolls_vertically(element->computed()) && vertical_scrollbar(*element) == nullptr)
      scrollers.push_back(element);
    for (const auto& child : element->children()) pending.push_back(child.get());
  }
  for (Element* scroller : scrollers) scroller->append_child(make_vertical_scrollbar());
  return !scrollers.empty();
}

void lay_out_document(Document& document, Vector2f viewport, uint32_t pass, Element* drop_down) {
  Engine engine(document, viewport, pass);
  engine.run();
  // Placing has to come before the drop-down: lay_out_drop_down reads the select's context-pixel
  // offset to choose between below and above.
  place_document(document, viewport);
  // The drop-down goes where its select landed, so it is placed again.
  if (drop_down != nullptr && engine.lay_out_drop_down(*drop_down)) place_document(document, viewport);
}

// Walks from the document down, so a placement parent, being an ancestor, has its offset and clip
// before its boxes read them. Only offsets, clips and slider positions are written, so after a
// scroll this can run again without a new layout.
void place_document(Document& document, Vector2f viewport) {
  const Rect context_rect{0, 0, viewport.x, viewport.y};
  std::vector<Element*> pending{&document};
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    LayoutGeometry& g = element->mutable_layout_geometry();
    if (!g.laid_out) continue;
    Vector2f base;
    Rect clip = context_rect;
    if (Element* parent = g.placement_parent) {
      const LayoutGeometry& pg = parent->layout_geometry();
      // A child at y 50 in a parent at y 100 scrolled by 30 lands at 120; a scrollbar, which stays
      // put over the content, would land at 150.
      base = {pg.border_offset.x, pg.border_offset.y - (g.over_parent_scroll ? 0 : pg.scroll_top)};
      clip = pg.clip;
      if (clips_overflow(parent->computed()) && !g.over_parent_scroll) {
        clip.left = std::max(clip.left, pg.border_offset.x + pg.border[3]);
        clip.top = std::max(clip.top, pg.border_offset.y + pg.border[0]);
        clip.right = std::min(clip.right, pg.border_offset.x + pg.border_size.x - pg.border[1]);
        clip.bottom = std::min(clip.bottom, pg.border_offset.y + pg.border_size.y - pg.border[2]);
      }
    }
    g.border_offset = {sane(base.x + g.position.x), sane(base.y + g.position.y)};
    // An open drop-down may reach outside the scrollers around its select, so it starts again from
    // the whole context, and its content inherits that clip.
    g.clip = g.drop_down ? context_rect : clip;
    // This must come before the slider itself is popped, since it sets the position the slider's
    // offset is made from.
    if (!element->is_text() && scrolls_vertically(element->computed())) place_slider(*element);
    for (size_t i = element->child_count(); i-- > 0;) pending.push_back(element->child(i));
  }
}

}  // namespace vantrel::ui::layout
