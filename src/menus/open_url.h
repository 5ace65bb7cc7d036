// Opening folders and pages in the system's browser, through SDL_OpenURL.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::frontend {

// "file:///" and the path's UTF-8 bytes, '\\' as '/', every byte but ASCII
// letters, digits and "/-_.~:" as %XX.
std::string file_url(const std::filesystem::path& path);
// Creates the folder (and its parents) first, ignoring failures, so a folder
// the player has not made yet still opens; a failure to open is printed.
void open_folder(const std::filesystem::path& folder);
// The page the read-me action opens when README.md is not beside the program.
extern const char* const kProjectPageUrl;

}  // namespace vantrel::frontend
