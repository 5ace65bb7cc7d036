#include "ui/style/cascade.h"

#include <algorithm>

#include "ui/dom/element.h"

namespace vantrel::ui::style {

void Cascade::add_candidates(const Element& element, const StyleSheet& sheet, uint32_t sheet_index,
                             const std::vector<uint32_t>& rules) {
  for (uint32_t index : rules) {
    const StyleRule& rule = sheet.rules()[index];
    if (matches(rule.selector, element))
      matches_.push_back({rule.selector.specificity, sheet_index, rule.order, &sheet.blocks()[rule.block]});
  }
}

void Cascade::collect(const Element& element, std::span<const std::shared_ptr<const StyleSheet>> sheets,
                      CascadedValues& out) {
  out = CascadedValues{};
  matches_.clear();
  for (uint32_t s = 0; s < sheets.size(); ++s) {
    const StyleSheet& sheet = *sheets[s];
    auto lookup = [&](const RuleIndex& index, std::string_view key) {
      if (const auto found = index.find(key); found != index.end()) add_candidates(element, sheet, s, found->second);
    };
    if (!element.id().empty()) lookup(sheet.by_id(), element.id());
    for (const std::string& name : element.classes()) lookup(sheet.by_class(), name);
    lookup(sheet.by_tag(), element.tag_name());
    add_candidates(element, sheet, s, sheet.universal());
  }
  std::sort(matches_.begin(), matches_.end(), [](const Match& a, const Match& b) {
    if (a.specificity != b.specificity) return a.specificity < b.specificity;
    if (a.sheet != b.sheet) return a.sheet < b.sheet;
    return a.order < b.order;
  });
  auto apply = [&](const DeclarationBlock& block) {
    for (const Declaration& declaration : block.declarations())
      out.values[static_cast<size_t>(declaration.id)] = &declaration.value;
  };
  for (const Match& match : matches_) apply(*match.block);
  apply(element.inline_style());
  apply(element.local_properties());
}

}  // namespace vantrel::ui::style
