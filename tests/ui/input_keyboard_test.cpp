// Keys: their events to the focused element, Return, keypad Enter and
// Space clicking it, and Tab stepping the focus in document order.
#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

// Focus lasts from one key to the next within a test, so the order of the steps in each table
// matters unless the loop sets the focus anew.
class KeyboardTest : public LayoutTest {};

// Only elements of class t can be reached with Tab here; a plain div is not in the order.
const char* kButtonsSheet = "div { display: block; height: 20px; } .t { tab-index: auto; focus: auto; }";

TEST_F(KeyboardTest, KeyEventsGoToTheFocusedElementOrTheDocument) {
  Document* document = show(kButtonsSheet, "<div id='box'><div class='t' id='one'/></div>");
  Transcript transcript;
  transcript.attach(document, {"keydown", "keyup"});
  // Nothing has been focused yet, so the document is the target. It has no ancestors, hence one
  // line with no capture or bubble part.
  EXPECT_FALSE(context->process_key_down(KeyId::a, 0));
  EXPECT_EQ(transcript.lines, (std::vector<std::string>{"keydown target body body"}));
  // The listener sees the key as a plain number: 12 for KeyId::a here and 93 for KeyId::down
  // below. Renumbering the ids breaks these checks.
  EXPECT_EQ(std::get<int>(transcript.last_target_parameters.at("key_identifier")), 12);
  transcript.lines.clear();
  by_id(document, "one")->focus();
  context->process_key_down(KeyId::down, modifier_alt);
  context->process_key_up(KeyId::down, 0);
  // Each event goes down from body through box to one and back up again, five lines for the press
  // and five for the release.
  EXPECT_EQ(transcript.lines,
            (std::vector<std::string>{"keydown capture body one", "keydown capture box one", "keydown target one one",
                                      "keydown bubble box one", "keydown bubble body one", "keyup capture body one",
                                      "keyup capture box one", "keyup target one one", "keyup bubble box one",
                                      "keyup bubble body one"}));
  EXPECT_EQ(std::get<int>(transcript.last_target_parameters.at("key_identifier")), 93);
}

// For these keys the return value of the key press and the click go together, so clicks stands for
// both.
struct ActivationCase {
  KeyId key;
  bool focus_element;  // else the document holds the focus
  bool clicks;
};

TEST_F(KeyboardTest, ReturnEnterAndSpaceClickTheFocusedElementWithoutAPosition) {
  const ActivationCase cases[] = {
      {KeyId::return_key, true, true}, {KeyId::keypad_enter, true, true}, {KeyId::space, true, true},
      {KeyId::a, true, false},         {KeyId::escape, true, false},      {KeyId::return_key, false, false},
      {KeyId::space, false, false},
  };
  Document* document = show(kButtonsSheet, "<div class='t' id='one'/>");
  Transcript transcript;
  transcript.attach(document, {"click"});
  for (const ActivationCase& c : cases) {
    // The focus is set for each case, so no case depends on what the one before left behind.
    if (c.focus_element) by_id(document, "one")->focus();
    else document->focus();
    transcript.lines.clear();
    // Old parameters are cleared as well, so those of an earlier click cannot pass for this one's.
    transcript.last_target_parameters.clear();
    const bool consumed = context->process_key_down(c.key, 0);
    EXPECT_EQ(consumed, c.clicks) << static_cast<int>(c.key);
    if (!c.clicks) {
      EXPECT_TRUE(transcript.lines.empty()) << static_cast<int>(c.key);
      continue;
    }
    EXPECT_EQ(transcript.lines, (std::vector<std::string>{"click capture body one", "click target one one",
                                                          "click bubble body one"}));
    const EventParameters& parameters = transcript.last_target_parameters;
    // The positions are absent, not zero, so a click listener has to test for them before reading
    // them.
    EXPECT_EQ(parameters.count("mouse_x"), 0u);
    EXPECT_EQ(parameters.count("mouse_y"), 0u);
    // The click reports button 0, the same button that clicks with the mouse.
    EXPECT_EQ(std::get<int>(parameters.at("button")), 0);
  }
}

