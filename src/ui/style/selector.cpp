#include "ui/style/selector.h"

#include "ui/dom/element.h"

namespace vantrel::ui::style {

std::optional<SelectorList> parse_selector_list(std::string_view text) { return parse_selector_list(text, "selector"); }

std::optional<SelectorList> parse_selector_list(std::string_view, std::string_view) { return std::nullopt; }

bool matches(const SelectorList& selectors, const Element& element) {
  for (const Selector& selector : selectors.selectors())
    if (matches(selector, element)) return true;
  return false;
}

bool matches(const Selector&, const Element&) { return false; }

bool matches_compound(const Compound&, const Element&) { return false; }

}  // namespace vantrel::ui::style
