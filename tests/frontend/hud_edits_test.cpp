// The HUD editor's edits of the override lists and the snapshot hand-over.

#include "frontend/hud_edits.h"

#include <gtest/gtest.h>

#include <thread>

#include "display_list_builder.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

using hud::Anchor;
using hud::Box;
using hud::Edit;
using hud::Override;

// Exercises the editing rules on two override lists, the port's and the player's, which rebuild
// joins into override_list with the port's entries first. A box's override_index points into that
// joined list, so with one port entry 0 is the port's, 1 is the player's first, and -1 means no
// override. Edits change only the player's list, refresh the joined one and leave their outcome in
// message. A box must come from a snapshot filled after the latest edit, or the edit is refused.
// The last test covers passing snapshots between threads.
constexpr const char* kTooLarge =
    "this outline spans most of the screen: it is several elements the grouping chained together. "
    "Right click resets an override that made it; edit the pieces once they show separately.";

// A box as a snapshot made from the lists' current state shows it.
Box current_box(const HudEdits& edits, float x0, float y0, float x1, float y1, int32_t index, Anchor anchor,
                uint8_t in_hud = 1) {
  hud::Snapshot snapshot;
  Box box;
  box.x0 = box.orig_x0 = x0;
  box.y0 = box.orig_y0 = y0;
  box.x1 = box.orig_x1 = x1;
  box.y1 = box.orig_y1 = y1;
  box.override_index = index;
  box.anchor = static_cast<uint8_t>(anchor);
  box.in_hud = in_hud;
  box.tcw = {0x10};
  snapshot.boxes.push_back(box);
  // This ties the box to the lists as they are now. Tests call the helper again after each edit
  // because a box filled earlier would be turned away.
  edits.fill_snapshot(snapshot);
  return snapshot.boxes[0];
}

HudEdits with_port_entry() {
  HudEdits edits;
  edits.port_override_list.push_back({100, 100, 200, 200, {}, Anchor::right, false});
  // The lists are written directly here, so the joined list has to be rebuilt by hand before index
  // 0 means the port's entry.
  edits.rebuild();
  return edits;
}

TEST(HudEdits, CyclingAnAutomaticElementMakesAPlayerEntryAndWalksTheAnchors) {
  HudEdits edits = with_port_entry();
  Box box = current_box(edits, 10.5f, 20.2f, 50.1f, 30.9f, -1, Anchor::left);
  edits.edit_box(box, Edit::cycle);
  ASSERT_EQ(edits.player_override_list.size(), 1u);
  const Override& entry = edits.player_override_list[0];
  // The entry's rectangle is rounded outwards to whole units and widened by 2: 10.5 becomes 10 - 2
  // = 8, and 50.1 becomes 51 + 2 = 53.
  EXPECT_EQ(std::vector<float>({entry.x0, entry.y0, entry.x1, entry.y1}), std::vector<float>({8, 18, 53, 33}));
  EXPECT_EQ(entry.tcw, std::vector<uint32_t>({0x10}));
  EXPECT_EQ(entry.anchor, Anchor::center);  // the box showed it at the left
  EXPECT_TRUE(edits.overrides_unsaved);
  EXPECT_EQ(edits.override_list.size(), 2u);

  // The next anchor follows from the one the box shows, not from the one stored: the first step
  // shows automatic while the entry holds centre, and gives left. Automatic is only a way into the
  // cycle; after stretch it returns to left.
  const struct {
    Anchor shown, next;
  } walk[] = {{Anchor::automatic, Anchor::left}, {Anchor::left, Anchor::center}, {Anchor::center, Anchor::right},
              {Anchor::right, Anchor::stretch}, {Anchor::stretch, Anchor::left}};
  for (const auto& step : walk) {
    // Index 1 is the player's entry behind the port's one, so the edit changes it in place instead
    // of adding another.
    edits.edit_box(current_box(edits, 8, 18, 53, 33, 1, step.shown), Edit::cycle);
    ASSERT_EQ(edits.player_override_list.size(), 1u) << "the same entry changes";
    EXPECT_EQ(edits.player_override_list[0].anchor, step.next);
    EXPECT_EQ(edits.message, std::string("element set to ") + hud::anchor_name(step.next));
  }
  // The joined list shows the last step, stretch to left, without a call to rebuild from the test.
  EXPECT_EQ(edits.override_list[1].anchor, Anchor::left);
}