TEST_F(KeyboardTest, TabStepsThroughTabIndexElementsInDocumentOrder) {
  // Document order is t1, its child t2, t3 inside wrap, then t4. The element gone has a tab index
  // but is not displayed, so Tab passes over it.
  Document* document = show(
      "div { display: block; height: 20px; } .t { tab-index: auto; } #gone { display: none; }",
      "<div class='t' id='t1'><div class='t' id='t2'/></div><div id='plain'/><div id='wrap'><div class='t' "
      "id='t3'/></div><div class='t' id='gone'/><div class='t' id='t4'/>");
  struct Step {
    int modifiers;
    const char* focused;
  };
  // From the document the first Tab takes t1, and after t4 the order wraps to t1. Shift+Tab wraps
  // back from t1 to t4. Ctrl held along with Shift changes nothing.
  const Step steps[] = {
      {0, "t1"}, {0, "t2"}, {0, "t3"}, {0, "t4"}, {0, "t1"}, {modifier_shift, "t4"}, {modifier_shift, "t3"},
      {modifier_shift | modifier_ctrl, "t2"}, {0, "t3"},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(context->process_key_down(KeyId::tab, step.modifiers));
    Element* focused = context->focus_element();
    EXPECT_EQ(name_of(focused), step.focused);
    // Focus from the keyboard is marked visible; focus from a press is not.
    EXPECT_TRUE(focused->is_focus_visible()) << step.focused;
  }
  // From an element outside the order, Tab takes the next one after it.
  by_id(document, "plain")->focus();
  // plain lies between t2 and t3, so forward gives t3, and the Shift+Tab below gives t2.
  context->process_key_down(KeyId::tab, 0);
  EXPECT_EQ(name_of(context->focus_element()), "t3");
  // The Tab above moved the focus away, so it is put back before trying the other direction.
  by_id(document, "plain")->focus();
  context->process_key_down(KeyId::tab, modifier_shift);
  EXPECT_EQ(name_of(context->focus_element()), "t2");
  // From the document, Shift+Tab takes the last.
  document->focus();
  context->process_key_down(KeyId::tab, modifier_shift);
  EXPECT_EQ(name_of(context->focus_element()), "t4");
}

TEST_F(KeyboardTest, TabWithNothingToFocusIsNotHandled) {
  show(kButtonsSheet, "<div id='plain'/>");
  // The false result tells the caller that the key was not used, and the focus stays on the
  // document.
  EXPECT_FALSE(context->process_key_down(KeyId::tab, 0));
  EXPECT_EQ(name_of(context->focus_element()), "body");
}

TEST_F(KeyboardTest, KeyboardFocusScrollsTheElementIntoView) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "<div class='t' id='r" + std::to_string(i) + "'/>";
  Document* document = show(
      "div { display: block; } #list { height: 100px; overflow: auto; } .t { height: 20px; tab-index: auto; }",
      "<div id='list'>" + rows + "</div>");
  Element* list = by_id(document, "list");
  // focused and scroll are what must hold after the given number of Tab presses.
  struct Step {
    int tabs;
    int modifiers;
    const char* focused;
    float scroll;
  };
  // The list scrolls only as far as needed. r4 ends at 100 and fits; r5 ends at 120, so the offset
  // becomes 20; r8 ends at 180, giving 80. Going back, r3 starts at 60, so the offset drops to 60.
  // Four more steps back pass r0 and wrap to r39, which ends at 800, giving 700.
  const Step steps[] = {
      {5, 0, "r4", 0}, {1, 0, "r5", 20}, {3, 0, "r8", 80}, {5, modifier_shift, "r3", 60}, {4, modifier_shift, "r39", 700},
  };
  for (const Step& step : steps) {
    // There is no update between the presses, so the key press itself must leave the offset right.
    for (int i = 0; i < step.tabs; ++i) context->process_key_down(KeyId::tab, step.modifiers);
    EXPECT_EQ(name_of(context->focus_element()), step.focused);
    EXPECT_FLOAT_EQ(list->scroll_top(), step.scroll) << step.focused;
  }
}

}  // namespace
}  // namespace vantrel::ui::input::test
