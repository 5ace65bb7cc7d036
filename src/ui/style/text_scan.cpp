/*
 * Turns raw style text into trimmed views, folded copies, doubles and log-ready strings, one byte
 * at a time, with no state kept between calls.
 */
#include "ui/style/text_scan.h"

#include <charconv>

namespace vantrel::ui::style {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

// The result points into the caller's storage, so it must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> scan_number(std::string_view text, size_t& length) {
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;
  bool any = false;
  while (digit(i)) ++i, any = true;
  // The dot counts only with a digit behind it: "5." reads as 5 with length 1, and ".5" reads as
  // 0.5.
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    ++i;
    while (digit(i)) ++i;
    any = true;
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // Without a digit here the e is left to the caller as the start of a unit: "2em" gives 2 with
    // length 1, while "2e3" gives 2000.
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  double value = 0;
  // from_chars takes no plus sign, so the sign was skipped above and is applied on return. A value
  // outside double's range fails instead of becoming infinity.
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
  if (error != std::errc() || end != text.data() + i) return std::nullopt;
  length = i;
  return negative ? -value : value;
}

std::string printable(std::string_view text, size_t limit) {
  std::string out;
  const size_t n = text.size() < limit ? text.size() : limit;
  out.reserve(n + 3);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace vantrel::ui::style
