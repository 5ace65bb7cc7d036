// :active: on the element button 0 went down on and its ancestors while
// the button is held, off at the release wherever it happens, and off when
// the pressed element leaves its document.
#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

const char* kSheet =
    "div { display: block; } #a { height: 50px; } #a1 { height: 20px; } #b { height: 50px; } "
    "#a:active { background-color: #ff0000; }";
const char* kBody = "<div id='panel'><div id='a'><div id='a1'/></div><div id='b'/></div>";

class ActiveTest : public LayoutTest {
 protected:
  // The ids (or tags) of the elements that hold :active, in document order.
  std::string active_ones(Document* document) {
    std::string out = document->is_active() ? "body" : "";
    for_each_descendant(*document, [&](Element& element) {
      if (element.is_active()) out += (out.empty() ? "" : " ") + name_of(&element);
      return true;
    });
    return out;
  }
};

TEST_F(ActiveTest, ThePressedChainIsActiveUntilTheRelease) {
  Document* document = show(kSheet, kBody);
  Element* a = by_id(document, "a");
  struct Step {
    const char* action;
    int x, y;
    const char* active;
  };
  const Step steps[] = {
      {"move", 10, 10, ""},
      {"down 0", 0, 0, "body panel a a1"},
      // Moving off keeps the press; releasing elsewhere ends it.
      {"move", 10, 80, "body panel a a1"},
      {"up 0", 0, 0, ""},
      // Other buttons press nothing.
      {"down 1", 0, 0, ""},
      {"down 2", 0, 0, ""},
      {"up 1", 0, 0, ""},
      {"down 0", 0, 0, "body panel b"},
      // A second press without a release moves the chain.
      {"move", 10, 30, "body panel b"},
      {"down 0", 0, 0, "body panel a"},
      {"up 2", 0, 0, "body panel a"},
      {"up 0", 0, 0, ""},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    if (action == "move") context->process_mouse_move(step.x, step.y, 0);
    else if (action.rfind("down", 0) == 0) context->process_mouse_button_down(action.back() - '0', 0);
    else context->process_mouse_button_up(action.back() - '0', 0);
    EXPECT_EQ(active_ones(document), step.active) << action << " " << step.x << "," << step.y;
  }

  // The sheet's :active rule restyles.
  context->process_mouse_move(10, 10, 0);
  context->process_mouse_button_down(0, 0);
  context->update();
  EXPECT_EQ(a->computed().background_color, (Colour{255, 0, 0, 255}));
  context->process_mouse_button_up(0, 0);
  context->update();
  EXPECT_EQ(a->computed().background_color, (Colour{0, 0, 0, 0}));
}

TEST_F(ActiveTest, RemovingOrHidingThePressedElementClearsTheChain) {
  Document* document = show(kSheet, kBody);
  context->process_mouse_move(10, 10, 0);
  context->process_mouse_button_down(0, 0);
  // The pressed element's ancestor goes; what remains is no longer active,
  // and the release clicks nothing.
  Element* panel = by_id(document, "panel");
  panel->set_inner_rml("<div id='a'><div id='a1'/></div>");
  EXPECT_EQ(active_ones(document), "");
  context->update();
  Transcript transcript;
  transcript.attach(document, {"click"});
  context->process_mouse_button_up(0, 0);
  EXPECT_TRUE(transcript.lines.empty());

  context->process_mouse_move(10, 10, 0);
  context->process_mouse_button_down(0, 0);
  EXPECT_EQ(active_ones(document), "body panel a a1");
  document->hide();
  EXPECT_EQ(active_ones(document), "");
  document->show();
  context->update();
  context->process_mouse_button_up(0, 0);
  EXPECT_EQ(active_ones(document), "");
}

}  // namespace
}  // namespace vantrel::ui::input::test
