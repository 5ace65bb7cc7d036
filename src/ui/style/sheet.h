// Style sheets: the rules of one RCSS text, in source order, indexed by
// the rightmost compound of each selector for the cascade.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style/declarations.h"
#include "ui/style/selector.h"

namespace vantrel::ui::style {

// One selector of a rule with the rule's declarations; a rule with a
// selector list gives one entry per selector, all sharing `block`.
struct StyleRule {
  Selector selector;
  uint32_t block = 0;   // index into StyleSheet::blocks()
  uint32_t order = 0;   // source order within the sheet
};

// The hash the rule index keys on; the cascade takes it once per name of
// an element and looks the name up in every sheet with it.
uint64_t index_hash(std::string_view key);

// Rule lists by name (an id, a class or a tag), in open addressing: built
// once per sheet, read for every element styled.
class RuleIndex {
 public:
  void add(std::string_view key, uint32_t rule);
  // Null when no rule is keyed by `key`; `hash` is index_hash(key).
  const std::vector<uint32_t>* find(std::string_view key, uint64_t hash) const;

 private:
  struct Entry {
    uint64_t hash;
    std::string key;
    std::vector<uint32_t> rules;
  };
  // The entry's index, or entries_.size() when there is none.
  size_t locate(std::string_view key, uint64_t hash) const;
  void rehash();
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry index + 1; 0 is empty
};

class StyleSheet {
 public:
  const std::vector<StyleRule>& rules() const { return rules_; }
  const std::vector<DeclarationBlock>& blocks() const { return blocks_; }
  // Rules (indices into rules(), ascending) keyed by the rightmost
  // compound: by id when it has one, else by its first class, else by its
  // tag; the rest in `universal`.
  const RuleIndex& by_id() const { return by_id_; }
  const RuleIndex& by_class() const { return by_class_; }
  const RuleIndex& by_tag() const { return by_tag_; }
  const std::vector<uint32_t>& universal() const { return universal_; }

  // Builds the sheet: adds a rule and its selectors.
  void add_rule(SelectorList selectors, DeclarationBlock block);

 private:
  std::vector<StyleRule> rules_;
  std::vector<DeclarationBlock> blocks_;
  RuleIndex by_id_, by_class_, by_tag_;
  std::vector<uint32_t> universal_;
};

// Never fails: unreadable rules and declarations are skipped and logged
// with `source` (a file name or "<style>") in the message.
std::shared_ptr<const StyleSheet> parse_style_sheet(std::string_view text, const std::string& source);

}  // namespace vantrel::ui::style
