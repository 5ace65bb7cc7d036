// The pointer: the phases and targets of its events, press focus, and the
// wheel scrolling the nearest scrolling box under the pointer.
#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

// The element a spans y 0 to 50 with a1 in its top 20px, and b spans 50 to 100. So y 10 hits a1,
// 30 hits a alone and 60 hits b. Only a is given focus: auto, so a press on b sends the focus to
// the document.
const char* kPanelSheet =
    "div { display: block; } #a { height: 50px; focus: auto; } #a1 { height: 20px; } #b { height: 50px; }";
const char* kPanelBody = "<div id='panel'><div id='a'><div id='a1'/></div><div id='b'/></div>";

// The button and wheel calls take no position: they act on what the last move or update left
// hovered. The tests therefore move the pointer before they press or scroll.
class PointerTest : public LayoutTest {};

TEST_F(PointerTest, TranscriptOfPressMoveAndRelease) {
  Document* document = show(kPanelSheet, kPanelBody);
  Transcript transcript;
  // mouseout is not listened for, so leaving an element adds no line to the transcript.
  transcript.attach(document, {"mousedown", "mouseup", "click", "mouseover", "focus", "blur"});
  // action is a small text command parsed in the loop, and lines is the exact list of events it
  // must cause, in order.
  struct Step {
    const char* action;
    std::vector<std::string> lines;
  };
  // The steps build on each other, since hover, the held button and the focus carry over. The
  // first press lands on a1 and its release on a, so the click goes to a, the nearest element that
  // holds both. mouseover, focus and blur have no bubble lines, and blur comes before focus, after
  // the mousedown has run its full path. A move within the same element sends nothing.
  const Step steps[] = {
      {"move 10 10",
       {"mouseover capture body a1", "mouseover capture panel a1", "mouseover capture a a1",
        "mouseover target a1 a1"}},
      {"down 0",
       {"mousedown capture body a1", "mousedown capture panel a1", "mousedown capture a a1",
        "mousedown target a1 a1", "mousedown bubble a a1", "mousedown bubble panel a1", "mousedown bubble body a1",
        "blur target body body", "focus capture body a", "focus capture panel a", "focus target a a"}},
      {"move 10 30", {"mouseover capture body a", "mouseover capture panel a", "mouseover target a a"}},
      {"move 10 31", {}},
      {"up 0",
       {"mouseup capture body a", "mouseup capture panel a", "mouseup target a a", "mouseup bubble panel a",
        "mouseup bubble body a", "click capture body a", "click capture panel a", "click target a a",
        "click bubble panel a", "click bubble body a"}},
      // A right button clicks nothing; a release with no press neither.
      {"down 1",
       {"mousedown capture body a", "mousedown capture panel a", "mousedown target a a", "mousedown bubble panel a",
        "mousedown bubble body a"}},
      {"up 1",
       {"mouseup capture body a", "mouseup capture panel a", "mouseup target a a", "mouseup bubble panel a",
        "mouseup bubble body a"}},
      {"move 10 60", {"mouseover capture body b", "mouseover capture panel b", "mouseover target b b"}},
      // Pressed on b, released on a1: the click goes to their panel.
      {"down 0",
       {"mousedown capture body b", "mousedown capture panel b", "mousedown target b b", "mousedown bubble panel b",
        "mousedown bubble body b", "blur capture body a", "blur capture panel a", "blur target a a",
        "focus target body body"}},
      {"move 10 10",
       {"mouseover capture body a1", "mouseover capture panel a1", "mouseover capture a a1",
        "mouseover target a1 a1"}},
      {"up 0",
       {"mouseup capture body a1", "mouseup capture panel a1", "mouseup capture a a1", "mouseup target a1 a1",
        "mouseup bubble a a1", "mouseup bubble panel a1", "mouseup bubble body a1", "click capture body panel",
        "click target panel panel", "click bubble body panel"}},
  };
  for (const Step& step : steps) {
    transcript.lines.clear();
    const std::string action = step.action;
    int a = 0, b = 0;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    if (action.rfind("move", 0) == 0) {
      // The count of parsed numbers is asserted, so a mistyped step stops the test instead of
      // running with zeros.
      ASSERT_EQ(std::sscanf(step.action, "move %d %d", &a, &b), 2);
      context->process_mouse_move(a, b, 0);
    } else if (action.rfind("down", 0) == 0) {
      ASSERT_EQ(std::sscanf(step.action, "down %d", &a), 1);
      context->process_mouse_button_down(a, 0);
    } else {
      // Whatever is neither a move nor a down must parse as an up.
      ASSERT_EQ(std::sscanf(step.action, "up %d", &a), 1);
      context->process_mouse_button_up(a, 0);
    }
    // Whole lists are compared, so an extra, missing or misplaced event fails too.
    EXPECT_EQ(transcript.lines, step.lines) << step.action;
  }
}

