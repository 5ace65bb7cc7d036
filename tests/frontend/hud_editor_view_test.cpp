// What the HUD editor writes into its page: the outlines in their order,
// the legend, counts and status, the list with its rows and selects, and
// the highlight of the hovered row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hud_editor_fixture.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

// Checks the markup the HUD editor generates, first as strings from free functions and then as
// elements of a live page. Apart from the test of the picture rectangle, the page tests share one
// path: make_editor, open, publish a snapshot, then find elements by id, with lay_out run before
// any position or size is read. Outlines carry two numbers: the id counts within its kind in
// sorted order, while data-box keeps the index into snapshot.boxes. NaN and infinite coordinates
// are fed in on purpose, since neither the markup nor the sorts may break on them.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A tie such as 12.5 rounds to the even 12, as printf does. Text beyond 159 characters is dropped
// without an error. Escaping does not recognise text that is already escaped, so "&amp;" gains a
// second "amp;", and quotes pass through, which makes the result fit for element text.
TEST(HudEditorText, FormatTextCutsAt159CharactersAndEscapingKeepsQuotes) {
  EXPECT_EQ(format_text("%.0fpx", 12.5f), "12px");
  EXPECT_EQ(format_text("%s", std::string(300, 'x').c_str()), std::string(159, 'x'));
  EXPECT_EQ(escape_rml_text("a<b>&\"c' &amp;"), "a&lt;b&gt;&amp;\"c' &amp;amp;");
  EXPECT_EQ(option_rml("left", "left", "Left"), "<option value=\"left\" selected>Left</option>");
  EXPECT_EQ(option_rml("auto", "left", "Left"), "<option value=\"left\">Left</option>");
}

