// Input the hosts may pass on unchecked: huge coordinates, wheel deltas
// that are not numbers, every modifier, unknown buttons and keys, and a
// flood of events.
#include <climits>
#include <cmath>

#include "input_support.h"

namespace vantrel::ui::input::test {
namespace {

// Each test shows a small document, drives the context's entry points with values no sane device
// would send, then reads the outcome from the return value, from a Transcript of the events, or
// from the elements' own state.
class BadInputTest : public LayoutTest {};

// The rows can take the focus by pointer and by Tab, so the flood below has something to move the
// focus among.
const char* kSheet =
    "div { display: block; } #list { height: 100px; overflow: auto; } .row { height: 20px; tab-index: auto; "
    "focus: auto; }";

// Twenty rows of 20px make 400px of content in a 100px list, which leaves 300px to scroll. The ids
// run from r0 to r19.
std::string list_body() {
  std::string rows;
  for (int i = 0; i < 20; ++i) rows += "<div class='row' id='r" + std::to_string(i) + "'/>";
  return "<div id='list'>" + rows + "</div>";
}

// x and y go to the context as given. The limit of 16777216 is 2^24, up to which a float holds
// every whole number exactly, so the checks can compare for equality. A small miss such as -1
// stays as it is.
struct FarCase {
  int x, y;
  float mouse_x, mouse_y;  // what the events carry
};

TEST_F(BadInputTest, FarCoordinatesAreClampedAndHitNothing) {
  Document* document = show(kSheet, list_body());
  Transcript transcript;
  transcript.attach(document, {"mousedown"});
  const FarCase cases[] = {
      {INT_MIN, INT_MIN, -16777216, -16777216}, {INT_MAX, INT_MAX, 16777216, 16777216},
      {INT_MIN, 5, -16777216, 5},               {5, INT_MAX, 5, 16777216},
      {-1, -1, -1, -1},
  };
  for (const FarCase& c : cases) {
    // The move returns false because no element but the document is under the point, yet the
    // document still holds the hover and so still receives the press below.
    EXPECT_FALSE(context->process_mouse_move(c.x, c.y, 0)) << c.x << "," << c.y;
    EXPECT_EQ(context->hover_element(), document);
    EXPECT_FALSE(context->process_mouse_button_down(0, 0));
    EXPECT_EQ(std::get<float>(transcript.last_target_parameters.at("mouse_x")), c.mouse_x);
    EXPECT_EQ(std::get<float>(transcript.last_target_parameters.at("mouse_y")), c.mouse_y);
    // The release ends the press, so the next case does not start with a button held.
    EXPECT_FALSE(context->process_mouse_button_up(0, 0));
  }
}

TEST_F(BadInputTest, WheelDeltasThatAreNotNumbersAreIgnored) {
  Document* document = show(kSheet, list_body());
  Element* list = by_id(document, "list");
  context->process_mouse_move(10, 10, 0);
  // 40 lies well inside the range of 0 to 300, so an infinite delta clamped to either end would
  // show as a changed offset. A large finite delta, by contrast, does scroll to the end.
  list->set_scroll_top(40);
  for (float delta : {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY}) {
    EXPECT_FALSE(context->process_mouse_wheel(delta, 0)) << delta;
    EXPECT_FLOAT_EQ(list->scroll_top(), 40) << delta;
  }
}

TEST_F(BadInputTest, ButtonsOutsideTheThreeAreIgnored) {
  Document* document = show(kSheet, list_body());
  Transcript transcript;
  transcript.attach(document, {"mousedown", "mouseup", "click"});
  // The pointer rests on a row, so a press has a target and only the button number can silence it.
  context->process_mouse_move(10, 10, 0);
  // -1 and 3 are the neighbours just outside the accepted 0 to 2.
  for (int button : {-1, 3, 7, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(context->process_mouse_button_down(button, 0)) << button;
    EXPECT_FALSE(context->process_mouse_button_up(button, 0)) << button;
  }
  EXPECT_TRUE(transcript.lines.empty());
}

TEST_F(BadInputTest, KeysCarryEveryModifierCombination) {
  Document* document = show(kSheet, list_body());
  Transcript transcript;
  transcript.attach(document, {"keydown"});
  // The order matters: the name at index n belongs to bit n of the modifiers.
  const char* names[] = {"ctrl_key", "shift_key", "alt_key", "meta_key", "caps_lock_key", "num_lock_key"};
  // 64 is two to the sixth, one round for each combination. With modifiers 5, binary 101, ctrl_key
  // and alt_key must be 1 and the other four 0.
  for (int modifiers = 0; modifiers < 64; ++modifiers) {
    // The last id comes from a cast and not from a name; its number must still reach the listener
    // unchanged.
    for (KeyId key : {KeyId::a, KeyId::f12, KeyId::unknown, static_cast<KeyId>(255)}) {
      context->process_key_down(key, modifiers);
      const EventParameters& parameters = transcript.last_target_parameters;
      EXPECT_EQ(std::get<int>(parameters.at("key_identifier")), static_cast<int>(key));
      for (int bit = 0; bit < 6; ++bit)
        EXPECT_EQ(std::get<int>(parameters.at(names[bit])), (modifiers >> bit) & 1) << modifiers << " " << names[bit];
      context->process_key_up(key, modifiers);
    }
  }
  // Bits above the six pass without effect.
  context->process_key_down(KeyId::a, ~0);
  // With all bits set, the highest of the six must read 1, not a larger number made from the bits
  // above it.
  EXPECT_EQ(std::get<int>(transcript.last_target_parameters.at("num_lock_key")), 1);
  // None of these keys moves the focus, whatever the modifiers.
  EXPECT_EQ(context->focus_element(), document);
}

// The hover chain is exactly the hover element and its ancestors.
void expect_hover_chain(Document* document, Element* hover) {
  // A null hover gives an empty chain, and then no element may be hovered.
  std::vector<Element*> chain;
  for (Element* at = hover; at != nullptr; at = at->parent_node()) chain.push_back(at);
  auto check = [&](Element& element) {
    const bool in_chain = std::find(chain.begin(), chain.end(), &element) != chain.end();
    EXPECT_EQ(element.is_hovered(), in_chain) << name_of(&element);
    return true;
  };
  // The document is checked by itself because the walk below covers its descendants.
  check(*document);
  for_each_descendant(*document, check);
}

TEST_F(BadInputTest, AFloodOfEventsLeavesAConsistentState) {
  Document* document = show(kSheet, list_body() + "<div id='after'/>");
  Element* list = by_id(document, "list");
  // Input alone must neither add nor remove children, so the count is compared after the flood.
  const size_t children = list->child_count();
  // The fixed seed makes each run send the same events, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // Both constants are odd, so the lowest bit of the seed just alternates. Dropping the low
    // eight bits keeps that pattern out of the remainders taken below.
    return seed >> 8;
  };
  const KeyId keys[] = {KeyId::tab, KeyId::return_key, KeyId::space, KeyId::down, KeyId::a};
  int last_x = 0, last_y = 0;
  for (int i = 0; i < 100000; ++i) {
    switch (next() % 6) {
      case 0:
        // x runs from -50 to 849 and y from -50 to 249, so some moves land outside the list, above
        // it or to the left of the document.
        last_x = static_cast<int>(next() % 900) - 50;
        last_y = static_cast<int>(next() % 300) - 50;
        context->process_mouse_move(last_x, last_y, 0);
        break;
      // The range 0 to 3 includes one button that is ignored.
      case 1: context->process_mouse_button_down(static_cast<int>(next() % 4), 0); break;
      case 2: context->process_mouse_button_up(static_cast<int>(next() % 4), 0); break;
      case 3: context->process_mouse_wheel(static_cast<float>(next() % 7) - 3.0f, 0); break;
      case 4: context->process_key_down(keys[next() % 5], static_cast<int>(next() % 64)); break;
      default: context->process_key_up(keys[next() % 5], 0); break;
    }
    // Updates are rare on purpose: up to a thousand events in a row work on the layout as the last
    // update left it.
    if (i % 1000 == 0) context->update();
  }
  // The hover is compared with a fresh hit test below, so it has to be settled against the final
  // layout and scroll offset first.
  context->update();
  EXPECT_EQ(list->child_count(), children);
  EXPECT_GE(list->scroll_top(), 0);
  EXPECT_LE(list->scroll_top(), 300);
  EXPECT_EQ(context->hover_element(),
            context->element_at_point({static_cast<float>(last_x), static_cast<float>(last_y)}));
  expect_hover_chain(document, context->hover_element());
  // Exactly one element holds the focus.
  Element* focused = context->focus_element();
  ASSERT_NE(focused, nullptr);
  // The document may hold the focus itself, and the walk below does not count it.
  int holding = document->is_focused() ? 1 : 0;
  for_each_descendant(*document, [&](Element& element) {
    holding += element.is_focused() ? 1 : 0;
    return true;
  });
  EXPECT_EQ(holding, 1);
  // Together with the count of one, this shows that the element holding the focus is the one the
  // context reports.
  EXPECT_TRUE(focused->is_focused());
}

}  // namespace
}  // namespace vantrel::ui::input::test