// What a reset does depends on whose entry the index names: a port entry is covered by an
// automatic player entry, a player entry is removed, and without an entry nothing happens.
TEST(HudEdits, Resets) {
  {
    HudEdits edits = with_port_entry();
    edits.edit_box(current_box(edits, 110, 110, 190, 190, 0, Anchor::right), Edit::reset);
    EXPECT_EQ(edits.message, "port override masked: automatic anchor");
    EXPECT_EQ(edits.port_override_list.size(), 1u);
    EXPECT_EQ(edits.port_override_list[0].anchor, Anchor::right);
    ASSERT_EQ(edits.player_override_list.size(), 1u);
    EXPECT_EQ(edits.player_override_list[0].anchor, Anchor::automatic);
    // The masking entry stands behind the port's entry, as later entries win. Its edge is 110 - 2
    // = 108.
    EXPECT_EQ(edits.override_list.back().x0, 108);

    // Index 1 is now the mask itself. Removing it leaves the port's entry, which was never
    // altered, in force again.
    edits.edit_box(current_box(edits, 110, 110, 190, 190, 1, Anchor::center), Edit::reset);
    EXPECT_EQ(edits.message, "override removed");
    EXPECT_TRUE(edits.player_override_list.empty());
    EXPECT_EQ(edits.override_list.size(), 1u);
  }
  {
    HudEdits edits = with_port_entry();
    edits.edit_box(current_box(edits, 10, 10, 20, 20, -1, Anchor::left), Edit::reset);
    EXPECT_EQ(edits.message, "nothing to reset: this element is automatic");
    EXPECT_FALSE(edits.overrides_unsaved);
    EXPECT_TRUE(edits.player_override_list.empty());
  }
}

// The box shows stretch, but adding ignores that: the new entry is automatic whatever the box
// displayed.
TEST(HudEdits, AddingMakesAnAutomaticPlayerEntry) {
  HudEdits edits;
  edits.edit_box(current_box(edits, 10, 10, 20, 20, -1, Anchor::stretch, 0), Edit::add);
  EXPECT_EQ(edits.message, "piece added to the HUD (automatic anchor)");
  ASSERT_EQ(edits.override_list.size(), 1u);
  EXPECT_EQ(edits.override_list[0].anchor, Anchor::automatic);
}

// The box is 630 - 10 = 620 units wide. An entry of that size would cover unrelated elements, so
// neither cycling nor adding may create one, and a refusal leaves the lists and the unsaved flag
// alone.
TEST(HudEdits, ABoxSpanningTheScreenIsRefusedUnlessItIsAlreadyThePlayers) {
  for (Edit edit : {Edit::cycle, Edit::add}) {
    HudEdits edits = with_port_entry();
    testing::internal::CaptureStdout();
    edits.edit_box(current_box(edits, 10, 10, 630, 40, -1, Anchor::left), edit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "hud editor: refused an override over 10,10-630,40 (too large)\n");
    EXPECT_EQ(edits.message, kTooLarge);
    EXPECT_TRUE(edits.player_override_list.empty());
    EXPECT_FALSE(edits.overrides_unsaved);
  }
  HudEdits edits = with_port_entry();
  edits.player_override_list.push_back({0, 0, 640, 40, {}, Anchor::left, true});
  edits.rebuild();
  // Index 1 is a player entry, for which the size check does not apply. Otherwise a large entry
  // loaded from a file could be neither changed nor removed in the editor.
  edits.edit_box(current_box(edits, 10, 10, 630, 40, 1, Anchor::left), Edit::cycle);
  EXPECT_EQ(edits.player_override_list[0].anchor, Anchor::center);
  edits.edit_box(current_box(edits, 10, 10, 630, 40, 1, Anchor::center), Edit::reset);
  EXPECT_TRUE(edits.player_override_list.empty());
}

