/*
 * Cuts an action string into verb and argument and turns the numbers in arguments into ints, where
 * missing digits give 0 and oversized values a limit, so parse_bind_argument can range-check
 * whatever read_int returns.
 */
#include "menus/action_value.h"

#include <climits>

namespace vantrel::frontend {

ActionValue split_action(std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return {std::string(value), {}};
  // The first colon alone splits: "bind:3:1" gives "bind" and "3:1", which parse_bind_argument
  // then splits again.
  return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
}

int read_int(std::string_view text) {
  size_t at = 0;
  // The blanks isspace knows, as atoi skips them.
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // already beyond either limit
  }
  // INT_MIN's digits, 2147483648, exceed int, so the sign is applied while the value is still a
  // long long.
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::optional<BindTarget> parse_bind_argument(std::string_view argument) {
  const size_t colon = argument.find(':');
  // Without a colon, substr takes the whole text; an empty argument therefore reads as control 0.
  const int control = read_int(argument.substr(0, colon));
  if (control < 0 || control > 14) return std::nullopt;
  const bool second = colon != std::string_view::npos && read_int(argument.substr(colon + 1)) != 0;
  return BindTarget{control, second ? 1 : 0};
}

}  // namespace vantrel::frontend
