// The HUD editor over the sample's real HUD (korvo-sample-vantrel-hud: the
// sample with a test port whose HUD correction takes its sprites for a HUD)
// in a window on the Xvfb server, driven by xdotool. With A held the
// sample's window phase draws five sprites; the run's picture is 16:9, so
// the correction squeezes each element towards its anchor. F1 shows the
// outlines over the corrected sprites, where the sprites of the dumped
// display list land once corrected; clicks cycle and reset an anchor; F2's
// list saves a choice to hud_overrides.ini, read back by a reader of our
// own, and the next run draws the sprite where that anchor puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pvr/ta_parser.h"
#include "process.h"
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
using test::Picture;
using test::read_file;
using test::XClient;

const std::string kHost = KORVO_SAMPLE_VANTREL_HUD;
const fs::path kSample = KORVO_SAMPLE_DIR;
const fs::path kReference = fs::path(KORVO_REFERENCE_DIR) / "hud_editor_window_outlines_1280x720.png";
const char* const kTitle = "Korvo sample program - Korvo Recomp";

// The run's window: a 16:9 picture that fills it, so a console point (x, y)
// lies at (x * 2, y * 1.5).
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr float kScaleX = kWidth / 640.0f, kScaleY = kHeight / 480.0f;
// How far the correction squeezes an element towards its anchor line at 16:9.
constexpr float kSqueeze = (4.0f / 3.0f) / (16.0f / 9.0f);

struct Rect {
  float x0, y0, x1, y1;
};

// The outline's colours by anchor (the page's style).
constexpr uint32_t kLeftBlue = 0x4aa3ff, kCentreGreen = 0x48d17a, kRightRed = 0xff6b6b;

bool near_colour(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 12) return false;
  }
  return true;
}

Rect squeezed(const Rect& r, float anchor_line) {
  return {(r.x0 - anchor_line) * kSqueeze + anchor_line, r.y0, (r.x1 - anchor_line) * kSqueeze + anchor_line, r.y1};
}

// An outline's border box in window pixels for a drawn rectangle in
// console units: the style's left, top, width and height rounded as the
// editor writes them; the outline covers exactly that.
struct Border {
  int left, top, right, bottom;  // the outermost columns and rows
};
Border outline_border(const Rect& r) {
  const int left = int(std::nearbyint(r.x0 * kScaleX)), top = int(std::nearbyint(r.y0 * kScaleY));
  const int width = int(std::nearbyint((r.x1 - r.x0) * kScaleX));
  const int height = int(std::nearbyint((r.y1 - r.y0) * kScaleY));
  return {left, top, left + width - 1, top + height - 1};
}

// The outline of `r` in `colour` on all four sides of the grab.
bool outline_at(const Picture& p, const Rect& r, uint32_t colour) {
  if (p.width != kWidth || p.height != kHeight) return false;
  const Border b = outline_border(r);
  const int mid_x = (b.left + b.right) / 2, mid_y = (b.top + b.bottom) / 2;
  return near_colour(p.at(b.left, mid_y), colour) && near_colour(p.at(b.right, mid_y), colour) &&
         near_colour(p.at(mid_x, b.top), colour) && near_colour(p.at(mid_x, b.bottom), colour);
}

// The centre of a rectangle in window pixels.
std::string centre_of(const Rect& r) {
  return std::to_string(int((r.x0 + r.x1) / 2 * kScaleX)) + " " + std::to_string(int((r.y0 + r.y1) / 2 * kScaleY));
}

// The sprites of the opaque list in a dumped display list, in list order.
std::vector<Rect> dumped_sprites(const fs::path& dump) {
  const std::string bytes = read_file(dump);
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  korvo::pvr::TaParser parser;
  parser.parse(words.data(), words.size());
  std::vector<Rect> sprites;
  for (const korvo::pvr::Polygon& p : parser.list.lists[korvo::pvr::kListOpaque]) {
    if ((p.pcw >> 29) != 5) continue;
    Rect box{1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < p.vertex_count; ++i) {
      const korvo::pvr::Vertex& v = parser.list.vertices[p.first_vertex + i];
      box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x), std::max(box.y1, v.y)};
    }
    sprites.push_back(box);
  }
  return sprites;
}

// The lines of `wanted` appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& line : wanted) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// The guest's rendered frame with its HUD, before the window phase turns
// to its own picture: the green triangle and the white middle box.
bool rendered_hud(const Picture& p) {
  return p.width == kWidth && p.height == kHeight && p.at(200, 150) == 0x00ff00 && p.at(490, 315) == 0xffffff;
}

