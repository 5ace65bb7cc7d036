#include "ui/style/sheet.h"

namespace vantrel::ui::style {

void StyleSheet::add_rule(const SelectorList& selectors, DeclarationBlock block) {
  const auto block_index = static_cast<uint32_t>(blocks_.size());
  blocks_.push_back(std::move(block));
  for (const Selector& selector : selectors.selectors()) {
    const auto index = static_cast<uint32_t>(rules_.size());
    rules_.push_back({selector, block_index, index});
    const Compound& last = selector.compounds.back();
    if (!last.id.empty())
      by_id_[last.id].push_back(index);
    else if (!last.classes.empty())
      by_class_[last.classes.front()].push_back(index);
    else if (!last.tag.empty())
      by_tag_[last.tag].push_back(index);
    else
      universal_.push_back(index);
  }
}

}  // namespace vantrel::ui::style
