// The general, graphics and sound tabs: which rows they hold, which choice
// each shows for what the settings hold, what is disabled, and which rows
// say in game that they take effect at the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

// Reads the open tab back from its elements, so these tests check the page as the menu built it
// and not the strings of the row builders. The text helpers return "missing" when an element is
// not there, and the comparison then shows which lookup failed.
class SettingsTabs : public PanelMenu {
 protected:
  // The ids of the rows of the open tab, in order.
  std::vector<std::string> rows() const {
    std::vector<std::string> ids;
    ui::Element* prows = menu_->element("prows");
    // The layer's scrollbar, when it adds one, has no id.
    for (size_t i = 0; prows != nullptr && i < prows->child_count(); ++i)
      if (!prows->child(i)->id().empty()) ids.push_back(prows->child(i)->id());
    return ids;
  }
  std::string value_text(const std::string& key) const {
    ui::Element* row = menu_->element("o-" + key);
    ui::Element* value = row != nullptr ? row->query_selector(".slider-val") : nullptr;
    // The text is expected to be the value's single child; any other shape counts as missing.
    return value != nullptr && value->child_count() == 1 ? value->child(0)->text() : "missing";
  }
  std::string fill_style(const std::string& key) const {
    // The bar is found by the key with "-slider" after it, not by the row's id, so this depends on
    // the id that the slider row writes.
    ui::Element* bar = menu_->element(key + "-slider");
    ui::Element* fill = bar != nullptr ? bar->query_selector(".fill") : nullptr;
    return fill != nullptr ? fill->attribute("style") : "missing";
  }
  // `tab` of a new menu whose pages read `value` (null: unset) for the key;
  // an edit reads as a stored value does.
  void show(int tab, const std::string& key, const char* value, const PortDescriptor* port) {
    // The edit belongs to the menu that open() has just set up, so it has to come after. The page
    // was built without it by then, and the rebuild makes the rows read it. With a null value the
    // rows show their defaults.
    open(0, port, tab);
    if (value != nullptr) menu_->pending.set(key, value);
    rebuild();
  }
};

TEST_F(SettingsTabs, GeneralRows) {
  PortDescriptor fixed_rate = make_port({.interpolation = false});
  struct Case {
    const PortDescriptor* port;
    std::vector<std::string> rows;
  };
  // The fps row depends on the port's interpolation. A port without it and no port at all give the
  // same three rows.
  const Case cases[] = {
      {&port_, {"o-rumble", "o-fps", "o-frame_timing", "r-about"}},
      {&fixed_rate, {"o-rumble", "o-frame_timing", "r-about"}},
      {nullptr, {"o-rumble", "o-frame_timing", "r-about"}},
  };
  for (const Case& c : cases) {
    open(0, c.port, 0);
    EXPECT_EQ(rows(), c.rows);
  }
  // menu_ is still the one from the last case, so the about row is checked here with no port.
  EXPECT_EQ(menu_->descriptions.at("r-about").text, about_description());
  EXPECT_EQ(menu_->element("r-about")->attribute("act"), "readme");
}

TEST_F(SettingsTabs, GeneralValues) {
  struct Case {
    const char* key;
    const char* stored;
    const char* want;  // the slider's text or the selected button's id
  };
  // Numbers outside the range are clamped: 250 becomes 100 and -5 becomes 0, which reads Off. Text
  // that is not a whole number, such as 7.5, falls back to the default of 100 instead of being cut
  // to 7. An fps value without a button selects nothing, while an unknown frame_timing, even one
  // that differs only in case, selects display.
  const Case cases[] = {
      {"rumble", nullptr, "100 %"},
      {"rumble", "250", "100 %"},
      {"rumble", "-5", "Off"},
      {"rumble", "7.5", "100 %"},
      {"rumble", "30", "30 %"},
      {"fps", nullptr, "o-fps-auto"},
      {"fps", "60", "o-fps-60"},
      {"fps", "90", ""},
      {"frame_timing", nullptr, "o-frame_timing-display"},
      {"frame_timing", "exact", "o-frame_timing-exact"},
      {"frame_timing", "Exact", "o-frame_timing-display"},
      {"frame_timing", "", "o-frame_timing-display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.stored ? c.stored : "(unset)"));
    show(0, c.key, c.stored, &port_);
    EXPECT_EQ(std::string(c.key) == "rumble" ? value_text(c.key) : selected("o-" + std::string(c.key)), c.want);
  }
  show(0, "rumble", "-5", &port_);
  // The fill has to use the clamped value as well; the loop above looks at the text alone.
  EXPECT_EQ(fill_style("rumble"), "width: 0%;");
}

TEST_F(SettingsTabs, GraphicsRowsByPort) {
  PortDescriptor narrow = make_port({.widescreen = false, .hud_fix = false});
  open(0, nullptr, 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"o-scale", "o-aspect", "o-fullscreen", "o-latency"}));
  EXPECT_EQ(selected("o-aspect"), "o-aspect-original");
  EXPECT_TRUE(has_class("o-aspect-expanded", "off"));
  EXPECT_EQ(menu_->element("o-aspect-expanded")->attribute("act"), "");
  // With the wide choice disabled, the help text tells the player why.
  EXPECT_EQ(menu_->descriptions.at("o-aspect").text, "This port shows the original 4:3 picture only.");
  // At the default scale of 2 the picture is twice 640 by 480.
  EXPECT_TRUE(menu_->descriptions.at("o-scale").text.ends_with("Now: 2\u00D7  \u2014  1280\u00D7960"));

  open(0, &narrow, 2);
  // Without hud_fix the HUD layout row is left out, which makes four rows instead of five.
  EXPECT_EQ(rows().size(), 4u);
  EXPECT_TRUE(has_class("o-aspect-expanded", "off"));

  // A widescreen port, aspect unset: widened, at 16:9 of its 32:9 at most.
  open(0, &port_, 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"o-scale", "o-aspect", "o-fullscreen", "o-latency", "o-hud_layout"}));
  EXPECT_EQ(selected("o-aspect"), "o-aspect-expanded");
  EXPECT_TRUE(has_class("o-aspect-expanded", "focusable"));
  // 960 lines at 16:9 come to 1706.67 pixels, rounded up to 1707.
  EXPECT_TRUE(menu_->descriptions.at("o-scale").text.ends_with(
      "Now: 2\u00D7  \u2014  1707\u00D7960 at 16:9; the width follows the window"));
  EXPECT_TRUE(has_class("o-hud_layout-center", "focusable"));
  EXPECT_TRUE(has_class("o-hud_layout-edges", "focusable"));

  // The Now line and the HUD choices follow a pending aspect before Apply.
  menu_->pending.set("aspect", "original");
  rebuild();
  EXPECT_EQ(selected("o-aspect"), "o-aspect-original");
  EXPECT_TRUE(menu_->descriptions.at("o-scale").text.ends_with("Now: 2\u00D7  \u2014  1280\u00D7960"));
  // The row stays on the page when the picture is not widened; its two choices are just switched
  // off.
  EXPECT_TRUE(has_class("o-hud_layout-center", "off"));
  EXPECT_TRUE(has_class("o-hud_layout-edges", "off"));
}

