// How the player works the HUD editor: keys, clicks on outlines, the panel's
// buttons and drag, the list's selects and hover, and what bad input does.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "frontend/hud_edits.h"
#include "hud_editor_fixture.h"
#include "temp_folder.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/dom/select.h"

namespace vantrel::frontend::test {
namespace {

using Calls = std::vector<std::string>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST_F(HudEditorTest, EscapeF1F2AndCloseCloseAndEveryKeyDownIsConsumed) {
  make_editor();
  for (SDL_Keycode code : {SDLK_ESCAPE, SDLK_F1, SDLK_F2}) {
    editor_->open(false);
    EXPECT_TRUE(key(code, true));  // a repeat does nothing
    EXPECT_TRUE(editor_->is_open) << code;
    EXPECT_TRUE(key(code));
    EXPECT_FALSE(editor_->is_open) << code;
  }
  // The Close button goes the same way.
  editor_->open(false);
  lay_out();
  const ui::Vector2f close = centre_of("close");
  click(close.x, close.y);
  EXPECT_FALSE(editor_->is_open);
  EXPECT_EQ(closes_, 4);
  EXPECT_FALSE(key(SDLK_ESCAPE));  // closed: left to the overlay

  editor_->open(false);
  EXPECT_TRUE(key(SDLK_A));
  EXPECT_TRUE(key(SDLK_SPACE, true));
  EXPECT_FALSE(editor_->paused);
  EXPECT_FALSE(key_up(SDLK_SPACE));
  SDL_Event text{};
  text.type = SDL_EVENT_TEXT_INPUT;
  EXPECT_FALSE(editor_->handle(text, to_context_));
  EXPECT_TRUE(editor_->is_open);
}

TEST_F(HudEditorTest, SAndTheSaveButtonPostASaveAndPollAtOnce) {
  make_editor();
  editor_->open(false);
  editor_->last_poll_ms = 5;
  EXPECT_TRUE(key(SDLK_S));
  EXPECT_EQ(editor_->last_poll_ms, 0u);
  editor_->last_poll_ms = 5;
  const ui::Vector2f save = (lay_out(), centre_of("save"));
  click(save.x, save.y);
  EXPECT_EQ(editor_->last_poll_ms, 0u);
  EXPECT_EQ(core_.calls, (Calls{"want_snapshot on"})) << "only the game thread saves";
  run_tasks();
  EXPECT_EQ(core_.calls, (Calls{"want_snapshot on", "save_overrides", "save_overrides"}));

  // Without the hook S only forces the next poll.
  Overlay::Config config = core_.config();
  config.save_overrides = nullptr;
  make_editor(config);
  editor_->open(false);
  editor_->last_poll_ms = 5;
  EXPECT_TRUE(key(SDLK_S));
  EXPECT_TRUE(tasks_.empty());
  EXPECT_EQ(editor_->last_poll_ms, 0u);
}

TEST_F(HudEditorTest, ClicksOnOutlineCentresCycleResetOrAdd) {
  make_editor();
  editor_->open(false);
  hud::Snapshot snapshot;
  snapshot.boxes = {
      make_box(10, 10, 110, 60, 1, 1),     // hud-0
      make_box(200, 200, 300, 260, 0),     // piece-1: a large piece...
      make_box(210, 210, 230, 225, 1, 2),  // hud-1 lying over it
      make_box(400, 100, 400, 100, 1, 3),  // hud-2: no size at all, a 4px outline
  };
  publish(snapshot);
  struct Case {
    const char* outline;
    uint8_t button;
    const char* call;  // "" none
    const char* line;
  };
  const Case cases[] = {
      {"hud-0", SDL_BUTTON_LEFT, "edit_box cycle 10,10-110,60", "hud editor: cycle left element at 10,10-110,60\n"},
      {"hud-0", SDL_BUTTON_RIGHT, "edit_box reset 10,10-110,60", "hud editor: reset left element at 10,10-110,60\n"},
      // The middle button reaches the page as the left one.
      {"hud-0", SDL_BUTTON_MIDDLE, "edit_box cycle 10,10-110,60", "hud editor: cycle left element at 10,10-110,60\n"},
      {"piece-0", SDL_BUTTON_LEFT, "edit_box add 200,200-300,260", "hud editor: add auto element at 200,200-300,260\n"},
      {"piece-0", SDL_BUTTON_RIGHT, "", ""},
      {"hud-1", SDL_BUTTON_LEFT, "edit_box cycle 210,210-230,225",
       "hud editor: cycle center element at 210,210-230,225\n"},
      {"hud-2", SDL_BUTTON_RIGHT, "edit_box reset 400,100-400,100",
       "hud editor: reset right element at 400,100-400,100\n"},
  };
  lay_out();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outline);
    core_.calls.clear();
    editor_->last_poll_ms = 5;
    const ui::Vector2f at = centre_of(c.outline);
    testing::internal::CaptureStdout();
    click(at.x, at.y, c.button);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    run_tasks();
    EXPECT_EQ(core_.calls, c.call[0] ? Calls{c.call} : Calls{});
    EXPECT_EQ(editor_->last_poll_ms, c.call[0] ? 0u : 5u);
  }
}

