// The launcher window on the Xvfb server, run as its own process
// (launcher_driver) on SDL's software renderer: the screenshot run's
// pictures against the reviewed ones in data/ (KORVO_WRITE_REFERENCE=1
// rewrites them; look at them before committing), a script of keys, clicks
// and pictures (a picture against the window's grab), the window's icon
// and its close button, and the real program starting with its launcher
// and playing the sample when Start is pressed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher_window_support.h"
#include "process.h"
#include "render/png/png.h"
#include "x_client.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvo::test::ProcessResult;

const std::string kDriver = KORVO_LAUNCHER_DRIVER;
const std::string kProgram = KORVO_SAMPLE_VANTREL;
const fs::path kBuild = KORVO_BUILD_DIR;  // holds the frontend folder
// The pictures' inputs lie in one folder of the build, so that every run
// draws the same paths.
const fs::path kWork = KORVO_LAUNCHER_WORK;

const char* const kTitle = "Launcher test";
const char* const kScreens[] = {"launcher",          "settings-general", "settings-controls",
                                "settings-graphics", "settings-sound",   "settings-mods"};

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool pngcheck(const fs::path& file) {
  return std::system(("pngcheck -q '" + file.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

class LauncherWindow : public test::LauncherWindowTest {
 protected:
  LauncherWindow() : LauncherWindowTest(kWork) {}
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(kWork / "shots");
    test::write_empty_game(kWork);
  }

  std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = test::launcher_environment(display, kWork);
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }
  std::vector<std::string> driver(std::vector<std::string> options) const {
    std::vector<std::string> args = {kDriver, kBuild.string(), (kWork / "settings.ini").string(), "--config",
                                     (kWork / "game.toml").string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  // A launcher that never ends is stopped after a minute, so that a failing
  // test cannot hang the run or leave its window to the next test.
  ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    args.insert(args.begin(), {"/usr/bin/timeout", "-s", "KILL", "60"});
    return korvo::test::run_process(args, environment(std::move(env)), kWork.string());
  }
  std::future<ProcessResult> start(const std::vector<std::string>& args,
                                   std::map<std::string, std::string> env = {}) const {
    return std::async(std::launch::async, [=, this] { return run(args, env); });
  }
  // The window named `title`, once it is shown; 0 when none came.
  unsigned long window_id(const std::string& title) const {
    return test::first_window(display, "--sync --onlyvisible --name '" + title + "'", kWork / "window-id");
  }

  // A key pressed in a window as the player presses it.
  void press(unsigned long window, const std::string& key) const {
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(window)), 0);
    ASSERT_EQ(xdotool("key " + key), 0);
  }
};

using test::compare_with_reference;

TEST_F(LauncherWindow, ScreenshotRunDrawsEveryScreenAsReviewed) {
  // The mods tab's help names the texture folder: a fixed one keeps the
  // picture the same in every build folder.
  write_file(kWork / "settings.ini", "texture_pack = /srv/skimrace/textures\n");
  const auto r = run(driver({"--screenshot", (kWork / "shots" / "ui.png").string()}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "outcome 1\n");
  std::string lines;
  for (const char* screen : kScreens) {
    const fs::path picture = kWork / "shots" / ("ui-" + std::string(screen) + ".png");
    lines += "launcher: wrote " + picture.string() + "\n";
    SCOPED_TRACE(screen);
    ASSERT_TRUE(fs::exists(picture));
    EXPECT_TRUE(pngcheck(picture));
    compare_with_reference(picture, "launcher_window_" + std::string(screen) + ".png");
  }
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(std::distance(fs::directory_iterator(kWork / "shots"), fs::directory_iterator()), 6);
}

// A screen asked for is written to the path itself, at the size asked for,
// the page scaled by height / 720; VANTREL_LAUNCHER_FOCUS shows the focus
// on the element it names, VANTREL_LAUNCHER_PADS the pads it names as
// connected (one pad takes player 1's card; of five, the fifth has none).
TEST_F(LauncherWindow, ScreenshotOfOneScreenWritesTheGivenFile) {
  const struct {
    const char* screen;
    const char* size[2];
    const char* focus;
    const char* pads;
    const char* reference;
  } cases[] = {
      {"launcher", {"1920", "1080"}, "\x01unset", "\x01unset", "launcher_window_launcher_1920x1080.png"},
      {"launcher", {"1280", "720"}, "l-quit", "\x01unset", "launcher_window_launcher_focus_quit.png"},
      {"settings/controls", {"1280", "720"}, "\x01unset", "Wireless Pad", "launcher_window_controls_one_pad.png"},
      {"settings/controls", {"1280", "720"}, "\x01unset", "Pad A;Pad B;Pad C;Pad D;Pad E",
       "launcher_window_controls_five_pads.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    fs::remove_all(kWork / "shots");
    fs::create_directories(kWork / "shots");
    const fs::path picture = kWork / "shots" / "one.png";
    const auto r = run(driver({"--screenshot", picture.string(), "--screen", c.screen, "--size", c.size[0], c.size[1]}),
                       {{"VANTREL_LAUNCHER_FOCUS", c.focus}, {"VANTREL_LAUNCHER_PADS", c.pads}});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "launcher: wrote " + picture.string() + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(kWork / "shots"), fs::directory_iterator()), 1);
    korvo::png::Image image;
    std::string error;
    ASSERT_TRUE(korvo::png::read_file(picture, image, &error)) << error;
    EXPECT_EQ(image.width, static_cast<uint32_t>(std::atoi(c.size[0])));
    EXPECT_EQ(image.height, static_cast<uint32_t>(std::atoi(c.size[1])));
    compare_with_reference(picture, c.reference);
  }
}

