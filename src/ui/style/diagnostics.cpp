/*
 * Puts the source and line before a warning and logs it until the source's allowance is used up.
 */
#include "ui/style/diagnostics.h"

#include "ui/ui.h"

namespace vantrel::ui::style {

void Diagnostics::warn(int line, std::string_view message) {
  if (remaining_ < 0) return;
  std::string text = source_;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  // With a limit of 2, the third call logs the closing notice and leaves -1, which silences later
  // ones.
  if (remaining_-- == 0)
    text += "further problems are not reported";
  else
    text += message;
  log(LogType::warning, text);
}

}  // namespace vantrel::ui::style
