// The menu's input in the launcher window on the Xvfb server: a script's
// steps with the transcript the launcher prints for each, and real keys
// sent by xdotool, which reach the menu through X and SDL.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_window_support.h"
#include "process.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvo::test::ProcessResult;

const fs::path kWork = KORVO_INPUT_WORK;
const char* const kTitle = "Launcher test";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LauncherInputWindow : public test::LauncherWindowTest {
 protected:
  LauncherInputWindow() : LauncherWindowTest(kWork) {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    test::write_empty_game(kWork);
  }

  ProcessResult run(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = test::launcher_environment(display, kWork);
    for (const auto& [name, value] : extra) env[name] = value;
    // A launcher that never ends is stopped, so a failure cannot hang the run.
    const std::vector<std::string> args = {"/usr/bin/timeout",
                                           "-s",
                                           "KILL",
                                           "60",
                                           KORVO_LAUNCHER_DRIVER,
                                           KORVO_BUILD_DIR,
                                           (kWork / "settings.ini").string(),
                                           "--config",
                                           (kWork / "game.toml").string()};
    return korvo::test::run_process(args, env, kWork.string());
  }
  // Waits for the window, gives it the keyboard and presses `keys` in turn
  // through the X server's test extension, as a keyboard would.
  void press(const std::string& keys) const {
    ASSERT_EQ(xdotool("search --sync --onlyvisible --name '" + std::string(kTitle) + "' windowfocus --sync"), 0);
    ASSERT_EQ(xdotool("key --delay 150 " + keys), 0);
  }
};

// The launcher prints the screen and the focus after every step.
TEST_F(LauncherInputWindow, AScriptWalksTheMenuAndQuitsFromItsLastItem) {
  struct Step {
    const char* key;
    const char* screen;
    const char* focus;  // null: whatever the panel focuses
  };
  const Step steps[] = {
      {"down", "launcher", "l-controls"},      {"down", "launcher", "l-settings"},
      {"pad:down", "launcher", "l-mods"},      {"down", "launcher", "l-quit"},
      {"down", "launcher", "l-quit"},          {"left", "launcher", "l-quit"},
      {"pad:up", "launcher", "l-mods"},        {"up", "launcher", "l-settings"},
      {"enter", "settings/general", nullptr},  {"e", "settings/controls", nullptr},
      {"pad:lb", "settings/general", nullptr}, {"q", "settings/mods", nullptr},
      {"pad:b", "launcher", "l-settings"},     {"esc", "launcher", "l-quit"},
      {"pad:a", "launcher", "l-quit"},
  };
  std::string keys;
  for (const Step& step : steps) keys += (keys.empty() ? "" : ",") + std::string(step.key);
  const ProcessResult r = run({{"VANTREL_LAUNCHER_KEYS", keys}});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "outcome 1\n") << "the last step quits: no end-of-script line";
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), std::size(steps)) << r.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    char head[64];
    std::snprintf(head, sizeof head, "launcher: key %-12s -> %s, focus ", steps[i].key, steps[i].screen);
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    if (steps[i].focus != nullptr) {
      EXPECT_EQ(lines[i], head + std::string(steps[i].focus));
    }
  }
}

// Real key presses through X: the arrows, Escape, Shift+Tab with the
// event's own Shift, and Alt+Return left to the window.
TEST_F(LauncherInputWindow, RealKeysReachTheMenuThroughTheWindow) {
  const char* const cases[] = {
      "Down Down Down Down Return",  // down the menu to Quit
      "Escape Return",               // back on the page offers Quit
      "shift+Tab Return",            // backwards from Start wraps to Quit
      "alt+Return Down Down Down Down Return",
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    auto running = std::async(std::launch::async, [this] { return run(); });
    press(keys);
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    const ProcessResult r = running.get();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "outcome 1\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace vantrel::frontend
