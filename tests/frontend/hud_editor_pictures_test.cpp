// The HUD editor over a fixed snapshot, in both modes, drawn through the
// overlay's rasteriser at 1280x720, laid over an opaque dark frame and
// compared exactly with the reviewed pictures in tests/frontend/data/.
// KORVO_WRITE_REFERENCE=1 rewrites them (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/composite_over.h"
#include "hud_editor_fixture.h"
#include "render/png/png.h"
#include "menus/reviewed_picture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// A race's HUD on a 16:9 picture: a speed read-out of two pieces at the
// left, the lap time centred by an override, the position at the right, a
// map strip stretched along the bottom, and two pieces outside the HUD.
hud::Snapshot race_snapshot() {
  hud::Snapshot snapshot;
  snapshot.aspect = 16.0f / 9.0f;
  snapshot.layout_edges = 1;
  snapshot.boxes = {
      make_box(0, 0, 640, 480, 0),       make_box(150, 150, 250, 230, 0),     make_box(400, 200, 460, 260, 0),
      make_box(20, 400, 120, 460, 1, 1), make_box(260, 16, 380, 48, 1, 2, 0), make_box(540, 410, 620, 465, 1, 3),
      make_box(0, 466, 640, 480, 1, 4),
  };
  snapshot.pieces = {
      make_box(20, 400, 70, 460, 1, 1),   make_box(70, 400, 120, 460, 1, 1), make_box(260, 16, 380, 48, 1, 2, 0),
      make_box(540, 410, 620, 465, 1, 3), make_box(0, 466, 640, 480, 1, 4),
  };
  snapshot.port_overrides = 1;
  snapshot.player_overrides = 1;
  snapshot.unsaved = 1;
  snapshot.message = "element set to center";
  return snapshot;
}

class HudEditorPictures : public HudEditorTest {
 protected:
  // The page drawn and laid over the dark frame, compared with `picture`.
  void compare(const char* picture) {
    lay_out();
    renderer_.begin_frame(1280, 720);
    context_->render();
    std::vector<uint32_t> frame(size_t{1280} * 720, 0xFF241C18u);  // opaque, a dark slate
    ASSERT_EQ(renderer_.target.size(), frame.size());
    composite_over(frame.data(), 1280, 720, renderer_.target.data(), 1280, 720, 0, 0);
    EXPECT_EQ(log_.problems, "");

    const char* data = std::getenv("KORVO_TEST_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_NO_FATAL_FAILURE(match_reviewed_picture(fs::path(data) / "data" / picture, frame, 1280, 720));
  }
};

TEST_F(HudEditorPictures, OutlinesMatchTheReviewedPicture) {
  make_editor();
  editor_->panel_corner = 1;  // top-right, off the HUD
  editor_->set_viewport(0, 0, 1280, 720);
  editor_->open(false);
  publish(race_snapshot());
  compare("hud_editor_outlines_1280x720.png");
}

TEST_F(HudEditorPictures, ListMatchesTheReviewedPicture) {
  make_editor();
  editor_->set_viewport(0, 0, 1280, 720);
  testing::internal::CaptureStdout();
  editor_->open(true);
  publish(race_snapshot());
  testing::internal::GetCapturedStdout();
  lay_out();
  // The pointer over the position's row: the row is hovered and its
  // outline highlighted.
  const ui::Vector2f row = centre_of("row-3");
  move(row.x, row.y);
  EXPECT_EQ(editor_->hover_row, 3);
  compare("hud_editor_list_1280x720.png");
}

}  // namespace
}  // namespace vantrel::frontend::test
