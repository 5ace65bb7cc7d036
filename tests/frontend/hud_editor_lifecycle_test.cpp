// The HUD editor's page and life cycle: opening and closing with their
// pause and resume, the panel's corners, and the polling of snapshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud_editor_fixture.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

using Calls = std::vector<std::string>;

// Both cases run on one editor, so the second also shows that closing left nothing behind from the
// first.
TEST_F(HudEditorTest, OpeningPausesOnlyInListModeAndClosingResumesOnlyWhatItPaused) {
  struct Case {
    bool list;
    Calls calls;
    const char* lines;
    const char* badge_while_open;
  };
  // No snapshot is published here, hence the list of 0 rows. In list mode the pause call comes
  // before the snapshot request, on opening and on closing alike.
  const Case cases[] = {
      {false, {"want_snapshot on", "want_snapshot off"}, "", ""},
      {true,
       {"set_pause on", "want_snapshot on", "set_pause off", "want_snapshot off"},
       "hud editor: game paused\nhud editor: list of 0 rows\nhud editor: game resumed\n",
       "GAME PAUSED: edit the HUD on screen (Space resumes)"},
  };
  make_editor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? "list" : "outlines");
    core_.calls.clear();
    testing::internal::CaptureStdout();
    editor_->open(c.list);
    EXPECT_TRUE(editor_->is_open);
    EXPECT_TRUE(editor_->document->is_visible());
    EXPECT_EQ(element("panel")->is_class_set("listmode"), c.list);
    EXPECT_EQ(inner_text("pausebadge"), c.badge_while_open);
    EXPECT_EQ(inner_text("pause"), c.list ? "Resume" : "Pause");
    editor_->close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
    // run_tasks() is not called, so these hooks are reached directly, unlike edits and saves,
    // which wait in the task queue.
    EXPECT_EQ(core_.calls, c.calls);
    EXPECT_FALSE(editor_->is_open);
    EXPECT_FALSE(editor_->paused);
    EXPECT_FALSE(editor_->document->is_visible());
    EXPECT_EQ(inner_text("pause"), "Pause");
  }
}

