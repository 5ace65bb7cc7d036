// The controls in game: korvo-sample-vantrel in a window on the Xvfb server,
// driven by xdotool. A key captured in the menu's keyboard profile is saved,
// the host reloads the file, and the key then holds the sample's X button
// past the end of the --press script, so that the sample keeps playing
// until the key is let go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "menu_pictures.h"
#include "process.h"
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
const char* const kTitle = "Korvo sample program - Korvo Recomp";

// The script holds X for this many guest frames; after them only the
// window's controls hold it, and the sample stops playing once X is up.
constexpr uint64_t kScriptFrames = 900;

// The number after the last `prefix` in `text`; 0 when there is none.
uint64_t last_number_after(const std::string& text, const std::string& prefix) {
  const size_t at = text.rfind(prefix);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + prefix.size(), nullptr, 10);
}


class ControlsWindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
    display = test::xvfb_display();
    if (display.empty()) GTEST_SKIP() << "no X server";
    char name[] = "/tmp/korvo-controls-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Runs the program in a window with its standard output in a file, read
  // while it runs (the host writes it unbuffered).
  std::future<korvo::test::ProcessResult> start(const std::string& press) {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["VANTREL_OVERLAY_KEYS"] = "\x01unset";
    env["KORVO_TEST_OUT"] = out_file().string();
    const std::vector<std::string> args = {
        "/bin/sh", "-c",     "exec \"$0\" \"$@\" > \"$KORVO_TEST_OUT\"", kHost, "--config",
        (kSample / "sample.toml").string(), "--window", "--press", press};
    return std::async(std::launch::async, [=, this] { return korvo::test::run_process(args, env, dir.string()); });
  }
  fs::path out_file() const { return dir / "out.txt"; }
  std::string out() const { return read_file(out_file()); }
  unsigned long window_id() { return test::find_window(display, kTitle, dir / "window-id"); }
  int xdotool(unsigned long window, const std::string& commands) {
    const std::string command = "DISPLAY=" + display + " xdotool windowfocus --sync " + std::to_string(window) +
                                " " + commands + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  // Key names as xdotool spells them, a fifth of a second apart.
  void keys(unsigned long window, const std::string& names) {
    ASSERT_EQ(xdotool(window, "key --delay 200 " + names), 0) << names;
    std::this_thread::sleep_for(300ms);
  }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 30s);
  }

  std::string display;
  fs::path dir;
};

TEST_F(ControlsWindowRun, AKeyCapturedInGameHoldsTheSamplesButton) {
  auto running = start("x@1:" + std::to_string(kScriptFrames));
  XClient x(display);
  ASSERT_TRUE(x.connected());
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  Picture shown;
  ASSERT_TRUE(steady_grab(x, window, shown, guest_picture)) << "the guest's picture never showed";

  // The menu, the controls tab (E), player 1's card (the keyboard, with no
  // pad), X's first box six rows below Analog Up, and J for it.
  keys(window, "Escape");
  ASSERT_TRUE(steady_grab(x, window, shown, panel_in_middle)) << "the menu never showed";
  keys(window, "e Return Down Down Down Down Down Down Return j");
  const fs::path bindings = dir / "share" / "korvo" / "korvo" / "bindings.txt";
  const std::string saved = "controls: saved " + bindings.string() + "\n";
  const std::string reloaded = "bindings: " + bindings.string() + "\n";
  ASSERT_TRUE(eventually([&] { return contains(out(), saved) && contains(out().substr(out().find(saved)), reloaded); },
                         30s))
      << out();
  const std::string text = read_file(bindings);
  EXPECT_TRUE(contains(text, "\n[keyboard]\n")) << text;
  EXPECT_TRUE(contains(text, "\nx = key:J\n")) << text;

  // Escape leaves the profile, Escape again closes the menu.
  keys(window, "Escape Escape");
  ASSERT_TRUE(steady_grab(x, window, shown, guest_picture)) << "the menu did not close";

  // J held past the script's last frame: each F12 says which guest frame
  // the window showed. The sample would have ended at the script's end
  // without J holding X.
  ASSERT_EQ(xdotool(window, "keydown j"), 0);
  const bool past_script = eventually(
      [&] {
        if (running.wait_for(0s) == std::future_status::ready) return true;
        xdotool(window, "key F12");
        return last_number_after(out(), ", guest frame ") > kScriptFrames + 60;
      },
      180s);
  const bool ended_early = running.wait_for(0s) == std::future_status::ready;
  // Let go on the server itself: the window may be gone.
  const std::string release = "DISPLAY=" + display + " xdotool keyup j >/dev/null 2>&1";
  ASSERT_EQ(std::system(release.c_str()), 0);
  EXPECT_TRUE(past_script) << "the run never passed the script's end";
  ASSERT_FALSE(ended_early) << "the run ended while J was held:\n" << out();

  // Letting J go lets X go: the sample leaves its window phase and returns.
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "the sample did not stop when J was let go";
  const korvo::test::ProcessResult r = running.get();
  const std::string said = out();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(said, "stop: returned from the entry function\n")) << said;
  EXPECT_GT(last_number_after(said, "cycles), "), kScriptFrames + 60) << said;  // the guest frames of the run
  // Its serial output: the window phase ended, and then the program.
  EXPECT_TRUE(contains(said, " read back green\nsample: done\n")) << said;
  EXPECT_FALSE(contains(r.err, "controls:")) << r.err;
}

}  // namespace
}  // namespace vantrel::frontend
