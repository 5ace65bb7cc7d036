// Small text helpers the style readers share: ASCII case folding, trimming
// and CSS numbers. Locale-free on purpose: sheets read the same everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ui::style {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string lower_case(std::string_view text);
std::string_view trim(std::string_view text);

// A CSS number at the start of `text`: sign, digits, fraction, exponent.
// Sets `length` to the characters it took; empty when there is no number
// or it does not fit a double. NaN and infinities have no spelling here.
std::optional<double> scan_number(std::string_view text, size_t& length);

// A copy fit for a log line: at most `limit` bytes, control and non-ASCII
// bytes shown as '?', so broken input cannot garble the host's output.
std::string printable(std::string_view text, size_t limit = 60);

}  // namespace vantrel::ui::style
