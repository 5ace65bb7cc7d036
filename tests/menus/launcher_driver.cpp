// The launcher window alone, as the tests run it: the options come from
// the command line, a window icon from the PNG file KORVO_TEST_WINDOW_ICON
// names, and the outcome is the exit code ("outcome N" and the error on
// standard error).
//   launcher_driver EXE_DIR SETTINGS_FILE [--config FILE] [--screenshot FILE]
//                   [--screen NAME] [--size W H] [--bindings FILE] [--no-settings]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "menus/launcher.h"

int main(int argc, char** argv) {
  using namespace vantrel::frontend;
  if (argc < 3) {
    std::fprintf(stderr, "usage: launcher_driver EXE_DIR SETTINGS_FILE [options]\n");
    return 64;
  }
  Settings settings;
  settings.load(argv[2]);
  PortDescriptor port{};
  port.id = "skimrace";
  port.title = "Launcher test";
  port.players = 4;
  LauncherOptions options;
  options.settings = &settings;
  options.port = &port;
  options.exe_dir = argv[1];
  options.about = "About this test.";
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const bool value = i + 1 < argc;
    if (option == "--config" && value) options.config_path = argv[++i];
    if (option == "--screenshot" && value) options.screenshot = argv[++i];
    if (option == "--screen" && value) options.screen = argv[++i];
    if (option == "--bindings" && value) options.bindings_path = argv[++i];
    if (option == "--size" && i + 2 < argc) {
      options.width = std::atoi(argv[++i]);
      options.height = std::atoi(argv[++i]);
    }
    if (option == "--no-settings") options.settings = nullptr;
  }
  // The icon's bytes live as long as the program.
  static std::vector<uint8_t> icon;
  if (const char* path = std::getenv("KORVO_TEST_WINDOW_ICON")) {
    std::ifstream file(path, std::ios::binary);
    icon.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    register_window_icon(icon.data(), icon.size());
  }
  std::string error;
  const int outcome = run_launcher(options, &error);
  std::fflush(stdout);
  std::fprintf(stderr, "outcome %d%s%s\n", outcome, error.empty() ? "" : ": ", error.c_str());
  return outcome;
}
