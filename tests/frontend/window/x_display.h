// The X server the Xvfb fixture started, as the window tests use
// it: its display, xdotool run on it, and the windows it shows.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel::frontend::test {

// The display of the fixture's X server; empty when none runs.
inline std::string xvfb_display() {
  const char* state = std::getenv("KORVO_XVFB_STATE");
  std::ifstream in(std::string(state ? state : "") + "/display");
  std::string display;
  in >> display;
  return display;
}

// xdotool with `arguments` on `display`, its output dropped; its exit
// status. It is stopped after 30 s, so a window that never comes fails
// the test instead of hanging the run.
inline int xdotool(const std::string& display, const std::string& arguments) {
  return std::system(("DISPLAY=" + display + " timeout 30 xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

// xdotool's `commands` to `window`, focused first; the exit status.
inline int xdotool_to(const std::string& display, unsigned long window, const std::string& commands) {
  return xdotool(display, "windowfocus --sync " + std::to_string(window) + " " + commands);
}

// The ids of the windows xdotool's search for `criteria` finds (for
// example "--sync --onlyvisible --name 'Launcher test'"), in its order,
// read back through the file `scratch`; none when the search fails.
inline std::vector<unsigned long> search_windows(const std::string& display, const std::string& criteria,
                                                 const std::filesystem::path& scratch) {
  const std::string command =
      "DISPLAY=" + display + " timeout 30 xdotool search " + criteria + " > '" + scratch.string() + "' 2>/dev/null";
  std::vector<unsigned long> ids;
  if (std::system(command.c_str()) != 0) return ids;
  std::ifstream in(scratch);
  for (unsigned long id = 0; in >> id;) ids.push_back(id);
  return ids;
}

// The first window the search finds; 0 when none.
inline unsigned long first_window(const std::string& display, const std::string& criteria,
                                  const std::filesystem::path& scratch) {
  const std::vector<unsigned long> ids = search_windows(display, criteria, scratch);
  return ids.empty() ? 0 : ids.front();
}

}  // namespace vantrel::frontend::test
