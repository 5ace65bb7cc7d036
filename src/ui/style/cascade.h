// The cascade for one element: which declared value wins for each
// property, and how the winners become computed values.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "ui/style/computed.h"
#include "ui/style/sheet.h"
#include "ui/style/values.h"

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::style {

// The winning declared value of each property; null where nothing was
// declared. `declared` lists the properties that have one, so computing
// touches only those.
struct CascadedValues {
  std::array<const Value*, kPropertyCount> values{};
  std::array<PropertyId, kPropertyCount> declared{};
  size_t declared_count = 0;

  void set(PropertyId id, const Value* value) {
    const auto index = static_cast<size_t>(id);
    if (!values[index]) declared[declared_count++] = id;
    values[index] = value;
  }
  void clear() {
    for (size_t i = 0; i < declared_count; ++i) values[static_cast<size_t>(declared[i])] = nullptr;
    declared_count = 0;
  }
};

// One per styling pass: keeps its scratch lists between elements, so a
// whole document's cascade allocates only while they grow, and its
// matcher's answers hold only while the tree stays as it is.
class Cascade {
 public:
  // The sheets' matching rules in the order (specificity, sheet, source
  // order), then the inline style, then the local properties, each
  // overriding what came before.
  void collect(const Element& element, std::span<const std::shared_ptr<const StyleSheet>> sheets,
               CascadedValues& out);

 private:
  struct Match {
    Specificity specificity;
    uint32_t sheet;
    uint32_t order;
    const DeclarationBlock* block;
  };
  void add_candidates(const Element& element, const StyleSheet& sheet, uint32_t sheet_index,
                      const std::vector<uint32_t>& rules);
  std::vector<Match> matches_;
  std::vector<uint64_t> class_hashes_;
  SelectorMatcher matcher_;
};

// Computed values from the winners: inherited properties from `parent`
// where nothing was declared (initial values for the rest, and for the
// root), `inherit` from `parent`, dp times `dp_ratio`, lengths clamped to
// kLengthLimit.
void compute_values(const CascadedValues& cascaded, const ComputedValues* parent, float dp_ratio, ComputedValues& out);

}  // namespace vantrel::ui::style
