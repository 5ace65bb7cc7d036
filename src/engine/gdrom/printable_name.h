#pragma once
// File names from discs and mod folders as they are shown in log lines: a
// name may hold any byte, and a newline or an escape sequence in it must not
// forge or garble the lines around it.

#include <string>
#include <string_view>

namespace korvo::gdrom {

// `name` with control bytes (below 0x20, and 0x7F) written as \xHH; every
// other byte unchanged (Windows paths keep their backslashes).
std::string printable_name(std::string_view name);

}  // namespace korvo::gdrom