TEST(HudEdits, SetAnchorByName) {
  const struct {
    const char* what;
    const char* name;
    int32_t index;
    uint8_t in_hud;
    float x1;
    std::string message;  // empty: nothing changes at all
    size_t player_entries;
  } cases[] = {
      {"none", "none", -1, 1, 50, "", 0},
      {"unknown name", "Left", -1, 1, 50, "", 0},
      {"auto on an automatic element", "auto", -1, 1, 50, "already automatic", 0},
      {"auto on a port entry masks it", "auto", 0, 1, 50, "port override masked: automatic anchor", 1},
      {"auto on a candidate adds it", "auto", -1, 0, 50, "piece added: auto", 1},
      {"right on a candidate", "right", -1, 0, 50, "piece added: right", 1},
      {"stretch on an element", "stretch", -1, 1, 50, "element set to stretch", 1},
      {"too wide", "left", -1, 1, 640,
       "this outline spans the screen: it is several elements chained together", 0},
  };
  for (const auto& c : cases) {
    HudEdits edits = with_port_entry();
    // The index alone decides which entry is meant. The box at 10,10 lies outside the port entry's
    // 100 to 200 square, yet index 0 still masks that entry.
    edits.set_anchor(current_box(edits, 10, 10, c.x1, 40, c.index, Anchor::left, c.in_hud), c.name);
    EXPECT_EQ(edits.message, c.message) << c.what;
    EXPECT_EQ(edits.player_override_list.size(), c.player_entries) << c.what;
    EXPECT_EQ(edits.overrides_unsaved, c.player_entries != 0) << c.what;
  }
  HudEdits edits;
  testing::internal::CaptureStdout();
  edits.set_anchor(current_box(edits, 10.4f, 20, 30, 40, -1, Anchor::left, 0), "center");
  // The log prints the box's own coordinates rounded, 10.4 as 10, not the widened rectangle that
  // is stored.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hud editor: set center at 10,20-30,40\n");
  EXPECT_EQ(edits.override_list.at(0).anchor, Anchor::center);
}

TEST(HudEdits, TwoEditsFromOneSnapshotNeverReachAnotherEntry) {
  HudEdits edits = with_port_entry();
  edits.player_override_list = {{10, 10, 20, 20, {}, Anchor::left, false}, {30, 10, 40, 20, {}, Anchor::right, false}};
  // The joined list is now the port's entry at 0 and the player's two at 1 and 2.
  edits.rebuild();
  // Both boxes come from one snapshot; the first edit removes the first
  // player entry, so the second box's index 2 names nothing any more.
  const Box first = current_box(edits, 10, 10, 20, 20, 1, Anchor::left);
  const Box second = current_box(edits, 30, 10, 40, 20, 2, Anchor::right);
  edits.edit_box(first, Edit::reset);
  ASSERT_EQ(edits.player_override_list.size(), 1u);
  // The refusal must hold for every kind of edit, even those that would otherwise create an entry,
  // and must leave the remaining entry untouched.
  for (Edit edit : {Edit::reset, Edit::cycle, Edit::add}) {
    edits.edit_box(second, edit);
    EXPECT_EQ(edits.message, "the HUD changed; try again");
  }
  edits.set_anchor(second, "left");
  EXPECT_EQ(edits.message, "the HUD changed; try again");
  ASSERT_EQ(edits.player_override_list.size(), 1u);
  EXPECT_EQ(edits.player_override_list[0].x0, 30);
  EXPECT_EQ(edits.player_override_list[0].anchor, Anchor::right);

  // A box from a snapshot made after the edit works again.
  edits.edit_box(current_box(edits, 30, 10, 40, 20, 1, Anchor::right), Edit::reset);
  EXPECT_EQ(edits.message, "override removed");
  EXPECT_TRUE(edits.player_override_list.empty());
}

TEST(HudEdits, SaveWritesThePlayersEntriesOnly) {
  korvo::test::TempFolder dir;
  HudEdits edits = with_port_entry();
  // The three boxes lie at 0 to 5, 10 to 15 and 20 to 25. Together with the port's entry the
  // joined list has four, so the three read back below show that the port's was left out.
  for (int i = 0; i < 3; ++i) edits.set_anchor(current_box(edits, 10.0f * i, 0, 10.0f * i + 5, 5, -1, Anchor::left, 0), "left");
  edits.player_overrides_path = dir / "hud_overrides.ini";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(edits.save_overrides());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "vantrel: HUD overrides saved to " + edits.player_overrides_path.string() + "\n");
  EXPECT_EQ(edits.message, "saved 3 override(s); tools/hud_promote moves them into the port");
  EXPECT_FALSE(edits.overrides_unsaved);
  std::vector<Override> back;
  ASSERT_TRUE(hud::hud_overrides_load(back, edits.player_overrides_path, nullptr));
  EXPECT_EQ(back.size(), 3u);

  // One more edit sets the unsaved flag again, so that the failed save can be seen to leave it
  // set.
  edits.set_anchor(current_box(edits, 100, 0, 105, 5, -1, Anchor::left, 0), "right");
  // Saving does not create the missing folder, which makes the write fail.
  edits.player_overrides_path = dir / "missing" / "hud_overrides.ini";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(edits.save_overrides());
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(edits.message.rfind("save failed: cannot write ", 0), 0u) << edits.message;
  // The prefix "save failed: " is 13 characters long; the rest of the message is what goes to the
  // error stream.
  EXPECT_EQ(error, "vantrel: " + edits.message.substr(13) + "\n");
  EXPECT_TRUE(edits.overrides_unsaved);
}