// The 640 by 480 space is stretched over the picture rectangle. With the 1280 by 720 viewport at
// -100 a unit is 2px wide and 1.5px high, so x 320 lands at 320 * 2 - 100 = 540 and y 240 at 360.
// The in_hud flag picks the "hud" or "piece" form, and only the HUD form has a tag.
TEST(HudEditorText, OutlinesAreWrittenWhereTheBoxIsDrawn) {
  const HudEditor::PictureRect viewport{-100, 0, 1280, 720};
  struct Case {
    hud::Box box;
    HudEditor::PictureRect picture;
    const char* rml;
  };
  // An anchor number outside the known ones, here 9, is written as automatic, and an override
  // index of 0 or more adds the star. Positions and sizes are clamped to a million pixels, because
  // printing 1e30 in full would not make a usable length. The reversed box would be -1000px wide
  // and gets the 4px minimum instead.
  const Case cases[] = {
      {make_box(0, 0, 320, 240, 1, 1), viewport,
       R"(<div id="hud-3" class="box hud left" data-box="5" style="left: -100px; top: 0px; width: 640px; height: 360px;"><span class="tag">L</span></div>)"},
      {make_box(0, 0, 320, 240, 1, 4, 0), viewport,
       R"(<div id="hud-3" class="box hud stretch" data-box="5" style="left: -100px; top: 0px; width: 640px; height: 360px;"><span class="tag">S*</span></div>)"},
      {make_box(0, 0, 320, 240, 1, 9), viewport,
       R"(<div id="hud-3" class="box hud auto" data-box="5" style="left: -100px; top: 0px; width: 640px; height: 360px;"><span class="tag">A</span></div>)"},
      {make_box(320, 240, 640, 480, 0), viewport,
       R"(<div id="piece-3" class="box piece" data-box="5" style="left: 540px; top: 360px; width: 640px; height: 360px;"></div>)"},
      // One unit at 1.6px a unit, and nothing at all, still give 4px.
      {make_box(100, 100, 101, 100, 0),
       {0, 0, 1024, 768},
       R"(<div id="piece-3" class="box piece" data-box="5" style="left: 160px; top: 160px; width: 4px; height: 4px;"></div>)"},
      // Huge and reversed boxes stay well-formed declarations.
      {make_box(-1e30f, 0, 1e30f, 3e38f, 0), viewport,
       R"(<div id="piece-3" class="box piece" data-box="5" style="left: -1000000px; top: 0px; width: 1000000px; height: 1000000px;"></div>)"},
      {make_box(600, 400, 100, 100, 0), viewport,
       R"(<div id="piece-3" class="box piece" data-box="5" style="left: 1100px; top: 600px; width: 4px; height: 4px;"></div>)"},
      // A picture rectangle that is not finite draws at 0.
      {make_box(0, 0, 320, 240, 0),
       {nan, 0, inf, 720},
       R"(<div id="piece-3" class="box piece" data-box="5" style="left: 0px; top: 0px; width: 1000000px; height: 360px;"></div>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_rml(c.box, 5, 3, c.picture), c.rml);
}

// The largest rectangle of the given aspect is centred in the picture. At 1000 by 500 the height
// limits it: 500 * 4/3 = 666.67 wide, with (1000 - 666.67) / 2 = 166.67 left over on each side. At
// 400 by 600 the width limits it: 400 / (4/3) = 300 high, 150 from the top.
TEST_F(HudEditorTest, WithoutAViewportTheSnapshotsAspectIsFittedIntoThePicture) {
  make_editor();
  struct Case {
    float width, height, aspect;
    HudEditor::PictureRect rect;
  };
  const Case cases[] = {
      {1000, 500, 4.0f / 3.0f, {166.66667f, 0, 666.6667f, 500}},
      {400, 600, 4.0f / 3.0f, {0, 150, 400, 300}},
      {1280, 720, 16.0f / 9.0f, {0, 0, 1280, 720}},
      {800, 600, 0, {0, 0, 800, 600}},  // no aspect: 4:3
      {800, 600, nan, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    editor_->set_picture_size(c.width, c.height);
    editor_->snapshot.aspect = c.aspect;
    const HudEditor::PictureRect rect = editor_->picture_rect();
    EXPECT_NEAR(rect.x, c.rect.x, 0.01f) << c.width << "x" << c.height;
    EXPECT_NEAR(rect.y, c.rect.y, 0.01f) << c.width << "x" << c.height;
    EXPECT_NEAR(rect.width, c.rect.width, 0.01f) << c.width << "x" << c.height;
    EXPECT_NEAR(rect.height, c.rect.height, 0.01f) << c.width << "x" << c.height;
  }
  // The last case left a NaN aspect in the snapshot. Once a viewport is set it is returned as
  // given, without any fitting.
  editor_->set_viewport(-100, 0, 1280, 720);
  const HudEditor::PictureRect rect = editor_->picture_rect();
  EXPECT_EQ(rect.x, -100);
  EXPECT_EQ(rect.width, 1280);
}

// The result holds indices into the input, not boxes, so each outline can still name its box.
// Sorting by area needs care with NaN: it compares false with everything, which breaks the strict
// weak ordering std::sort relies on, so boxes without an area form a group of their own at the
// end.
TEST(HudEditorOrder, OutlinesPutPiecesFirstAndLargeBeforeSmallWhateverTheNumbers) {
  std::vector<hud::Box> boxes = {
      make_box(0, 0, 10, 10, 1),      // 0: HUD, 100
      make_box(0, 0, 100, 100, 0),    // 1: piece, 10000
      make_box(0, 0, 20, 20, 1),      // 2: HUD, 400
      make_box(0, 0, nan, 10, 1),     // 3: HUD, no area
      make_box(0, 0, 10, 10, 1),      // 4: HUD, 100, after 0
      make_box(0, 0, 5, 5, 0),        // 5: piece, 25
      make_box(-inf, 0, inf, 10, 0),  // 6: piece, infinite
      make_box(inf, 0, inf, 10, 1),   // 7: HUD, inf - inf: no area
  };
  // Pieces by falling area are 6, 1, 5, then HUD elements 2, 0, 4. Equal areas keep their input
  // order, as 0 before 4 does, and so do the two without an area, 3 and 7.
  EXPECT_EQ(outline_order(boxes), (std::vector<size_t>{6, 1, 5, 2, 0, 4, 3, 7}));
}

// "Within four units" cannot be the sort's comparison itself, because it is not transitive: 0
// matches 3 and 3 matches 6, but 0 does not match 6. Each line is therefore measured from the top
// of its first row, and rows are ordered by left edge only inside a line.
TEST(HudEditorOrder, ListRowsReadLineByLineWithinFourUnits) {
  struct Case {
    std::vector<hud::Box> rows;  // orig_y0 and orig_x0 matter
    std::vector<float> lefts;    // the rows' left edges in list order
  };
  const Case cases[] = {
      // 3 units apart: one line, by left edge.
      {{make_box(200, 13, 220, 20, 1), make_box(100, 10, 120, 20, 1)}, {100, 200}},
      // 5 units apart: by top.
      {{make_box(100, 15, 120, 20, 1), make_box(200, 10, 220, 20, 1)}, {200, 100}},
      // Tops 0, 3, 6: the line starts at 0, so 6 opens the next one.
      {{make_box(300, 0, 310, 5, 1), make_box(200, 3, 210, 5, 1), make_box(100, 6, 110, 9, 1)}, {200, 300, 100}},
      // Rows without a top or left edge go last, and the sort ends.
      {{make_box(50, nan, 60, 9, 1), make_box(nan, 1, 10, 9, 1), make_box(20, 2, 30, 9, 1)}, {20, nan, 50}},
  };
  for (const Case& c : cases) {
    std::vector<hud::Box> rows = c.rows;
    sort_list_rows(rows);
    ASSERT_EQ(rows.size(), c.lefts.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // NaN is unequal to itself, so a missing left edge has to be tested with isnan; EXPECT_EQ
      // would fail even on the right row.
      if (std::isnan(c.lefts[i]))
        EXPECT_TRUE(std::isnan(rows[i].orig_x0)) << i;
      else
        EXPECT_EQ(rows[i].orig_x0, c.lefts[i]) << i;
    }
  }
}

// Without an override "auto" is the selected option, and the letter after "Automatic" tells which
// anchor that gave. With one, the anchor's own option is selected and the label gets a star. A row
// outside the HUD starts with "none" instead, and its options for joining are labelled as
// additions.
TEST(HudEditorText, ListRowsOfferTheAnchorsWithTheShownOneSelected) {
  hud::Box automatic = make_box(10, 20, 40, 60, 1, 2);
  EXPECT_EQ(
      list_row_rml(automatic, 0),
      R"(<div class="row" id="row-0" data-li="0"><span class="sw center"></span><span class="lbl">HUD #0  10,20  30 x 40</span>)"
      R"(<select id="sel-0" data-li="0"><option value="auto" selected>Automatic (C)</option><option value="left">Left</option>)"
      R"(<option value="center">Centre</option><option value="right">Right</option><option value="stretch">Stretched</option></select></div>)");
  hud::Box overridden = make_box(10, 20, 40, 60, 1, 3, 4);
  EXPECT_EQ(
      list_row_rml(overridden, 7),
      R"(<div class="row" id="row-7" data-li="7"><span class="sw right"></span><span class="lbl">HUD #7  10,20  30 x 40  *</span>)"
      R"(<select id="sel-7" data-li="7"><option value="auto">Automatic (R)</option><option value="left">Left</option>)"
      R"(<option value="center">Centre</option><option value="right" selected>Right</option><option value="stretch">Stretched</option></select></div>)");
  // The anchor 1 has no effect on a box that is not in the HUD: the swatch and the selected option
  // are both "none".
  hud::Box piece = make_box(0, 0, 640, 480, 0, 1);
  EXPECT_EQ(
      list_row_rml(piece, 2),
      R"(<div class="row" id="row-2" data-li="2"><span class="sw none"></span><span class="lbl">2D #2  0,0  640 x 480</span>)"
      R"(<select id="sel-2" data-li="2"><option value="none" selected>Not in HUD</option><option value="auto">Add: automatic</option>)"
      R"(<option value="left">Left</option><option value="center">Centre</option><option value="right">Right</option>)"
      R"(<option value="stretch">Stretched</option></select></div>)");
}

// Boxes that are not finite are dropped before ids are given out, so the ids have no gaps. HUD box
// 4 covers 200 * 100 = 20000 units and box 0 only 40 * 20 = 800, which makes them hud-0 and hud-1.
TEST_F(HudEditorTest, RebuildWritesTheOutlinesInOrderAndSkipsBoxesThatAreNotFinite) {
  make_editor();
  editor_->open(false);
  hud::Snapshot snapshot;
  snapshot.boxes = {
      make_box(10, 10, 50, 30, 1, 1, 0),                                    // small HUD element, overridden
      make_box(0, 0, 640, 480, 0),                                          // a full-screen piece
      make_box(nan, 0, 10, 10, 1),                                          // never drawn
      make_box(0, 0, inf, 10, 0),                                           // never drawn
      make_box(100, 100, 300, 200, 1, 3), make_box(300, 300, 300, 300, 0),  // nothing at all: still 4px
  };
  // These characters would be read as markup if written raw. The status text below must come back
  // exactly as it was published.
  snapshot.message = "save failed: <disk> & \"full\"";
  publish(snapshot);
  lay_out();
  struct Outline {
    const char* id;
    int box;
    const char* classes;
  };
  const Outline outlines[] = {{"piece-0", 1, "box piece"},
                              {"piece-1", 5, "box piece"},
                              {"hud-0", 4, "box hud right"},
                              {"hud-1", 0, "box hud left"},
                              {"hlbox", -1, "box hlbox"}};
  // The highlight is a child of the same container, and a rebuild has to leave it there as the
  // last child. It stands for no box, hence the -1 that skips the data-box check.
  ui::Element* boxes = element("boxes");
  ASSERT_EQ(boxes->child_count(), std::size(outlines));
  for (size_t i = 0; i < std::size(outlines); ++i) {
    ui::Element* outline = boxes->child(i);
    EXPECT_EQ(outline->id(), outlines[i].id);
    if (outlines[i].box >= 0) {
      EXPECT_EQ(outline->attribute_int("data-box"), outlines[i].box) << outlines[i].id;
    }
    EXPECT_EQ(outline->attribute("class"), outlines[i].classes);
  }
  EXPECT_EQ(inner_text("hud-1"), "L*");
  // The style gives the border box: the outline covers the drawn rectangle.
  EXPECT_EQ(element("piece-1")->border_box_size(), (ui::Vector2f{4, 4}));
  // A unit is 1.5px here and the picture starts 160px from the left, so the box at 100,100 lies at
  // 100 * 1.5 + 160 = 310 across and 150 down.
  EXPECT_EQ(element("hud-0")->absolute_offset(), (ui::Vector2f{150 + 160, 150}));
  // Only drawn boxes are counted: boxes 0 and 4 as elements, 1 and 5 as other pieces. The two that
  // were skipped appear in neither number.
  EXPECT_EQ(inner_text("counts"), "2 elements, 2 other 2D pieces; overrides: 0 from the port, 0 yours");
  EXPECT_EQ(inner_text("status"), "save failed: <disk> & \"full\"");
  EXPECT_EQ(log_.problems, "");
}

TEST_F(HudEditorTest, TheLegendSaysWhatTheAnchorsDoAtThisAspectAndLayout) {
  make_editor();
  editor_->open(false);
  const std::string colours = "L left, C centre, R right, S stretched, * overridden, grey: 2D piece not in the HUD. ";
  struct Case {
    float aspect;
    uint8_t edges;
    const char* sentence;
  };
  // The aspect is compared with 4:3 within a tolerance, since 1.34 still counts as equal. In that
  // case the layout flag makes no difference; it chooses between the last two sentences only for a
  // wider picture.
  const Case cases[] = {
      {4.0f / 3.0f, 1, "The picture is 4:3: nothing is moved; these anchors apply with the Expanded aspect ratio."},
      {1.34f, 0, "The picture is 4:3: nothing is moved; these anchors apply with the Expanded aspect ratio."},
      {16.0f / 9.0f, 1, "HUD layout: Expanded (edges)."},
      {16.0f / 9.0f, 0, "HUD layout: Original (centred 4:3): anchors apply with layout Expanded."},
  };
  for (const Case& c : cases) {
    hud::Snapshot snapshot;
    snapshot.aspect = c.aspect;
    snapshot.layout_edges = c.edges;
    publish(snapshot);
    EXPECT_EQ(inner_text("legend"), colours + c.sentence);
  }
  EXPECT_EQ(element("legend")->child(0)->attribute("class"), "l");
  EXPECT_EQ(element("legend")->child_count(), 10u);  // five spans, each followed by text
}

// The highlight element survives even when there is nothing to outline, so code that places it can
// rely on finding it.
TEST_F(HudEditorTest, AnEmptySnapshotLeavesOnlyTheHighlightAndSaysSoInTheList) {
  make_editor();
  editor_->open(true);
  publish(hud::Snapshot{});
  ASSERT_EQ(element("boxes")->child_count(), 1u);
  EXPECT_EQ(element("boxes")->child(0)->id(), "hlbox");
  EXPECT_EQ(inner_text("counts"), "0 elements, 0 other 2D pieces; overrides: 0 from the port, 0 yours");
  EXPECT_EQ(inner_text("list"), "No 2D elements in this frame.");
  EXPECT_TRUE(editor_->rows.empty());
}

TEST_F(HudEditorTest, TheListIsRebuiltOnlyWhenItsRowsOrTheirAnchorsChange) {
  make_editor();
  editor_->open(true);
  hud::Snapshot snapshot;
  // Rows are built from two sources: every entry of pieces, and those boxes that are finite and
  // not in the HUD. The second box is dropped for its NaN and the third because it is in the HUD,
  // where its pieces stand for it, which leaves three rows.
  snapshot.pieces = {make_box(300, 40, 340, 60, 1, 3), make_box(20, 38, 60, 58, 1, 1, 2)};
  snapshot.pieces[0].tcw = {0x1234u, 0xabcdef01u};
  snapshot.boxes = {make_box(0, 0, 640, 480, 0), make_box(5, 5, nan, 9, 0), make_box(20, 38, 340, 60, 1, 1)};
  testing::internal::CaptureStdout();
  publish(snapshot);
  // Tops 38 and 40 count as one line, so the left edge decides and pieces[1] becomes row 0. The 2D
  // piece comes last although its top is 0, as HUD rows precede the others. The log shows the
  // anchor in effect, while row_anchors below holds the selects' values, so row 1 is "right" here
  // and "auto" there.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "hud editor: list of 3 rows\n"
            "hud editor: row 0 hud 20,38-60,58 anchor=left override=2 tcw=\n"
            "hud editor: row 1 hud 300,40-340,60 anchor=right override=-1 tcw=0x00001234,0xabcdef01\n"
            "hud editor: row 2 2d 0,0-640,480 anchor=auto override=-1 tcw=\n");
  EXPECT_EQ(editor_->row_anchors, (std::vector<std::string>{"left", "auto", "none"}));
  EXPECT_EQ(element("row-0")->child(1)->child(0)->text(), "HUD #0  20,38  40 x 20  *");
  ui::Element* first_row = element("row-0");

  // The same rows in a newer snapshot: the list stays as it is.
  testing::internal::CaptureStdout();
  publish(snapshot);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Comparing the element's address shows that the row was kept, not replaced by an equal one.
  EXPECT_EQ(element("row-0"), first_row);

  // One anchor changed: the whole list again.
  snapshot.pieces[0].override_index = 3;
  testing::internal::CaptureStdout();
  publish(snapshot);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines.find("hud editor: list of 3 rows\n"), 0u) << lines;
  EXPECT_NE(lines.find("hud editor: row 2 2d"), std::string::npos) << lines;
  EXPECT_EQ(editor_->row_anchors, (std::vector<std::string>{"left", "right", "none"}));
  EXPECT_EQ(log_.problems, "");
}

TEST_F(HudEditorTest, TheHighlightOutlinesTheHoveredRowThreePixelsOut) {
  make_editor();
  editor_->open(true);
  hud::Snapshot snapshot;
  // No boxes are published, so the page has no outline for these rows, and the highlight has to be
  // placed from the row's own coordinates.
  snapshot.pieces = {make_box(64, 48, 128, 96, 1, 1), make_box(300, 200, 300, 200, 1, 2)};
  publish(snapshot);
  struct Case {
    int row;
    const char* display;
    ui::Vector2f at, size;
  };
  // Row 0 starts at 64 * 1.5 + 160 = 256 and is 64 * 1.5 = 96 wide, so the highlight starts at 253
  // and is 102 wide. Rows 2 and -1 lie just past either end of the two-row list and hide it.
  const Case cases[] = {
      // Border boxes: the outline's, 3px larger on every side; a point's
      // outline is 4 by 4.
      {0, "block", {96 + 160 - 3, 72 - 3}, {96 + 6, 72 + 6}},
      {1, "block", {450 + 160 - 3, 300 - 3}, {4 + 6, 4 + 6}},
      {2, "none", {}, {}},
      {-1, "none", {}, {}},
  };
  editor_->set_picture_size(1280, 720);
  for (const Case& c : cases) {
    editor_->hover_row = c.row;
    editor_->place_highlight();
    // Display, offset and size are results of styling and layout, so they are stale until this
    // runs.
    lay_out();
    ui::Element* highlight = element("hlbox");
    EXPECT_EQ(highlight->computed().display == ui::style::Display::none, std::string(c.display) == "none") << c.row;
    if (std::string(c.display) == "none") continue;
    EXPECT_EQ(highlight->absolute_offset(), c.at) << c.row;
    EXPECT_EQ(highlight->border_box_size(), c.size) << c.row;
  }
}

// The highlight's 3px border lies just outside the hovered row's outline on
// every side, for a HUD element's 2px outline and a piece's 1px one, with
// fractional pixels, and for a box thinner than the least outline.
TEST_F(HudEditorTest, TheHighlightHugsTheHoveredRowsOutline) {
  make_editor();
  editor_->open(true);
  hud::Snapshot snapshot;
  const hud::Box element_box = make_box(101, 47, 133, 93, 1, 2);
  const hud::Box thin = make_box(400, 300, 401, 300.5f, 1, 1);
  const hud::Box piece = make_box(200, 250, 260, 290, 0, 0);
  // Outlines are made from boxes and HUD rows from pieces, so both elements must be in both lists
  // for a row to have an outline to compare with.
  snapshot.boxes = {element_box, thin, piece};
  snapshot.pieces = {element_box, thin};
  publish(snapshot);
  // A 4:3 picture 700px high is 933.33px wide and starts at 33.33px, with 1.4583px to a unit. The
  // thin box would be about 1.46 by 0.73px, so its outline has the 4px minimum both ways.
  editor_->set_picture_size(1000, 700);  // fractions of a pixel everywhere
  // The list: the two HUD pieces by their tops, then the piece; the
  // outlines: the piece first, then the HUD elements by falling area.
  const struct {
    int row;
    const char* outline;
  } cases[] = {{0, "hud-0"}, {1, "hud-1"}, {2, "piece-0"}};
  for (const auto& c : cases) {
    editor_->hover_row = c.row;
    editor_->place_highlight();
    lay_out();
    const ui::Element* outline = element(c.outline);
    const ui::Element* highlight = element("hlbox");
    ASSERT_NE(outline, nullptr) << c.outline;
    const ui::Vector2f at = outline->absolute_offset(), size = outline->border_box_size();
    // The expected values come from the laid-out outline and are compared exactly, so the
    // highlight must be rounded the same way as the outline it surrounds.
    EXPECT_EQ(highlight->absolute_offset(), (ui::Vector2f{at.x - 3, at.y - 3})) << c.outline;
    EXPECT_EQ(highlight->border_box_size(), (ui::Vector2f{size.x + 6, size.y + 6})) << c.outline;
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
