// The widescreen HUD correction on display lists built here. Expected
// positions are worked out from the squeeze x' = (x - o) * s + o with
// s = (4/3) / aspect, not taken from the code.

#include "frontend/hud_fix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display_list_builder.h"

namespace vantrel::frontend {
namespace {

using hud::Anchor;
using hud::Override;
using test::kPcwPolygon;
using test::kPcwSprite;
using test::kPcwTextured;
using test::ListBuilder;

constexpr float kWide = 16.0f / 9.0f;  // 1.7777778: s = 0.75
// With this aspect s is (4/3) / (4/3) = 1, so even an applied squeeze would leave each x where it
// is.
constexpr float kFourThirds = 4.0f / 3.0f;

// This port's parameters.
constexpr HudFixParams kParams{1, 2, 1000.0f, 600.0f, 1, 0.6f};

// What one run gives back besides the vertices, which the fix rewrites in the builder's own
// display list.
struct FixResult {
  hud::Snapshot snapshot;
  uint64_t corrected = 0;
};

// Runs the correction once on b's display list and changes its vertices in place, so a test that
// needs the old positions must copy them before the call. The defaults are the layout with edge
// anchors, the correction switched on, no overrides and 16:9.
FixResult fix(ListBuilder& b, bool edges = true, bool active = true, const std::vector<Override>& overrides = {},
        float aspect = kWide) {
  FixResult run;
  apply_hud_fix(b.dl, kParams, aspect, edges, active, overrides, &run.snapshot, &run.corrected);
  return run;
}

// Left and right edge of a record of the translucent list after the fix.
std::pair<float, float> span(const ListBuilder& b, size_t record) {
  // The record number counts within the translucent list, while first_vertex indexes the display
  // list's vertex array. Both ends start from the first vertex, so the record must have at least
  // one.
  const auto& p = b.dl.lists[korvo::pvr::kListTranslucent][record];
  float lo = b.dl.vertices[p.first_vertex].x, hi = lo;
  for (uint32_t i = 0; i < p.vertex_count; ++i) {
    lo = std::min(lo, b.dl.vertices[p.first_vertex + i].x);
    hi = std::max(hi, b.dl.vertices[p.first_vertex + i].x);
  }
  return {lo, hi};
}

TEST(HudFix, PiecesMoveToTheirThirdsAnchorAtSixteenByNine) {
  // The last two rows sit close to the borders between the thirds, 640 / 3 = 213.33 and 426.67:
  // centre 213 still falls left of the first and 427 right of the second.
  const struct {
    float x0, x1;          // as the game draws the piece
    float want0, want1;    // (x - o) * 0.75 + o
  } cases[] = {
      {10, 50, 7.5f, 37.5f},        // centre 30: left third, o = 0
      {590, 630, 602.5f, 632.5f},   // centre 610: right third, o = 640
      {300, 340, 305, 335},         // centre 320: o = 320
      {200, 226, 150, 169.5f},      // centre 213: still the left third
      {414, 440, 470.5f, 490},      // centre 427: the right third
  };
  ListBuilder b;
  float y = 0;
  for (const auto& c : cases) {
    b.rect(c.x0, y, c.x1, y + 10, 2000);
    y += 40;  // rows far apart: every piece an element of its own
  }
  FixResult run = fix(b);
  EXPECT_EQ(run.corrected, std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The rectangles enter the list in table order, so record i belongs to case i.
    auto [lo, hi] = span(b, i);
    EXPECT_FLOAT_EQ(lo, cases[i].want0) << i;
    EXPECT_FLOAT_EQ(hi, cases[i].want1) << i;
  }
  // y and z stay as drawn.
  EXPECT_EQ(b.dl.vertices[2].y, 10);
  EXPECT_EQ(b.dl.vertices[2].z, 2000);
}

// Under kParams a depth of 2000 counts as near and 5 as far; a far rectangle becomes a piece only
// when another one shares its depth. The result is read from vertex 0 alone, so in the rows with
// two rectangles the question is what the second one does to the first.
TEST(HudFix, WhatCountsAsAPiece) {
  const struct {
    const char* what;
    void (*build)(ListBuilder&);
    bool moved;  // whether the record of interest, record 0, moves
  } cases[] = {
      {"near sprite alone at its depth", [](ListBuilder& b) { b.rect(10, 10, 110, 30, 2000); }, true},
      {"far sprite alone at its depth", [](ListBuilder& b) { b.rect(10, 10, 110, 30, 5); }, false},
      {"two far sprites share a depth",
       [](ListBuilder& b) {
         b.rect(10, 10, 110, 30, 5);
         b.rect(10, 300, 50, 320, 5);
       },
       true},
      {"polygon strip counts like a sprite",
       [](ListBuilder& b) { b.rect(10, 10, 110, 30, 2000, kPcwPolygon); }, true},
      {"vertices at different depths",
       [](ListBuilder& b) { b.add({{10, 10, 2000, 0, 0}, {50, 10, 2000, 0, 0}, {50, 30, 1999, 0, 0}}); }, false},
      {"NaN depth", [](ListBuilder& b) { b.rect(10, 10, 50, 30, std::nanf("")); }, false},
      {"not a polygon or sprite", [](ListBuilder& b) { b.rect(10, 10, 50, 30, 2000, 1u << 29); }, false},
      {"620 wide", [](ListBuilder& b) { b.rect(10, 10, 630, 30, 2000); }, false},
      {"layer covering more than 0.6 of the screen",
       [](ListBuilder& b) {
         // The limit is 0.6 * 640 * 480 = 184,320 for the layer as a whole. This small piece would
         // move by itself; it stays because the large rectangle at the same depth takes the sum to
         // 186,800.
         b.rect(10, 10, 50, 30, 2000);
         b.rect(0, 100, 600, 410, 2000);  // 600 x 310 = 186,000 > 184,320
       },
       false},
      {"layer just inside the area limit",
       [](ListBuilder& b) {
         b.rect(10, 10, 50, 30, 2000);   // 800
         b.rect(0, 100, 600, 405, 2000);  // 183,000; together 183,800
       },
       true},
  };
  for (const auto& c : cases) {
    ListBuilder b;
    c.build(b);
    // Read before the fix runs, since the fix overwrites x in the same array.
    const float before = b.dl.vertices[0].x;
    fix(b);
    if (c.moved) {
      EXPECT_FLOAT_EQ(b.dl.vertices[0].x, before * 0.75f) << c.what;  // every piece here anchors left
    } else {
      // An exact comparison: a record that is no piece must keep its x unchanged, not merely come
      // out close to it.
      EXPECT_EQ(b.dl.vertices[0].x, before) << c.what;
    }
  }
}

// The same 620 wide strip that the test above shows is no piece by itself. Its centre (320, 20)
// lies in the override's rectangle both times; only with full set does the match move it, the
// right edge going from 630 to 630 * 0.75 = 472.5.
TEST(HudFix, AFullOverrideAloneMatchesAWidePiece) {
  for (bool full : {false, true}) {
    ListBuilder b;
    b.rect(10, 10, 630, 30, 2000);
    fix(b, true, true, {{0, 0, 640, 40, {}, Anchor::left, full}});
    EXPECT_FLOAT_EQ(b.dl.vertices[1].x, full ? 630 * 0.75f : 630) << full;
  }
}

TEST(HudFix, ThePlayersOverrideBeatsThePorts) {
  // A piece in the middle third that the port anchors right and the player
  // anchors left; the player's entries come after the port's.
  const Override port{200, 0, 440, 100, {}, Anchor::right, false};
  // Both rectangles contain the piece's centre (320, 50), so the position in the list alone
  // decides: the last match wins. Unmatched, the left edge goes to 305 from the middle anchor;
  // anchored right it goes to 385, and left to 225.
  const Override player{250, 0, 400, 100, {}, Anchor::left, false};
  const struct {
    std::vector<Override> list;
    float want0;
    // Position of the winning entry in the list given to the fix, or -1 when none matched. In the
    // last row the port's entry comes second and wins with index 1, so the order counts and not
    // whose entry it is.
    int32_t index;
  } cases[] = {
      {{}, (300 - 320) * 0.75f + 320, -1},
      {{port}, (300 - 640) * 0.75f + 640, 0},
      {{port, player}, 300 * 0.75f, 1},
      {{player, port}, (300 - 640) * 0.75f + 640, 1},
  };
  for (const auto& c : cases) {
    ListBuilder b;
    b.rect(300, 40, 340, 60, 2000);
    FixResult run = fix(b, true, true, c.list);
    EXPECT_FLOAT_EQ(span(b, 0).first, c.want0) << c.list.size();
    ASSERT_EQ(run.snapshot.pieces.size(), 1u);
    EXPECT_EQ(run.snapshot.pieces[0].override_index, c.index);
  }
}

// An entry matches when the piece's centre is inside its rectangle, edges included, and its key
// list is empty or holds the piece's key. Centre x 30 therefore matches an x1 of 30 but not one of
// 29.9.
TEST(HudFix, OverridesMatchByTextureKeyAndCentre) {
  const uint32_t key = 0x12345678;
  const struct {
    const char* what;
    Override entry;
    uint32_t pcw;
    bool matched;
  } cases[] = {
      {"centre on the rectangle's edge", {0, 0, 30, 20, {}, Anchor::right, false}, kPcwSprite, true},
      {"centre just outside", {0, 0, 29.9f, 20, {}, Anchor::right, false}, kPcwSprite, false},
      {"texture key listed", {0, 0, 640, 480, {1, key}, Anchor::right, false}, kPcwSprite | kPcwTextured, true},
      {"texture key not listed", {0, 0, 640, 480, {1}, Anchor::right, false}, kPcwSprite | kPcwTextured, false},
      {"untextured piece has key 0", {0, 0, 640, 480, {0}, Anchor::right, false}, kPcwSprite, true},
      {"untextured piece with its TCW listed", {0, 0, 640, 480, {key}, Anchor::right, false}, kPcwSprite, false},
  };
  for (const auto& c : cases) {
    ListBuilder b;
    // The same texture word is passed in each row, also for the untextured sprites. Those still
    // match by key 0 and not by this word, as the last two rows show.
    b.rect(10, 10, 50, 30, 2000, c.pcw, key);  // centre (30, 20)
    fix(b, true, true, {c.entry});
    // Anchored right by the override, else left by its third.
    EXPECT_FLOAT_EQ(span(b, 0).first, c.matched ? (10 - 640) * 0.75f + 640 : 7.5f) << c.what;
  }
}

// Pieces under a stretch override are neither moved nor counted as corrected, yet the snapshot
// reports them as part of the HUD, gathered in one box for the override.
TEST(HudFix, AStretchOverrideKeepsItsPiecesAsDrawn) {
  ListBuilder b;
  b.rect(10, 10, 50, 30, 2000, kPcwSprite | kPcwTextured, 7);
  b.rect(60, 12, 90, 40, 2000, kPcwSprite | kPcwTextured, 8);
  FixResult run = fix(b, true, true, {{0, 0, 100, 50, {}, Anchor::stretch, false}});
  EXPECT_EQ(span(b, 0), std::make_pair(10.0f, 50.0f));
  EXPECT_EQ(span(b, 1), std::make_pair(60.0f, 90.0f));
  EXPECT_EQ(run.corrected, 0u);
  ASSERT_EQ(run.snapshot.boxes.size(), 1u);
  const hud::Box& box = run.snapshot.boxes[0];
  EXPECT_EQ(box.anchor, static_cast<uint8_t>(Anchor::stretch));
  EXPECT_EQ(box.in_hud, 1);
  EXPECT_EQ(box.override_index, 0);
  // The box is the union of both rectangles, x from 10 to 90 and y from 10 to 40. Nothing moved,
  // so the original corners are the same.
  EXPECT_EQ(std::vector<float>({box.x0, box.y0, box.x1, box.y1}), std::vector<float>({10, 10, 90, 40}));
  EXPECT_EQ(std::vector<float>({box.orig_x0, box.orig_y0, box.orig_x1, box.orig_y1}),
            std::vector<float>({10, 10, 90, 40}));
  EXPECT_EQ(box.tcw, std::vector<uint32_t>({7, 8}));
}

TEST(HudFix, GroupingJoinsNeighboursIntoOneElement) {
  const struct {
    const char* what;
    float ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    bool joined;
  } cases[] = {
      {"digits 2 apart on one line", 10, 10, 20, 30, 22, 12, 32, 28, true},
      {"3 apart, touching rows", 10, 10, 20, 30, 23, 30, 33, 40, true},
      {"4 apart on one line, tall", 10, 10, 20, 50, 24, 60, 34, 70, false},
      {"10 apart, equal height 8", 10, 10, 20, 18, 30, 10, 40, 18, true},
      {"13 apart, equal height 8", 10, 10, 20, 18, 33, 10, 43, 18, false},
      {"10 apart, bottoms 5 apart", 10, 10, 20, 18, 30, 13, 40, 23, false},
  };
  for (const auto& c : cases) {
    // Grouping belongs to the edge layout. With edges off, even a pair that would join stays two
    // elements.
    for (bool edges : {true, false}) {
      ListBuilder b;
      // The shift by 180 leaves the gaps alone but places the pair near the border of the left
      // third. In the row with equal heights 10 apart the centres are 195 and 215, on either side
      // of 213.33, and the pieces still join: a piece's own third does not keep it out of an
      // element.
      b.rect(c.ax0 + 180, c.ay0, c.ax1 + 180, c.ay1, 2000);
      b.rect(c.bx0 + 180, c.by0, c.bx1 + 180, c.by1, 2000);
      FixResult run = fix(b, edges);
      const size_t elements = (edges && c.joined) ? 1 : 2;
      EXPECT_EQ(run.snapshot.boxes.size(), elements) << c.what << " edges " << edges;
      // Joining merges boxes only; the snapshot goes on listing both pieces.
      EXPECT_EQ(run.snapshot.pieces.size(), 2u) << c.what;
    }
  }
}

// The gap of 2 on one line would join these pieces in the grouping test. Here the override holds
// the second centre (27, 20) but not the first (15, 20), and that alone keeps them apart, even
// with the automatic anchor.
TEST(HudFix, AnOverridePieceNeverJoinsAPieceFoundByItsLayer) {
  ListBuilder b;
  b.rect(10, 10, 20, 30, 2000);
  b.rect(22, 10, 32, 30, 2000);
  FixResult run = fix(b, true, true, {{21, 0, 40, 40, {}, Anchor::automatic, false}});
  ASSERT_EQ(run.snapshot.boxes.size(), 2u);
  EXPECT_EQ(run.snapshot.boxes[0].override_index, -1);
  EXPECT_EQ(run.snapshot.boxes[1].override_index, 0);
}

TEST(HudFix, TheCentreLayoutSqueezesEverythingTowardsTheMiddle) {
  ListBuilder b;
  b.rect(10, 10, 50, 30, 2000);
  b.rect(590, 100, 630, 130, 2000);
  // The second piece lies under an override that anchors right, which would put its right edge at
  // 632.5. With edges off that anchor is not used: the edge goes to (630 - 320) * 0.75 + 320 =
  // 552.5.
  FixResult run = fix(b, false, true, {{0, 90, 640, 140, {}, Anchor::right, false}});
  EXPECT_FLOAT_EQ(span(b, 0).first, (10 - 320) * 0.75f + 320);
  EXPECT_FLOAT_EQ(span(b, 1).second, (630 - 320) * 0.75f + 320);
  for (const hud::Box& box : run.snapshot.boxes) EXPECT_EQ(box.anchor, static_cast<uint8_t>(Anchor::center));
  EXPECT_EQ(run.snapshot.layout_edges, 0);
}

TEST(HudFix, NotActiveChangesNothingButStillFillsTheSnapshot) {
  ListBuilder b;
  b.rect(10, 10, 50, 30, 2000);
  b.rect(590, 100, 630, 130, 2000);
  // A copy, not a reference, or the comparison below would hold the array against itself.
  const auto before = b.dl.vertices;
  FixResult run = fix(b, true, false, {}, kFourThirds);
  EXPECT_EQ(run.corrected, 0u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(b.dl.vertices[i].x, before[i].x);
  ASSERT_EQ(run.snapshot.boxes.size(), 2u);
  for (const hud::Box& box : run.snapshot.boxes) {
    EXPECT_EQ(box.x0, box.orig_x0);
    EXPECT_EQ(box.x1, box.orig_x1);
    EXPECT_EQ(box.in_hud, 1);
  }
  // The anchors are still worked out, so a reader of the snapshot sees where each element belongs
  // even while nothing moves.
  EXPECT_EQ(run.snapshot.boxes[0].anchor, static_cast<uint8_t>(Anchor::left));
  EXPECT_EQ(run.snapshot.boxes[1].anchor, static_cast<uint8_t>(Anchor::right));
  EXPECT_EQ(run.snapshot.aspect, kFourThirds);
}

// Boxes come in three runs: candidates that are not in the HUD, then elements, then one box per
// stretch override that caught pieces here. The candidate carries the stretch anchor too, so
// in_hud is what tells it from the last kind.
TEST(HudFix, SnapshotListsCandidatesThenElementsThenStretchBoxes) {
  ListBuilder b;
  b.rect(400, 400, 420, 420, 5, kPcwSprite | kPcwTextured, 0x99);  // far and alone: a candidate box
  b.rect(10, 10, 20, 30, 2000, kPcwSprite | kPcwTextured, 1);       // element of two pieces
  b.rect(22, 10, 32, 30, 2000, kPcwSprite | kPcwTextured, 2);
  b.rect(300, 200, 340, 220, 2000, kPcwSprite | kPcwTextured, 1);   // under a stretch override
  b.rect(600, 400, 601, 401, 6);                                    // far, too small to show
  FixResult run = fix(b, true, true, {{290, 190, 350, 230, {}, Anchor::stretch, false}});
  const auto& boxes = run.snapshot.boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].in_hud, 0);
  EXPECT_EQ(boxes[0].anchor, static_cast<uint8_t>(Anchor::stretch));
  EXPECT_EQ(boxes[0].tcw, std::vector<uint32_t>({0x99}));
  EXPECT_EQ(boxes[0].x0, 400);
  EXPECT_EQ(boxes[1].in_hud, 1);
  EXPECT_EQ(boxes[1].tcw, std::vector<uint32_t>({1, 2}));
  EXPECT_FLOAT_EQ(boxes[1].x0, 7.5f);
  EXPECT_FLOAT_EQ(boxes[1].x1, 24);
  EXPECT_EQ(boxes[1].orig_x1, 32);
  EXPECT_EQ(boxes[2].override_index, 0);
  EXPECT_EQ(boxes[2].anchor, static_cast<uint8_t>(Anchor::stretch));
  // Only the pieces of the moved element are listed, not the candidate or the stretched one. The
  // second piece starts at 22 * 0.75 = 16.5.
  ASSERT_EQ(run.snapshot.pieces.size(), 2u);
  EXPECT_FLOAT_EQ(run.snapshot.pieces[1].x0, 16.5f);
  EXPECT_EQ(run.snapshot.pieces[1].tcw, std::vector<uint32_t>({2}));
  // Counts pieces, not elements: the one moved element has two.
  EXPECT_EQ(run.corrected, 2u);
}

TEST(HudFix, RecordsOutsideTheVertexArrayAreLeftAlone) {
  ListBuilder b;
  b.rect(10, 10, 50, 30, 2000);
  // The count now runs past the end of the vertex array, and such a record must be skipped whole
  // rather than moved as far as its vertices go.
  b.dl.lists[korvo::pvr::kListTranslucent][0].vertex_count = 5;
  uint64_t corrected = 0;
  // Called directly to pass a null snapshot, which a caller with no use for it may do; the count
  // is still written.
  apply_hud_fix(b.dl, kParams, kWide, true, true, {}, nullptr, &corrected);
  EXPECT_EQ(corrected, 0u);
  EXPECT_EQ(b.dl.vertices[0].x, 10);
}

}  // namespace
}  // namespace vantrel::frontend
