// The widescreen HUD correction on a display list the sample program sent:
// with A held its window phase draws a HUD of five sprites at one depth
// beside its triangle. The list is dumped by a headless run of the sample
// host, parsed, and corrected for a 16:9 picture with this port's
// parameters; expected positions come from the squeeze x' = (x - o) * s + o
// with s = (4/3) / aspect and the anchor o that the element's centre or the
// winning override gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/pvr/ta_parser.h"
#include "frontend/hud_edits.h"
#include "frontend/hud_fix.h"
#include "frontend/port_patches.h"
#include "process.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using korvo::test::TempFolder;
using korvo::test::write_text;

constexpr float kFourThirds = 4.0f / 3.0f;   // 1.3333334
constexpr float kSixteenNinths = 16.0f / 9.0f;  // 1.7777778

// The sprites the sample draws (tests/host/sample/sample.c, hud()).
struct Piece {
  float x0, y0, x1, y1;
};
constexpr Piece kDigit1{24, 24, 40, 48}, kDigit2{42, 24, 58, 48}, kRightBox{576, 24, 616, 64},
    kBar{296, 420, 344, 444}, kMiddleBox{200, 200, 240, 220};

// The display list of one window-phase frame of the sample with A held.
class SampleHud : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path sample = KORVO_SAMPLE_DIR;
    if (!fs::exists(sample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
    const fs::path dump = dir / "frame.ta";
    // Render 10: the program's first list, then its eighth window frame.
    const auto r = korvo::test::run_process({KORVO_SAMPLE_HOST, "--config", (sample / "sample.toml").string(),
                                             "--press", "x@1:30,a@1:30", "--dump-ta", dump.string(),
                                             "--dump-ta-frame", "10"},
                                            {{"XDG_DATA_HOME", (dir / "share").string()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("wrote " + dump.string() + ": render 10 at frame "), std::string::npos) << r.out;
    std::ifstream file(dump, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    korvo::pvr::TaParser parser;
    parser.parse(words.data(), words.size());
    list = parser.list;
  }

  // The box of every sprite in the opaque list, in list order.
  std::vector<Piece> sprites(const korvo::pvr::DisplayList& dl) const {
    std::vector<Piece> boxes;
    for (const korvo::pvr::Polygon& p : dl.lists[korvo::pvr::kListOpaque]) {
      if ((p.pcw >> 29) != 5) continue;
      Piece box{1e9f, 1e9f, -1e9f, -1e9f};
      for (uint32_t i = 0; i < p.vertex_count; ++i) {
        const korvo::pvr::Vertex& v = dl.vertices[p.first_vertex + i];
        box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x), std::max(box.y1, v.y)};
      }
      boxes.push_back(box);
    }
    return boxes;
  }

  // The list corrected for a 16:9 picture in the edges layout.
  korvo::pvr::DisplayList corrected(const std::vector<hud::Override>& overrides, uint64_t* count) const {
    korvo::pvr::DisplayList dl = list;
    apply_hud_fix(dl, skimrace_port().hud_fix, kSixteenNinths, true, true, overrides, nullptr, count);
    return dl;
  }

  TempFolder dir;
  korvo::pvr::DisplayList list;
};

// A piece squeezed towards the anchor line o.
Piece squeezed(const Piece& p, float o) {
  const float s = kFourThirds / kSixteenNinths;
  return {(p.x0 - o) * s + o, p.y0, (p.x1 - o) * s + o, p.y1};
}

void expect_pieces(const std::vector<Piece>& got, const std::vector<Piece>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x0, want[i].x0) << "sprite " << i;
    EXPECT_FLOAT_EQ(got[i].x1, want[i].x1) << "sprite " << i;
    EXPECT_EQ(got[i].y0, want[i].y0) << "sprite " << i;
    EXPECT_EQ(got[i].y1, want[i].y1) << "sprite " << i;
  }
}

TEST_F(SampleHud, SpritesMoveToTheirAnchorsAtSixteenNinths) {
  ASSERT_EQ(skimrace_port().hud_fix.enabled, 1u);
  expect_pieces(sprites(list), {kDigit1, kDigit2, kRightBox, kBar, kMiddleBox});
  uint64_t count = 0;
  const korvo::pvr::DisplayList dl = corrected({}, &count);
  EXPECT_EQ(count, 5u);
  // The digits join into one element whose centre (41) lies in the left
  // third; the box's (596) in the right one; the bar's (320) and the middle
  // box's (220) in the middle one.
  expect_pieces(sprites(dl), {squeezed(kDigit1, 0), squeezed(kDigit2, 0), squeezed(kRightBox, 640),
                              squeezed(kBar, 320), squeezed(kMiddleBox, 320)});
  // The triangle, alone at its depth, is left as drawn.
  const korvo::pvr::Polygon& triangle = dl.lists[korvo::pvr::kListOpaque].at(0);
  ASSERT_EQ(triangle.pcw >> 29, 4u);
  for (uint32_t i = 0; i < triangle.vertex_count; ++i) {
    EXPECT_EQ(dl.vertices[triangle.first_vertex + i].x, list.vertices[triangle.first_vertex + i].x);
  }
}

// The port's file anchors the middle box left; the player's file, read
// after it, anchors it right and wins.
TEST_F(SampleHud, APlayersOverrideBeatsThePorts) {
  fs::create_directories(dir / "port");
  fs::create_directories(dir / "player");
  write_text(dir / "port" / "hud_overrides.ini", "rect=190,190,250,230 anchor=left\n");
  write_text(dir / "player" / "hud_overrides.ini", "rect=190,190,250,230 anchor=right\n");
  HudEdits edits;
  std::string error;
  ASSERT_TRUE(hud::hud_overrides_load(edits.port_override_list, dir / "port" / "hud_overrides.ini", &error)) << error;
  edits.rebuild();
  uint64_t count = 0;
  expect_pieces(sprites(corrected(edits.override_list, &count)),
                {squeezed(kDigit1, 0), squeezed(kDigit2, 0), squeezed(kRightBox, 640), squeezed(kBar, 320),
                 squeezed(kMiddleBox, 0)});

  ASSERT_TRUE(hud::hud_overrides_load(edits.player_override_list, dir / "player" / "hud_overrides.ini", &error))
      << error;
  edits.rebuild();
  ASSERT_EQ(edits.override_list.size(), 2u);
  expect_pieces(sprites(corrected(edits.override_list, &count)),
                {squeezed(kDigit1, 0), squeezed(kDigit2, 0), squeezed(kRightBox, 640), squeezed(kBar, 320),
                 squeezed(kMiddleBox, 640)});
}

}  // namespace
}  // namespace vantrel::frontend