// The guest's own picture after its rendered frames: 4:3 between bars, red
// on the left, blue on the right.
bool guest_picture(const Picture& p) {
  return p.width == kWidth && p.height == kHeight && (p.at(400, 100) >> 16) > 200 && (p.at(880, 100) & 0xFF) > 200;
}

class HudEditorWindowRun : public test::SampleWindowTest {
 protected:
  HudEditorWindowRun() : SampleWindowTest(kSample, "korvo-hud-editor", true) {}

  // Runs the program in a window with X and A held for longer than a test
  // takes; the test ends the run. The settings folder lies in `dir`.
  std::future<korvo::test::ProcessResult> start(const std::vector<std::string>& extra = {}) {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["VANTREL_OVERLAY_KEYS"] = "\x01unset";
    std::vector<std::string> args = {kHost,      "--config", (kSample / "sample.toml").string(),
                                     "--window", "--press",  "x@1:1000000,a@1:1000000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::async(std::launch::async, [=, this] { return korvo::test::run_process(args, env, dir.string()); });
  }
  unsigned long window_id() { return test::find_window(display, kTitle, dir / "window-id"); }
  void xdotool(unsigned long window, const std::string& commands) {
    ASSERT_EQ(test::xdotool_to(display, window, commands), 0) << commands;
  }
  void click(unsigned long window, const std::string& at, int button) {
    xdotool(window, "mousemove --window " + std::to_string(window) + " " + at + " sleep 0.2 click " +
                        std::to_string(button));
  }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 20s);
  }

};

TEST_F(HudEditorWindowRun, TheOutlinesLieOverTheCorrectedSpritesAndClicksCycleAndReset) {
  const fs::path dump = dir / "frame.ta";
  auto running = start({"--dump-ta", dump.string(), "--dump-ta-frame", "10"});
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.connected());
  Picture game;
  ASSERT_TRUE(steady_grab(x, window, game, rendered_hud)) << "the sample's HUD never showed";

  // The elements the correction makes of the dumped sprites: the two digits
  // join and keep to the left edge, the box at the top right to the right
  // one, the bar and the middle box to the middle. The HUD can be steady
  // on the screen before the tenth render, on a slow or busy machine.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(dump); }, 30s)) << "the tenth render was not dumped";
  const std::vector<Rect> sprites = dumped_sprites(dump);
  ASSERT_EQ(sprites.size(), 5u);
  const Rect digits = squeezed({sprites[0].x0, sprites[0].y0, sprites[1].x1, sprites[1].y1}, 0);
  const Rect top_right = squeezed(sprites[2], 640);
  const Rect bar = squeezed(sprites[3], 320);
  const Rect middle = squeezed(sprites[4], 320);
  const Rect middle_right = squeezed(sprites[4], 640);

  // F1 shows the outlines; Space pauses, so the rendered frame stays.
  xdotool(window, "key --delay 100 F1 space");
  Picture outlines;
  ASSERT_TRUE(steady_grab(x, window, outlines, [&](const Picture& p) {
    return outline_at(p, middle, kCentreGreen) && !(p.at(20, 700) == 0);  // the panel at the bottom left
  })) << "no outlines over the HUD";
  EXPECT_TRUE(outline_at(outlines, digits, kLeftBlue));
  EXPECT_TRUE(outline_at(outlines, top_right, kRightRed));
  EXPECT_TRUE(outline_at(outlines, bar, kCentreGreen));
  test::expect_like_reviewed(outlines, kReference);

  // A left click on the middle box cycles its automatic centre to the right
  // (the paused frame is drawn again with the change); a right click on it
  // there resets it to automatic.
  click(window, centre_of(middle), 1);
  Picture cycled;
  EXPECT_TRUE(steady_grab(x, window, cycled, [&](const Picture& p) { return outline_at(p, middle_right, kRightRed); }))
      << "the click did not move the middle box to the right";
  click(window, centre_of(middle_right), 3);
  Picture reset;
  EXPECT_TRUE(steady_grab(x, window, reset, [&](const Picture& p) { return outline_at(p, middle, kCentreGreen); }))
      << "the right click did not reset the middle box";

  // Escape closes the editor and the game goes on to its own picture.
  xdotool(window, "key Escape");
  Picture resumed;
  EXPECT_TRUE(steady_grab(x, window, resumed, guest_picture)) << "the game did not resume";
  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_in_order(r.out, {"overlay: HUD editor opened by F1\n", "hud editor: game paused\n",
                          "paused by an extension at frame ",
                          "hud editor: cycle center element at 200,200-240,220\n",
                          "hud editor: reset right element at 200,200-240,220\n", "hud editor: game resumed\n",
                          "overlay: closed\n", "resumed\n"});
  EXPECT_FALSE(contains(r.err, "overlay:")) << r.err;
}

