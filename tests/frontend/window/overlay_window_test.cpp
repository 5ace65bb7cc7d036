// The sample program with the frontend and test documents for the overlay
// (korvo-sample-overlay), in a window on the Xvfb server: Escape sent by
// xdotool opens the overlay, and the X server's copy of the window then
// shows the documents' picture blended over the game's frame exactly as
// composite_over blends it; the window takes the port's icon, or keeps
// none when the port registered none or its image cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "frontend/composite_over.h"
#include "overlay_double.h"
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
using test::Picture;
using test::XClient;

const std::string kHost = KORVO_SAMPLE_OVERLAY_HOST;
const fs::path kSample = KORVO_SAMPLE_DIR;
const char* const kTitle = "Korvo sample program - Korvo Recomp";

// 0x00RRGGBB as the opaque frame word composite_over takes (R in the low byte).
uint32_t frame_word(uint32_t rgb) { return 0xFF00'0000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }
uint32_t rgb_of(uint32_t word) { return (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF); }

int channel_difference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  }
  return most;
}

class OverlayWindowRun : public test::SampleWindowTest {
 protected:
  OverlayWindowRun() : SampleWindowTest(kSample, "korvo-overlay") {}

  // Runs the program in a window with X held for far longer than a test
  // takes; the test ends the run by closing the window.
  std::future<korvo::test::ProcessResult> start(const std::string& icon) {
    std::map<std::string, std::string> env = test::sample_window_env(display, dir);
    env["KORVO_TEST_WINDOW_ICON"] = icon.empty() ? "\x01unset" : icon;
    const std::vector<std::string> args = {kHost, "--config", (kSample / "sample.toml").string(), "--window",
                                           "--validation", "--press", "x@1:1000000"};
    return std::async(std::launch::async, [=, this] { return korvo::test::run_process(args, env, dir.string()); });
  }
  unsigned long window_id() { return test::find_window(display, kTitle, dir / "window-id"); }
  // The key is let go without the window, so that it does not stay down on
  // the server for the tests after this one.
  void press(unsigned long window, const std::string& key) {
    ASSERT_EQ(test::xdotool_to(display, window, "keydown " + key), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(test::xdotool(display, "keyup " + key), 0);
  }
  bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted) {
    return test::steady_grab(x, window, out, wanted, 20s);
  }

};

// Pillow makes the icon: a 3x2 picture of six colours, opaque.
bool write_icon(const fs::path& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.new('RGBA', (3, 2)); "
      "i.putdata([(255,0,0,255),(0,255,0,255),(0,0,255,255),(255,255,0,255),(0,255,255,255),(255,0,255,255)]); "
      "i.save(sys.argv[1])\" '" + path.string() + "'";
  return std::system(command.c_str()) == 0;
}