TEST_F(HudEditorTest, PauseTogglesBothWaysAndSettingTheSameStateDoesNothing) {
  make_editor();
  editor_->open(false);
  // Drops the "want_snapshot on" from opening, leaving just the pause calls to compare.
  core_.calls.clear();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(key(SDLK_SPACE));
  EXPECT_TRUE(editor_->paused);
  // Space has already paused the game, so this must add neither a line nor a call; the same holds
  // for set_paused(false) below.
  editor_->set_paused(true);
  EXPECT_TRUE(key(SDLK_SPACE));
  editor_->set_paused(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hud editor: game paused\nhud editor: game resumed\n");
  EXPECT_EQ(core_.calls, (Calls{"set_pause on", "set_pause off"}));
  EXPECT_FALSE(editor_->paused);
}

// Corners index at_corner: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. The panel
// starts at 2, and P adds one, wrapping from 3 to 0.
TEST_F(HudEditorTest, PStepsThePanelThroughTheCornersAndAfterADragGoesOnFromTheCornerItHad) {
  make_editor();
  editor_->open(false);
  lay_out();
  // Measured once and reused for all four corners, so the expected places hold as long as the
  // panel keeps its size.
  const ui::Vector2f size = element("panel")->border_box_size();
  // Where the panel's top-left corner stands at each corner, 12px in.
  const ui::Vector2f at_corner[] = {
      {12, 12}, {1280 - 12 - size.x, 12}, {12, 720 - 12 - size.y}, {1280 - 12 - size.x, 720 - 12 - size.y}};
  auto expect_corner = [&](int corner) {
    lay_out();
    EXPECT_EQ(editor_->panel_corner, corner);
    EXPECT_EQ(element("panel")->absolute_offset(), at_corner[corner]) << "corner " << corner;
  };
  expect_corner(2);
  for (int corner : {3, 0, 1, 2}) {
    EXPECT_TRUE(key(SDLK_P));
    expect_corner(corner);
  }

  // A drag from the panel's heading, then P.
  const ui::Vector2f heading = element("panel")->absolute_offset();
  move(heading.x + 20, heading.y + 15);
  lay_out();
  button(true);
  // The press was at 20,15 inside the panel, so the pointer travels 120 - 20 = 100 right and -85 -
  // 15 = -100 down, that is 100 up.
  move(heading.x + 120, heading.y - 85);
  button(false);
  lay_out();
  EXPECT_TRUE(editor_->panel_moved);
  EXPECT_EQ(element("panel")->absolute_offset(), (ui::Vector2f{heading.x + 100, heading.y - 100}));
  // Closing and opening keep the dragged place.
  editor_->close();
  editor_->open(false);
  lay_out();
  EXPECT_EQ(element("panel")->absolute_offset(), (ui::Vector2f{heading.x + 100, heading.y - 100}));
  // P gives up the dragged place and steps on from corner 2, which the drag did not change, so the
  // panel lands at 3.
  EXPECT_TRUE(key(SDLK_P));
  EXPECT_FALSE(editor_->panel_moved);
  expect_corner(3);
}

// Time is the fixture's now_ms_, starting at 1000, so the limits are tested to the millisecond
// without waiting. `takes` counts the polls.
TEST_F(HudEditorTest, PollsAtMostEvery150MillisecondsOnceASnapshotIsShown) {
  make_editor();
  editor_->open(false);
  // No snapshot stored yet: every update asks.
  editor_->update();
  // The clock has not moved since the last update; the 150 ms limit does not apply until a
  // snapshot is held.
  editor_->update();
  EXPECT_EQ(core_.takes, 2);

  hud::Snapshot snapshot;
  snapshot.boxes = {make_box(10, 10, 50, 30, 1, 1)};
  snapshot.serial = 7;
  // Stored by hand rather than through publish(), which would reset last_poll_ms and hide the
  // timing under test.
  core_.snapshot = snapshot;
  core_.stored = true;
  editor_->update();
  EXPECT_EQ(core_.takes, 3);
  EXPECT_TRUE(editor_->have_snapshot);
  EXPECT_EQ(inner_text("counts"), "1 elements, 0 other 2D pieces; overrides: 0 from the port, 0 yours");

  now_ms_ += 149;
  // The last poll was at 1000 and the clock reads 1149, one millisecond short of due.
  editor_->update();
  EXPECT_EQ(core_.takes, 3);
  // Due again, but the same serial: nothing is rebuilt.
  now_ms_ += 1;
  editor_->changed = false;
  // Added without raising the serial: the poll at 1150 takes the snapshot, yet hud-1 must not
  // appear, as the serial alone decides whether the page is rebuilt.
  core_.snapshot.boxes.push_back(make_box(100, 100, 120, 120, 1, 2));
  editor_->update();
  EXPECT_EQ(core_.takes, 4);
  EXPECT_FALSE(editor_->changed);
  EXPECT_EQ(element("hud-1"), nullptr);

  // A newer snapshot is shown at the next due poll.
  core_.snapshot.serial = 8;
  now_ms_ += 150;
  // The poll at 1150 restarted the interval although it brought nothing new, so the next is due at
  // 1300, which is now.
  editor_->update();
  EXPECT_EQ(core_.takes, 5);
  EXPECT_TRUE(editor_->changed);
  EXPECT_NE(element("hud-1"), nullptr);

  // An edit forces the next poll at once.
  editor_->last_poll_ms = 0;
  // The clock still reads 1300, the time of the last poll, so without the reset to 0 this update
  // would not ask.
  editor_->update();
  EXPECT_EQ(core_.takes, 6);
}

TEST_F(HudEditorTest, ReopeningWaitsForAFrameUntilTheCoreAnswersEvenWhenItHoldsOne) {
  make_editor();
  editor_->open(false);
  EXPECT_EQ(inner_text("counts"), "waiting for a frame...");
  hud::Snapshot snapshot;
  // The first box is in the HUD and counts as an element; the second is not and counts as another
  // 2D piece.
  snapshot.boxes = {make_box(10, 10, 50, 30, 1, 1), make_box(0, 0, 640, 480, 0)};
  snapshot.port_overrides = 2;
  snapshot.player_overrides = 1;
  snapshot.unsaved = 1;
  publish(snapshot);
  const std::string shown = "1 elements, 1 other 2D pieces; overrides: 2 from the port, 1 yours (unsaved)";
  EXPECT_EQ(inner_text("counts"), shown);

  editor_->close();
  // Well under 150 ms, and the core still holds the serial shown before. The update after
  // reopening must poll and show it all the same, because opening forgot the snapshot.
  now_ms_ += 10;
  editor_->open(true);
  EXPECT_FALSE(editor_->have_snapshot);
  EXPECT_EQ(inner_text("counts"), "waiting for a frame...");
  editor_->update();
  EXPECT_EQ(inner_text("counts"), shown);
}

// Pausing still changes the editor's state and prints its lines without set_pause, S is consumed
// but posts no task, and without take_snapshot the page keeps waiting.
TEST_F(HudEditorTest, MissingHooksAreSkipped) {
  Overlay::Config config;  // no hook at all
  make_editor(config);
  testing::internal::CaptureStdout();
  editor_->open(true);
  editor_->update();
  EXPECT_TRUE(key(SDLK_S));
  editor_->close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "hud editor: game paused\nhud editor: list of 0 rows\nhud editor: game resumed\n");
  EXPECT_TRUE(tasks_.empty());
  EXPECT_EQ(inner_text("counts"), "waiting for a frame...");
}

TEST_F(HudEditorTest, WithoutAPageNothingOpens) {
  // A local editor on which load_page() is not called; the fixture's editor_ stays null here, so
  // helpers such as key() and element() cannot be used.
  HudEditor editor(
      core_.config(), [this](HudEditor::Task task) { tasks_.push_back(std::move(task)); }, [] {},
      [this] { return now_ms_; });
  editor.open(true);
  editor.update();
  // The viewport is kept even with no page to apply it to, as the checks below show.
  editor.set_viewport(0, 0, 640, 480);
  editor.select("sel-0", "left");
  EXPECT_FALSE(editor.is_open);
  EXPECT_FALSE(editor.paused);
  EXPECT_TRUE(editor.has_viewport);
  EXPECT_EQ(editor.viewport_width, 640);
  EXPECT_TRUE(core_.calls.empty());
  EXPECT_EQ(core_.takes, 0);
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = SDLK_ESCAPE;
  // An editor that is not open leaves Escape unconsumed.
  EXPECT_FALSE(editor.handle(event, to_context_));
}

TEST_F(HudEditorTest, SelectIgnoresMissingRowsAndElementsThatAreNoSelect) {
  make_editor();
  editor_->open(true);
  hud::Snapshot snapshot;
  snapshot.pieces = {make_box(10, 10, 50, 30, 1, 1)};
  publish(snapshot);
  // There is one row, sel-0, so sel-5 does not exist, while row-0 and panel exist but are not
  // selects. A choice that got through would post a task and change row_anchors.
  editor_->select("sel-5", "left");
  editor_->select("row-0", "left");
  editor_->select("panel", "left");
  EXPECT_TRUE(tasks_.empty());
  EXPECT_EQ(editor_->row_anchors, (std::vector<std::string>{"auto"}));
}

}  // namespace
}  // namespace vantrel::frontend::test