TEST_F(HudEditorWindowRun, AChoiceInTheListIsSavedAndTheNextRunAppliesIt) {
  auto running = start();
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.connected());
  Picture game;
  ASSERT_TRUE(steady_grab(x, window, game, rendered_hud)) << "the sample's HUD never showed";

  // F2 shows the list and pauses. Its rows at this size, from the top:
  // the two digits, the box at the top right, the middle box, the bar, the
  // triangle; each row's select on its right, its options below it.
  xdotool(window, "key F2");
  const auto select_of_row = [](int row) { return "397 " + std::to_string(388 + 28 * row); };
  Picture list;
  ASSERT_TRUE(steady_grab(x, window, list, [&](const Picture& p) {
    return p.width == kWidth && near_colour(p.at(460, 444), 0x2c3a5c);  // row 2's select arrow
  })) << "the list never showed";
  click(window, select_of_row(2), 1);
  Picture open;
  ASSERT_TRUE(steady_grab(x, window, open, [&](const Picture& p) { return near_colour(p.at(440, 540), 0x1a2236); }))
      << "the select did not open";
  click(window, "355 510", 1);  // "Centre", the third option
  // The paused frame is drawn again: the box stands centred (under its
  // outline's tint and the hovered row's highlight).
  const Rect top_right{576, 24, 616, 64};
  const Rect centred = squeezed(top_right, 320);
  const auto cyan_at = [](const Picture& p, int x, int y) {
    const uint32_t c = p.at(x, y);
    return (c >> 16) < 128 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
  };
  const int centred_x = int((centred.x0 + centred.x1) / 2 * kScaleX), automatic_x = 1214;
  Picture moved;
  EXPECT_TRUE(steady_grab(x, window, moved,
                          [&](const Picture& p) { return cyan_at(p, centred_x, 66) && !cyan_at(p, automatic_x, 66); }))
      << "the choice did not centre the box";
  xdotool(window, "key --delay 200 s Escape");
  Picture resumed;
  EXPECT_TRUE(steady_grab(x, window, resumed, guest_picture)) << "the game did not resume";
  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> rows = lines_with(r.out, "hud editor: row 2 hud ");
  ASSERT_FALSE(rows.empty()) << r.out;
  EXPECT_TRUE(contains(rows[0], "hud editor: row 2 hud 576,24-616,64 anchor=right override=-1")) << rows[0];
  expect_in_order(r.out, {"hud editor: game paused\n", "hud editor: set center at 576,24-616,64\n",
                          "vantrel: HUD overrides saved to ", "hud editor: game resumed\n"});
  const std::vector<std::string> saved = lines_with(r.out, "vantrel: HUD overrides saved to ");
  ASSERT_EQ(saved.size(), 1u) << r.out;
  const fs::path file = saved[0].substr(std::string("vantrel: HUD overrides saved to ").size());

  // The file as its format reads: the logged rectangle with 2 units to
  // spare on every side, centred.
  const fs::path answer = dir / "overrides.txt";
  const std::string read = std::string("/usr/bin/python3 ") + KORVO_READ_HUD_OVERRIDES + " '" + file.string() +
                           "' > '" + answer.string() + "'";
  ASSERT_EQ(std::system(read.c_str()), 0) << file;
  EXPECT_EQ(read_file(answer), "574 22 618 66 center\n");

  // The next run with the same settings folder draws the box centred.
  auto next = start();
  const unsigned long next_window = window_id();
  ASSERT_NE(next_window, 0u) << "the window did not appear again";
  Picture applied;
  EXPECT_TRUE(steady_grab(x, next_window, applied, [&](const Picture& p) {
    // Cyan where the centred box lies, black where the automatic anchor
    // would put it.
    return rendered_hud(p) && p.at(centred_x, 66) == 0x00ffff && p.at(automatic_x, 66) == 0;
  })) << "the next run did not centre the box";
  ASSERT_TRUE(x.close(next_window));
  const auto second = next.get();
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(contains(second.out, "vantrel: HUD overrides: 0 from the port, 1 from the player\n")) << second.out;
}

}  // namespace
}  // namespace vantrel::frontend
