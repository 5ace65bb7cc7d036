/*
 * Finds the declarations that apply to one element and layers them so that the strongest is
 * written last. The sheets' indexes propose rules by id, class and tag, the matcher confirms each
 * one, and the sorted matches are then applied, followed by the element's own two blocks.
 */
#include "ui/style/cascade.h"

#include <algorithm>

#include "ui/dom/element.h"

namespace vantrel::ui::style {

void Cascade::add_candidates(const Element& element, const StyleSheet& sheet, uint32_t sheet_index,
                             const std::vector<uint32_t>& rules) {
  for (uint32_t index : rules) {
    const StyleRule& rule = sheet.rules()[index];
    // An index hit covers only one name, so the whole selector still has to be tested.
    if (matcher_.matches(rule.selector, element))
      matches_.push_back({rule.selector.specificity, sheet_index, rule.order, &sheet.blocks()[rule.block]});
  }
}

void Cascade::collect(const Element& element, std::span<const std::shared_ptr<const StyleSheet>> sheets,
                      CascadedValues& out) {
  out.clear();
  matches_.clear();
  // Each name is hashed once and looked up in every sheet.
  const uint64_t id_hash = element.id().empty() ? 0 : index_hash(element.id());
  const uint64_t tag_hash = index_hash(element.tag_name());
  class_hashes_.clear();
  // Kept in the order of classes(), because the lookup below pairs hash and name by position.
  for (const std::string& name : element.classes()) class_hashes_.push_back(index_hash(name));
  for (uint32_t s = 0; s < sheets.size(); ++s) {
    const StyleSheet& sheet = *sheets[s];
    auto lookup = [&](const RuleIndex& index, std::string_view key, uint64_t hash) {
      if (const std::vector<uint32_t>* rules = index.find(key, hash)) add_candidates(element, sheet, s, *rules);
    };
    if (!element.id().empty()) lookup(sheet.by_id(), element.id(), id_hash);
    for (size_t c = 0; c < class_hashes_.size(); ++c) lookup(sheet.by_class(), element.classes()[c], class_hashes_[c]);
    lookup(sheet.by_tag(), element.tag_name(), tag_hash);
    add_candidates(element, sheet, s, sheet.universal());
  }
  std::sort(matches_.begin(), matches_.end(), [](const Match& a, const Match& b) {
    // Ascending, since a later set() overwrites an earlier one: at equal specificity, sheet 1
    // order 0 beats sheet 0 order 9.
    if (a.specificity != b.specificity) return a.specificity < b.specificity;
    if (a.sheet != b.sheet) return a.sheet < b.sheet;
    return a.order < b.order;
  });
  auto apply = [&](const DeclarationBlock& block) {
    // Only the value's address is stored, so the sheets and the element's blocks must outlive any
    // use of the result.
    for (const Declaration& declaration : block.declarations()) out.set(declaration.id, &declaration.value);
  };
  for (const Match& match : matches_) apply(*match.block);
  apply(element.inline_style());
  apply(element.local_properties());
}

}  // namespace vantrel::ui::style
