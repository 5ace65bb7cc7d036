/*
 * Stores parsed rules and files each selector under one name, so that a lookup by an element's id,
 * class or tag gives only rules that could match. add_rule picks the name; RuleIndex maps it to
 * rule indices through slots_, a probed table of positions in entries_. Rules are numbered as they
 * are added, which keeps each list ascending.
 */
#include "ui/style/sheet.h"

namespace vantrel::ui::style {

// FNV-1a: names are short, and this is cheap to inline.
uint64_t index_hash(std::string_view key) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

void RuleIndex::add(std::string_view key, uint32_t rule) {
  const uint64_t hash = index_hash(key);
  if (const size_t found = locate(key, hash); found < entries_.size()) {
    entries_[found].rules.push_back(rule);
    return;
  }
  entries_.push_back({hash, std::string(key), {rule}});
  // The new entry is already counted, so at least half the slots stay free and each probe ends. 16
  // slots take 8 entries; the 9th (18 > 16) doubles them, and rehash places it too.
  if (entries_.size() * 2 > slots_.size())
    rehash();
  else
    for (size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1))
      if (slots_[slot] == 0) {
        slots_[slot] = static_cast<uint32_t>(entries_.size());
        break;
      }
}

void RuleIndex::rehash() {
  slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t slot = entries_[i].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<uint32_t>(i + 1);
  }
}

size_t RuleIndex::locate(std::string_view key, uint64_t hash) const {
  if (slots_.empty()) return entries_.size();
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& entry = entries_[slots_[slot] - 1];
    if (entry.hash == hash && entry.key == key) return slots_[slot] - 1;
  }
  return entries_.size();
}

const std::vector<uint32_t>* RuleIndex::find(std::string_view key, uint64_t hash) const {
  const size_t found = locate(key, hash);
  // The pointer is into entries_, so a later add may leave it dangling.
  return found < entries_.size() ? &entries_[found].rules : nullptr;
}

void StyleSheet::add_rule(SelectorList selectors, DeclarationBlock block) {
  const auto block_index = static_cast<uint32_t>(blocks_.size());
  blocks_.push_back(std::move(block));
  for (Selector& selector : selectors.take_selectors()) {
    const auto index = static_cast<uint32_t>(rules_.size());
    const Compound& last = selector.compounds.back();
    // One key is enough, as an element that lacks it cannot match: ".a.b" is filed under a alone.
    if (!last.id.empty())
      by_id_.add(last.id, index);
    else if (!last.classes.empty())
      by_class_.add(last.classes.front(), index);
    else if (!last.tag.empty())
      by_tag_.add(last.tag, index);
    else
      universal_.push_back(index);
    // `last` refers into `selector`, so the move has to come after the index is filled.
    rules_.push_back({std::move(selector), block_index, index});
  }
}

}  // namespace vantrel::ui::style
