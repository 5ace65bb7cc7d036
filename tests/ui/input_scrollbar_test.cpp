// The vertical scrollbar under the pointer: dragging the bar moves the
// scroll offset in proportion to the pointer, clamped at both ends; a
// press on the track beside the bar pages by one view toward the pointer.
#include <climits>

#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

// A list whose padding box spans y 52..152 (100 px) over 40 rows of 20 px:
// 700 px of scrolling. The bar (24 px, its least) travels 76 px of the
// 100 px track at x 292..302.
const char* kList =
    "div { display: block; } #list { margin-top: 50px; width: 300px; height: 100px; overflow-y: auto; "
    "border-width: 2px; } .row { height: 20px; } "
    "#list scrollbarvertical { width: 10px; } "
    "#list scrollbarvertical sliderbar { min-height: 24px; } "
    "#list scrollbarvertical sliderarrowdec, #list scrollbarvertical sliderarrowinc { width: 0; height: 0; }";

std::string list_body() {
  std::string out = "<div id='list'>";
  for (int i = 0; i < 40; ++i) out += "<div class='row'/>";
  return out + "</div>";
}

class ScrollbarInputTest : public LayoutTest {};

TEST_F(ScrollbarInputTest, DraggingTheBarFollowsThePointerProportionally) {
  Document* document = show(kList, list_body());
  Element* list = by_id(document, "list");
  struct Step {
    const char* action;
    int y;
    float scroll;  // afterwards
  };
  const Step steps[] = {
      {"down", 60, 0},        // on the bar (52..76)
      {"move", 98, 350},      // 38 of 76 px: half of 700
      {"move", 79, 175},      // back 19 px
      {"move", INT_MIN, 0},   // far past either end: clamped
      {"move", INT_MAX, 700},
      {"move", 136, 700},     // still past the end of the travel
      {"move", 60, 0},        // back where the press was
      {"move", 79, 175},
      {"up", 0, 175},         // released: the pointer moves freely
      {"move", 150, 175},
      // Pressed on the bar where the offset now puts it (52 + 19 = 71..95).
      {"down", 90, 175},
      {"move", 71, 0},
      {"up", 0, 0},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    if (action == "down") {
      context->process_mouse_move(297, step.y, 0);
      context->process_mouse_button_down(0, 0);
    } else if (action == "move") {
      context->process_mouse_move(297, step.y, 0);
    } else {
      context->process_mouse_button_up(0, 0);
    }
    EXPECT_FLOAT_EQ(list->scroll_top(), step.scroll) << action << " " << step.y;
  }
  // A right-button press on the bar drags nothing.
  context->process_mouse_move(297, 60, 0);
  context->process_mouse_button_down(1, 0);
  context->process_mouse_move(297, 100, 0);
  EXPECT_FLOAT_EQ(list->scroll_top(), 0);
  context->process_mouse_button_up(1, 0);
}

TEST_F(ScrollbarInputTest, APressOnTheTrackPagesTowardThePointer) {
  Document* document = show(kList, list_body());
  Element* list = by_id(document, "list");
  struct Press {
    int x, y;
    float scroll;  // afterwards
  };
  const Press presses[] = {
      {297, 140, 100},  // below the bar: one view (100 px) down
      {297, 140, 200},
      {297, 53, 100},   // above the bar (now at 52 + 21.7): one view up
      {297, 53, 0},
      {297, 53, 0},     // on the bar at the top: no page
      {297, 150, 100},
      {100, 140, 100},  // on a row: no page
      {297, 151, 200},
      {297, 151, 300}, {297, 151, 400}, {297, 151, 500}, {297, 151, 600},
      {297, 151, 700},  // clamped at the end
      {297, 151, 700},  // the bar reaches the bottom: on it, no page
  };
  for (const Press& press : presses) {
    context->process_mouse_move(press.x, press.y, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    EXPECT_FLOAT_EQ(list->scroll_top(), press.scroll) << press.x << "," << press.y;
  }
}

TEST_F(ScrollbarInputTest, ADragWhoseListGoesEndsQuietly) {
  Document* document = show(kList, "<div id='frame'>" + list_body() + "</div>");
  context->process_mouse_move(297, 60, 0);
  context->process_mouse_button_down(0, 0);
  by_id(document, "frame")->set_inner_rml("<div id='list'><div class='row'/></div>");
  context->process_mouse_move(297, 100, 0);
  context->update();
  context->process_mouse_move(297, 120, 0);
  context->process_mouse_button_up(0, 0);
  EXPECT_FLOAT_EQ(by_id(document, "list")->scroll_top(), 0);
}

}  // namespace
}  // namespace vantrel::ui::input::test
