// Selectors and selector lists, as sheets and queries write them.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::style {

class SelectorList;

// Empty (and logged) when the text is not a valid selector list.
std::optional<SelectorList> parse_selector_list(std::string_view text);
// Whether any selector of the list matches the element.
bool matches(const SelectorList& selectors, const Element& element);

}  // namespace vantrel::ui::style
