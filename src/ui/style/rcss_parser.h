// The RCSS reader: rules `selector-list { declarations }` and comments,
// lenient about everything else (see parse_style_sheet in sheet.h).
#pragma once

#include <string_view>

#include "ui/style/declarations.h"

namespace vantrel::ui::style {

// Reads "name: value; ..." into `block`, skipping and logging what cannot
// be read. `source` and `first_line` name the place in log lines.
void parse_declarations(std::string_view text, DeclarationBlock& block, std::string_view source, int first_line);

}  // namespace vantrel::ui::style
