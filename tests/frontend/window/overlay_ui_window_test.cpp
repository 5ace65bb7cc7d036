// The sample program with the frontend and its real documents
// (korvo-sample-vantrel) in a window on the Xvfb server, driven by xdotool:
// Escape opens the in-game menu over the game's picture (against a reviewed
// grab), a click and a key turn the tabs, F1 shows the HUD editor, the window's new size lays the menu out again,
// Apply reaches the running game and Quit Game ends the run, as a missing
// font does once the menu is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "menu_pictures.h"
#include "render/png/png.h"
#include "reviewed_grab.h"
#include "sample_window.h"
#include "steady_grab.h"
#include "x_client.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::contains;
using test::eventually;
using test::guest_picture;
using test::panel_in_middle;
using test::Picture;
using test::read_file;
using test::XClient;

const std::string kHost = KORVO_SAMPLE_VANTREL;
const fs::path kSample = KORVO_SAMPLE_DIR;
const fs::path kReference = fs::path(KORVO_REFERENCE_DIR) / "overlay_menu_in_game_960x720.png";
const char* const kTitle = "Korvo sample program - Korvo Recomp";

class OverlayUiWindowRun : public test::SampleWindowTest {
 protected:
  OverlayUiWindowRun() : SampleWindowTest(kSample, "korvo-overlay-ui") {}

  // Runs the program in a window with X held for far longer than a test
  // takes; the test ends the run.
  std::future<korvo::test::ProcessResult> start() {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["VANTREL_OVERLAY_KEYS"] = "\x01unset";
    const std::vector<std::string> args = {kHost,      "--config", (kSample / "sample.toml").string(),
                                           "--window", "--press",  "x@1:1000000"};
    return std::async(std::launch::async, [=, this] { return korvo::test::run_process(args, env, dir.string()); });
  }
  unsigned long window_id() { return test::find_window(display, kTitle, dir / "window-id"); }
  // Key names as xdotool spells them, a fifth of a second apart.
  void keys(unsigned long window, const std::string& names) {
    ASSERT_EQ(test::xdotool_to(display, window, "key --delay 200 " + names), 0) << names;
    std::this_thread::sleep_for(300ms);
  }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 20s);
  }
  // Starts the run and opens the menu over the guest's picture.
  void open_menu(XClient& x, unsigned long& window, Picture& menu) {
    window = window_id();
    ASSERT_NE(window, 0u) << "the window did not appear";
    ASSERT_TRUE(x.connected());
    Picture game;
    ASSERT_TRUE(steady_grab(x, window, game, guest_picture)) << "the guest's picture never showed";
    keys(window, "Escape");
    ASSERT_TRUE(steady_grab(x, window, menu, panel_in_middle)) << "the menu never showed";
  }
  std::string settings_file() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().filename() == "settings.ini") return read_file(entry.path());
    return "";
  }

};


TEST_F(OverlayUiWindowRun, EscapeOpensTheMenuOverTheGameAndTheTabsTurn) {
  auto running = start();
  XClient x(display);
  unsigned long window = 0;
  Picture menu;
  open_menu(x, window, menu);
  if (HasFatalFailure()) return;

  test::expect_like_reviewed(menu, kReference);

  // A click on the Graphics tab: the pointer's window point reaches the
  // page through the window's id and density that the host handed over.
  // The pointer moves while the menu shows (it may rest there from an
  // earlier run), then clicks.
  const std::string move = "mousemove --window " + std::to_string(window);
  ASSERT_EQ(test::xdotool(display, move + " 5 300 sleep 0.2 " + move + " 367 68 sleep 0.2 click 1"), 0);
  Picture graphics;
  EXPECT_TRUE(steady_grab(x, window, graphics, [&](const Picture& p) { return panel_in_middle(p) && !(p == menu); }))
      << "the click did not turn the tab";
  // E turns to the next tab; Escape backs out and the game shows again.
  keys(window, "e");
  Picture next_tab;
  EXPECT_TRUE(steady_grab(x, window, next_tab,
                          [&](const Picture& p) { return panel_in_middle(p) && !(p == menu) && !(p == graphics); }));
  keys(window, "Escape");
  Picture game;
  EXPECT_TRUE(steady_grab(x, window, game, guest_picture)) << "the menu did not close";
  // F1 shows the HUD editor in the same context; Escape closes it.
  keys(window, "F1");
  Picture editor;
  EXPECT_TRUE(steady_grab(x, window, editor, [&](const Picture& p) { return p.width > 0 && !(p == game); }))
      << "the HUD editor never showed";
  keys(window, "Escape");
  EXPECT_TRUE(steady_grab(x, window, game, guest_picture)) << "the HUD editor did not close";

  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "overlay: opened by Escape\noverlay: open\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "overlay: closed\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "overlay: HUD editor opened by F1\noverlay: HUD editor open\n")) << r.out;
  EXPECT_FALSE(contains(r.err, "overlay:")) << r.err;
}

