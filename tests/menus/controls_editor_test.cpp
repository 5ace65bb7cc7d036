// The profile editor's RML: rows and slots of each profile, glyphs of the
// prompt font for the bindings that have one, and the capture's view.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "controls_support.h"

namespace vantrel::frontend::test {
namespace {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;

// The slot element of `id` as the editor wrote it.
std::string slot(const std::string& rml, const std::string& id) {
  // The closing quote in the search keeps an id from matching a longer one. The element ends at
  // the first closing div tag, so this works for slots, which hold spans but no nested div; the 6
  // is the length of that tag. An id that is absent gives an empty string, on which the callers'
  // searches then fail.
  const size_t start = rml.find("<div id=\"" + id + "\"");
  if (start == std::string::npos) return "";
  return rml.substr(start, rml.find("</div>", start) + 6 - start);
}

// Each row pairs a binding with the exact glyph text, and an empty string means the font has no
// prompt for it. Letters and digits go to the fullwidth forms whatever their case: "a" gives
// U+FF21, "Z" lies 25 further at U+FF3A. F1 to F12 run from U+2460 to U+246B, so F0 and F13 fall
// outside. Kind and direction count too: "a" as a key and as a button differ, and so do the two
// directions of lefttrigger.
TEST(BindingGlyph, ChoosesThePromptFontsCodePoint) {
  struct GlyphCase {
    Binding binding;
    const char* glyph;
  };
  const GlyphCase cases[] = {
      {{BindingKind::key, "Z", 1}, "\uFF3A"},
      {{BindingKind::key, "a", 1}, "\uFF21"},
      {{BindingKind::key, "7", 1}, "\uFF17"},
      {{BindingKind::key, ".", 1}, ""},
      {{BindingKind::key, "F1", 1}, "\u2460"},
      {{BindingKind::key, "F12", 1}, "\u246B"},
      {{BindingKind::key, "F13", 1}, ""},
      {{BindingKind::key, "F0", 1}, ""},
      {{BindingKind::key, "Return", 1}, "\u242E"},
      {{BindingKind::key, "Up", 1}, "\u23F6"},
      {{BindingKind::key, "Left Shift", 1}, "L\u2429"},
      {{BindingKind::key, "Right Shift", 1}, "R\u2429"},
      {{BindingKind::key, "Right Ctrl", 1}, ""},
      {{BindingKind::key, "Keypad 5", 1}, ""},
      {{BindingKind::key, "return", 1}, ""},  // names match exactly
      {{BindingKind::button, "a", 1}, "\u21A7"},
      {{BindingKind::button, "touchpad", 1}, "\u21E7"},
      {{BindingKind::button, "misc2", 1}, ""},
      {{BindingKind::axis, "lefttrigger", 1}, "\u2196"},
      {{BindingKind::axis, "lefttrigger", -1}, "\u21DC"},
      {{BindingKind::axis, "righty", -1}, "\u21BF"},
      {{BindingKind::jaxis, "wheel:0", 1}, ""},
      {{BindingKind::jbutton, "wheel:0", 1}, ""},
      {{}, ""},
  };
  // The binding's own text is streamed so that a failure names the row of the table it came from.
  for (const GlyphCase& c : cases) EXPECT_EQ(binding_glyph(c.binding), c.glyph) << c.binding.text();
}

class EditorTest : public ControlsTest {
 protected:
  // The base set-up runs first, and make_controls_menu has to come before the lines that reach
  // through the menu pointer.
  void SetUp() override {
    ControlsTest::SetUp();
    make_controls_menu();
    // The built-in layout replaces the port's here, because the expected glyphs are those of the
    // built-in keys: control a shows Z, where the port's text would put Space.
    menu->profile = korvo::render::vk::default_bindings();
    menu->bindings_loaded = true;
    menu->profile_open = 1;
  }
};

// The header and the first row are compared whole; the other rows are then sampled for the parts
// that differ between them.
TEST_F(EditorTest, KeyboardRowsShowGlyphsAndTextInTheirSlots) {
  menu->edit_device = 0;
  // An ampersand has no prompt glyph, so the slot must fall back to text, and as markup it has to
  // be escaped. The second array is the right-hand column, hence slot s-b-1 and the action
  // bind:1:1, control 1 in column 1.
  menu->profile.keyboard.second[1] = {BindingKind::key, "&", 1};
  const std::string rml = menu->render_profile_editor();
  // Cutting at the second row's id leaves the header and one complete row. Control 11 is stick_up,
  // and its empty second binding still yields a slot that can take focus, with nothing inside.
  EXPECT_EQ(rml.substr(0, rml.find("<div id=\"c-stick_down\"")),
            "<div class=\"chead\"><div class=\"ctitle\">Editing: Keyboard profile</div><div class=\"pspacer\"></div>"
            "<div id=\"c-back\" class=\"button focusable\" act=\"ctl-back\">Go back</div></div>"
            "<div id=\"c-stick_up\" class=\"crow\"><div class=\"clabel\">Analog Up</div><div class=\"cslots\">"
            "<div id=\"s-stick_up-0\" class=\"cslot focusable\" act=\"bind:11:0\"><span class=\"bglyph\">\u23F6</span>"
            "</div><div id=\"s-stick_up-1\" class=\"cslot focusable\" act=\"bind:11:1\"></div>"
            "<div id=\"t-stick_up\" class=\"ctrash focusable\" act=\"ctl-clear:11\">\u2717</div></div></div>");
  EXPECT_NE(slot(rml, "s-stick_down-0").find("\u23F7"), std::string::npos);
  EXPECT_NE(slot(rml, "s-stick_left-0").find("\u23F4"), std::string::npos);
  EXPECT_NE(slot(rml, "s-stick_right-0").find("\u23F5"), std::string::npos);
  EXPECT_NE(slot(rml, "s-a-0").find("\uFF3A"), std::string::npos);
  EXPECT_NE(slot(rml, "s-start-0").find("\u242E"), std::string::npos);
  EXPECT_EQ(slot(rml, "s-b-1"), "<div id=\"s-b-1\" class=\"cslot focusable\" act=\"bind:1:1\">"
                                "<span class=\"btext\">&amp;</span></div>");
  // Display order, the keyboard's own labels.
  EXPECT_LT(rml.find("Analog Right"), rml.find(">A<"));
  // The keyboard rows carry the controller's button names, so control 10 reads R Trigger here
  // although the capture prompt calls the same control Gas.
  EXPECT_LT(rml.find("R Trigger"), rml.find("Start"));
  EXPECT_EQ(rml.find("c-role-"), std::string::npos);
  // Descriptions are filled in as a side effect of rendering, keyed by the row's id, so they can
  // be read once the editor has been rendered.
  EXPECT_EQ(menu->descriptions["c-a"].title, "A");
  EXPECT_EQ(menu->descriptions["c-a"].text,
            "Two boxes: either binding works.<br/><br/>Click a box, or press Enter on it, then press the key to use. "
            "Escape cancels.<br/><br/><span class=\"glyph\">\u2717</span> clears both.<br/><br/>The keyboard plays as "
            "player 1, together with the first controller.");
  EXPECT_EQ(check_rml(folder, "editor", {rml}), "");
}

TEST_F(EditorTest, CapturingMarksOnlyItsSlotAndPromptsWithTheGamesName) {
  struct PromptCase {
    int device;
    const char* bind;
    const char* head;
    const char* recording;
  };
  // The action is bind:control:column. The second case leaves the column out, which means the
  // first one: bind:10 records in s-rtrigger-0.
  const PromptCase cases[] = {
      {1, "bind:13:1",
       "<div class=\"chead\"><div class=\"ctitle rec\">Press a button or move a stick for Steering</div>"
       "<div class=\"pspacer\"></div><div class=\"chint\">Select or Esc cancels</div></div>",
       "s-stick_left-1"},
      {0, "bind:10", "<div class=\"chead\"><div class=\"ctitle rec\">Press a key for Gas</div>"
                     "<div class=\"pspacer\"></div><div class=\"chint\">Esc cancels</div></div>",
       "s-rtrigger-0"},
      {2, "bind:0:1",
       "<div class=\"chead\"><div class=\"ctitle rec\">Turn the wheel or press a pedal/button for Boost</div>"
       "<div class=\"pspacer\"></div><div class=\"chint\">Select or Esc cancels</div></div>",
       "s-a-1"},
  };
  std::vector<std::string> pages;
  for (const PromptCase& c : cases) {
    // The device is set before the action because the action names a control but no profile; the
    // prompt's wording follows the device.
    menu->edit_device = c.device;
    menu->act(c.bind, nullptr);
    ASSERT_TRUE(menu->capturing);
    const std::string rml = menu->render_profile_editor();
    // Searching backwards from position 0 can match at the very start alone, so this tests that
    // the page begins with the prompt.
    EXPECT_EQ(rml.rfind(c.head, 0), 0u) << rml;
    EXPECT_NE(slot(rml, c.recording).find("class=\"cslot focusable rec\""), std::string::npos) << rml;
    EXPECT_NE(slot(rml, c.recording).find("<span class=\"brec\"></span>"), std::string::npos);
    // Equal first and last positions mean there is no second recording slot; the check on the slot
    // above has already shown that there is one.
    EXPECT_EQ(rml.find("cslot focusable rec"), rml.rfind("cslot focusable rec")) << "one slot records";
    EXPECT_EQ(rml.find("c-role-"), std::string::npos);  // the role rows wait for the capture
    pages.push_back(rml);
    // No input arrives in this loop to end the capture, so the flag is lowered by hand before the
    // next case starts its own.
    menu->capturing = false;
  }
  // The controller's Analog Left keeps its primary binding while its second records.
  EXPECT_NE(slot(pages[0], "s-stick_left-0").find("\u21BC"), std::string::npos);
  EXPECT_EQ(check_rml(folder, "editor", pages), "");
}

TEST_F(EditorTest, JoystickProfileShowsRolesThenItsFourRowsAsText) {
  menu->edit_device = 2;
  auto& joystick = menu->profile.joystick;
  // Controls 13 and 14 are the two halves of steering, here opposite directions of one axis. The
  // row shows the axis once, in capitals and without a direction.
  joystick.primary[13] = {BindingKind::jaxis, "wheel:0", -1};
  joystick.primary[14] = {BindingKind::jaxis, "wheel:0", 1};
  joystick.primary[10] = {BindingKind::jaxis, "pedals:1", 0};
  joystick.second[0] = {BindingKind::jbutton, "handbrake:3", 1};
  const std::string rml = menu->render_profile_editor();
  EXPECT_LT(rml.find("id=\"c-role-handbrake\""), rml.find("id=\"c-stick_left\""));
  EXPECT_NE(rml.find("<div class=\"ctitle\">Editing: Joystick profile</div>"), std::string::npos);
  EXPECT_EQ(slot(rml, "s-stick_left-0"), "<div id=\"s-stick_left-0\" class=\"cslot focusable\" act=\"bind:13:0\">"
                                         "<span class=\"btext\">WHEEL:0</span></div>");
  EXPECT_NE(slot(rml, "s-rtrigger-0").find(">PEDALS:1<"), std::string::npos);
  EXPECT_NE(slot(rml, "s-a-1").find(">HANDBRAKE:3<"), std::string::npos);
  // Steering, Gas, Brake, Boost and nothing else.
  const std::vector<std::string> rows = {"c-stick_left", "c-rtrigger", "c-ltrigger", "c-a"};
  // Holds where the previous row was found, so each row must come after the one before it. The
  // header precedes the rows, which is why the first one also lies beyond 0.
  size_t at = 0;
  for (const std::string& row : rows) {
    const size_t found = rml.find("id=\"" + row + "\"");
    EXPECT_NE(found, std::string::npos) << row;
    EXPECT_GT(found, at) << row;
    at = found;
  }
  // The right half has no row of its own, since the Steering row stands for controls 13 and 14
  // together.
  EXPECT_EQ(rml.find("c-stick_right"), std::string::npos);
  EXPECT_EQ(rml.find("c-start"), std::string::npos);
  EXPECT_EQ(check_rml(folder, "editor", {rml}), "");
}

TEST_F(EditorTest, ThePanelShowsTheEditorWithItsFooter) {
  menu->open_panel("controls");
  menu->bindings_loaded = true;
  menu->act("ctl-edit:0", nullptr);
  const std::string panel = menu->build_panel();
  // The header must be the first thing inside the rows, and the body lacks the wide class that the
  // card page gives it.
  EXPECT_NE(panel.find("<div id=\"pbody\"><div id=\"prows\"><div class=\"chead\">"), std::string::npos);
  EXPECT_NE(panel.find("id=\"c-dev\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel::frontend::test
