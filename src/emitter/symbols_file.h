#pragma once
// Function addresses from a symbols file: "ADDRESS NAME" lines, or the
// "ADDRESS TYPE NAME" lines of nm, of which only text symbols (T, t) count.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvo::emitter {

bool read_symbols_file(const std::filesystem::path& path, std::vector<uint32_t>& addresses,
                       std::string& error);

}  // namespace korvo::emitter
