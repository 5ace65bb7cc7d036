// Positioned boxes (relative, absolute with auto offsets and shrink-to-fit,
// the context as the initial containing block) and single-line flex rows
// and columns.
#include "layout_support.h"

namespace vantrel::ui::layout::test {
namespace {

// Shared by the positioned and the flex tables, which differ in their entries and not in how they
// are checked.
struct PlacementCase {
  const char* name;
  const char* sheet;
  const char* body;
  // Border boxes in context pixels: #p with 200px of content, 10px of padding and a 5px border is
  // 230 wide. An element that is left out of the list is not checked.
  std::vector<Box> boxes;
};

class PlacementTest : public LayoutTest, public ::testing::WithParamInterface<PlacementCase> {};

// Both tables run through this body, so a change to the base rules affects them together. The
// class row or col makes a div a flex container, as a class selector outranks the div rule.
TEST_P(PlacementTest, BoxesSitWhereTheModelPutsThem) {
  const PlacementCase& c = GetParam();
  Document* document = show(std::string("div { display: block; } .row { display: flex; } "
                                        ".col { display: flex; flex-direction: column; } ") +
                                c.sheet,
                            c.body);
  // A failed load ends the case here, before the lookup of boxes by id.
  ASSERT_NE(document, nullptr);
  expect_boxes(document, c.boxes, c.name);
}

// The context is 800 x 600, so right: 10px with a width of 30 gives x = 800 - 10 - 30 = 760, and
// bottom: 20px with a height of 40 gives y = 540. With a positioned ancestor the offsets count
// from inside its border: 100 + 5 = 105, and the stretched box is 220 x 120, padding included.
// Auto margins halve what is left over, (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250. With auto
// offsets the box stays where flow would have put it, at y 30 below #s.
const PlacementCase kPositionCases[] = {
    {"absolute against the context", "#a { position: absolute; left: 10px; top: 20px; width: 30px; height: 40px; }",
     "<div><div id='a'/></div>", {{"a", 10, 20, 30, 40}}},
    {"right and bottom against the context", "#a { position: absolute; right: 10px; bottom: 20px; width: 30px; height: 40px; }",
     "<div id='a'/>", {{"a", 760, 540, 30, 40}}},
    {"absolute against a positioned ancestor's padding box",
     "#p { position: relative; margin-left: 100px; width: 200px; height: 100px; border-width: 5px; padding: 10px; } "
     "#a { position: absolute; left: 0; top: 0; right: 0; bottom: 0; }",
     "<div id='p'><div id='a'/></div>", {{"p", 100, 0, 230, 130}, {"a", 105, 5, 220, 120}}},
    {"negative offsets reach outside",
     "#p { position: relative; left: 50px; top: 50px; width: 100px; height: 100px; } "
     "#a { position: absolute; left: -17px; top: -100px; width: 10px; height: 10px; }",
     "<div id='p'><div id='a'/></div>", {{"a", 33, -50, 10, 10}}},
    {"an auto width shrinks to fit",
     "#a { position: absolute; left: 5px; top: 5px; } #x { width: 120px; height: 7px; }",
     "<div id='a'><div id='x'/></div>", {{"a", 5, 5, 120, 7}}},
    {"auto offsets keep the static position",
     "#s { height: 30px; } #a { position: absolute; width: 10px; height: 10px; }",
     "<div id='s'/><div id='a'/>", {{"a", 0, 30, 10, 10}}},
    {"auto margins centre a box of set size",
     "#m { position: absolute; left: 0; right: 0; top: 0; bottom: 0; margin: auto; width: 200px; height: 100px; }",
     "<div id='m'/>", {{"m", 300, 250, 200, 100}}},
    {"a block-level box after text starts below the line",
     "#abs { position: absolute; width: 10px; height: 10px; }", "<div>text<div id='abs'/></div>",
     {{"abs", 0, 20, 10, 10}}},
    {"percent offsets of the containing block",
     "#a { position: absolute; left: 50%; top: 25%; width: 10%; height: 10%; }", "<div id='a'/>",
     {{"a", 400, 150, 80, 60}}},
};

// Growing: 400 less two bases of 50 leaves 300, shared 1:3 as 75 and 225, so the widths are 125
// and 275. Shrinking: bases of 100 and 300 exceed 300 by 100, and equal factors weighted by base
// take off 25 and 75. An item stopped by its limit gives its share back: #x stays at 50 and #y
// gets 250 instead of 150. Space-between splits the spare 150 into two gaps of 75. Margins in a
// column do not collapse, so the second item starts at 5 + 20 + 5 + 5 = 35.
const PlacementCase kFlexCases[] = {
    {"fixed bases and a growing spacer",
     "#r { width: 500px; height: 40px; } .fix { flex: 0 0 100px; } #sp { flex-grow: 1; }",
     "<div id='r' class='row'><div id='a' class='fix'/><div id='sp'/><div id='b' class='fix'/></div>",
     {{"a", 0, 0, 100, 40}, {"sp", 100, 0, 300, 40}, {"b", 400, 0, 100, 40}}},
    {"grow shares the free space by factor",
     "#r { width: 400px; } .i { flex-basis: 50px; height: 10px; } #x { flex-grow: 1; } #y { flex-grow: 3; }",
     "<div id='r' class='row'><div id='x' class='i'/><div id='y' class='i'/></div>",
     {{"x", 0, 0, 125, 10}, {"y", 125, 0, 275, 10}, {"r", 0, 0, 400, 10}}},
    {"shrink weighs by base size",
     "#r { width: 300px; } .i { height: 10px; flex-shrink: 1; overflow: hidden; } #x { flex-basis: 100px; } "
     "#y { flex-basis: 300px; }",
     "<div id='r' class='row'><div id='x' class='i'/><div id='y' class='i'/></div>",
     {{"x", 0, 0, 75, 10}, {"y", 75, 0, 225, 10}}},
    {"a max width stops growing",
     "#r { width: 300px; } .i { flex-grow: 1; height: 10px; } #x { max-width: 50px; }",
     "<div id='r' class='row'><div id='x' class='i'/><div id='y' class='i'/></div>",
     {{"x", 0, 0, 50, 10}, {"y", 50, 0, 250, 10}}},
    {"justify-content center and align-items center",
     "#r { width: 300px; height: 100px; justify-content: center; align-items: center; } .i { width: 50px; height: 20px; }",
     "<div id='r' class='row'><div id='x' class='i'/><div id='y' class='i'/></div>",
     {{"x", 100, 40, 50, 20}, {"y", 150, 40, 50, 20}}},
    {"space-between and flex-end",
     "#r { width: 300px; height: 100px; justify-content: space-between; align-items: flex-end; } "
     ".i { width: 50px; height: 20px; }",
     "<div id='r' class='row'><div id='x' class='i'/><div id='y' class='i'/><div id='z' class='i'/></div>",
     {{"x", 0, 80, 50, 20}, {"y", 125, 80, 50, 20}, {"z", 250, 80, 50, 20}}},
    {"stretch to the tallest item", "#r { width: 300px; } #x { width: 50px; } #y { width: 50px; height: 30px; }",
     "<div id='r' class='row'><div id='x'/><div id='y'/></div>", {{"x", 0, 0, 50, 30}, {"r", 0, 0, 300, 30}}},
    {"a column stacks and stretches across",
     "#c { width: 200px; } .i { height: 20px; margin: 5px; }",
     "<div id='c' class='col'><div id='x' class='i'/><div id='y' class='i'/></div>",
     {{"x", 5, 5, 190, 20}, {"y", 5, 35, 190, 20}, {"c", 0, 0, 200, 60}}},
    {"a column of set height grows an item",
     "#c { width: 200px; height: 100px; } #x { height: 20px; } #y { flex-grow: 1; }",
     "<div id='c' class='col'><div id='x'/><div id='y'/></div>", {{"y", 0, 20, 200, 80}}},
    {"a row's min-height is its line",
     "#r { width: 300px; min-height: 50px; align-items: center; } .i { width: 50px; height: 20px; }",
     "<div id='r' class='row'><div id='x' class='i'/></div>", {{"x", 0, 15, 50, 20}, {"r", 0, 0, 300, 50}}},
    {"inline items are blockified", "#r { width: 300px; } span { width: 40px; height: 10px; }",
     "<div id='r' class='row'><span id='x'/><span id='y'/></div>", {{"x", 0, 0, 40, 10}, {"y", 40, 0, 40, 10}}},
    {"nested rows", "#o { width: 400px; } #i { flex: 1; } .f { flex: 0 0 50px; height: 10px; } #g { flex: 1; }",
     "<div id='o' class='row'><div class='f'/><div id='i' class='row'><div id='g'/><div id='h' class='f'/></div></div>",
     {{"i", 50, 0, 350, 10}, {"g", 50, 0, 300, 10}, {"h", 350, 0, 50, 10}}},
};

// The prefixes Positioned and Flex keep the two tables apart in test names, so one of them can be
// run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Positioned, PlacementTest, ::testing::ValuesIn(kPositionCases));
// A table takes part through a line like these; an array without one would compile and its cases
// would not run.
INSTANTIATE_TEST_SUITE_P(Flex, PlacementTest, ::testing::ValuesIn(kFlexCases));

}  // namespace
}  // namespace vantrel::ui::layout::test