TEST_F(OverlayWindowRun, EscapeOpensTheOverlayAndItsPictureIsBlendedIntoThePresentedFrame) {
  const fs::path icon = dir / "icon.png";
  ASSERT_TRUE(write_icon(icon));
  auto running = start(icon.string());
  const unsigned long window = window_id();
  ASSERT_NE(window, 0u) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.connected());

  // The first event naming the window gave it the port's icon: width,
  // height, then ARGB pixels.
  std::vector<unsigned long> icon_property;
  EXPECT_TRUE(eventually([&] { return !(icon_property = x.icon(window)).empty(); }, 20s));
  EXPECT_EQ(icon_property, (std::vector<unsigned long>{3, 2, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                                       0xFF00FFFF, 0xFFFF00FF}));

  // The guest's own picture, once it shows: red left, blue right.
  Picture before;
  const auto guest_picture = [](const Picture& p) {
    return p.width > 0 && (p.at(10, 10) >> 16) > 200 && (p.at(p.width - 10, 10) & 0xFF) > 200;
  };
  ASSERT_TRUE(steady_grab(x, window, before, guest_picture)) << "the guest's picture never showed";

  press(window, "Escape");
  Picture after;
  const uint32_t middle_x = before.width / 2 - 20, middle_y = before.height / 2 - 20;
  ASSERT_TRUE(steady_grab(x, window, after, [&](const Picture& p) {
    return p.width == before.width && p.height == before.height &&
           p.at(middle_x, middle_y) != before.at(middle_x, middle_y);
  })) << "the overlay never showed";

  ASSERT_TRUE(x.close(window));
  const auto r = running.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "stop: the window was closed\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "overlay: opened by Escape\noverlay: open\n")) << r.out;
  EXPECT_FALSE(contains(r.err, "vulkan:")) << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "window icon")) << r.out << r.err;
  // Which pictures the documents drew tells which road the host took: an
  // image of its own drawn over the frame, or the picture blended into it.
  std::string drawn;
  const std::string mark = "overlay double: ";
  for (size_t at = r.out.find(mark); at != std::string::npos; at = r.out.find(mark, at + 1)) {
    drawn += r.out.substr(at, r.out.find('\n', at) + 1 - at);
  }
  EXPECT_NE(drawn, "") << r.out;

  // Every pixel off the rectangle's edges: inside it the documents' pixel
  // over the frame as composite_over blends it, outside the frame as it was.
  // The GPU's blend may round a channel one step the other way.
  size_t wrong = 0, inside = 0;
  std::string first_wrong;
  for (uint32_t y = 0; y < before.height; ++y) {
    for (uint32_t x_at = 0; x_at < before.width; ++x_at) {
      const bool in = test::in_overlay_rectangle(x_at, y, before.width, before.height);
      // Two pixels either side of an edge may be filtered.
      bool near_edge = false;
      for (int d : {-2, 2}) {
        const uint32_t nx = x_at + d, ny = y + d;
        near_edge = near_edge || test::in_overlay_rectangle(nx, y, before.width, before.height) != in ||
                    test::in_overlay_rectangle(x_at, ny, before.width, before.height) != in;
      }
      if (near_edge) continue;
      uint32_t want = frame_word(before.at(x_at, y));
      if (in) {
        composite_over(&want, 1, 1, &test::kOverlayColour, 1, 1, 0, 0);
        ++inside;
      }
      const uint32_t got = after.at(x_at, y);
      if (channel_difference(rgb_of(want), got) > 1) {
        if (wrong++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "(%u,%u): %06x, not %06x over %06x", x_at, y, got, rgb_of(want),
                        before.at(x_at, y));
          first_wrong = text;
        }
      }
    }
  }
  EXPECT_GT(inside, size_t{before.width} * before.height / 5);
  EXPECT_EQ(wrong, 0u) << first_wrong << "\n" << drawn;
}

// Without a registered icon the window keeps none; an icon that is not a
// PNG is reported and the window keeps none either.
TEST_F(OverlayWindowRun, WithoutAReadableIconTheWindowKeepsNone) {
  const fs::path bad = dir / "bad.png";
  std::ofstream(bad) << "not a picture";
  const struct {
    std::string icon;
    std::string message;
  } cases[] = {
      {"", ""},
      {bad.string(), "vantrel: window icon: png: not a PNG file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    auto running = start(c.icon);
    const unsigned long window = window_id();
    ASSERT_NE(window, 0u) << "the window did not appear";
    XClient x(display);
    ASSERT_TRUE(x.connected());
    // A picture of the game's has been shown (the triangle, or the guest's
    // own picture later), so the window's first events went by.
    Picture shown;
    const auto game_picture = [](const Picture& p) { return p.width > 0 && p.at(150, 150) != 0; };
    EXPECT_TRUE(steady_grab(x, window, shown, game_picture));
    EXPECT_EQ(x.icon(window), std::vector<unsigned long>{});
    ASSERT_TRUE(x.close(window));
    const auto r = running.get();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "stop: the window was closed\n")) << r.out;
    EXPECT_EQ(contains(r.out, "window icon"), !c.message.empty()) << r.out;
    EXPECT_FALSE(contains(r.err, "window icon")) << r.err;
    if (!c.message.empty()) {
      EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    }
  }
}

}  // namespace
}  // namespace vantrel::frontend
