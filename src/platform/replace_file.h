#pragma once
// Replacing a file's whole contents so that a crash or a full disk never
// leaves it half written: the data goes to "<path>.tmp", is flushed to the
// disk, and only then renamed over `path`. On failure `path` is untouched.

#include <cstdint>
#include <span>
#include <string>

namespace korvo::platform {

// False with the reason in `why` when any step fails. A `path` that exists
// and is not a regular file (a folder, a device) is refused, not replaced.
bool replace_file(const std::string& path, std::span<const uint8_t> data, std::string* why);

}  // namespace korvo::platform
