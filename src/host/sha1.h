#pragma once
// SHA-1 of a byte buffer, as 40 lower-case hexadecimal digits. Used to tell
// the release a boot file comes from.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvo::host {

std::string sha1(const uint8_t* data, size_t size);

}  // namespace korvo::host
