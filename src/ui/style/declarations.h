// A block of declarations: the inline style, an element's local
// properties, or a rule's body. Shorthands are expanded on the way in.
#pragma once

#include <string_view>

namespace vantrel::ui::style {

class DeclarationBlock {
 public:
  // Parses and stores "name: value" (a shorthand sets its longhands);
  // false, logged, and nothing stored when the property is unknown or the
  // value cannot be read.
  bool set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  bool empty() const;
  // (Storage and the cascade's access to it are the style engineer's.)
};

// "a: b; c: d" with unreadable declarations skipped and logged.
DeclarationBlock parse_inline_style(std::string_view text);

}  // namespace vantrel::ui::style