TEST_F(PointerTest, MouseEventsCarryButtonAndPosition) {
  Document* document = show(kPanelSheet, kPanelBody);
  Transcript transcript;
  transcript.attach(document, {"mousedown", "click"});
  context->process_mouse_move(7, 12, 0);
  context->process_mouse_button_down(0, modifier_ctrl);
  // This refers to the transcript's own member and does not copy it, so the press is checked
  // before any further event can replace the values.
  const EventParameters& down = transcript.last_target_parameters;
  EXPECT_EQ(std::get<int>(down.at("button")), 0);
  EXPECT_EQ(std::get<float>(down.at("mouse_x")), 7.0f);
  EXPECT_EQ(std::get<float>(down.at("mouse_y")), 12.0f);
  EXPECT_EQ(std::get<int>(down.at("ctrl_key")), 1);
  EXPECT_EQ(std::get<int>(down.at("shift_key")), 0);
  // The pointer moves a little between press and release but stays on a1, so a click still
  // follows. It carries the release position 9,14 and not the press position 7,12.
  context->process_mouse_move(9, 14, 0);
  context->process_mouse_button_up(0, 0);
  const EventParameters& click = transcript.last_target_parameters;
  EXPECT_EQ(std::get<float>(click.at("mouse_x")), 9.0f);
  EXPECT_EQ(std::get<float>(click.at("mouse_y")), 14.0f);
}

TEST_F(PointerTest, HoverFollowsTheChainAndTheLayout) {
  Document* document = show(kPanelSheet, kPanelBody);
  Element* a = by_id(document, "a");
  Element* a1 = by_id(document, "a1");
  Element* b = by_id(document, "b");
  EXPECT_TRUE(context->process_mouse_move(10, 10, 0));
  EXPECT_EQ(context->hover_element(), a1);
  // Hovering a1 hovers its ancestors as well, up to the document; the sibling b stays out.
  EXPECT_TRUE(a1->is_hovered() && a->is_hovered() && document->is_hovered());
  EXPECT_FALSE(b->is_hovered());
  // Off every element: the document holds the hover, and nothing consumed it.
  EXPECT_FALSE(context->process_mouse_move(10, 500, 0));
  EXPECT_EQ(context->hover_element(), document);
  EXPECT_FALSE(a1->is_hovered() || a->is_hovered());
  // The layout moves b under the still pointer; the update finds it.
  context->process_mouse_move(10, 80, 0);
  EXPECT_EQ(context->hover_element(), b);
  // With a at 100px, b starts at y 100, so the resting pointer at y 80 is now over a. No move is
  // sent, which leaves the update to find this.
  a->set_property("height", "100px");
  context->update();
  EXPECT_EQ(context->hover_element(), a);
  EXPECT_FALSE(b->is_hovered());
}

// Leaving the window ends hover along the whole chain with one "mouseout"
// to what was hovered, and nothing hovers again until the pointer moves,
// whatever the layout does meanwhile; a second leave sends nothing.
TEST_F(PointerTest, LeavingTheWindowClearsHoverUntilTheNextMove) {
  // The hover rule colours a1, so the test sees the style follow the hover and not just the flag.
  Document* document = show(kPanelSheet + std::string(" #a1:hover { background-color: #ff0000; }"), kPanelBody);
  Element* a = by_id(document, "a");
  Element* a1 = by_id(document, "a1");
  Transcript transcript;
  transcript.attach(document, {"mouseout", "mouseover"});
  EXPECT_FALSE(context->process_mouse_leave(0)) << "nothing was hovered";
  context->process_mouse_move(10, 10, 0);
  // The computed colour takes up the hover state in an update, so it is read only after one.
  context->update();
  EXPECT_EQ(a1->computed().background_color, (Colour{255, 0, 0, 255}));
  transcript.lines.clear();

  EXPECT_TRUE(context->process_mouse_leave(modifier_shift));
  EXPECT_EQ(transcript.lines, (std::vector<std::string>{"mouseout capture body a1", "mouseout capture panel a1",
                                                        "mouseout capture a a1", "mouseout target a1 a1"}));
  EXPECT_EQ(std::get<int>(transcript.last_target_parameters.at("shift_key")), 1);
  // This differs from a move that hits nothing, after which the document holds the hover. After a
  // leave, nothing does.
  EXPECT_EQ(context->hover_element(), nullptr);
  EXPECT_FALSE(a1->is_hovered() || a->is_hovered() || document->is_hovered());
  // A changed layout gives the update a reason to look for a new hover, which it must not do here.
  a->set_property("height", "60px");
  context->update();
  EXPECT_EQ(context->hover_element(), nullptr) << "an update does not hover the last point again";
  // Without the hover the rule no longer applies, and the background is transparent again.
  EXPECT_EQ(a1->computed().background_color, (Colour{0, 0, 0, 0}));
  // Without hover, the buttons and the wheel reach nothing.
  transcript.lines.clear();
  // The false result and the empty transcript show that a repeated leave has nothing to report.
  EXPECT_FALSE(context->process_mouse_leave(0));
  EXPECT_FALSE(context->process_mouse_button_down(0, 0));
  EXPECT_FALSE(context->process_mouse_wheel(1, 0));
  EXPECT_TRUE(transcript.lines.empty());

  // Back in the window, hover starts over.
  EXPECT_TRUE(context->process_mouse_move(10, 10, 0));
  EXPECT_EQ(context->hover_element(), a1);
  EXPECT_TRUE(a1->is_hovered() && a->is_hovered() && document->is_hovered());
  // Only the last line is checked: mouseover does not bubble, so it ends at its target.
  EXPECT_EQ(transcript.lines.back(), "mouseover target a1 a1");
}

