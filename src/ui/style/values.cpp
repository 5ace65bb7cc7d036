#include "ui/style/values.h"

namespace vantrel::ui::style {

bool parse_value(PropertyId, std::string_view, Value&, std::string& error) {
  error = "not read yet";
  return false;
}

bool parse_colour(std::string_view, Colour&) { return false; }

}  // namespace vantrel::ui::style
