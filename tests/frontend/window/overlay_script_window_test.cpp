// The overlay's script (VANTREL_OVERLAY_KEYS) in a window run of the sample
// program with the frontend's real documents (korvo-sample-vantrel) on the
// Xvfb server: its steps in order and paced, its screenshot against a
// reviewed picture and against the server's copy of the window, the effects
// of clicks, drags and selects, an unknown step, and the close 5 s after a
// script that left the menu open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <sstream>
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
using test::guest_picture;
using test::panel_in_middle;
using test::Picture;
using test::XClient;

// Each state a scripted run reaches is waited for up to 30 s.
bool eventually(const std::function<bool()>& condition) { return test::eventually(condition, 30s); }

const std::string kHost = KORVO_SAMPLE_VANTREL;
const fs::path kSample = KORVO_SAMPLE_DIR;
const fs::path kReference = fs::path(KORVO_REFERENCE_DIR) / "overlay_script_shot_640x480.png";
const char* const kTitle = "Korvo sample program - Korvo Recomp";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The lines of `text` that begin with `prefix`, in order.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

class OverlayScriptWindowRun : public test::SampleWindowTest {
 protected:
  OverlayScriptWindowRun() : SampleWindowTest(kSample, "korvo-overlay-script", true) {}

  // Runs the program in a window with X held and the script given; the
  // test or the time limit ends the run.
  std::future<korvo::test::ProcessResult> start(const std::string& script, int seconds) {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["VANTREL_OVERLAY_KEYS"] = script;
    env["VANTREL_OVERLAY_PROFILE"] = "1";  // the runner's own times
    const std::vector<std::string> args = {kHost,      "--config", (kSample / "sample.toml").string(),
                                           "--window", "--press",  "x@1:1000000",
                                           "--max-seconds", std::to_string(seconds)};
    return std::async(std::launch::async, [=, this] { return korvo::test::run_process(args, env, dir.string()); });
  }
  unsigned long window_id() { return test::find_window(display, kTitle, dir / "window-id"); }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 30s);
  }
  std::string shot_path() const {
    std::u8string text = (dir / "shot.png").u8string();
    return std::string(text.begin(), text.end());
  }

};

// The runner's times of its steps, from the profile lines.
std::vector<uint64_t> step_times(const std::string& out) {
  std::vector<uint64_t> times;
  for (const std::string& line : lines_with(out, "overlay: script step taken at "))
    times.push_back(std::stoull(line.substr(std::string("overlay: script step taken at ").size())));
  return times;
}

TEST_F(OverlayScriptWindowRun, ThePartsExampleOpensWaitsShootsAndCloses) {
  auto running = start("@300,esc,wait,shot:" + shot_path() + ",esc", 12);
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shot = "shot:" + shot_path();
  const std::vector<std::string> expected = {
      "overlay: script starts at frame 300",
      "overlay: script esc (screen -, focus -)",
      "overlay: opened by Escape",
      "overlay: open",
      "overlay: script wait (screen settings/general, focus o-rumble)",
      "overlay: script " + shot + " (screen settings/general, focus o-rumble)",
      "overlay: wrote " + shot_path() + " (640x480)",
      "overlay: script esc (screen settings/general, focus o-rumble)",
      "overlay: closed",
  };
  std::vector<std::string> said;
  for (const std::string& line : lines_with(r.out, "overlay: ")) {
    if (!contains(line, " renders, ") && !contains(line, "step taken at")) said.push_back(line);
  }
  EXPECT_EQ(said, expected) << r.out;
  const std::vector<uint64_t> times = step_times(r.out);
  ASSERT_EQ(times.size(), 4u) << r.out;
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 150u) << "step " << i;
  EXPECT_FALSE(contains(r.err, "overlay:")) << r.err;

  korvo::png::Image written;
  ASSERT_TRUE(korvo::png::read_file(dir / "shot.png", written, nullptr));
  test::expect_like_reviewed(written.rgba, written.width, written.height, kReference);
}

// The mean colour of each 32x32 block of the screenshot against the same
// part of the window, which shows the frame scaled to its own size: text
// drawn at another size moves a block's mean by a few steps, a shifted or
// missing element by far more.
void expect_like_the_window(const korvo::png::Image& shot, const Picture& window) {
  ASSERT_GT(shot.width, 0u);
  constexpr uint32_t kBlock = 32;
  const double sx = double(window.width) / shot.width, sy = double(window.height) / shot.height;
  double worst = 0;
  for (uint32_t by = 0; by + kBlock <= shot.height; by += kBlock) {
    for (uint32_t bx = 0; bx + kBlock <= shot.width; bx += kBlock) {
      double a[3] = {}, b[3] = {};
      for (uint32_t y = by; y < by + kBlock; ++y) {
        for (uint32_t x = bx; x < bx + kBlock; ++x) {
          const uint32_t p = shot.rgba[size_t{y} * shot.width + x];
          for (int c = 0; c < 3; ++c) a[c] += p >> (8 * c) & 0xFF;  // R, G, B
        }
      }
      const uint32_t x0 = uint32_t(bx * sx), x1 = uint32_t((bx + kBlock) * sx);
      const uint32_t y0 = uint32_t(by * sy), y1 = uint32_t((by + kBlock) * sy);
      for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
          const uint32_t p = window.at(x, y);
          for (int c = 0; c < 3; ++c) b[c] += p >> (16 - 8 * c) & 0xFF;
        }
      }
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(a[c] / double(kBlock * kBlock) - b[c] / double((x1 - x0) * (y1 - y0))));
      }
    }
  }
  EXPECT_LE(worst, 16.0) << "a block of the screenshot is unlike the window";
}