TEST(HudEdits, TheSnapshotCarriesTheListsState) {
  HudEdits edits = with_port_entry();
  edits.player_overrides_path = "p/hud_overrides.ini";
  edits.edit_box(current_box(edits, 10, 10, 20, 20, -1, Anchor::left), Edit::add);
  hud::Snapshot snapshot;
  snapshot.pieces.push_back({});
  edits.fill_snapshot(snapshot);
  EXPECT_EQ(snapshot.port_overrides, 1u);
  EXPECT_EQ(snapshot.player_overrides, 1u);
  EXPECT_EQ(snapshot.unsaved, 1);
  EXPECT_EQ(snapshot.message, "piece added to the HUD (automatic anchor)");
  EXPECT_EQ(snapshot.overrides_path, "p/hud_overrides.ini");
  // A piece of this snapshot can be edited.
  edits.edit_box(snapshot.pieces[0], Edit::add);
  EXPECT_EQ(edits.player_override_list.size(), 2u);
}

TEST(HudEdits, ACycledElementMovesOnTheNextFrame) {
  // An element in the middle third, corrected, cycled from its snapshot box
  // (centre -> right), then corrected again from the same drawing.
  constexpr HudFixParams params{1, 2, 1000.0f, 600.0f, 1, 0.6f};
  HudEdits edits;
  test::ListBuilder drawn;
  drawn.rect(300, 40, 340, 60, 2000);
  // The correction moves vertices in place, so it works on a copy and the drawing stays as it was
  // for the second frame.
  test::ListBuilder frame = drawn;
  hud::Snapshot snapshot;
  apply_hud_fix(frame.dl, params, 16.0f / 9, true, true, edits.override_list, &snapshot, nullptr);
  edits.fill_snapshot(snapshot);
  // The element's centre is 320 and the scale (4/3) / (16/9) = 0.75, so its left edge goes to (300
  // - 320) * 0.75 + 320 = 305.
  EXPECT_FLOAT_EQ(frame.dl.vertices[0].x, 305);
  edits.edit_box(snapshot.boxes.at(0), Edit::cycle);
  EXPECT_EQ(edits.message, "element set to right");
  frame = drawn;
  apply_hud_fix(frame.dl, params, 16.0f / 9, true, true, edits.override_list, nullptr, nullptr);
  // Squeezed towards the right edge instead, 300 goes to -340 * 0.75 + 640 = 385.
  EXPECT_FLOAT_EQ(frame.dl.vertices[0].x, (300 - 640) * 0.75f + 640);
}

TEST(HudSnapshots, TakeCopiesTheLatestOnceOneExists) {
  HudSnapshots board;
  hud::Snapshot out;
  out.message = "untouched";
  EXPECT_FALSE(board.take(out));
  EXPECT_EQ(out.message, "untouched");

  hud::Snapshot first;
  first.message = "first";
  first.boxes.resize(1);  // as many boxes as its serial modulo 3, like those below
  board.publish(std::move(first));
  ASSERT_TRUE(board.take(out));
  EXPECT_EQ(out.serial, 1u);
  EXPECT_EQ(out.message, "first");
  // Taking does not use the snapshot up: the same one, with the same serial, is handed out until
  // another is published.
  ASSERT_TRUE(board.take(out));
  EXPECT_EQ(out.serial, 1u);

  // The overlay thread takes while the game thread publishes.
  std::thread reader([&] {
    hud::Snapshot seen;
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(board.take(seen));
      ASSERT_EQ(seen.boxes.size(), seen.serial % 3);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    hud::Snapshot next;
    next.boxes.resize((i + 2) % 3);  // the serial it will get, modulo 3
    board.publish(std::move(next));
  }
  // The thread uses board by reference and must end before board does; destroying a thread that is
  // still joinable would also terminate the program.
  reader.join();
}

}  // namespace
}  // namespace vantrel::frontend
