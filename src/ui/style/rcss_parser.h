// The RCSS reader: rules `selector-list { declarations }` and comments.
// Lenient: an unreadable rule or declaration is skipped with a warning and
// the rest kept; at-rules are skipped; a stray '}' or ';' between rules is
// skipped; a block left open at the end is closed there. NUL bytes and
// invalid UTF-8 only make the names they sit in match nothing.
#pragma once

#include <string_view>

#include "ui/style/declarations.h"
#include "ui/style/diagnostics.h"

namespace vantrel::ui::style {

// Line numbers of offsets into one text, counted from the last offset
// asked, so a reader moving forward counts each byte once.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  int operator()(size_t offset);

 private:
  std::string_view text_;
  size_t position_ = 0;
  int line_ = 1;
};

// Reads "name: value; ..." into `block`; `base` is the offset of `text` in
// the text `lines` counts.
void parse_declarations(std::string_view text, size_t base, DeclarationBlock& block, Diagnostics& log,
                        LineCounter& lines);

}  // namespace vantrel::ui::style