TEST_F(HudEditorTest, AnOutlineOfAnOlderPageOrWithoutTheHookDoesNothing) {
  Overlay::Config config = core_.config();
  config.edit_box = nullptr;
  make_editor(config);
  editor_->open(false);
  hud::Snapshot snapshot;
  snapshot.boxes = {make_box(10, 10, 110, 60, 1, 1)};
  publish(snapshot);
  lay_out();
  const ui::Vector2f at = centre_of("hud-0");
  click(at.x, at.y);
  EXPECT_TRUE(tasks_.empty());

  make_editor();
  editor_->open(false);
  publish(snapshot);
  lay_out();
  editor_->snapshot.boxes.clear();  // the page still shows the outline
  click(at.x, at.y);
  element("hud-0")->set_attribute("data-box", "-1");
  editor_->snapshot = snapshot;
  click(at.x, at.y);
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(HudEditorTest, ThePanelIsDraggedByItsTextButItsButtonsAreClicked) {
  make_editor();
  editor_->open(false);
  lay_out();
  // The pause button toggles instead of dragging.
  const ui::Vector2f pause = centre_of("pause");
  testing::internal::CaptureStdout();
  click(pause.x, pause.y);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hud editor: game paused\n");
  EXPECT_FALSE(editor_->dragging);
  EXPECT_FALSE(editor_->panel_moved);
  EXPECT_EQ(inner_text("pause"), "Resume");
  const ui::Vector2f start = element("panel")->absolute_offset();

  // A press on the help text drags; motion moves the panel by its own amount.
  const ui::Vector2f help = centre_of("legend");
  move(help.x, help.y);
  lay_out();
  EXPECT_TRUE(button(true));
  EXPECT_TRUE(editor_->dragging);
  move(help.x + 30, help.y - 40);
  lay_out();
  EXPECT_EQ(element("panel")->absolute_offset(), (ui::Vector2f{start.x + 30, start.y - 40}));
  // Points that are not numbers are dropped; points far away are clamped.
  move(nan, help.y);
  EXPECT_EQ(editor_->panel_x, start.x + 30);
  move(inf, -1e30f);
  lay_out();
  EXPECT_EQ(editor_->mouse_x, 1e6f);
  EXPECT_EQ(editor_->mouse_y, -1e6f);
  EXPECT_TRUE(std::isfinite(element("panel")->absolute_offset().x));
  EXPECT_TRUE(button(false));
  EXPECT_FALSE(editor_->dragging);
  EXPECT_TRUE(editor_->panel_moved);
  EXPECT_EQ(log_.problems, "");

  // Without a picture area nothing moves, but the page is drawn again.
  to_context_ = [](float, float, float&, float&) { return false; };
  editor_->changed = false;
  EXPECT_TRUE(move(10, 10));
  EXPECT_TRUE(editor_->changed);
  EXPECT_EQ(editor_->mouse_x, 1e6f);
}

class HudEditorListTest : public HudEditorTest {
 protected:
  void SetUp() override {
    make_editor();
    editor_->open(true);
    hud::Snapshot snapshot;
    snapshot.pieces = {make_box(10, 10, 60, 30, 1, 1), make_box(300, 10, 340, 30, 1, 2),
                       make_box(580, 400, 630, 470, 1, 3, 0)};
    snapshot.boxes = {make_box(100, 200, 200, 260, 0)};
    publish(snapshot);
    core_.calls.clear();
    lay_out();
  }
};

TEST_F(HudEditorListTest, ASelectChosenByMouseOrBySetValueReachesSetAnchorOnce) {
  EXPECT_EQ(editor_->row_anchors, (Calls{"auto", "auto", "right", "none"}));
  ui::SelectElement* select = element("sel-0")->as_select();
  ASSERT_NE(select, nullptr);
  const ui::Vector2f at = centre_of("sel-0");
  click(at.x, at.y);
  ASSERT_TRUE(select->is_open());
  const ui::Element* centre = select->options()[2];
  const ui::Vector2f option = centre->absolute_offset();
  click(option.x + 5, option.y + 3);
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(select->value(), "center");
  EXPECT_EQ(editor_->last_poll_ms, 0u);
  // The same choice again raises nothing.
  click(at.x, at.y);
  click(option.x + 5, option.y + 3);
  run_tasks();
  EXPECT_EQ(core_.calls, (Calls{"set_anchor center 10,10-60,30"}));

  // The overlay script's way.
  core_.calls.clear();
  editor_->select("sel-3", "auto");
  editor_->select("sel-3", "auto");
  editor_->select("sel-2", "right");  // what the row already shows
  run_tasks();
  EXPECT_EQ(core_.calls, (Calls{"set_anchor auto 100,200-200,260"}));
  EXPECT_EQ(editor_->row_anchors, (Calls{"center", "auto", "right", "auto"}));
  EXPECT_EQ(log_.problems, "");
}

TEST_F(HudEditorListTest, CentreAllSetsTheHudRowsNotYetCentred) {
  const ui::Vector2f button_at = centre_of("centerall");
  testing::internal::CaptureStdout();
  click(button_at.x, button_at.y);
  click(button_at.x, button_at.y);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "hud editor: centre all: 3 pieces\nhud editor: centre all: 0 pieces\n");
  ASSERT_EQ(tasks_.size(), 1u);
  run_tasks();
  EXPECT_EQ(core_.calls, (Calls{"set_anchor center 10,10-60,30", "set_anchor center 300,10-340,30",
                                "set_anchor center 580,400-630,470"}));
  EXPECT_EQ(editor_->row_anchors, (Calls{"center", "center", "center", "none"}));

  // In outline mode the button is hidden and the call does nothing.
  editor_->close();
  editor_->open(false);
  testing::internal::CaptureStdout();
  editor_->center_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HudEditorListTest, HoveringARowHighlightsItsOutlineAndLeavingTheListOrTheWindowKeepsIt) {
  const ui::Vector2f row = centre_of("row-1");
  move(row.x, row.y);
  EXPECT_EQ(editor_->hover_row, 1);
  lay_out();
  ui::Element* highlight = element("hlbox");
  EXPECT_EQ(highlight->computed().display, ui::style::Display::block);
  // Row 1 is the piece at 300,10-340,30: 1.5px a unit from x 160.
  EXPECT_EQ(highlight->absolute_offset(), (ui::Vector2f{160 + 450 - 3, 15 - 3}));
  EXPECT_EQ(highlight->border_box_size(), (ui::Vector2f{60 + 6, 30 + 6}));
  move(1200, 20);
  EXPECT_EQ(editor_->hover_row, 1);
  // The pointer leaving the window ends the row's hover; the outline stays.
  move(row.x, row.y);
  ASSERT_TRUE(element("row-1")->is_hovered());
  SDL_Event leave{};
  leave.type = SDL_EVENT_WINDOW_MOUSE_LEAVE;
  EXPECT_FALSE(editor_->handle(leave, to_context_)) << "left to the host as well";
  EXPECT_FALSE(element("row-1")->is_hovered());
  EXPECT_EQ(editor_->hover_row, 1);
}

