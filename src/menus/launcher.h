// The launcher: the window the program shows before the game, hosting the
// menu in its launcher mode. It ends with start (0), quit (1) or failed (2,
// with the reason). With a screenshot path it draws the frontend's screens
// into PNG files from a hidden window instead, and in its window it can run
// a script of keys, clicks and pictures from VANTREL_LAUNCHER_KEYS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/arguments.h"

namespace vantrel::frontend {

// Runs on the main thread, and starts and ends SDL's video and gamepad
// subsystems and the UI layer within the call.
int run_launcher(const LauncherOptions& options, std::string* error);

// The pieces of `text` between separators, in order, empty ones dropped; a
// null text gives none.
std::vector<std::string> split(const char* text, char separator);

// Where a screenshot run that was given no screen writes `screen`: the
// path's stem, "-", the screen name with '/' as '-', and its extension.
std::filesystem::path screenshot_file(const std::filesystem::path& path, const std::string& screen);

}  // namespace vantrel::frontend
