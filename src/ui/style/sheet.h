// Style sheets: the rules of one RCSS text, in source order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::ui::style {

class StyleSheet;

// Never fails: unreadable rules and declarations are skipped and logged
// with `source` (a file name or "<style>") in the message.
std::shared_ptr<const StyleSheet> parse_style_sheet(std::string_view text, const std::string& source);

}  // namespace vantrel::ui::style
