// The launcher's open-file dialog for real: SDL's zenity dialog on the
// Xvfb server, answered by xdotool as a player would, cancelled, missing,
// and answered after the launcher gave it up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "menus/launcher_dialog.h"
#include "x_display.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zenity";
    display = test::xvfb_display();
    if (display.empty()) GTEST_SKIP() << "no X server";
    char name[] = "/tmp/korvo-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // zenity's settings and recent files stay in the test's folder.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window = SDL_CreateWindow("dialog test", 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    earlier = visible_dialogs();
  }
  void TearDown() override {
    // A dialog a failed test left open would take the next test's keys.
    if (shown != 0) xdotool("windowkill " + std::to_string(shown));
    if (window) SDL_DestroyWindow(window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!dir.empty()) fs::remove_all(dir);
  }

  int xdotool(const std::string& arguments) { return test::xdotool(display, arguments); }
  // The zenity windows shown now.
  std::set<unsigned long> visible_dialogs() {
    const std::vector<unsigned long> ids =
        test::search_windows(display, "--onlyvisible --class zenity", dir / "dialog-ids");
    return {ids.begin(), ids.end()};
  }
  // The dialog this test opened, once it is shown: a window no earlier
  // dialog left; 0 when none came.
  unsigned long dialog_window() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      for (unsigned long id : visible_dialogs()) {
        if (earlier.count(id) != 0) continue;
        shown = id;
        // Mapped is not yet ready: keys sent at once may be lost.
        std::this_thread::sleep_for(1s);
        return shown;
      }
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }
  // Waits for an answer while pumping SDL's events, as the launcher's loop
  // does.
  std::optional<DiscDialog::Answer> wait_answer(DiscDialog& dialog, std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      SDL_PumpEvents();
      if (auto answer = dialog.take()) return answer;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  // Types a path into the dialog's location field and confirms it.
  void choose(unsigned long dialog, const std::string& path) {
    const std::string id = std::to_string(dialog);
    ASSERT_EQ(xdotool("windowfocus --sync " + id), 0);
    ASSERT_EQ(xdotool("key ctrl+l"), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(xdotool("type --delay 20 '" + path + "'"), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(xdotool("key Return"), 0);
  }

  std::string display;
  fs::path dir;
  SDL_Window* window = nullptr;
  std::set<unsigned long> earlier;  // dialogs shown before this test's
  unsigned long shown = 0;  // the dialog's window, once one was found
};

TEST_F(DialogRun, TheChosenFileIsTheAnswer) {
  const fs::path disc = dir / "my disc.gdi";
  std::ofstream(disc) << "1\n";
  DiscDialog dialog;
  dialog.show(window, dir.string());
  ASSERT_NE(dialog_window(), 0u);
  choose(shown, disc.string());
  const auto answer = wait_answer(dialog);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, disc.string());
  EXPECT_FALSE(answer->failed);
  EXPECT_FALSE(dialog.take().has_value()) << "an answer is taken once";
}

TEST_F(DialogRun, CancellingAnswersWithNoPath) {
  DiscDialog dialog;
  dialog.show(window, "");
  ASSERT_NE(dialog_window(), 0u);
  ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(shown)), 0);
  ASSERT_EQ(xdotool("key Escape"), 0);
  const auto answer = wait_answer(dialog);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, "");
  EXPECT_FALSE(answer->failed);
}

// Without zenity SDL cannot show a dialog: that is an error with SDL's
// reason, never a cancel.
TEST_F(DialogRun, NoDialogProgramIsAFailureWithSdlsReason) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::create_directories(dir / "empty");
  setenv("PATH", (dir / "empty").c_str(), 1);
  DiscDialog dialog;
  dialog.show(window, "");
  const auto answer = wait_answer(dialog);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->failed);
  EXPECT_NE(answer->error, "");
  EXPECT_EQ(answer->path, "");
}

// The launcher may end with the dialog still open: the answer that comes
// later finds the launcher's side given up and is dropped (AddressSanitizer
// watches the shared state).
TEST_F(DialogRun, AnAnswerAfterTheLauncherEndedIsDropped) {
  const fs::path disc = dir / "late.cue";
  std::ofstream(disc) << "FILE\n";
  {
    DiscDialog dialog;
    dialog.show(window, dir.string());
    ASSERT_NE(dialog_window(), 0u);
  }
  choose(shown, disc.string());
  // The dialog closes once it answered.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (visible_dialogs().count(shown) != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(visible_dialogs().count(shown), 0u) << "the dialog is gone";
  std::this_thread::sleep_for(500ms);  // time for SDL's callback
}

}  // namespace
}  // namespace vantrel::frontend

// SDL is built without frame pointers: only the slow unwinder reaches the
// SDL function the leak suppressions name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
