#include "ui/style/properties.h"

#include <algorithm>
#include <array>

namespace vantrel::ui::style {
namespace {

// In PropertyId order.
constexpr std::array<std::string_view, kPropertyCount> kProperties = {{
    "display",
    "position",
    "left",
    "top",
    "right",
    "bottom",
    "width",
    "height",
    "min-width",
    "max-width",
    "min-height",
    "max-height",
    "margin-top",
    "margin-right",
    "margin-bottom",
    "margin-left",
    "padding-top",
    "padding-right",
    "padding-bottom",
    "padding-left",
    "border-top-width",
    "border-right-width",
    "border-bottom-width",
    "border-left-width",
    "border-top-color",
    "border-right-color",
    "border-bottom-color",
    "border-left-color",
    "box-sizing",
    "background-color",
    "color",
    "font-family",
    "font-size",
    "font-weight",
    "font-style",
    "line-height",
    "text-align",
    "white-space",
    "overflow-x",
    "overflow-y",
    "pointer-events",
    "cursor",
    "flex-direction",
    "flex-grow",
    "flex-shrink",
    "flex-basis",
    "justify-content",
    "align-items",
    "focus",
    "tab-index",
    "z-index",
    "vertical-align",
}};

struct NamedId {
  std::string_view name;
  PropertyId id;
};

// The names in order, for a binary search: every declaration read looks
// its name up.
constexpr std::array<NamedId, kPropertyCount> kByName = [] {
  std::array<NamedId, kPropertyCount> sorted{};
  for (size_t i = 0; i < kPropertyCount; ++i) sorted[i] = {kProperties[i], static_cast<PropertyId>(i)};
  std::sort(sorted.begin(), sorted.end(), [](const NamedId& a, const NamedId& b) { return a.name < b.name; });
  return sorted;
}();

}  // namespace

std::optional<PropertyId> find_property(std::string_view name) {
  const auto found = std::lower_bound(kByName.begin(), kByName.end(), name,
                                      [](const NamedId& entry, std::string_view key) { return entry.name < key; });
  if (found == kByName.end() || found->name != name) return std::nullopt;
  return found->id;
}

std::string_view property_name(PropertyId id) { return kProperties[static_cast<size_t>(id)]; }

}  // namespace vantrel::ui::style