// focused names the element that must hold the focus after a press at x, y; body stands for the
// document.
struct PressCase {
  int x, y;
  const char* focused;
};

TEST_F(PointerTest, APressFocusesTheNearestFocusableAncestorNotVisibly) {
  // field spans y 0 to 40 with inner in its top half, plain 40 to 60 and other 60 to 80. A press
  // on inner, which refuses the focus, passes it up to field. At y 50 and y 300 no focusable
  // element is found, so the document takes it.
  Document* document = show(
      "div { display: block; height: 20px; } #field { height: 40px; focus: auto; tab-index: auto; } "
      "#inner { focus: none; } #other { focus: auto; }",
      "<div id='field'><div id='inner'/></div><div id='plain'/><div id='other'/>");
  const PressCase cases[] = {
      {5, 5, "field"}, {5, 30, "field"}, {5, 50, "body"}, {5, 70, "other"}, {5, 300, "body"},
  };
  for (const PressCase& c : cases) {
    // Tab first, so a visible focus is there to be replaced.
    context->process_key_down(KeyId::tab, 0);
    // The move has to come first, because the press goes to the hovered element.
    context->process_mouse_move(c.x, c.y, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    Element* focused = context->focus_element();
    EXPECT_EQ(name_of(focused), c.focused) << c.x << "," << c.y;
    EXPECT_TRUE(focused->is_focused());
    // This holds even where the press lands on field, which Tab had just focused visibly: the
    // element keeps the focus but loses the visible mark.
    EXPECT_FALSE(focused->is_focus_visible()) << c.focused;
  }
  (void)document;
}

// The index is appended to the prefix for the ids, so rows("r", 2) gives r0 and r1.
std::string rows(const char* prefix, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<div class='row' id='" + std::string(prefix) + std::to_string(i) + "'/>";
  return out;
}

// The offsets add up over the cases, so each expected value depends on the cases before it. One
// unit of delta is three lines of 20px: 1 gives 60, a further 2.5 adds 150 for 210, and -1 takes
// it back to 150.
struct WheelCase {
  int x, y;
  float delta;
  float list_scroll, page_scroll;  // afterwards
};

TEST_F(PointerTest, TheWheelScrollsTheListUnderThePointerNotThePage) {
  Document* document =
      show("div { display: block; } #page { height: 300px; overflow: auto; } #list { height: 100px; "
           "overflow: auto; } .row { height: 20px; } #filler { height: 1000px; }",
           "<div id='page'><div id='list'>" + rows("r", 40) + "</div><div id='filler'/></div>");
  Element* list = by_id(document, "list");
  Element* page = by_id(document, "page");
  // The list's content is 800px in 100px (700 to scroll); the page's 1100 in 300 (800).
  const WheelCase cases[] = {
      {10, 50, 1, 60, 0},     {10, 50, 2.5f, 210, 0}, {10, 50, -1, 150, 0},   {10, 50, 100, 700, 0},
      {10, 50, 1, 700, 0},    {10, 50, -100, 0, 0},   {10, 150, 1, 0, 60},    {10, 150, -0.5f, 0, 30},
      {10, 150, 1e30f, 0, 800}, {10, 150, -3.4e38f, 0, 0}, {10, 50, 0, 0, 0},
  };
  // The list fills y 0 to 100 while the page is at the top, so y 50 scrolls the list and y 150 the
  // page. The last case returns to y 50 only once the page is back at 0. A delta of -3.4e38 is
  // finite, but times 60 it exceeds what a float can hold, and the page must still end at 0.
  for (const WheelCase& c : cases) {
    context->process_mouse_move(c.x, c.y, 0);
    // The wheel counts as used even when the list is at its end or the delta is zero. At 700 the
    // list keeps the event, and the page does not scroll in its place.
    EXPECT_TRUE(context->process_mouse_wheel(c.delta, 0)) << c.delta;
    EXPECT_FLOAT_EQ(list->scroll_top(), c.list_scroll) << c.y << " " << c.delta;
    EXPECT_FLOAT_EQ(page->scroll_top(), c.page_scroll) << c.y << " " << c.delta;
  }
  // Lines are 20dp.
  context->set_density_independent_pixel_ratio(2);
  // The update comes before the move and the wheel, so both work with the new ratio.
  context->update();
  context->process_mouse_move(10, 50, 0);
  context->process_mouse_wheel(1, 0);
  // The cases left the list at 0, so this is one unit alone: three lines of 20dp at ratio 2,
  // 120px.
  EXPECT_FLOAT_EQ(list->scroll_top(), 120);
}

}  // namespace
}  // namespace vantrel::ui::input::test
