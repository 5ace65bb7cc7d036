// The fonts every page of the frontend uses, loaded from the "fonts" folder
// of the "frontend" folder beside the program.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::frontend {

// Loads Inter (400, 600, 700) and the prompt font into the UI layer, in that
// order, stopping at the first face that fails: `error` then reads "cannot
// load font " and that file's UTF-8 path with forward slashes. Faces loaded
// before stay loaded.
bool load_fonts(const std::filesystem::path& exe_dir, std::string& error);

}  // namespace vantrel::frontend
