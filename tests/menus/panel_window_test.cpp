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

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class PanelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("KORVO_XVFB_STATE");
    std::ifstream in(std::string(state ? state : "") + "/display");
    if (!(in >> display_)) GTEST_SKIP() << "no X server";
    fs::remove_all(kWork);
    fs::create_directories(kWork);
  }
  int xdotool(const std::string& arguments) const {
    return std::system(("DISPLAY=" + display_ + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
  }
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
    const std::map<std::string, std::string> env = test::launcher_environment(display_, kWork);
    return std::async(std::launch::async, [args, env] { return korvo::test::run_process(args, env, kWork.string()); });
  }
  std::string display_;
};

TEST_F(PanelWindow, TheVolumeSliderFollowsThePointerAndTheArrows) {
  auto launcher = start();
  const fs::path id_file = kWork / "window-id";
  ASSERT_EQ(
      std::system(("DISPLAY=" + display_ + " timeout 30 xdotool search --sync --onlyvisible --name 'Launcher test' > " +
                   id_file.string() + " 2>/dev/null")
                      .c_str()),
      0);
  const std::string window = std::to_string(std::stoul("0" + read_file(id_file)));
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
  EXPECT_NE(read_file(kWork / "settings.ini").find("volume = 30"), std::string::npos)
      << read_file(kWork / "settings.ini");
}

}  // namespace
}  // namespace vantrel::frontend
