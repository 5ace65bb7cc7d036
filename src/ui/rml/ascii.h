// The ASCII rules RML names and blanks follow: names are matched without
// regard to ASCII case, and only ASCII blanks separate things.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::ui::rml {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace vantrel::ui::rml