// SDL's wheel.y grows upwards; a flipped wheel (natural scrolling) reports
// the same turn with the other sign and says so in its direction.
TEST_F(HudEditorListTest, TheWheelScrollsTheListEitherWayItReports) {
  hud::Snapshot snapshot;
  for (int i = 0; i < 40; ++i) snapshot.pieces.push_back(make_box(10, 10.0f * i, 20, 10.0f * i + 5, 1, 1));
  publish(snapshot);
  lay_out();
  const ui::Vector2f row = centre_of("row-2");
  move(row.x, row.y);
  struct Case {
    SDL_MouseWheelDirection direction;
    float down, up;  // wheel.y that scrolls towards the list's end, and back
  };
  for (const Case c : {Case{SDL_MOUSEWHEEL_NORMAL, -1, 1}, Case{SDL_MOUSEWHEEL_FLIPPED, 1, -1}}) {
    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.direction = c.direction;
    wheel.wheel.y = c.down;
    EXPECT_TRUE(editor_->handle(wheel, to_context_));
    lay_out();
    EXPECT_GT(element("list")->scroll_top(), 0) << c.direction;
    wheel.wheel.y = c.up;
    editor_->handle(wheel, to_context_);
    lay_out();
    EXPECT_EQ(element("list")->scroll_top(), 0) << c.direction;
  }
}

