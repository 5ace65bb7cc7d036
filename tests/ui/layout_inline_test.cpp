// Inline formatting: line boxes from text and atomic inlines, wrapping,
// forced breaks, white-space, no-break spaces, text-align, and spans of
// other sizes on one baseline.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// A case is markup, the style it needs and the boxes that must come out, so another rule of line
// layout is tested by adding an entry, with no new code.
struct InlineCase {
  const char* name;
  // Goes after the base rules of the test body, so at equal specificity a rule here wins.
  const char* sheet;
  const char* body;
  // Id, x, y, width, height. Padding counts and margins do not: #i, with a 70px child and 5px of
  // padding at either side, is 80 wide. -1 fills fields that depend on glyph widths, such as the x
  // and width of #big.
  std::vector<Box> boxes;
};

// LayoutTest already brings the gtest base class, so the parameter comes from WithParamInterface;
// TestWithParam would add a second one.
class InlineTest : public LayoutTest, public ::testing::WithParamInterface<InlineCase> {};

// The inline-block case shows the sums: a 30px box stands on the baseline and the text descent of
// 4 hangs below it, so a line is 34 high. Two boxes of 100 fit in 250, the third starts at y 34,
// and #c ends at 68.
TEST_P(InlineTest, LinesHoldWhatTheyShould) {
  const InlineCase& c = GetParam();
  // A div with class ib becomes inline-block because a class selector outranks a type selector,
  // whatever the order of the two rules.
  Document* document = show(std::string("div { display: block; } .ib { display: inline-block; } ") + c.sheet, c.body);
  // Stops here on a failed load, before the boxes are looked up in a null document.
  ASSERT_NE(document, nullptr);
  expect_boxes(document, c.boxes, c.name);
}

// Inter at 16px: ascent 16, descent 4, so `line-height: normal` is 20px;
// at 32px, 31 and 8. A box without lines sits on the baseline by its
// bottom edge.
const InlineCase kInlineCases[] = {
    {"a line of normal height", "", "<div id='p'>Hello</div>", {{"p", 0, 0, 800, 20}}},
    {"br forces a line", "#p { line-height: 30px; }", "<div id='p'>one<br/>two</div>", {{"p", 0, 0, 800, 60}}},
    {"words wrap in a narrow box", "#p { width: 60px; line-height: 20px; }",
     "<div id='p'>wwww wwww wwww</div>", {{"p", 0, 0, 60, 60}}},
    {"nowrap keeps one line", "#p { width: 60px; line-height: 20px; white-space: nowrap; }",
     "<div id='p'>wwww wwww wwww</div>", {{"p", 0, 0, 60, 20}}},
    {"a no-break space does not break", "#p { width: 60px; line-height: 20px; }",
     "<div id='p'>wwww&#160;wwww</div>", {{"p", 0, 0, 60, 20}}},
    {"a word wider than its box overflows alone", "#p { width: 10px; line-height: 20px; }",
     "<div id='p'>wwwwwwwwwwww wwwwwwwwwwwwww</div>", {{"p", 0, 0, 10, 40}}},
    {"pre-wrap keeps newlines", "#p { line-height: 20px; white-space: pre-wrap; }",
     "<div id='p'>one\ntwo\nthree</div>", {{"p", 0, 0, 800, 60}}},
    {"white space alone makes no line", "#a { height: 10px; }", "<div id='a'/>   \n  <div id='b'>x</div>",
     {{"b", 0, 10, 800, 20}}},
    {"inline-blocks sit side by side and wrap",
     "#c { width: 250px; } .ib { width: 100px; height: 30px; }",
     "<div id='c'><div id='i1' class='ib'/><div id='i2' class='ib'/><div id='i3' class='ib'/></div>",
     {{"i1", 0, 0, 100, 30}, {"i2", 100, 0, 100, 30}, {"i3", 0, 34, 100, 30}, {"c", 0, 0, 250, 68}}},
    {"an inline-block shrinks to its content",
     "#i { padding: 0 5px; } #x { display: block; width: 70px; height: 10px; }",
     "<div><div id='i' class='ib'><div id='x'/></div></div>", {{"i", 0, 6, 80, 10}}},
    {"an inline box's padding and margins take room in the line",
     "#c { width: 400px; } #s { padding: 0 10px; margin: 0 5px; } .ib { width: 30px; height: 10px; }",
     "<div id='c'><span id='s'><div id='a' class='ib'/></span><div id='b' class='ib'/></div>",
     {{"s", 5, 0, 50, 20}, {"a", 15, 6, 30, 10}, {"b", 60, 6, 30, 10}}},
    {"text-align centres the line", "#c { width: 300px; text-align: center; } .ib { width: 100px; height: 30px; }",
     "<div id='c'><div id='i' class='ib'/></div>", {{"i", 100, 0, 100, 30}}},
    {"text-align right", "#c { width: 300px; text-align: right; } .ib { width: 100px; height: 30px; }",
     "<div id='c'><div id='i' class='ib'/></div>", {{"i", 200, 0, 100, 30}}},
    {"a larger span raises the line", "#p { line-height: normal; } #big { font-size: 32px; }",
     "<div id='p'>small <span id='big'>BIG</span></div>", {{"p", 0, 0, 800, 39}, {"big", -1, 0, -1, 39}}},
    {"a span of a bold face on the same baseline", "#b { font-weight: bold; }",
     "<div id='p'>plain <span id='b'>bold</span></div>", {{"p", 0, 0, 800, 20}, {"b", -1, 0, -1, 20}}},
};

// gtest numbers the cases by position, so an entry put in the middle renumbers those after it; the
// name field is what identifies a case in a failure.
INSTANTIATE_TEST_SUITE_P(Cases, InlineTest, ::testing::ValuesIn(kInlineCases));

}  // namespace
}  // namespace vantrel::ui::layout::test
