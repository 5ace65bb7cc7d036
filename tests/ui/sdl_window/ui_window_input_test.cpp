// Real input end to end: the demo program (ui_window_demo.cpp) shows its
// page in an SDL window on the Xvfb fixture's server, xdotool moves the
// pointer, clicks, turns the wheel and types, and the demo's transcript must
// read exactly as the page's events should. The X server's copy of the
// window then shows the list scrolled and the buttons in their :hover and
// :focus styles, as known pixels and as the reviewed picture in
// tests/ui/data/sdl_window/ (KORVO_WRITE_REFERENCE=1 rewrites it; look at it
// before committing).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_process.h"
#include "render/png/png.h"
#include "x_client.h"

namespace vantrel::ui::window_demo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using frontend::test::Picture;
using frontend::test::XClient;

// The machine is shared and the tests may run under the sanitizers.
constexpr auto kLineWait = 60s;
// Where the pointer waits while the window appears: outside it.
const char* const kParkPointer = "mousemove --sync 1910 1070";

// The sheet's colours (demo_page.rml), 0x00RRGGBB as the X server gives them.
constexpr uint32_t kBody = 0x101418, kButton = 0x2a3342, kHover = 0x3070d0, kFocus = 0xffc040;
constexpr uint32_t kListEven = 0x161b24, kListOdd = 0x1d2330, kTrack = 0x202838, kSlider = 0x58b4ff;

