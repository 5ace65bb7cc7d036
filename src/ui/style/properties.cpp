/*
 * Maps property names to ids and ids back to names and to whether they inherit. One table in id
 * order is the source for everything: the id is the index into it, and a second table sorted by
 * name is derived from it at compile time.
 */
#include "ui/style/properties.h"

#include <algorithm>
#include <array>

namespace vantrel::ui::style {
namespace {

// A row has no id of its own; its position supplies it. A new property therefore needs its row at
// the same place as its enumerator, or the later rows describe the wrong ids.
struct PropertyInfo {
  std::string_view name;
  bool inherited;
};

// In PropertyId order.
constexpr std::array<PropertyInfo, kPropertyCount> kProperties = {{
    {"display", false},
    {"position", false},
    {"left", false},
    {"top", false},
    {"right", false},
    {"bottom", false},
    {"width", false},
    {"height", false},
    {"min-width", false},
    {"max-width", false},
    {"min-height", false},
    {"max-height", false},
    {"margin-top", false},
    {"margin-right", false},
    {"margin-bottom", false},
    {"margin-left", false},
    {"padding-top", false},
    {"padding-right", false},
    {"padding-bottom", false},
    {"padding-left", false},
    {"border-top-width", false},
    {"border-right-width", false},
    {"border-bottom-width", false},
    {"border-left-width", false},
    {"border-top-color", false},
    {"border-right-color", false},
    {"border-bottom-color", false},
    {"border-left-color", false},
    {"box-sizing", false},
    {"background-color", false},
    {"color", true},
    {"font-family", true},
    {"font-size", true},
    {"font-weight", true},
    {"font-style", true},
    {"line-height", true},
    {"text-align", true},
    {"white-space", true},
    {"overflow-x", false},
    {"overflow-y", false},
    {"pointer-events", true},
    {"cursor", true},
    {"flex-direction", false},
    {"flex-grow", false},
    {"flex-shrink", false},
    {"flex-basis", false},
    {"justify-content", false},
    {"align-items", false},
    {"focus", false},
    {"tab-index", false},
    {"z-index", false},
    {"vertical-align", false},
}};

struct NamedId {
  std::string_view name;
  PropertyId id;
};

// The names in order, for a binary search: every declaration read looks
// its name up.
constexpr std::array<NamedId, kPropertyCount> kByName = [] {
  std::array<NamedId, kPropertyCount> sorted{};
  // The id is recorded before sorting, while the index still equals it.
  for (size_t i = 0; i < kPropertyCount; ++i) sorted[i] = {kProperties[i].name, static_cast<PropertyId>(i)};
  std::sort(sorted.begin(), sorted.end(), [](const NamedId& a, const NamedId& b) { return a.name < b.name; });
  return sorted;
}();

}  // namespace

std::optional<PropertyId> find_property(std::string_view name) {
  // The search is case-sensitive, so callers lower the name first. lower_bound gives the first
  // entry not less than the name, which need not be a match: "colr" lands on "cursor", and the
  // comparison below turns that into no result. A name after "z-index" reaches the end, which is
  // tested before the entry is read.
  const auto found = std::lower_bound(kByName.begin(), kByName.end(), name,
                                      [](const NamedId& entry, std::string_view key) { return entry.name < key; });
  if (found == kByName.end() || found->name != name) return std::nullopt;
  return found->id;
}

// Indexes without a bounds check, as is_inherited does, so the id must be a real property.
std::string_view property_name(PropertyId id) { return kProperties[static_cast<size_t>(id)].name; }

bool is_inherited(PropertyId id) { return kProperties[static_cast<size_t>(id)].inherited; }

}  // namespace vantrel::ui::style
