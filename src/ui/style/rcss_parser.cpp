#include "ui/style/rcss_parser.h"

#include "ui/style/sheet.h"

namespace vantrel::ui::style {

void parse_declarations(std::string_view, DeclarationBlock&, std::string_view, int) {}

std::shared_ptr<const StyleSheet> parse_style_sheet(std::string_view, const std::string&) {
  return std::make_shared<const StyleSheet>();
}

}  // namespace vantrel::ui::style
