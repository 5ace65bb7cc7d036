// Scroll offsets of elements: set by the host or by scroll_into_view, and
// clamped to the content by the next layout.
#include <cmath>

#include "ui/dom/element.h"

namespace vantrel::ui {

void Element::set_scroll_top(float offset) {
  if (!std::isfinite(offset) || offset < 0) offset = 0;
  layout_.scroll_top = offset;
}

void Element::scroll_into_view() {}

}  // namespace vantrel::ui
