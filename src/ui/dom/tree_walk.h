// Walks of the element tree in document order without recursion, since
// trees may be far deeper than the call stack allows.
#pragma once

#include <vector>

#include "ui/dom/element.h"

namespace vantrel::ui {

// Calls `visit(Element&)` on every descendant of `root` (not on `root`) in
// document order until it returns false.
template <typename Visit>
void for_each_descendant(const Element& root, Visit&& visit) {
  std::vector<Element*> pending;
  for (size_t i = root.child_count(); i-- > 0;) pending.push_back(root.child(i));
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    if (!visit(*element)) return;
    for (size_t i = element->child_count(); i-- > 0;) pending.push_back(element->child(i));
  }
}

}  // namespace vantrel::ui
