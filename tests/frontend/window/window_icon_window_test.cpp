// A test port's window icon on both of the program's windows, on the Xvfb
// server: the launcher's and then the game's, in two runs and in one run
// from the launcher into the game, each read back from the X server
// (xprop) and compared with the PNG's pixels (Pillow).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "sample_window.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kHost = KORVO_SAMPLE_VANTREL_ICON;
const fs::path kSample = KORVO_SAMPLE_DIR;

using test::contains;

class WindowIconRun : public test::SampleWindowTest {
 protected:
  WindowIconRun() : SampleWindowTest(kSample, "korvo-window-icon") {}
  // The id of the window whose whole name is `name`; 0 when none appears.
  unsigned long window_id(const std::string& name) {
    return test::find_window(display, "^" + name + "$", dir / "window-id");
  }
  bool icon_matches(unsigned long window, const fs::path& png) {
    const std::string command = std::string("/usr/bin/python3 ") + KORVO_ICON_SCRIPT + " " + display + " " +
                                std::to_string(window) + " " + png.string();
    for (int tries = 0; tries < 20; ++tries) {
      if (std::system(command.c_str()) == 0) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // Pillow makes the icon: 4x3, every pixel its own colour and alpha.
  fs::path make_icon() {
    const fs::path icon = dir / "icon.png";
    const std::string make = "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGBA', (4, 3)); "
                             "im.putdata([(40 * i, 255 - 20 * i, 7 * i, 255 - 9 * i) for i in range(12)]); "
                             "im.save('" + icon.string() + "')\"";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return icon;
  }
  std::map<std::string, std::string> environment(const fs::path& icon, const std::string& launcher_keys) {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["SDL_RENDER_DRIVER"] = "software";
    env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
    env["VANTREL_OVERLAY_KEYS"] = "\x01unset";
    env["VANTREL_LAUNCHER_KEYS"] = launcher_keys;
    env["KORVO_TEST_WINDOW_ICON"] = icon.string();
    return env;
  }
  // Launcher script steps that do nothing for a few seconds (each step on
  // no element), then `last`.
  static std::string idle_then(const std::string& last) {
    std::string keys;
    for (int i = 0; i < 40; ++i) keys += (i ? "," : "") + std::string("click:nowhere");
    return last.empty() ? keys : keys + "," + last;
  }

};

// The launcher alone (its script takes a few steps on no element, then it
// quits), then the game without the launcher.
TEST_F(WindowIconRun, TheLaunchersWindowAndTheGamesCarryThePortsIcon) {
  const fs::path icon = make_icon();
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string title;
  } cases[] = {
      {"launcher", {"--launcher"}, "vantrel"},  // the sample registers no port title
      {"game", {"--window", "--max-seconds", "3"}, "Korvo sample program - Korvo Recomp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> env = environment(icon, idle_then(""));
    std::vector<std::string> args = {kHost, "--config", (kSample / "sample.toml").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto running = std::async(std::launch::async, [&] { return korvo::test::run_process(args, env, dir.string()); });
    const unsigned long window = window_id(c.title);
    EXPECT_NE(window, 0u) << "the window did not appear";
    if (window != 0) {
      EXPECT_TRUE(icon_matches(window, icon));
    }
    const auto r = running.get();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "window icon")) << r.out << r.err;
  }
}

// One run from the launcher into the game: the launcher's window carries
// the icon, Start ends the launcher, and the game's window, made afterwards
// by the same process, carries it too.
TEST_F(WindowIconRun, OneRunCarriesTheIconFromTheLauncherIntoTheGame) {
  const fs::path icon = make_icon();
  const fs::path settings = dir / "settings.ini";
  std::ofstream(settings) << "disc = " << (kSample / "disc.gdi").string() << "\n";
  std::map<std::string, std::string> env = environment(icon, idle_then("pad:start"));
  env["VANTREL_SETTINGS"] = settings.string();
  // X held keeps the sample's window up until the run's time is over.
  const std::vector<std::string> args = {kHost, "--launcher", "--config", (kSample / "sample.toml").string(),
                                         "--press", "x@1:1000000", "--max-seconds", "4"};
  auto running = std::async(std::launch::async, [&] { return korvo::test::run_process(args, env, dir.string()); });
  const unsigned long launcher = window_id("vantrel");  // the sample registers no port title
  EXPECT_NE(launcher, 0u) << "the launcher's window did not appear";
  if (launcher != 0) {
    EXPECT_TRUE(icon_matches(launcher, icon)) << "the launcher's window";
  }
  // Found by its own title: the X server may give it the launcher's id
  // again, since the launcher's connection ended before the game's began.
  const unsigned long game = window_id("Korvo sample program - Korvo Recomp");
  EXPECT_NE(game, 0u) << "the game's window did not appear";
  if (game != 0) {
    EXPECT_TRUE(icon_matches(game, icon)) << "the game's window";
  }
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "launcher: start game\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nsample: start\n")) << r.out;
  EXPECT_FALSE(contains(r.out + r.err, "window icon")) << r.out << r.err;
}

}  // namespace
}  // namespace vantrel::frontend

