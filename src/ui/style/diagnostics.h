// Warnings of one style text (a sheet, an inline style, a property set from
// code), each naming the source and line. A text of garbage could otherwise
// flood the host's log, so each source stops after a fixed number of lines
// and says so once.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::ui::style {

class Diagnostics {
 public:
  explicit Diagnostics(std::string_view source, int limit = 100) : source_(source), remaining_(limit) {}
  // "<source>:<line>: <message>" as a warning; line 0 leaves the line out.
  void warn(int line, std::string_view message);

 private:
  std::string source_;
  int remaining_;
};

}  // namespace vantrel::ui::style
