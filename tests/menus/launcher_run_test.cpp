// One launcher run inside the test's own process, on the Xvfb server: a
// run, finished or failed in its set-up, leaves SDL and the UI layer as it
// found them, so that the game's window and the overlay can start them
// again, and a subsystem the host had started stays started.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/arguments.h"
#include "frontend/settings.h"
#include "menus/launcher.h"
#include "temp_folder.h"
#include "ui/ui.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild = KORVO_BUILD_DIR;  // holds the frontend folder

constexpr SDL_InitFlags kLauncherSystems = SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK;

class LauncherRunInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("KORVO_XVFB_STATE");
    std::ifstream in(std::string(state ? state : "") + "/display");
    std::string display;
    if (!(in >> display)) GTEST_SKIP() << "no X server";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    unsetenv("VANTREL_LAUNCHER_DRAFT");
    unsetenv("VANTREL_LAUNCHER_PADS");
    unsetenv("VANTREL_LAUNCHER_FOCUS");
    settings.load(dir / "settings.ini");
    options.settings = &settings;
    options.exe_dir = kBuild;
    options.screenshot = dir / "ui.png";
    options.screen = "launcher";
  }

  korvo::test::TempFolder dir;
  Settings settings;
  LauncherOptions options;
};

TEST_F(LauncherRunInProcess, EveryRunReleasesWhatItStarted) {
  // A frontend folder with the fonts but without the page.
  const fs::path no_page = dir / "no_page";
  fs::create_directories(no_page / "frontend");
  fs::create_directory_symlink(kBuild / "frontend" / "fonts", no_page / "frontend" / "fonts");
  const struct {
    const char* name;
    fs::path exe_dir;
    int outcome;
    std::string error;
  } cases[] = {
      {"pictures written", kBuild, 1, ""},
      {"no fonts", dir.path(), 2, "cannot load font " + (dir / "frontend" / "fonts" / "Inter-Regular.ttf").string()},
      {"no page", no_page, 2, "cannot read " + (no_page / "frontend" / "launcher.rml").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.exe_dir = c.exe_dir;
    std::string error;
    EXPECT_EQ(run_launcher(options, &error), c.outcome);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(SDL_WasInit(kLauncherSystems), 0u);
    EXPECT_FALSE(ui::is_initialised());
  }
  EXPECT_TRUE(fs::exists(dir / "ui.png"));
}

TEST_F(LauncherRunInProcess, SubsystemsTheHostStartedStayStarted) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
  std::string error;
  EXPECT_EQ(run_launcher(options, &error), 1) << error;
  EXPECT_EQ(SDL_WasInit(kLauncherSystems), SDL_INIT_JOYSTICK);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  EXPECT_EQ(SDL_WasInit(kLauncherSystems), 0u);
  // And the layer starts again for whoever comes next.
  EXPECT_TRUE(ui::initialise());
  ui::shutdown();
}

// The layer's warnings and errors reach standard error with the launcher's
// prefix; its notes are dropped.
TEST_F(LauncherRunInProcess, TheLayersWarningsArePrintedAndItsNotesDropped) {
  const fs::path exe = dir / "warned";
  fs::create_directories(exe / "frontend");
  fs::create_directory_symlink(kBuild / "frontend" / "fonts", exe / "frontend" / "fonts");
  std::ofstream(exe / "frontend" / "bad.rcss") << "div { no-such-property: 1; }\n";
  // A sheet linked twice is a note.
  std::ofstream(exe / "frontend" / "launcher.rml")
      << "<rml><head><link type=\"text/rcss\" href=\"bad.rcss\"/><link type=\"text/rcss\" href=\"bad.rcss\"/>"
         "</head><body><div id=\"page\"></div></body></rml>";
  options.exe_dir = exe;
  std::string error;
  testing::internal::CaptureStderr();
  const int outcome = run_launcher(options, &error);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, 1) << error;
  EXPECT_TRUE(err.starts_with("launcher: ")) << err;
  EXPECT_NE(err.find("bad.rcss:1: "), std::string::npos) << err;
  EXPECT_EQ(err.find("linked again"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}


// Keys the player presses as the window appears, before its first frame,
// act on the page: they are not taken while the page is still empty.
TEST_F(LauncherRunInProcess, KeysPressedBeforeTheFirstFrameReachThePage) {
  options.screenshot.clear();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
  // Down to Quit, then Return.
  for (SDL_Keycode key : {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) {
    for (bool down : {true, false}) {
      SDL_Event event{};
      event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
      event.key.key = key;
      event.key.down = down;
      ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    }
  }
  // Were the keys lost, the run would wait for more: the first frame ends it.
  bool drawn = false;
  options.first_frame = [&drawn] {
    drawn = true;
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  };
  std::string error;
  EXPECT_EQ(run_launcher(options, &error), 1) << error;
  EXPECT_FALSE(drawn) << "the keys did not reach the page";
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace vantrel::frontend
