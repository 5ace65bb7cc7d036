// The folder of the running program, where the "frontend" folder and the
// game configuration may lie.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::frontend {

// Asks the system for the running program's file; failing that, makes
// `argv0` absolute; failing that too, the current folder.
std::filesystem::path executable_dir(const std::string& argv0);

}  // namespace vantrel::frontend
