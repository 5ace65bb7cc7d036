// Settings to options: before the host parses its command line, the
// frontend may run the launcher, loads the settings file and appends the host
// options the settings imply (an option the player gave always wins). It also
// takes the frontend's own options during parsing and adds its block to the
// usage text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/hud_edits.h"

namespace vantrel::frontend {

class Settings;
struct PortDescriptor;

// What the launcher window is started with.
struct LauncherOptions {
  Settings* settings = nullptr;
  const PortDescriptor* port = nullptr;
  std::filesystem::path config_path;
  std::filesystem::path exe_dir;
  std::filesystem::path screenshot;  // write the frontend's screens as PNGs and return
  std::string screen;
  std::string about;
  int32_t width = 1280;
  int32_t height = 720;
  // The bindings file the game will read, which the controls editor edits.
  std::filesystem::path bindings_path;
  // Called once the window's first frame is presented; lets a measurement
  // of start-up stop its clock there.
  std::function<void()> first_frame;
};

// The launcher: 0 starts the game, 1 quits, 2 means it failed to run (with
// a message in the error string).
using RunLauncher = std::function<int(const LauncherOptions&, std::string* error)>;

// What argument preparation works with besides the argument list.
struct ArgumentContext {
  Settings* settings = nullptr;
  const PortDescriptor* port = nullptr;
  std::filesystem::path exe_dir;  // the running program's folder
  // Reads an environment variable (null when unset); std::getenv when empty.
  std::function<const char*(const char*)> getenv;
  RunLauncher run_launcher;  // empty: there is no launcher, it never runs
  // The bindings file the host reads when neither --bindings nor the port's
  // default text names one; empty when it has none.
  std::function<std::filesystem::path()> host_bindings_path;
};

// What it leaves for the rest of the run.
struct PreparedArguments {
  std::optional<int> exit_code;  // set: flush standard output and end the process with it
  float picture_aspect = 4.0f / 3.0f;
  float fixed_aspect = 0;  // from --aspect, 0 when none
  std::filesystem::path config_path;
  std::filesystem::path port_overrides_path;
  HudEdits hud;  // both override lists, the combined one and the player's path
};

// The element after the first one equal to `name` (from index 1), or "".
std::string option_value(const std::vector<std::string>& args, const std::string& name);

// "%APPDATA%/vantrel/<id>", with the current folder in place of APPDATA
// when that is unset or empty.
std::filesystem::path default_settings_folder(const std::string& id,
                                              const std::function<const char*(const char*)>& getenv);

// Edits the argument list in place (removes the launcher's options, appends
// host options) and loads the settings and the HUD overrides.
PreparedArguments prepare_arguments(std::vector<std::string>& args, const ArgumentContext& context);

// The frontend's options as the host offers them: the number of arguments
// taken, 0 when the option is not the frontend's. `save_settings` is set by
// --save-settings.
int parse_frontend_option(int index, int argc, char** argv, Settings& settings, bool& save_settings);

// The frontend's block of the usage text.
void write_frontend_usage(std::ostream& out, const std::filesystem::path& settings_file);

}  // namespace vantrel::frontend