TEST_F(OverlayUiWindowRun, ANewWindowSizeLaysTheMenuOutAgain) {
  auto running = start();
  XClient x(display);
  unsigned long window = 0;
  Picture menu;
  open_menu(x, window, menu);
  if (HasFatalFailure()) return;
  ASSERT_EQ(test::xdotool(display, "windowsize --sync " + std::to_string(window) + " 1280 720"), 0);
  Picture wide;
  EXPECT_TRUE(steady_grab(x, window, wide, [](const Picture& p) { return p.width == 1280 && panel_in_middle(p); }))
      << "no menu at the new size";
  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(OverlayUiWindowRun, ApplyReachesTheRunningGameAndQuitGameEndsTheRun) {
  auto running = start();
  XClient x(display);
  unsigned long window = 0;
  Picture menu;
  open_menu(x, window, menu);
  if (HasFatalFailure()) return;
  // The focus starts on the rumble row: one step down, then to Apply.
  keys(window, "Left Down Down Down Return");
  EXPECT_TRUE(eventually([&] { return contains(settings_file(), "rumble = 90"); }, 20s)) << settings_file();
  // Up to the tabs, right along them to Quit Game, and Quit in its question.
  keys(window, "Up Up Up Up Right Right Right Right Right Return");
  keys(window, "Left Return");
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "vantrel: applied in game: aspect original, hud on/edges, rumble 90%")) << r.out;
  EXPECT_TRUE(contains(r.out, "overlay: exit game\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "stop: the window was closed\n")) << r.out;
}

// The program in a folder of its own whose frontend folder lacks a font:
// Escape asks for the menu, whose set-up fails on the font, and the run
// ends as a quit does. The program is linked into the folder, since the
// frontend folder is looked up beside the running file.
TEST_F(OverlayUiWindowRun, AMissingFontEndsTheRunWhenTheMenuIsAskedFor) {
  const fs::path program = dir / "program";
  fs::create_directories(program);
  const fs::path host = program / fs::path(kHost).filename();
  std::error_code error;
  fs::create_hard_link(kHost, host, error);
  if (error) fs::copy_file(kHost, host);
  fs::copy(fs::path(kHost).parent_path() / "frontend", program / "frontend", fs::copy_options::recursive);
  const fs::path font = program / "frontend" / "fonts" / "Inter-Bold.ttf";
  ASSERT_TRUE(fs::remove(font));

  std::map<std::string, std::string> env = test::sample_window_env(display, dir);
  env["VANTREL_OVERLAY_KEYS"] = "@60,esc";
  const auto r = korvo::test::run_process({host.string(), "--config", (kSample / "sample.toml").string(), "--window",
                                           "--press", "x@1:1000000", "--max-seconds", "60"},
                                          env, dir.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "overlay: cannot load font " + font.string() + "\n")) << r.err;
  EXPECT_TRUE(contains(r.out, "overlay: opened by Escape\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "overlay: open\n")) << r.out;
  // The host's quit, as Quit Game ends a run.
  EXPECT_TRUE(contains(r.out, "stop: the window was closed\n")) << r.out;
}

}  // namespace
}  // namespace vantrel::frontend
