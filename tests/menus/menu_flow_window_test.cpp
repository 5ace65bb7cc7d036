// The menu's flows end to end in the launcher window on the Xvfb server:
// the quit question of the real program, Apply writing the settings file
// (read back by a reader of the file's format, not by our code) and a save
// that fails and is retried, and the wheel scrolling the panel's rows
// through real X input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher_window_support.h"
#include "x_client.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kWork = KORVO_FLOW_WORK;

// The value the settings file holds for `key`, as an outside reader sees
// it; empty when the file or the key is missing.
std::string stored(const fs::path& file, const std::string& key) {
  const fs::path out = kWork / "stored";
  const std::string command = "/usr/bin/python3 " KORVO_READ_SETTINGS " '" + file.string() + "' " + key + " > '" +
                              out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  std::string value = test::read_text(out);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string key_line(const std::string& step, const std::string& screen, const std::string& focus) {
  char line[512];
  std::snprintf(line, sizeof line, "launcher: key %-12s -> %s, focus %s\n", step.c_str(), screen.c_str(),
                focus.c_str());
  return line;
}

class MenuFlowWindow : public test::LauncherWindowTest {
 protected:
  MenuFlowWindow() : LauncherWindowTest(kWork) {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(kWork / "shots");
  }
  std::map<std::string, std::string> environment(const std::string& keys) const {
    auto env = test::launcher_environment(display, kWork);
    env["VANTREL_LAUNCHER_KEYS"] = keys;
    return env;
  }
  std::vector<std::string> driver(const fs::path& exe_dir, std::vector<std::string> options) const {
    std::vector<std::string> args = {KORVO_LAUNCHER_DRIVER, exe_dir.string(), settings.string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }

  const fs::path settings = kWork / "settings.ini";
};

// Quit Game asks first; Escape takes the question back with the focus on
// Quit Game again; confirming ends the program with 0.
TEST_F(MenuFlowWindow, QuitAsksAndEscapeTakesTheQuestionBack) {
  const fs::path picture = kWork / "shots" / "question.png";
  const std::vector<std::string> steps = {"click:l-settings", "click:p-quit", "shot:" + picture.string(),
                                          "esc",              "click:p-quit", "click:modal-quit"};
  std::string keys;
  for (const std::string& step : steps) keys += (keys.empty() ? "" : ",") + step;
  test::WatchedProcess program({KORVO_SAMPLE_VANTREL}, environment(keys), kWork);
  EXPECT_EQ(program.wait_exit(), 0) << program.err();
  const std::string out = program.out();
  const std::string opened = "launcher: key click:l-settings -> settings/general, focus ";
  EXPECT_NE(out.find(opened), std::string::npos) << out;
  const std::string rest = out.substr(out.find('\n', out.find(opened)) + 1);
  EXPECT_EQ(rest, key_line("click:p-quit", "settings/general", "modal-cancel") + "launcher: wrote " +
                      picture.string() + "\n" + key_line("shot:" + picture.string(), "settings/general", "modal-cancel") +
                      key_line("esc", "settings/general", "p-quit") +
                      key_line("click:p-quit", "settings/general", "modal-cancel") +
                      key_line("click:modal-quit", "settings/general", "modal-quit"));
  EXPECT_EQ(out.find("script finished"), std::string::npos) << "the confirmation ends the run, not the script";
  test::compare_with_reference(picture, "launcher_window_quit_question.png");
}

// Apply saves the pending choice; a save that fails says so, keeps Apply
// live and keeps the file as it was, and Apply once more saves.
TEST_F(MenuFlowWindow, ApplySavesAndAFailedSaveCanBeRetried) {
  const std::string applied = "launcher: apply: Applied (" + settings.string() + ")\n";
  {
    SCOPED_TRACE("first save");
    test::WatchedProcess launcher(driver(KORVO_BUILD_DIR, {}),
                                  environment("click:l-settings,click:o-frame_timing-exact,click:btn-apply"), kWork);
    EXPECT_EQ(launcher.wait_exit(), 1) << launcher.err();
    EXPECT_NE(launcher.out().find(applied + key_line("click:btn-apply", "settings/general", "btn-apply")),
              std::string::npos)
        << launcher.out();
    EXPECT_EQ(stored(settings, "frame_timing"), "exact");
  }

  // A folder where the save's temporary file goes makes the save fail. The
  // script idles after its picture while the test takes the folder away.
  const fs::path blocker = kWork / "settings.ini.tmp";
  fs::create_directories(blocker);
  const fs::path picture = kWork / "shots" / "failed.png";
  std::string keys = "click:l-settings,click:o-frame_timing-display,click:btn-apply,shot:" + picture.string();
  for (int step = 0; step < 40; ++step) keys += ",wait";
  keys += ",click:btn-apply";
  test::WatchedProcess launcher(driver(KORVO_BUILD_DIR, {}), environment(keys), kWork);
  const std::string failed = "launcher: apply: Could not write the settings file (" + settings.string() + ")\n";
  ASSERT_TRUE(launcher.wait_for("launcher: wrote " + picture.string() + "\n")) << launcher.out() << launcher.err();
  EXPECT_EQ(stored(settings, "frame_timing"), "exact") << "the failed save leaves the file as it was";
  fs::remove_all(blocker);
  EXPECT_EQ(launcher.wait_exit(), 1) << launcher.err();
  const std::string out = launcher.out();
  const size_t failure = out.find(failed);
  ASSERT_NE(failure, std::string::npos) << out;
  EXPECT_NE(out.find(applied, failure), std::string::npos) << "the second Apply saves: " << out;
  EXPECT_EQ(stored(settings, "frame_timing"), "display");
  EXPECT_FALSE(fs::exists(blocker));
  // The message and Apply's emphasis: the save is still owed.
  test::compare_with_reference(picture, "launcher_window_apply_failed.png");
}

// The wheel over the rows scrolls them by three lines of 20 px a notch
// (at 1280x720 a dp is a pixel).
// The landed tabs are shorter than their view at any window size, so the
// rows are made taller in a copy of the frontend folder.
TEST_F(MenuFlowWindow, TheWheelScrollsTheRowsUnderThePointer) {
  const fs::path exe = kWork / "exe";
  fs::create_directories(exe);
  fs::copy(fs::path(KORVO_BUILD_DIR) / "frontend", exe / "frontend", fs::copy_options::recursive);
  std::ofstream(exe / "frontend" / "panel.rcss", std::ios::app) << "\n.orow, .prow { min-height: 300dp; }\n";
  // Idle steps keep the launcher open; the first one says the page is up.
  std::string keys = "wait";
  for (int step = 0; step < 100; ++step) keys += ",wait";
  test::WatchedProcess launcher(driver(exe, {"--screen", "settings/graphics"}), environment(keys), kWork);
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(launcher.wait_for("launcher: key wait")) << launcher.err();
  const unsigned long window = test::first_window(display, "--onlyvisible --name 'Launcher test'", kWork / "window-id");
  ASSERT_NE(window, 0u);

  // The gap above the second row: the first panel-coloured pixel below the
  // rows' top in a column left of the labels, where only row and panel
  // colours show.
  constexpr uint32_t kColumn = 95, kRowsTop = 114, kRowsBottom = 610, kPanel = 0x121722;
  const auto second_row_gap = [&](test::Picture& picture) -> int {
    if (!x.grab(window, picture) || picture.width <= kColumn || picture.height <= kRowsBottom) return -1;
    bool in_row = false;
    for (uint32_t y = kRowsTop; y < kRowsBottom; ++y) {
      const bool row = picture.at(kColumn, y) != kPanel;
      if (in_row && !row) return static_cast<int>(y);
      in_row = in_row || row;
    }
    return -1;
  };
  test::Picture picture;
  const int before = second_row_gap(picture);
  // Two notches still leave the gap in view.
  ASSERT_GT(before, static_cast<int>(kRowsTop) + 120) << "the rows are not where they were drawn";
  ASSERT_EQ(xdotool("mousemove --window " + std::to_string(window) + " 400 400"), 0);
  ASSERT_EQ(xdotool("click --repeat 2 --delay 100 5"), 0);  // two notches down
  int after = before;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (after != before - 120 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
    after = second_row_gap(picture);
  }
  EXPECT_EQ(after, before - 120) << "before " << before;
  ASSERT_EQ(xdotool("click 4"), 0);  // one back up
  while (after != before - 60 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
    after = second_row_gap(picture);
  }
  EXPECT_EQ(after, before - 60) << "before " << before;
  EXPECT_TRUE(x.close(window));
  EXPECT_EQ(launcher.wait_exit(), 1) << launcher.err();
}

}  // namespace
}  // namespace vantrel::frontend
