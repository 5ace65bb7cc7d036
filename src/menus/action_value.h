// The parts of an `act` value: the verb before the first ":", the argument
// after it, and numbers in arguments read the way atoi reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::frontend {

struct ActionValue {
  std::string verb;
  std::string argument;  // empty when the value has no ":"
};

ActionValue split_action(std::string_view value);
// Optional blanks and sign, then leading digits; 0 without digits. Values
// beyond int's range give its nearest limit.
int read_int(std::string_view text);

// The control and column a "bind" argument names ("N" or "N:S").
struct BindTarget {
  int control = 0;  // 0..14
  int slot = 0;     // 0 primary, 1 second
};
// Empty for a control outside 0..14: the profile has fifteen of them.
std::optional<BindTarget> parse_bind_argument(std::string_view argument);

}  // namespace vantrel::frontend