// The window's pixel size is the context's: the page drawn after a resize
// is the page a screenshot run draws at that size.
TEST_F(LauncherWindow, AResizedWindowRescalesThePage) {
  const fs::path picture = kWork / "shots" / "resized.png";
  std::string keys;
  for (int step = 0; step < 8; ++step) keys += "wait,";  // time for the resize
  keys += "shot:" + picture.string();
  auto running = start(driver({}), {{"VANTREL_LAUNCHER_KEYS", keys}});
  const unsigned long window = window_id(kTitle);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(xdotool("windowsize --sync " + std::to_string(window) + " 1920 1080"), 0);
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  const ProcessResult r = running.get();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(contains(r.out, "launcher: wrote " + picture.string() + "\n")) << r.out;
  compare_with_reference(picture, "launcher_window_launcher_1920x1080.png");
}

// The first picture that cannot be written fails the run; later screens
// are not drawn.
TEST_F(LauncherWindow, AFailingPictureStopsTheScreenshotRun) {
  fs::create_directories(kWork / "shots" / "ui-settings-general.png");  // a folder where the picture goes
  const auto r = run(driver({"--screenshot", (kWork / "shots" / "ui.png").string()}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "outcome 2: cannot write " + (kWork / "shots" / "ui-settings-general.png").string() + "\n");
  EXPECT_TRUE(fs::exists(kWork / "shots" / "ui-launcher.png"));
  EXPECT_FALSE(fs::exists(kWork / "shots" / "ui-settings-controls.png"));
  EXPECT_FALSE(fs::exists(kWork / "shots" / "ui-settings-mods.png"));
}

// The close button ends the launcher with quit and no message; the window
// carries the port's icon when the port registered one.
TEST_F(LauncherWindow, ClosingTheWindowQuits) {
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  const fs::path icon_file = kWork / "icon.png";
  const std::vector<uint32_t> icon(24 * 16, 0xFF20'40C0u);
  ASSERT_TRUE(korvo::png::write_file(icon_file, icon.data(), 24, 16));
  const struct {
    const char* name;
    std::string icon;
    std::vector<unsigned long> want_header;  // width, height; empty: no icon
  } cases[] = {
      {"no icon", "\x01unset", {}},
      {"icon", icon_file.string(), {24, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto running = start(driver({}), {{"KORVO_TEST_WINDOW_ICON", c.icon}});
    const unsigned long window = window_id(kTitle);
    ASSERT_NE(window, 0u);
    const std::vector<unsigned long> shown = x.icon(window);
    if (c.want_header.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_GE(shown.size(), 2u + 24 * 16);
      EXPECT_EQ(shown[0], c.want_header[0]);
      EXPECT_EQ(shown[1], c.want_header[1]);
      EXPECT_EQ(shown[2] & 0xFFFF'FFFFu, 0xFFC0'4020u) << "ARGB of the icon's first pixel";
    }
    EXPECT_TRUE(x.close(window));
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    const ProcessResult r = running.get();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "outcome 1\n");
    EXPECT_EQ(r.out, "");
  }
}

// Key steps reach the menu as a press and its release; every step prints
// what the menu shows afterwards, recognised or not; the script's end
// quits; a picture step writes the window's context.
TEST_F(LauncherWindow, ScriptRunsItsStepsAndQuitsAtItsEnd) {
  const fs::path picture = kWork / "shots" / "step.png";
  const std::string keys =
      "down,bogus,up,click:nowhere,shot:" + picture.string() + ",shot:" + (kWork / "none" / "x.png").string();
  const auto began = std::chrono::steady_clock::now();
  const auto r = run(driver({}), {{"VANTREL_LAUNCHER_KEYS", keys}});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "launcher: cannot write " + (kWork / "none" / "x.png").string() + "\noutcome 1\n");
  const std::string focus = " -> launcher, focus l-start\n";
  EXPECT_EQ(r.out, "launcher: key down         -> launcher, focus l-controls\n"
                   "launcher: key bogus        -> launcher, focus l-controls\n"
                   "launcher: key up          " + focus + "launcher: key click:nowhere" + focus +
                       "launcher: wrote " + picture.string() + "\nlauncher: key shot:" + picture.string() + focus +
                       "launcher: key shot:" + (kWork / "none" / "x.png").string() + focus +
                       "launcher: script finished without an outcome; quitting\n");
  EXPECT_TRUE(pngcheck(picture));
  // 700 ms before the first step, 150 ms between steps, 1500 ms after the last.
  EXPECT_GE(took, 700ms + 5 * 150ms + 1500ms);
}

// Load Game opens the real open-file dialog (zenity); what the player
// chooses there reaches the menu, a cancel chooses nothing, and a launcher
// closed while the dialog is open ends cleanly, the dialog's later answer
// dropped.
TEST_F(LauncherWindow, LoadGameAsksTheOpenFileDialog) {
  if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zenity";
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  // A real image: the menu checks the chosen disc before it keeps it.
  const fs::path disc = kWork / "my disc.chd";
  fs::copy_file(kBuild / "sample" / "disc.chd", disc, fs::copy_options::overwrite_existing);
  enum class Answer { choose, cancel, leave_open };
  const struct {
    const char* name;
    Answer answer;
    std::string out;
  } cases[] = {
      {"chosen", Answer::choose, "launcher: disc loaded: " + disc.string() + "\n"},
      {"cancelled", Answer::cancel, ""},
      {"left open", Answer::leave_open, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kWork / "settings.ini");  // no disc kept from the case before
    test::FileDialog files(display, kWork);
    auto running = start(driver({}));
    const unsigned long window = window_id(kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_NE(files.open_from(window), 0u);
    if (c.answer == Answer::choose) {
      ASSERT_TRUE(files.choose(disc.string()));
    } else if (c.answer == Answer::cancel) {
      ASSERT_TRUE(files.cancel());
    }
    EXPECT_TRUE(x.close(window));
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    const ProcessResult r = running.get();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "outcome 1\n");
    EXPECT_EQ(r.out, c.out);
    if (c.answer == Answer::leave_open) {
      // Answered after the launcher ended: nothing is left to take it.
      ASSERT_TRUE(files.cancel());
      EXPECT_FALSE(files.showing());
    }
  }
}

// Without zenity SDL has no dialog to show: the player is told why.
TEST_F(LauncherWindow, ADialogThatCannotBeShownIsReported) {
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  fs::create_directories(kWork / "no-programs");
  auto running = start(driver({}), {{"PATH", (kWork / "no-programs").string()}});
  const unsigned long window = window_id(kTitle);
  ASSERT_NE(window, 0u);
  press(window, "Return");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(x.close(window));
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  const ProcessResult r = running.get();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("launcher: cannot show the file dialog: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\noutcome 1\n")) << r.err;
  EXPECT_FALSE(contains(r.out, "disc loaded")) << r.out;
}

// A script's picture is what the window shows at that moment: the same
// size and the same pixels as the X server's copy of the window. Both come
// from the same software renderer, the picture drawn into a texture and the
// window's frame into its surface, so nothing may differ, not even by one.
TEST_F(LauncherWindow, AScriptPictureEqualsTheWindowAsShown) {
  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  const fs::path picture = kWork / "shots" / "shown.png";
  // Down moves the focus mark, so the moment shows more than the first frame.
  auto running = start(driver({}), {{"VANTREL_LAUNCHER_KEYS", "down,shot:" + picture.string()}});
  const unsigned long window = window_id(kTitle);
  ASSERT_NE(window, 0u);
  korvo::png::Image shot;
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::string error;
  while (!korvo::png::read_file(picture, shot, &error) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_GT(shot.width, 0u) << error;
  // The frames after the picture show the same page; the script waits
  // 1500 ms after its last step before it quits.
  std::this_thread::sleep_for(300ms);
  test::Picture shown;
  ASSERT_TRUE(x.grab(window, shown));
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  const ProcessResult r = running.get();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(contains(r.out, "launcher: key down         -> launcher, focus l-controls\n")) << r.out;

  ASSERT_EQ(shown.width, shot.width);
  ASSERT_EQ(shown.height, shot.height);
  size_t differing = 0;
  uint32_t first_x = 0, first_y = 0;
  for (uint32_t y = 0; y < shot.height; ++y) {
    for (uint32_t px = 0; px < shot.width; ++px) {
      const uint32_t rgba = shot.rgba[size_t{y} * shot.width + px];
      const uint32_t rgb = (rgba & 0xFFu) << 16 | (rgba & 0xFF00u) | (rgba >> 16 & 0xFFu);
      if (rgb == shown.at(px, y)) continue;
      if (differing++ == 0) first_x = px, first_y = y;
    }
  }
  EXPECT_EQ(differing, 0u) << "first at " << first_x << "," << first_y;
  // Two empty frames would be equal too.
  EXPECT_NE(std::count(shown.rgb.begin(), shown.rgb.end(), shown.rgb[0]), static_cast<long>(shown.rgb.size()));
}

// Start plays the game with the saved settings: the sample program started
// with its launcher on a settings file that names the sample's disc runs
// the sample to its end in a window. Edits left unapplied are applied first,
// said so, kept in the file and used by the game (a scale of 3 draws the
// 640x480 picture at 1920x1440).
TEST_F(LauncherWindow, StartRunsTheGameFromTheSavedSettings) {
  const fs::path sample = KORVO_SAMPLE_DIR;
  if (!fs::exists(sample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
  const fs::path settings = kWork / "start" / "settings.ini";
  const struct {
    const char* name;
    const char* draft;
    const char* before_start;  // what the launcher prints before it starts the game
    const char* drawing;
    const char* scale;         // the file's scale afterwards; empty: none
  } cases[] = {
      {"saved settings", "\x01unset", "", "drawing at 1280x960\n", ""},
      {"an unapplied edit", "scale=3", "launcher: apply: Applied (", "drawing at 1920x1440\n", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(settings.parent_path());
    fs::create_directories(settings.parent_path());
    write_file(settings, "disc = " + (sample / "disc.gdi").string() + "\n");
    const auto r = run({kProgram, "--launcher", "--config", (sample / "sample.toml").string(), "--max-seconds", "30"},
                       {{"VANTREL_SETTINGS", settings.string()},
                        {"VANTREL_LAUNCHER_KEYS", "pad:start"},
                        {"VANTREL_LAUNCHER_DRAFT", c.draft},
                        {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                        {"LP_NUM_THREADS", "2"},
                        {"KORVO_NO_PIPELINE_CACHE", "1"},
                        // The game's window draws through lavapipe, whose own
                        // leaks are told apart by library name; the slow
                        // unwinding on every allocation would stall its threads.
                        {"LD_PRELOAD",
                         "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so libX11.so.6 libX11-xcb.so.1 libxcb.so.1"},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string started = std::string(c.before_start).empty()
                                    ? "launcher: start game\n"
                                    : std::string(c.before_start) + settings.string() + ")\nlauncher: start game\n";
    EXPECT_TRUE(r.out.starts_with(started + "launcher: key pad:start    -> launcher, focus l-start\n")) << r.out;
    EXPECT_TRUE(contains(r.out, c.drawing)) << r.out;
    EXPECT_TRUE(contains(r.out, "stop: returned from the entry function\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nsample: start\ndata: DATA.BIN 10340 bytes, checksum becd6267\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nsample: done\n")) << r.out;

    const fs::path read = kWork / "start" / "read";
    const auto setting = [&](const std::string& key) {
      const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " " + KORVO_SETTING_READER + " '" +
                                  settings.string() + "' " + key + " > '" + read.string() + "'";
      return std::system(command.c_str()) == 0 ? test::read_text(read) : std::string("(absent)");
    };
    EXPECT_EQ(setting("disc"), (sample / "disc.gdi").string());
    EXPECT_EQ(setting("scale"), std::string(c.scale).empty() ? "(absent)" : c.scale);
  }
}

// The program itself: --launcher-screenshot writes the pictures and exits
// 0; a bare start opens the window, and closing it ends the program with 0.
TEST_F(LauncherWindow, TheProgramStartsWithItsLauncher) {
  const fs::path picture = kWork / "shots" / "program.png";
  auto r = run({kProgram, "--launcher-screenshot", picture.string(), "--launcher-screen", "settings/sound"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "launcher: wrote " + picture.string() + "\n")) << r.out;
  EXPECT_TRUE(pngcheck(picture));

  r = run({kProgram, "--launcher-screenshot", (kWork / "none" / "x.png").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, "launcher: cannot write " + (kWork / "none" / "x-launcher.png").string() + "\n"))
      << r.err;

  test::XClient x(display);
  ASSERT_TRUE(x.connected());
  auto running = start({kProgram});
  const unsigned long window = window_id("^vantrel$");  // the sample registers no port
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(x.close(window));
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "launcher: ")) << r.err;
}

}  // namespace
}  // namespace vantrel::frontend