TEST_F(SettingsTabs, GraphicsValues) {
  struct Case {
    const char* key;
    const char* stored;
    const char* want;
  };
  // Scale is clamped to 1 through 8, and unset or unreadable text gives 2. An aspect of 21:9 has
  // no button of its own and counts as widened. Latency has two fallbacks: unset selects low, but
  // a stored word other than exactly "low" selects standard, so LOW does not count as low. HUD
  // layout needs exactly "center"; the rest select edges.
  const Case cases[] = {
      {"scale", "12", "o-scale-8"},
      {"scale", "0", "o-scale-1"},
      {"scale", "-3", "o-scale-1"},
      {"scale", nullptr, "o-scale-2"},
      {"scale", "big", "o-scale-2"},
      {"aspect", "21:9", "o-aspect-expanded"},
      {"aspect", "4:3", "o-aspect-original"},
      {"fullscreen", nullptr, "o-fullscreen-false"},
      {"fullscreen", "true", "o-fullscreen-true"},
      {"latency", nullptr, "o-latency-low"},
      {"latency", "low", "o-latency-low"},
      {"latency", "standard", "o-latency-standard"},
      {"latency", "LOW", "o-latency-standard"},
      {"latency", "fast", "o-latency-standard"},
      {"hud_layout", "center", "o-hud_layout-center"},
      {"hud_layout", nullptr, "o-hud_layout-edges"},
      {"hud_layout", "Center", "o-hud_layout-edges"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.stored ? c.stored : "(unset)"));
    show(2, c.key, c.stored, &port_);
    EXPECT_EQ(selected("o-" + std::string(c.key)), c.want);
  }
  // The scale's labels.
  show(2, "scale", nullptr, &port_);
  // Scale 1 is named instead of numbered. The buttons use a plain letter x, unlike the
  // multiplication sign in the Now line.
  EXPECT_EQ(menu_->element("o-scale-1")->child(0)->text(), "Original");
  EXPECT_EQ(menu_->element("o-scale-8")->child(0)->text(), "8x");
}

TEST_F(SettingsTabs, SoundValues) {
  struct Case {
    const char* key;
    const char* stored;
    const char* want;
  };
  // Volume follows the same rules as rumble. An unknown clip word selects no button, unlike an
  // unknown frame_timing, which falls back to a default.
  const Case cases[] = {
      {"volume", "150", "100 %"}, {"volume", "-5", "Off"},          {"volume", "loud", "100 %"},
      {"volume", "55", "55 %"},   {"clip", nullptr, "o-clip-hard"}, {"clip", "soft", "o-clip-soft"},
      {"clip", "both", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + (c.stored ? c.stored : "(unset)"));
    show(3, c.key, c.stored, &port_);
    EXPECT_EQ(std::string(c.key) == "volume" ? value_text(c.key) : selected("o-" + std::string(c.key)), c.want);
  }
  show(3, "volume", "55", &port_);
  EXPECT_EQ(fill_style("volume"), "width: 55%;");
}

// In game, the rows that wait for the next start say so on their label and
// in the pane; in the launcher none does.
TEST_F(SettingsTabs, NextStartBadges) {
  struct Case {
    int mode, tab;
    std::vector<std::string> badged;
  };
  // In game the general tab marks two of its four rows; rumble and about take effect at once. The
  // sound tab has no badge in either mode.
  const Case cases[] = {
      {1, 0, {"o-fps", "o-frame_timing"}}, {1, 2, {"o-latency"}}, {1, 3, {}}, {0, 0, {}}, {0, 2, {}}, {0, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " tab " + std::to_string(c.tab));
    open(c.mode, &port_, c.tab);
    std::vector<std::string> badged;
    for (ui::Element* badge : menu_->element("prows")->query_selector_all(".badge")) {
      EXPECT_EQ(badge->child(0)->text(), "Next start");
      // The badge sits inside the label and the label inside the row, so the row is two parents
      // up. Another wrapper around the badge would make this read the wrong id.
      ui::Element* row = badge->parent_node()->parent_node();
      badged.push_back(row->id());
      EXPECT_FALSE(menu_->descriptions.at(row->id()).immediate);
    }
    // The badges come in page order, so this checks the order of the rows as well as which ones
    // are marked.
    EXPECT_EQ(badged, c.badged);
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