TEST_F(OverlayScriptWindowRun, ClicksAndDragsReachTheMenuAndAScriptLeftOpenClosesOnce) {
  auto running = start("@300,esc,click:tab-graphics,wait,click:tab-general,drag:rumble-slider:40:0,f9,drag:rumble-slider:nan:0,wait,wait,shot:" +
                           shot_path(),
                       40);
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "shot.png"); })) << "no screenshot";
  // The script ended with the menu open: the window shows what the shot holds.
  Picture menu;
  ASSERT_TRUE(steady_grab(x, window, menu, panel_in_middle)) << "the menu did not stay open";
  korvo::png::Image shot;
  ASSERT_TRUE(korvo::png::read_file(dir / "shot.png", shot, nullptr));
  expect_like_the_window(shot, menu);
  // 5 s after the last step the script closes it.
  Picture game;
  EXPECT_TRUE(steady_grab(x, window, game, [](const Picture& p) { return guest_picture(p) && !panel_in_middle(p); }))
      << "the script did not close the menu";
  // Opened by hand afterwards, it stays open past the next 5 s.
  ASSERT_EQ(test::xdotool_to(display, window, "key Escape"), 0);
  ASSERT_TRUE(steady_grab(x, window, menu, panel_in_middle)) << "Escape did not open the menu";
  std::this_thread::sleep_for(6s);
  EXPECT_TRUE(steady_grab(x, window, menu, panel_in_middle)) << "the menu opened by hand was closed";
  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;

  // Each step's line shows the screen and the focus the previous step left.
  const std::vector<std::string> expected = {
      "overlay: script esc (screen -, focus -)",
      "overlay: script click:tab-graphics (screen settings/general, focus o-rumble)",
      "overlay: script wait (screen settings/graphics, focus tab-graphics)",
      "overlay: script click:tab-general (screen settings/graphics, focus tab-graphics)",
      "overlay: script drag:rumble-slider:40:0 (screen settings/general, focus tab-general)",
      "overlay: script f9 (screen settings/general, focus o-rumble)",
      "overlay: script drag:rumble-slider:nan:0 (screen settings/general, focus o-rumble)",
      "overlay: script wait (screen settings/general, focus o-rumble)",
      "overlay: script wait (screen settings/general, focus o-rumble)",
      "overlay: script shot:" + shot_path() + " (screen settings/general, focus o-rumble)",
  };
  std::vector<std::string> steps;
  for (const std::string& line : lines_with(r.out, "overlay: script ")) {
    if (contains(line, " (screen ")) steps.push_back(line);
  }
  EXPECT_EQ(steps, expected) << r.out;
  EXPECT_EQ(count(r.err, "overlay: unknown script step f9\n"), 1u) << r.err;
  EXPECT_EQ(count(r.out, "overlay: script finished with the menu open; resuming\noverlay: closed\n"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "overlay: opened by Escape\n"), 2u) << r.out;
}

// The HUD editor's list through the script, over the sample's HUD (A held,
// a test port that takes its sprites for a HUD): F2 opens it, the select
// step chooses "center" for the first row, S saves the overrides and Escape
// resumes the game; the next run draws that sprite centred.
TEST_F(OverlayScriptWindowRun, TheHudEditorTakesTheScriptsSelectAndSave) {
  std::map<std::string, std::string> env = test::sample_window_env(display, dir);
  // The waits give the paused game time to send the list its first rows.
  env["VANTREL_OVERLAY_KEYS"] = "@120,f2,wait,wait,wait,select:sel-0:center,s,esc";
  const std::vector<std::string> args = {KORVO_SAMPLE_VANTREL_HUD, "--config", (kSample / "sample.toml").string(),
                                         "--window", "--press", "x@1:1000000,a@1:1000000", "--max-seconds", "8"};
  const auto r = korvo::test::run_process(args, env, dir.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "overlay: HUD editor opened by F2 (list)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "hud editor: game paused\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "hud editor: row 0 hud 24,24-40,48 anchor=left override=-1")) << r.out;
  EXPECT_TRUE(contains(r.out, "hud editor: set center at 24,24-40,48\n")) << r.out;
  const std::vector<std::string> saved = lines_with(r.out, "vantrel: HUD overrides saved to ");
  ASSERT_EQ(saved.size(), 1u) << r.out;
  const std::string path = saved[0].substr(std::string("vantrel: HUD overrides saved to ").size());
  EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(contains(r.out, "hud editor: game resumed\noverlay: closed\n")) << r.out;
  EXPECT_FALSE(contains(r.err, "overlay:")) << r.err;

  // The next run, with the same settings folder and no script, reads the
  // override and draws the first digit centred: at 16:9 it moves from
  // x 18-30 to x 98-110 (window pixels twice that).
  env["VANTREL_OVERLAY_KEYS"] = "\x01unset";
  std::vector<std::string> next_args = args;
  next_args.back() = "60";
  auto next = std::async(std::launch::async, [&] { return korvo::test::run_process(next_args, env, dir.string()); });
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.connected());
  const auto yellow = [](uint32_t c) { return (c >> 16) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) < 60; };
  Picture applied;
  EXPECT_TRUE(steady_grab(x, window, applied, [&](const Picture& p) {
    return p.width == 1280 && p.height == 720 && p.at(200, 150) == 0x00ff00 && yellow(p.at(208, 54)) &&
           !yellow(p.at(48, 54));
  })) << "the next run did not centre the digit";
  ASSERT_TRUE(x.close(window));
  const auto second = next.get();
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(contains(second.out, "vantrel: HUD overrides: 0 from the port, 1 from the player\n")) << second.out;
}

}  // namespace
}  // namespace vantrel::frontend
