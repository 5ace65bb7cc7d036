// The settings panel in the real launcher window on the Xvfb server, driven
// by xdotool's real pointer and keys: a click on the volume bar, arrow steps
// on the focused slider, Apply, and the settings file that results.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher_window_support.h"
#include "process.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kWork = KORVO_PANEL_WINDOW_WORK;

// Where the sound tab puts its volume bar and the Apply button in a
// 1280x720 window (the panel pictures and the layout check fix the layout).
constexpr int kBarLeft = 434, kBarWidth = 220, kBarY = 144;
constexpr int kApplyX = 1143, kApplyY = 649;

class PanelWindow : public test::LauncherWindowTest {
 protected:
  PanelWindow() : LauncherWindowTest(kWork) {}
  // The launcher on the sound tab, stopped after a minute whatever happens.
  std::future<korvo::test::ProcessResult> start() const {
    std::vector<std::string> args = {"/usr/bin/timeout",
                                     "-s",
                                     "KILL",
                                     "60",
                                     KORVO_LAUNCHER_DRIVER,
                                     KORVO_BUILD_DIR,
                                     (kWork / "settings.ini").string(),
                                     "--screen",
                                     "settings/sound"};
    const std::map<std::string, std::string> env = test::launcher_environment(display, kWork);
    return std::async(std::launch::async, [args, env] { return korvo::test::run_process(args, env, kWork.string()); });
  }
};

TEST_F(PanelWindow, TheVolumeSliderFollowsThePointerAndTheArrows) {
  auto launcher = start();
  const unsigned long id =
      test::first_window(display, "--sync --onlyvisible --name 'Launcher test'", kWork / "window-id");
  ASSERT_NE(id, 0u);
  const std::string window = std::to_string(id);
  ASSERT_EQ(xdotool("windowfocus --sync " + window), 0);
  std::this_thread::sleep_for(300ms);  // the first frame is up

  // 44 % along the bar is the nearest ten, 40; the press focuses the row.
  const int x = kBarLeft + kBarWidth * 44 / 100;
  ASSERT_EQ(
      xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(kBarY) + " click 1"), 0);
  std::this_thread::sleep_for(200ms);
  // Right 50, Left 40, Left 30.
  for (const char* key : {"Right", "Left", "Left"}) {
    ASSERT_EQ(xdotool(std::string("key ") + key), 0);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(xdotool("mousemove --window " + window + " " + std::to_string(kApplyX) + " " + std::to_string(kApplyY) +
                    " click 1"),
            0);
  std::this_thread::sleep_for(200ms);
  // Back to the page, back to its Quit, and quit.
  for (const char* key : {"Escape", "Escape", "Return"}) {
    ASSERT_EQ(xdotool(std::string("key ") + key), 0);
    std::this_thread::sleep_for(150ms);
  }
  ASSERT_EQ(launcher.wait_for(30s), std::future_status::ready);
  const korvo::test::ProcessResult result = launcher.get();
  EXPECT_NE(result.out.find("launcher: apply: Applied (" + (kWork / "settings.ini").string() + ")"), std::string::npos)
      << result.out << result.err;
  EXPECT_NE(test::read_text(kWork / "settings.ini").find("volume = 30"), std::string::npos)
      << test::read_text(kWork / "settings.ini");
}

}  // namespace
}  // namespace vantrel::frontend
