// Block formatting: widths from the containing block, heights from the
// content, margin collapsing, percentages, min/max and box-sizing.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// Checks block layout from a table: each row holds a style sheet, a body and the boxes expected
// from them. The parameterised test shows the row's document and hands its boxes to expect_boxes,
// with the row's name to tell failures apart. A new rule is covered by adding a row, with no new
// test code. The expected numbers rest on a context 800 px wide, which is the width an
// unconstrained block takes.
struct BlockCase {
  const char* name;
  const char* sheet;
  const char* body;
  // Each is an id, then x, y, width and height of the border box; a row may list only the elements
  // that matter to it.
  std::vector<Box> boxes;
};

// LayoutTest is already a test fixture, so only the parameter interface is added here;
// TestWithParam would bring in a second test base.
class BlockTest : public LayoutTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTest, BoxesSitWhereTheModelPutsThem) {
  const BlockCase& c = GetParam();
  Document* document = show(c.sheet, c.body);
  // Stops here without a document, before expect_boxes is given a null one.
  ASSERT_NE(document, nullptr);
  expect_boxes(document, c.boxes, c.name);
}

// Sizes are content-box unless a row says otherwise: 20 + 2 * 5 + 2 * 2 gives the 34 of the first
// row. Collapsing takes the largest positive margin plus the most negative one, so 20 and -5 leave
// 15 and #b starts at 25. Around the empty block, 8, 6, 12 and 4 all meet and 12 wins, giving 10 +
// 12 = 22. Percentage padding follows the width even at the top: 5% of 400 is 20, added to 25% of
// 200, makes 70.
const BlockCase kBlockCases[] = {
    {"stacking with padding and borders",
     "div { display: block; } #a { height: 20px; padding: 5px; border-width: 2px; } #b { height: 10px; margin: 4px 8px; }",
     "<div id='a'/><div id='b'/>",
     {{"a", 0, 0, 800, 34}, {"b", 8, 38, 784, 10}}},
    {"sibling margins collapse to the larger",
     "div { display: block; height: 10px; } #a { margin-bottom: 20px; } #b { margin-top: 12px; }",
     "<div id='a'/><div id='b'/>",
     {{"a", 0, 0, 800, 10}, {"b", 0, 30, 800, 10}}},
    {"a negative margin takes from the positive",
     "div { display: block; height: 10px; } #a { margin-bottom: 20px; } #b { margin-top: -5px; }",
     "<div id='a'/><div id='b'/>",
     {{"b", 0, 25, 800, 10}}},
    {"a first child's margin leaves through its parent",
     "div { display: block; } #outer { margin-top: 5px; } #inner { margin-top: 15px; height: 10px; }",
     "<div id='outer'><div id='inner'/></div>",
     {{"outer", 0, 15, 800, 10}, {"inner", 0, 15, 800, 10}}},
    {"padding keeps the child's margin inside",
     "div { display: block; } #outer { padding-top: 1px; } #inner { margin-top: 15px; height: 10px; }",
     "<div id='outer'><div id='inner'/></div>",
     {{"outer", 0, 0, 800, 26}, {"inner", 0, 16, 800, 10}}},
    {"an empty block's margins collapse through it",
     "div { display: block; } #a { height: 10px; margin-bottom: 8px; } #e { margin: 6px 0 12px; } "
     "#b { height: 10px; margin-top: 4px; }",
     "<div id='a'/><div id='e'/><div id='b'/>",
     {{"b", 0, 22, 800, 10}}},
    {"percentages of the containing block",
     "div { display: block; } #outer { width: 400px; height: 200px; } "
     "#inner { width: 50%; height: 25%; margin-left: 10%; padding-top: 5%; }",
     "<div id='outer'><div id='inner'/></div>",
     {{"outer", 0, 0, 400, 200}, {"inner", 40, 0, 200, 70}}},
    {"a percentage of an auto height is auto",
     "div { display: block; } #outer { width: 400px; } #inner { height: 50%; } #leaf { height: 12px; }",
     "<div id='outer'><div id='inner'><div id='leaf'/></div></div>",
     {{"inner", 0, 0, 400, 12}}},
    {"border-box sizes hold the padding and border",
     "div { display: block; } #a { box-sizing: border-box; width: 100px; height: 50px; padding: 10px; border-width: 5px; }",
     "<div id='a'/>",
     {{"a", 0, 0, 100, 50}}},
    {"min and max widths and heights",
     "div { display: block; } #a { max-width: 300px; min-height: 40px; } #b { width: 10px; min-width: 60px; "
     "max-height: 5px; height: 30px; }",
     "<div id='a'/><div id='b'/>",
     {{"a", 0, 0, 300, 40}, {"b", 0, 40, 60, 5}}},
    {"auto margins centre a block of set width",
     "div { display: block; } #a { width: 200px; margin: 0 auto; height: 10px; }",
     "<div id='a'/>",
     {{"a", 300, 0, 200, 10}}},
    {"display none leaves the flow",
     "div { display: block; height: 10px; } #gone { display: none; }",
     "<div id='a'/><div id='gone'/><div id='b'/>",
     {{"a", 0, 0, 800, 10}, {"gone", 0, 0, 0, 0}, {"b", 0, 10, 800, 10}}},
    {"relative offsets move the box only",
     "div { display: block; height: 10px; } #a { position: relative; left: 5px; top: -3px; }",
     "<div id='a'/><div id='b'/>",
     {{"a", 5, -3, 800, 10}, {"b", 0, 10, 800, 10}}},
    {"the body fills the context width",
     "body { margin: 8px; } div { display: block; height: 10px; }",
     "<div id='a'/>",
     {{"a", 8, 8, 784, 10}}},
};

// Makes one test of each row, numbered by its place in the table, so inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Cases, BlockTest, ::testing::ValuesIn(kBlockCases));

}  // namespace
}  // namespace vantrel::ui::layout::test
