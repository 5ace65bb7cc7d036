// Scrolling (offsets clamped to the content, scroll_into_view through every
// scrolling ancestor, scrollbars narrowing the content) and hit testing.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// Ids count from zero, so the last of 40 rows is r39. They are unique within one call; a second
// call in the same document would repeat them.
std::string rows(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<div class='row' id='r" + std::to_string(i) + "'/>";
  return out;
}

// The first row starts at y 52, 50 of margin and 2 of border, and the 100px view holds five rows
// of 20. With 40 rows the largest offset is 800 - 100 = 700. Tests below rely on these numbers.
const char* kListSheet =
    "div { display: block; } #list { margin-top: 50px; height: 100px; overflow: auto; border-width: 2px; } "
    ".row { height: 20px; }";

struct IntoViewCase {
  // Set anew before the row is scrolled to, so a case does not depend on the one before it.
  int start_scroll;
  int row;
  float scroll;  // expected afterwards
  float row_y;   // the row's top in context pixels afterwards
};

class ScrollTest : public LayoutTest {};

// A row in full view moves nothing: row 4 ends at 100, exactly the bottom of the view. Row 5 ends
// at 120, so the list moves by 20 and the row lands at 52 + 100 - 20 = 132. A row above the view
// is brought to its top edge: from 300, row 14 gives 280 and y 52.
TEST_F(ScrollTest, ScrollIntoViewMovesTheListTheLeast) {
  const IntoViewCase cases[] = {
      {0, 0, 0, 52},     {0, 4, 0, 132},    {0, 5, 20, 132},  {0, 19, 300, 132},
      {300, 15, 300, 52}, {300, 14, 280, 52}, {300, 0, 0, 52}, {0, 39, 700, 132},
  };
  Document* document = show(kListSheet, "<div id='list'>" + rows(40) + "</div>");
  Element* list = by_id(document, "list");
  for (const IntoViewCase& c : cases) {
    list->set_scroll_top(static_cast<float>(c.start_scroll));
    Element* row = by_id(document, ("r" + std::to_string(c.row)).c_str());
    row->scroll_into_view();
    EXPECT_FLOAT_EQ(list->scroll_top(), c.scroll) << "row " << c.row << " from " << c.start_scroll;
    // Read before update(), since the new offset must show at once; the check after update() makes
    // sure that layout keeps it.
    EXPECT_FLOAT_EQ(row->absolute_offset().y, c.row_y) << "row " << c.row << " from " << c.start_scroll;
    context->update();
    EXPECT_FLOAT_EQ(row->absolute_offset().y, c.row_y) << "after update: row " << c.row;
  }
}

TEST_F(ScrollTest, OffsetsAreClampedToTheContent) {
  Document* document = show(kListSheet, "<div id='list'>" + rows(40) + "</div>");
  Element* list = by_id(document, "list");
  // A huge finite value stops at the maximum of 700, but infinity and NaN give 0. Fractions are
  // kept.
  const std::pair<float, float> cases[] = {
      {1e9f, 700}, {-5, 0}, {std::nanf(""), 0}, {350.5f, 350.5f}, {INFINITY, 0},
  };
  for (auto [asked, expected] : cases) {
    list->set_scroll_top(asked);
    EXPECT_FLOAT_EQ(list->scroll_top(), expected) << asked;
  }
  // Content that shrinks takes the offset back with it.
  list->set_scroll_top(700);
  // Ten rows are 200 high, which leaves 100 to scroll. The old 700 is brought back once update()
  // has laid out the new content.
  list->set_inner_rml(rows(10));
  context->update();
  EXPECT_FLOAT_EQ(list->scroll_top(), 100);
}

// Row 25 ends at 520 in #inner, which scrolls to 520 - 100 = 420 and shows it 80 below its top. In
// #outer the row then ends at 500 + 80 + 20 = 600, so that one scrolls to 400 and the row appears
// at 580 - 400 = 180. overflow: hidden clips, yet can still be scrolled from code.
TEST_F(ScrollTest, ScrollIntoViewGoesThroughEveryScrollingAncestor) {
  Document* document = show(
      "div { display: block; } #outer { height: 200px; overflow: hidden; } #gap { height: 500px; } "
      "#inner { height: 100px; overflow: auto; } .row { height: 20px; }",
      "<div id='outer'><div id='gap'/><div id='inner'>" + rows(30) + "</div></div>");
  Element* row = by_id(document, "r25");
  row->scroll_into_view();
  EXPECT_FLOAT_EQ(by_id(document, "inner")->scroll_top(), 420);
  EXPECT_FLOAT_EQ(by_id(document, "outer")->scroll_top(), 400);
  EXPECT_FLOAT_EQ(row->absolute_offset().y, 180);
}