// As korvo::png keeps pixels: R in the low byte, opaque.
uint32_t rgba_of(uint32_t rgb) { return 0xFF00'0000u | (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

class UiWindowDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("KORVO_XVFB_STATE");
    std::ifstream in(std::string(state ? state : "") + "/display");
    if (!(in >> display)) GTEST_SKIP() << "no X server from the Xvfb fixture";
    char name[] = "/tmp/korvo-ui-window-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    ASSERT_NO_FATAL_FAILURE(xdotool(kParkPointer));
    demo = std::make_unique<DemoProcess>(
        std::vector<std::string>{KORVO_UI_WINDOW_DEMO, KORVO_FRONTEND_PARENT, KORVO_UI_WINDOW_DATA "/demo_page.rml"},
        std::map<std::string, std::string>{
            {"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", "software"}},
        dir / "stderr.txt");
    ASSERT_TRUE(demo->started());
    ASSERT_TRUE(demo->wait_for([](const std::string& line) { return line.starts_with("ready "); }, kLineWait))
        << demo->text() << demo->error_output();
    // Showing the page focused its document; nothing else reached it before
    // it was ready, since the pointer was away.
    ASSERT_EQ(demo->lines().size(), 2u) << demo->text();
    EXPECT_EQ(demo->lines()[0], "focus body");
    const std::string& ready = demo->lines()[1];
    EXPECT_NE(ready.find(" renderer=software size=560x360"), std::string::npos) << ready;
    window = std::stoul(ready.substr(ready.find("window=") + 7));
    ASSERT_NE(window, 0u) << ready;
    seen = 2;
    // Keys go to the window with the X server's focus.
    ASSERT_NO_FATAL_FAILURE(xdotool("windowfocus --sync " + std::to_string(window)));
  }
  void TearDown() override {
    demo.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  void xdotool(const std::string& args) {
    const std::string command = "DISPLAY=" + display + " timeout 60 xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
  }
  // xdotool's pointer moves, relative to the window.
  std::string move(int x, int y) {
    return "mousemove --window " + std::to_string(window) + " --sync " + std::to_string(x) + " " + std::to_string(y);
  }

  // Sends the action, waits for as many lines as it should bring and checks
  // them; a line too many shows at the start of the next step.
  void step(const std::string& action, const std::vector<std::string>& expected) {
    ASSERT_NO_FATAL_FAILURE(xdotool(action));
    const bool arrived = demo->wait_for_count(seen + expected.size(), kLineWait);
    const std::vector<std::string> got(demo->lines().begin() + static_cast<long>(seen), demo->lines().end());
    ASSERT_TRUE(arrived) << action << ": only\n" << joined(got) << "instead of\n" << joined(expected)
                         << demo->error_output();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected)
        << action;
    seen += expected.size();
  }

  // The demo ended as it should: exit code 0, no line more than the steps
  // wanted, and the layer had nothing to complain about.
  void expect_clean_end() {
    EXPECT_EQ(demo->wait_exit(kLineWait), 0) << demo->error_output();
    EXPECT_EQ(demo->lines().size(), seen) << demo->text();
    EXPECT_EQ(demo->error_output(), "");
  }

  // A grab that `wanted` accepts and that the next one, a tenth of a second
  // later, shows again: the frame after the last input is on screen.
  bool steady_grab(XClient& x, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    const auto until = std::chrono::steady_clock::now() + kLineWait;
    Picture previous;
    while (std::chrono::steady_clock::now() < until) {
      Picture now;
      if (x.grab(window, now) && now == previous && wanted(now)) {
        out = std::move(now);
        return true;
      }
      previous = std::move(now);
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string display;
  fs::path dir;
  std::unique_ptr<DemoProcess> demo;
  unsigned long window = 0;
  size_t seen = 0;  // transcript lines checked so far, the ready line's included
};

struct Pixel {
  const char* what;
  uint32_t x, y, rgb;
};

void expect_pixels(const Picture& picture, const std::vector<Pixel>& pixels) {
  for (const Pixel& p : pixels) {
    EXPECT_EQ(picture.at(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y << std::hex << ": 0x"
                                           << picture.at(p.x, p.y) << " instead of 0x" << p.rgb;
  }
}

// The reviewed picture, or a new one under KORVO_WRITE_REFERENCE=1.
void expect_reference(const Picture& picture, const std::string& name) {
  std::vector<uint32_t> rgba(picture.rgb.size());
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = rgba_of(picture.rgb[i]);
  const fs::path reference = fs::path(KORVO_UI_WINDOW_REFERENCE) / name;
  if (std::getenv("KORVO_WRITE_REFERENCE") != nullptr) {
    fs::create_directories(reference.parent_path());
    ASSERT_TRUE(korvo::png::write_file(reference, rgba.data(), picture.width, picture.height));
    GTEST_SKIP() << "wrote " << reference;
  }
  korvo::png::Image expected;
  std::string error;
  ASSERT_TRUE(korvo::png::read_file(reference, expected, &error)) << error;
  if (expected.width != picture.width || expected.height != picture.height || expected.rgba != rgba) {
    const fs::path actual = fs::path(::testing::TempDir()) / ("actual_" + name);
    korvo::png::write_file(actual, rgba.data(), picture.width, picture.height);
    FAIL() << "the window differs from " << reference << "; this run's picture is " << actual;
  }
}

TEST_F(UiWindowDemo, PointerWheelAndKeysReachThePageAndItsPictureShowsThem) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
      {move(60, 76), {"mouseover start"}},
      {move(96, 132), {"mouseover options"}},
      // A press focuses the button; the click follows the release.
      {"click 1",
       {"mousedown options button=0 mouse_x=96 mouse_y=132", "focus options",
        "mouseup options button=0 mouse_x=96 mouse_y=132", "click options button=0 mouse_x=96 mouse_y=132"}},
      // Over the list, each notch scrolls three lines of 20 px, and the row
      // that moved under the pointer takes the hover. The pointer stays 2 px
      // or more away from every row's edge at every offset these reach.
      {move(300, 102), {"mouseover row-2"}},
      {"click 5", {"scroll list delta=1 scroll_top=60", "mouseover row-4"}},
      {"click 5", {"scroll list delta=1 scroll_top=120", "mouseover row-6"}},
      {"click 4", {"scroll list delta=-1 scroll_top=60", "mouseover row-4"}},
      {"click 5", {"scroll list delta=1 scroll_top=120", "mouseover row-6"}},
      // A modifier held during a click comes with the pointer's events; a
      // press on what cannot take focus gives it to the document.
      {"keydown shift click 1 keyup shift",
       {"mousedown row-6 button=0 mouse_x=300 mouse_y=102 mods=shift", "focus body",
        "mouseup row-6 button=0 mouse_x=300 mouse_y=102 mods=shift",
        "click row-6 button=0 mouse_x=300 mouse_y=102 mods=shift"}},
      // Tab from the document takes the first button, Shift+Tab goes back.
      {"key Tab", {"keydown body key_identifier=70", "focus start"}},
      {"key Tab", {"keydown start key_identifier=70", "focus options"}},
      {"key shift+Tab", {"keydown options key_identifier=70 mods=shift", "focus start"}},
      // Return and Space click the focused button, without a position.
      {"key Return", {"keydown start key_identifier=72", "click start button=0"}},
      {"key space", {"keydown start key_identifier=1", "click start button=0"}},
      // Keys with modifiers; the modifier keys alone are not passed on.
      {"key ctrl+a ctrl+shift+z alt+5 h F5 Escape Up",
       {"keydown start key_identifier=12 mods=ctrl", "keydown start key_identifier=37 mods=ctrl+shift",
        "keydown start key_identifier=7 mods=alt", "keydown start key_identifier=19",
        "keydown start key_identifier=111", "keydown start key_identifier=81", "keydown start key_identifier=91"}},
      // Start keeps the focus while the pointer hovers Options.
      {move(96, 132), {"mouseover options"}},
  };
  for (const auto& [action, lines] : steps) ASSERT_NO_FATAL_FAILURE(step(action, lines)) << action;

  XClient x(display);
  ASSERT_TRUE(x.connected());
  Picture picture;
  ASSERT_TRUE(steady_grab(x, picture, [](const Picture& p) {
    return p.width == 560 && p.height == 360 && p.at(24, 120) == kHover && p.at(17, 57) == kFocus;
  })) << "the hovered and focused buttons never showed";
  expect_pixels(picture, {
                             {"page", 5, 350, kBody},
                             {"focused start's border", 17, 57, kFocus},
                             {"focused start's background", 24, 64, kButton},
                             {"hovered options' border", 17, 113, kButton},
                             {"hovered options' background", 24, 120, kHover},
                             {"quit's border", 17, 169, kButton},
                             {"quit's background", 24, 176, kButton},
                             // Scrolled by 120: row 5 ends 20 px into the list, row 6 follows.
                             {"row 5", 204, 74, kListOdd},
                             {"row 6", 204, 78, kListEven},
                             {"row 7", 204, 106, kListOdd},
                             // The 70 px slider 30 px down its track.
                             {"track above the slider", 514, 84, kTrack},
                             {"slider", 514, 88, kSlider},
                             {"slider", 514, 154, kSlider},
                             {"track below the slider", 514, 158, kTrack},
                         });
  expect_reference(picture, "scrolled_focus_hover.png");

  step(move(96, 188) + " click 1",
       {"mouseover quit", "mousedown quit button=0 mouse_x=96 mouse_y=188", "focus quit",
        "mouseup quit button=0 mouse_x=96 mouse_y=188", "click quit button=0 mouse_x=96 mouse_y=188",
        "quit: the quit button"});
  expect_clean_end();
}

TEST_F(UiWindowDemo, FloodsOfWheelTurnsAndTabsAreEachHandledAndClosingTheWindowEndsTheDemo) {
  step(move(300, 102), {"mouseover row-2"});
  // Twenty notches as fast as xdotool sends them: each scrolls 60 px until
  // the list's end (1120 px of rows in 280) holds it at 840.
  const std::vector<std::string> wheel = {
      "scroll list delta=1 scroll_top=60",  "mouseover row-4",  "scroll list delta=1 scroll_top=120", "mouseover row-6",
      "scroll list delta=1 scroll_top=180", "mouseover row-9",  "scroll list delta=1 scroll_top=240", "mouseover row-11",
      "scroll list delta=1 scroll_top=300", "mouseover row-13", "scroll list delta=1 scroll_top=360", "mouseover row-15",
      "scroll list delta=1 scroll_top=420", "mouseover row-17", "scroll list delta=1 scroll_top=480", "mouseover row-19",
      "scroll list delta=1 scroll_top=540", "mouseover row-21", "scroll list delta=1 scroll_top=600", "mouseover row-24",
      "scroll list delta=1 scroll_top=660", "mouseover row-26", "scroll list delta=1 scroll_top=720", "mouseover row-28",
      "scroll list delta=1 scroll_top=780", "mouseover row-30", "scroll list delta=1 scroll_top=840", "mouseover row-32",
      "scroll list delta=1 scroll_top=840", "scroll list delta=1 scroll_top=840", "scroll list delta=1 scroll_top=840",
      "scroll list delta=1 scroll_top=840", "scroll list delta=1 scroll_top=840", "scroll list delta=1 scroll_top=840",
  };
  ASSERT_NO_FATAL_FAILURE(step("click --repeat 20 --delay 1 5", wheel));
  // Seven Tabs from the document go round the three buttons. A press
  // within a millisecond of the last release SDL takes as a repeat, which
  // the demo drops, so the presses come 5 ms apart.
  ASSERT_NO_FATAL_FAILURE(step("key --repeat 7 --repeat-delay 5 Tab",
                               {"keydown body key_identifier=70", "focus start", "keydown start key_identifier=70",
                                "focus options", "keydown options key_identifier=70", "focus quit",
                                "keydown quit key_identifier=70", "focus start", "keydown start key_identifier=70",
                                "focus options", "keydown options key_identifier=70", "focus quit",
                                "keydown quit key_identifier=70", "focus start"}));

  XClient x(display);
  ASSERT_TRUE(x.connected());
  Picture picture;
  // The slider sits at the bottom of its track, the focus on Start.
  ASSERT_TRUE(steady_grab(x, picture, [](const Picture& p) {
    return p.width == 560 && p.height == 360 && p.at(514, 334) == kSlider && p.at(17, 57) == kFocus;
  })) << "the scrolled list never showed";
  expect_pixels(picture, {
                             {"track above the slider", 514, 264, kTrack},
                             {"slider", 514, 268, kSlider},
                             {"row 40, the last", 204, 330, kListEven},
                             {"row 39", 204, 306, kListOdd},
                             {"quit, no longer focused", 17, 169, kButton},
                         });

  ASSERT_TRUE(x.close(window));
  ASSERT_TRUE(demo->wait_for_count(seen + 1, kLineWait)) << demo->text();
  EXPECT_EQ(demo->lines().back(), "quit: the window was closed");
  ++seen;
  expect_clean_end();
}

}  // namespace
}  // namespace vantrel::ui::window_demo::test
