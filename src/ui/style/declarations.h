// A block of declarations: the inline style, an element's local
// properties, or a rule's body. Shorthands are expanded on the way in:
// margin, padding, border-width and border-color take 1 to 4 values (top,
// right, bottom, left as CSS repeats them); border and border-<side> take
// a width and a colour in either order (`solid` is accepted, since borders
// are always solid; `none` is a width of 0; a part left out is reset);
// overflow takes x and an optional y; flex takes none (0 0 auto), auto
// (1 1 auto), or grow [shrink] and/or a basis, a left-out basis being 0%.
// `inherit` alone works for every property and shorthand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/style/diagnostics.h"
#include "ui/style/properties.h"
#include "ui/style/values.h"

namespace vantrel::ui::style {

struct Declaration {
  PropertyId id;
  Value value;
};

class DeclarationBlock {
 public:
  // Parses and stores "name: value" (a shorthand sets its longhands);
  // false, logged, and nothing stored when the property is unknown or the
  // value cannot be read. A later value of a property replaces the earlier.
  // A value with `!important` is refused (logged): the cascade has no
  // importance, and applying it at normal weight could silently lose where
  // its author meant it to win.
  bool set(std::string_view name, std::string_view value);
  // Removes the property, or every longhand of a shorthand.
  void remove(std::string_view name);
  bool empty() const { return declarations_.empty(); }

  // One entry per longhand, in the order they were first set.
  const std::vector<Declaration>& declarations() const { return declarations_; }
  void set_value(PropertyId id, Value value);
  const Value* find(PropertyId id) const;

  // As `set`, with the warnings going to `log` under `line`.
  bool set(std::string_view name, std::string_view value, Diagnostics& log, int line);

 private:
  std::vector<Declaration> declarations_;
};

// "a: b; c: d" with unreadable declarations skipped and logged.
DeclarationBlock parse_inline_style(std::string_view text);

}  // namespace vantrel::ui::style
