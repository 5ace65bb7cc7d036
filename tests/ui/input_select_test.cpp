// The select control: its parts and chosen value, the drop-down opened and
// closed by clicks, placed below (or above) the select, painted over later
// content and hit first; choices by mouse and keys raising "change" with
// "value"; set_value; and a select of 10,000 options.
#include "input_support.h"
#include "ui/dom/select.h"

namespace vantrel::ui::input::test {
namespace {

// The select spans y 50..70 and x 0..100; #after, positioned and so
// painted after the select, spans y 70..170 and is red. The drop-down is
// green, its options 20 px each.
const std::string kSheet =
    "div { display: block; } #top { height: 50px; } #after { position: relative; height: 100px; "
    "background-color: #ff0000; } select { display: block; width: 100px; height: 20px; } "
    "select selectvalue { display: block; height: 20px; } "
    "select selectarrow { width: 16px; background-color: #0000ff; } "
    "select selectbox { background-color: #00ff00; } select selectbox option { display: block; height: 20px; }";

std::string option_rml(int count, int selected = -1) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "<option value='o" + std::to_string(i) + "'" + (i == selected ? " selected" : "") + ">Option " +
           std::to_string(i) + "</option>";
  return out;
}

const std::string kBody =
    "<div id='top'/><select id='s'><option value='a'>Alpha</option><option value='b' selected>Beta</option>"
    "<option value='c'>Gamma</option></select><div id='after'/>";

// Every "change" the document sees bubbling up: "target=value".
class ChangeLog : public EventListener {
 public:
  void ProcessEvent(Event& event) override {
    lines.push_back(name_of(event.target_element()) + "=" + event.parameter("value", std::string("?")));
  }
  std::vector<std::string> lines;
};

class SelectTest : public LayoutTest {
 protected:
  Document* show_select(const std::string& sheet, const std::string& body) {
    Document* document = show(sheet, body);
    if (document != nullptr) document->add_event_listener("change", &changes);
    return document;
  }
  SelectElement* select_of(Document* document, const char* id = "s") {
    Element* element = by_id(document, id);
    return element != nullptr ? element->as_select() : nullptr;
  }
  void click(int x, int y) {
    context->process_mouse_move(x, y, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    context->update();
  }
  std::string shown_label(SelectElement* select) {
    Element* part = select->value_part();
    return part != nullptr && part->child_count() == 1 ? part->child(0)->text() : "?";
  }
  std::string hit_at(float x, float y) {
    Element* hit = context->element_at_point({x, y});
    if (hit == nullptr) return "null";
    return hit->id().empty() ? hit->tag_name() + (hit->tag_name() == "option" ? ":" + hit->attribute("value") : "")
                             : hit->id();
  }
  // Indices of the first and last draw of `colour`, -1 without one.
  std::pair<int, int> draws_of(PremultipliedColour colour) {
    std::pair<int, int> found{-1, -1};
    for (size_t i = 0; i < render.draws.size(); ++i) {
      auto it = render.geometry.find(render.draws[i].geometry);
      if (it == render.geometry.end() || it->second.empty() || !(it->second[0].colour == colour)) continue;
      if (found.first < 0) found.first = static_cast<int>(i);
      found.second = static_cast<int>(i);
    }
    return found;
  }
  ChangeLog changes;
};

constexpr PremultipliedColour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

TEST_F(SelectTest, PartsHoldTheOptionsAndShowTheChosenLabel) {
  Document* document = show_select(kSheet, kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(by_id(document, "top")->as_select(), nullptr);
  ASSERT_NE(select->value_part(), nullptr);
  ASSERT_NE(select->arrow(), nullptr);
  ASSERT_NE(select->box(), nullptr);
  const std::vector<Element*> options = select->options();
  ASSERT_EQ(options.size(), 3u);
  for (Element* option : options) EXPECT_EQ(option->parent_node(), select->box());
  // The sheet's "select selectbox option" reaches them.
  EXPECT_EQ(document->query_selector_all("select selectbox option").size(), 3u);
  EXPECT_EQ(select->value(), "b");
  EXPECT_EQ(shown_label(select), "Beta");
  // The arrow sits at the right end; the closed drop-down is not laid out.
  EXPECT_EQ(select->arrow()->absolute_offset(), (Vector2f{84, 50}));
  EXPECT_EQ(select->arrow()->border_box_size(), (Vector2f{16, 20}));
  EXPECT_FALSE(select->box()->layout_geometry().laid_out);

  // Options replaced through inner RML, on the select or on its drop-down.
  struct Replacement {
    bool on_box;
    std::string rml;
    const char* value;
    const char* label;
    size_t count;
  };
  const Replacement replacements[] = {
      {false, "<option value='x'>Ex</option><option value='y'>Why</option>", "x", "Ex", 2},
      {false, "<option value='x'>Ex</option><option value='y' selected>Why</option>", "y", "Why", 2},
      {true, "<option value='p'>P<span> and</span> Q</option>", "p", "P and Q", 1},
      {true, "", "", "", 0},
      {false, "", "", "", 0},
      {false, option_rml(4, 2), "o2", "Option 2", 4},
  };
  for (const Replacement& r : replacements) {
    Element* into = r.on_box ? select->box() : select;
    ASSERT_NE(into, nullptr) << r.rml;
    into->set_inner_rml(r.rml);
    context->update();
    EXPECT_EQ(select->value(), r.value) << r.rml;
    EXPECT_EQ(shown_label(select), r.label) << r.rml;
    EXPECT_EQ(select->options().size(), r.count) << r.rml;
  }
  EXPECT_TRUE(changes.lines.empty());
}

TEST_F(SelectTest, ClicksOpenTheDropDownOverLaterContentAndChoose) {
  Document* document = show_select(kSheet, kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  // Closed: the drop-down is neither painted nor hit.
  EXPECT_EQ(hit_at(50, 80), "after");
  context->render();
  EXPECT_EQ(draws_of(kGreen).first, -1);

  click(50, 60);
  EXPECT_TRUE(select->is_open());
  Element* box = select->box();
  EXPECT_EQ(box->absolute_offset(), (Vector2f{0, 70}));
  EXPECT_EQ(box->border_box_size(), (Vector2f{100, 60}));
  EXPECT_EQ(hit_at(50, 80), "option:a");
  EXPECT_EQ(hit_at(50, 125), "option:c");
  EXPECT_EQ(hit_at(50, 135), "after");
  EXPECT_EQ(hit_at(150, 80), "after");
  render.draws.clear();
  context->render();
  const auto red = draws_of(kRed), green = draws_of(kGreen);
  ASSERT_GE(red.first, 0);
  ASSERT_GE(green.first, 0);
  EXPECT_GT(green.first, red.second);  // painted last, over #after
  EXPECT_FALSE(render.draws[static_cast<size_t>(green.first)].scissor_on);

  // Choosing closes and raises "change", which bubbles to the document.
  click(50, 125);
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(select->value(), "c");
  EXPECT_EQ(shown_label(select), "Gamma");
  EXPECT_EQ(changes.lines, (std::vector<std::string>{"s=c"}));
  EXPECT_EQ(hit_at(50, 125), "after");

  // Choosing what is chosen changes nothing; clicking the select (here its
  // arrow) again closes; a press elsewhere closes without choosing.
  changes.lines.clear();
  click(50, 60);
  click(50, 125);
  click(90, 60);
  EXPECT_TRUE(select->is_open());
  click(90, 60);
  EXPECT_FALSE(select->is_open());
  click(50, 60);
  click(300, 300);
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(select->value(), "c");
  EXPECT_TRUE(changes.lines.empty());
}

TEST_F(SelectTest, KeysMoveChooseAndCloseTheOpenDropDown) {
  Document* document = show_select(kSheet, kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  struct Case {
    std::vector<KeyId> keys;
    const char* value;  // afterwards
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {{KeyId::down, KeyId::return_key}, "c", {"s=c"}},
      {{KeyId::down, KeyId::down, KeyId::up, KeyId::up, KeyId::up, KeyId::up, KeyId::space}, "a", {"s=a"}},
      {{KeyId::down, KeyId::escape}, "a", {}},
      {{KeyId::keypad_enter}, "a", {}},  // the chosen one again
      {{KeyId::down, KeyId::down, KeyId::down, KeyId::down, KeyId::return_key}, "c", {"s=c"}},
  };
  for (const Case& c : cases) {
    changes.lines.clear();
    click(50, 60);
    ASSERT_TRUE(select->is_open());
    for (KeyId key : c.keys) EXPECT_TRUE(context->process_key_down(key, 0));
    EXPECT_FALSE(select->is_open()) << c.value;
    EXPECT_EQ(select->value(), c.value);
    EXPECT_EQ(changes.lines, c.changes) << c.value;
  }
  // Closed, the keys are the page's again: Up does nothing here.
  EXPECT_FALSE(context->process_key_down(KeyId::up, 0));
  // A focused select opens with Return as with a click.
  ASSERT_TRUE(select->focus());
  EXPECT_TRUE(context->process_key_down(KeyId::return_key, 0));
  EXPECT_TRUE(select->is_open());
  context->update();
  context->process_key_down(KeyId::up, 0);
  context->process_key_down(KeyId::space, 0);
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(select->value(), "b");
}

// The option the keys reach is marked for the sheets as the hovered one is
// shown: opening marks the chosen one, Up and Down move the mark, closing
// (by key, by a choice or by a press elsewhere) clears it, and options put
// in while open take it at the next move.
TEST_F(SelectTest, TheKeyedOptionCarriesTheClassTheSheetsHighlight) {
  Document* document =
      show_select(kSheet + " select selectbox option.highlighted { background-color: #ffff00; }", kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  // The values of the options carrying the class, and of those painted
  // in the highlight colour.
  auto marked = [&] {
    std::string classed, painted;
    for (Element* option : select->options()) {
      if (option->is_class_set(SelectElement::highlight_class)) classed += option->attribute("value");
      if (option->computed().background_color == Colour{255, 255, 0, 255}) painted += option->attribute("value");
    }
    return classed + "/" + painted;
  };
  EXPECT_EQ(marked(), "/");
  struct Step {
    std::vector<KeyId> keys;
    const char* marked;  // afterwards, updated
  };
  const Step steps[] = {
      {{}, "b/b"},
      {{KeyId::down}, "c/c"},
      {{KeyId::down}, "c/c"},  // held at the last
      {{KeyId::up, KeyId::up}, "a/a"},
      {{KeyId::escape}, "/"},
  };
  click(50, 60);
  for (const Step& step : steps) {
    for (KeyId key : step.keys) context->process_key_down(key, 0);
    context->update();
    EXPECT_EQ(marked(), step.marked) << step.marked;
  }
  // A keyed choice and a press elsewhere both clear it.
  click(50, 60);
  context->process_key_down(KeyId::down, 0);
  context->process_key_down(KeyId::return_key, 0);
  context->update();
  EXPECT_EQ(marked(), "/");
  EXPECT_EQ(select->value(), "c");
  click(50, 60);
  EXPECT_EQ(marked(), "c/c");
  click(300, 300);
  EXPECT_EQ(marked(), "/");
  // Options replaced while open: the next key moves on from the same place
  // (the second) and marks among the new ones.
  click(50, 60);
  select->box()->set_inner_rml(option_rml(3));
  context->update();
  context->process_key_down(KeyId::down, 0);
  context->update();
  EXPECT_EQ(marked(), "o2/o2");
}

// The pointer over an option takes the mark from the keys, so that one
// option looks chosen and the next key moves on from it.
TEST_F(SelectTest, ThePointerOverAnOptionTakesTheKeysMark) {
  Document* document = show_select(kSheet, kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  click(50, 60);
  context->update();
  ASSERT_EQ(select->highlighted(), 1);
  Element* first = select->options().front();
  const Vector2f at = first->absolute_offset(), size = first->border_box_size();
  context->process_mouse_move(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2), 0);
  EXPECT_EQ(select->highlighted(), 0);
  EXPECT_TRUE(first->is_class_set(SelectElement::highlight_class));
  EXPECT_FALSE(select->options()[1]->is_class_set(SelectElement::highlight_class));
  context->process_key_down(KeyId::down, 0);
  EXPECT_EQ(select->highlighted(), 1);
}

TEST_F(SelectTest, SetValueRaisesChangeOnceWhenTheValueChanges) {
  Document* document = show_select(kSheet, kBody);
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  struct Case {
    const char* value;
    const char* after;
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {"c", "c", {"s=c"}}, {"c", "c", {}}, {"zzz", "c", {}}, {"", "c", {}}, {"a", "a", {"s=a"}},
  };
  for (const Case& c : cases) {
    changes.lines.clear();
    select->set_value(c.value);
    EXPECT_EQ(select->value(), c.after) << c.value;
    EXPECT_EQ(changes.lines, c.changes) << c.value;
  }
  context->update();
  EXPECT_EQ(shown_label(select), "Alpha");
  // The choice is in the tree: `selected` moved to the chosen option alone.
  EXPECT_EQ(document->query_selector_all("option").size(), 3u);
  int marked = 0;
  for (Element* option : select->options()) marked += option->has_attribute("selected") ? 1 : 0;
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(select->chosen_option()->has_attribute("selected"));
}

TEST_F(SelectTest, TheDropDownGoesAboveWhenOnlyThereItFitsAndScrollsWhatDoesNot) {
  struct Case {
    int top;  // #top's height: the select spans top..top+20
    int count;
    float y, height;
  };
  const Case cases[] = {
      {50, 3, 70, 60},     // below
      {500, 4, 520, 80},   // 80 px below the select: just fits
      {500, 5, 400, 100},  // too tall below, fits above
      {50, 50, 70, 530},   // fits nowhere: the larger room, below, scrolled
      {500, 50, 0, 500},   // the larger room above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.count));
    Document* document = show_select(kSheet + " #top { height: " + std::to_string(c.top) + "px; }",
                                     "<div id='top'/><select id='s'>" + option_rml(c.count) + "</select>");
    SelectElement* select = select_of(document);
    ASSERT_NE(select, nullptr);
    select->open();
    context->update();
    Element* box = select->box();
    EXPECT_FLOAT_EQ(box->absolute_offset().y, c.y);
    EXPECT_FLOAT_EQ(box->border_box_size().y, c.height);
    const float rest = static_cast<float>(c.count * 20) - c.height;
    EXPECT_FLOAT_EQ(box->layout_geometry().max_scroll_top, rest);
    if (rest > 0) {
      // The wheel scrolls the open drop-down wherever the pointer is.
      context->process_mouse_move(700, 10, 0);
      context->process_mouse_wheel(1, 0);
      EXPECT_FLOAT_EQ(box->scroll_top(), 60);
    }
    document->hide();
    EXPECT_FALSE(select->is_open());
  }
}

TEST_F(SelectTest, TenThousandOptionsAndASelectThatGoesAway) {
  Document* document = show_select(kSheet, "<div id='top'/><div id='holder'><select id='s'>" +
                                               option_rml(10'000, 9'990) + "</select></div><div id='after'/>");
  SelectElement* select = select_of(document);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->options().size(), 10'000u);
  EXPECT_EQ(select->value(), "o9990");
  click(50, 60);
  ASSERT_TRUE(select->is_open());
  EXPECT_FLOAT_EQ(select->box()->border_box_size().y, 530);
  EXPECT_EQ(hit_at(50, 75), "option:o0");
  context->process_mouse_wheel(1e30f, 0);
  context->update();
  EXPECT_EQ(hit_at(50, 595), "option:o9999");
  for (int i = 0; i < 20; ++i) context->process_key_down(KeyId::down, 0);  // stops at the last
  context->process_key_down(KeyId::return_key, 0);
  EXPECT_EQ(select->value(), "o9999");
  select->set_value("o0");
  select->set_inner_rml(option_rml(10'000));
  context->update();
  EXPECT_EQ(select->value(), "o0");
  EXPECT_EQ(changes.lines, (std::vector<std::string>{"s=o9999", "s=o0"}));

  // Removed while open: the drop-down closes, events on the detached
  // select reach only its own listeners, and input goes on.
  click(50, 60);
  ASSERT_TRUE(select->is_open());
  ChangeLog own;
  select->add_event_listener("change", &own);
  by_id(document, "holder")->set_inner_rml("");
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(context->open_select(), nullptr);
  select->set_value("o5");
  select->open();
  EXPECT_EQ(context->open_select(), nullptr);
  EXPECT_EQ(own.lines, (std::vector<std::string>{"s=o5"}));
  changes.lines.clear();
  context->process_key_down(KeyId::down, 0);
  context->process_mouse_wheel(1, 0);
  click(50, 60);
  context->update();
  EXPECT_TRUE(changes.lines.empty());
  EXPECT_EQ(hit_at(50, 60), "after");
}

}  // namespace
}  // namespace vantrel::ui::input::test
