// The controls in game: korvo-sample-vantrel in a window on the Xvfb server,
// driven by xdotool. A key captured in the menu's keyboard profile is saved,
// the host reloads the file, and the key then holds the sample's X button
// past the end of the --press script, so that the sample keeps playing
// until the key is let go. The tab's Rebind button opens the host's
// CONTROLLER screen over the game (against the screen's reviewed picture),
// and leaving that screen returns to the game.
#include <gtest/gtest.h>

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
#include "render/png/png.h"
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
const fs::path kScreenReference = fs::path(KORVO_BINDINGS_REFERENCE_DIR) / "bindings_screen_keyboard.png";

// The script holds X for this many guest frames; after them only the
// window's controls hold it, and the sample stops playing once X is up.
constexpr uint64_t kScriptFrames = 900;

// The number after the last `prefix` in `text`; 0 when there is none.
uint64_t last_number_after(const std::string& text, const std::string& prefix) {
  const size_t at = text.rfind(prefix);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + prefix.size(), nullptr, 10);
}


class ControlsWindowRun : public test::SampleWindowTest {
 protected:
  ControlsWindowRun() : SampleWindowTest(kSample, "korvo-controls") {}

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
  // Key names as xdotool spells them, a fifth of a second apart.
  void keys(unsigned long window, const std::string& names) {
    ASSERT_EQ(test::xdotool_to(display, window, "key --delay 200 " + names), 0) << names;
    std::this_thread::sleep_for(300ms);
  }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 30s);
  }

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
  ASSERT_EQ(test::xdotool_to(display, window, "keydown j"), 0);
  const bool past_script = eventually(
      [&] {
        if (running.wait_for(0s) == std::future_status::ready) return true;
        test::xdotool_to(display, window, "key F12");
        return last_number_after(out(), ", guest frame ") > kScriptFrames + 60;
      },
      180s);
  const bool ended_early = running.wait_for(0s) == std::future_status::ready;
  // Let go on the server itself: the window may be gone.
  ASSERT_EQ(test::xdotool(display, "keyup j"), 0);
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

// Pixels inside the CONTROLLER screen's panel that differ from the reviewed
// picture by more than the presenter's rounding. The panel is opaque; the
// game's picture around it is not the reviewed one's.
size_t panel_pixels_unlike(const Picture& shown, const korvo::png::Image& reviewed) {
  if (shown.width != reviewed.width || shown.height != reviewed.height) return size_t{560} * 456;
  // The panel at 640x480: 560 by 456 from (40, 12).
  size_t off = 0;
  for (uint32_t y = 12; y < 468; ++y) {
    for (uint32_t x = 40; x < 600; ++x) {
      const uint32_t rgb = shown.at(x, y);
      const uint32_t rgba = reviewed.rgba[size_t{y} * reviewed.width + x];
      const int diffs[] = {int(rgb >> 16 & 0xFF) - int(rgba & 0xFF), int(rgb >> 8 & 0xFF) - int(rgba >> 8 & 0xFF),
                           int(rgb & 0xFF) - int(rgba >> 16 & 0xFF)};
      for (int d : diffs) {
        if (std::abs(d) > 2) {
          ++off;
          break;
        }
      }
    }
  }
  return off;
}

TEST_F(ControlsWindowRun, RebindShowsTheHostsControllerScreenAndReturnsToTheGame) {
  korvo::png::Image reviewed;
  ASSERT_TRUE(korvo::png::read_file(kScreenReference, reviewed, nullptr)) << kScreenReference;
  ASSERT_EQ(reviewed.width, 640u);
  ASSERT_EQ(reviewed.height, 480u);
  auto running = start("x@1:1000000");
  XClient x(display);
  ASSERT_TRUE(x.connected());
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  // The window at the game's own size shows the game's picture, and the
  // screen drawn on it, pixel for pixel.
  ASSERT_EQ(test::xdotool(display, "windowsize --sync " + std::to_string(window) + " 640 480"), 0);
  Picture shown;
  ASSERT_TRUE(steady_grab(x, window, shown, [](const Picture& p) { return p.width == 640 && guest_picture(p); }))
      << "the guest's picture never showed at 640x480";

  // The menu, the controls tab (E) on player 1's card, and the Rebind
  // button below the cards.
  keys(window, "Escape");
  ASSERT_TRUE(steady_grab(x, window, shown, panel_in_middle)) << "the menu never showed";
  keys(window, "e Down Return");
  ASSERT_TRUE(eventually([&] { return contains(out(), "overlay: opening the binding screen\noverlay: closed\n"); },
                         30s))
      << out();
  // The screen's orange header over the game, then its ninth row chosen as
  // in the reviewed picture: it opens on its fourth, the first control.
  ASSERT_TRUE(steady_grab(x, window, shown, [](const Picture& p) {
    return p.width == 640 && p.height == 480 && p.at(320, 20) == 0xEE8B2Du;
  })) << "the CONTROLLER screen never showed";
  keys(window, "Down Down Down Down Down");
  Picture screen;
  EXPECT_TRUE(steady_grab(x, window, screen,
                          [&](const Picture& p) { return p.width == 640 && panel_pixels_unlike(p, reviewed) == 0; }))
      << "the CONTROLLER screen never matched " << kScreenReference << ": " << panel_pixels_unlike(screen, reviewed)
      << " pixels of the panel differ";
  if (HasFailure()) {
    x.grab(window, screen);
    std::vector<uint32_t> words(screen.rgb.size());
    for (size_t i = 0; i < words.size(); ++i) {
      const uint32_t rgb = screen.rgb[i];
      words[i] = 0xFF00'0000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    const fs::path kept = fs::path(::testing::TempDir()) / "controller_screen_in_game.png";
    korvo::png::write_file(kept, words.data(), screen.width, screen.height);
    ADD_FAILURE() << "the screen as shown: " << kept;
  }

  // Escape leaves the screen and the game shows again.
  keys(window, "Escape");
  EXPECT_TRUE(steady_grab(x, window, shown, guest_picture)) << "the game did not come back";
  ASSERT_TRUE(x.close(window));
  const korvo::test::ProcessResult r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(out(), "stop: the window was closed\n")) << out();
  EXPECT_FALSE(contains(r.err, "overlay:")) << r.err;
}

}  // namespace
}  // namespace vantrel::frontend