TEST_F(HudEditorTest, TenThousandBoxesAndBrokenRectanglesAreShownWithoutFault) {
  make_editor();
  editor_->open(true);
  hud::Snapshot snapshot;
  for (int i = 0; i < 10000; ++i) {
    const float x = float(i % 100) * 6, y = float(i / 100) * 4.5f;
    snapshot.boxes.push_back(make_box(x, y, x + 5, y + 4, i % 3 == 0 ? 0 : 1, uint8_t(i % 5)));
  }
  const float broken[][4] = {{nan, 0, 10, 10}, {0, inf, 10, 10},   {0, 0, -inf, 10},     {1e30f, 1e30f, 2e30f, 3e38f},
                             {5, 5, 5, 5},     {600, 400, 10, 10}, {-1e9f, 0, 1e9f, 480}};
  for (const auto& r : broken) {
    snapshot.boxes.push_back(make_box(r[0], r[1], r[2], r[3], 1, 2));
    snapshot.pieces.push_back(make_box(r[0], r[1], r[2], r[3], 1, 2));
  }
  testing::internal::CaptureStdout();
  publish(snapshot);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines.find("hud editor: list of 3338 rows\n"), 0u) << lines.substr(0, 200);
  lay_out();
  EXPECT_EQ(inner_text("counts"), "6670 elements, 3334 other 2D pieces; overrides: 0 from the port, 0 yours");
  EXPECT_EQ(element("boxes")->child_count(), 10005u);
  EXPECT_EQ(log_.problems, "");
}

// The real edits and snapshot hand-over behind the hooks, as the frontend
// core wires them: a save that fails says so in the status line.
TEST_F(HudEditorTest, ASaveFailureComesBackAsTheStatus) {
  korvo::test::TempFolder folder;
  const std::filesystem::path not_a_folder = folder.path() / "file";
  std::ofstream(not_a_folder) << "x";
  HudEdits edits;
  edits.player_overrides_path = not_a_folder / "hud_overrides.ini";
  HudSnapshots snapshots;
  Overlay::Config config;
  config.take_snapshot = [&](hud::Snapshot& out) { return snapshots.take(out); };
  config.edit_box = [&](const hud::Box& box, hud::Edit edit) { edits.edit_box(box, edit); };
  config.save_overrides = [&] { edits.save_overrides(); };
  make_editor(config);
  editor_->open(false);
  // The game thread's frame: a snapshot of the boxes with the edits' state.
  auto frame = [&] {
    hud::Snapshot snapshot;
    snapshot.boxes = {make_box(10, 10, 110, 60, 1, 1)};
    edits.fill_snapshot(snapshot);
    snapshots.publish(std::move(snapshot));
  };
  frame();
  editor_->update();
  lay_out();
  const ui::Vector2f at = centre_of("hud-0");
  testing::internal::CaptureStdout();
  click(at.x, at.y);
  run_tasks();
  frame();
  editor_->update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(inner_text("counts"), "1 elements, 0 other 2D pieces; overrides: 0 from the port, 1 yours (unsaved)");

  testing::internal::CaptureStderr();
  EXPECT_TRUE(key(SDLK_S));
  run_tasks();
  frame();
  editor_->update();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("vantrel: "), std::string::npos);
  EXPECT_EQ(inner_text("status").rfind("save failed: ", 0), 0u) << inner_text("status");
  EXPECT_NE(inner_text("counts").find("(unsaved)"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::frontend::test