// Ten rows need 200px in a view of 100, so the bar takes its width and its margin: 300 - 12 - 2 =
// 286. The single row fits and keeps the full 300.
TEST_F(ScrollTest, AScrollbarNarrowsTheContentOnlyWhenItOverflows) {
  const char* sheet =
      "div { display: block; } .list { width: 300px; height: 100px; overflow: auto; } .row { height: 20px; } "
      "scrollbarvertical { width: 12px; margin-left: 2px; }";
  Document* document = show(sheet, "<div class='list' id='long'>" + rows(10) +
                                       "</div><div class='list' id='short'><div class='row' "
                                       "id='only'/></div>");
  EXPECT_FLOAT_EQ(by_id(document, "long")->client_width(), 286);
  EXPECT_FLOAT_EQ(by_id(document, "r0")->border_box_size().x, 286);
  EXPECT_FLOAT_EQ(by_id(document, "short")->client_width(), 300);
  EXPECT_FLOAT_EQ(by_id(document, "only")->border_box_size().x, 300);
}

// The offset of 1999900 is below 2^24, so a float holds it exactly and the row still lands on 132,
// as the last row of the short list does.
TEST_F(ScrollTest, AHundredThousandRowsScrollToTheEnd) {
  Document* document = show(kListSheet, "<div id='list'>" + rows(100000) + "</div>");
  Element* last = by_id(document, "r99999");
  last->scroll_into_view();
  EXPECT_FLOAT_EQ(by_id(document, "list")->scroll_top(), 100000 * 20 - 100);
  EXPECT_FLOAT_EQ(last->absolute_offset().y, 132);
}

struct HitCase {
  float x, y;
  const char* id;  // "" for the document itself, null for nothing
};

// #tag lets the pointer through to #box. #spill begins at x 450 and is cut off at 500 by #clip, so
// x 470 hits it and 520 does not. #outchild lies at 660, outside its parent, and is still hit
// because #out does not clip. Right and bottom edges are exclusive: 299.5 is in #box, 300 is not.
TEST_F(ScrollTest, HitTestsFollowPaintingAndClipping) {
  Document* page = show(
      "div { display: block; } #box { position: absolute; left: 100px; top: 100px; width: 200px; height: 200px; } "
      "#tag { position: absolute; left: 150px; top: 150px; width: 100px; height: 20px; pointer-events: none; } "
      "#tagchild { width: 10px; height: 10px; } "
      "#clip { position: absolute; left: 400px; top: 0; width: 100px; height: 100px; overflow: hidden; } "
      "#spill { margin-left: 50px; width: 200px; height: 50px; } "
      "#out { position: absolute; left: 600px; top: 300px; width: 50px; height: 50px; } "
      "#outchild { position: relative; left: 60px; width: 20px; height: 20px; } #gone { display: none; }",
      "<div id='box'/><div id='tag'><div id='tagchild'/></div><div id='clip'><div id='spill'/></div>"
      "<div id='out'><div id='outchild'/></div><div id='gone'/>");
  // A shade over the right half in a later document, and a hidden one over all.
  Document* shade = context->load_document_from_memory(
      "<rml><head><style>body { display: block; } div { display: block; } #shade { position: absolute; "
      "left: 0; top: 400px; width: 800px; height: 200px; }</style></head><body id='shadedoc' style='height: 0'>"
      "<div id='shade'/></body></rml>",
      "/pages/shade.rml");
  shade->show();
  // Loaded but not shown. It would cover the whole context, so if hidden documents took hits, the
  // expected ids would not come back.
  Document* hidden = context->load_document_from_memory(
      "<rml><head><style>body { display: block; width: 800px; height: 600px; }</style></head><body id='hid'/></rml>",
      "/pages/hidden.rml");
  (void)hidden;
  // The shade was added after the page had been laid out, so it needs this pass before points are
  // tested against it.
  context->update();
  const HitCase cases[] = {
      {120, 120, "box"},    {160, 155, "box"},     {160, 152, "box"},    {420, 20, "clip"}  ,
      {470, 20, "spill"},   {520, 20, ""},         {610, 310, "out"},    {665, 305, "outchild"},
      {50, 450, "shade"},   {790, 590, "shade"},   {10, 10, ""},         {299.5f, 299.5f, "box"},
      {300, 300, ""},
  };
  for (const HitCase& c : cases) {
    Element* hit = context->element_at_point({c.x, c.y});
    ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
    // Where no box is hit, either visible document may answer; the test does not fix which.
    if (std::string(c.id).empty()) {
      EXPECT_TRUE(hit == page || hit == shade) << c.x << "," << c.y << " hit " << hit->id();
    } else {
      EXPECT_EQ(hit->id(), c.id) << c.x << "," << c.y;
    }
  }
}

}  // namespace
}  // namespace vantrel::ui::layout::test
