#include "ui/style/style_engine.h"

#include <cmath>
#include <vector>

#include "ui/dom/document.h"
#include "ui/style/cascade.h"

namespace vantrel::ui::style {

// Top down with an explicit stack, so a deep tree cannot overflow the call
// stack. An element is styled again when it is dirty or an ancestor was:
// an ancestor's change reaches descendants through inheritance and the
// descendant combinator. Clean subtrees without dirty descendants are
// skipped.
void update_styles(Document& document, float dp_ratio, bool everything) {
  if (!std::isfinite(dp_ratio) || dp_ratio <= 0) dp_ratio = 1;
  const auto& sheets = document.style_sheets();
  Cascade cascade;
  CascadedValues cascaded;
  const CascadedValues nothing_declared;
  struct Item {
    Element* element;
    bool restyle;
  };
  std::vector<Item> stack{{&document, everything}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    Element& element = *item.element;
    const bool restyle = item.restyle || element.style_dirty();
    if (restyle) {
      const Element* parent = element.parent_node();
      const ComputedValues* inherited = parent ? &parent->computed() : nullptr;
      if (element.is_text()) {
        compute_values(nothing_declared, inherited, dp_ratio, element.mutable_computed());
      } else {
        cascade.collect(element, sheets, cascaded);
        compute_values(cascaded, inherited, dp_ratio, element.mutable_computed());
      }
    }
    const bool descend = restyle || element.descendant_style_dirty();
    element.clear_style_dirty();
    if (!descend) continue;
    const auto& children = element.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back({child->get(), restyle});
  }
}

}  // namespace vantrel::ui::style
