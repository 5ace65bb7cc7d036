// The setting rows' RML, character for character (the panel's sheet and the
// navigation select on it), the help each row records, the id rule for
// choices, and what choosing does to the pending layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace vantrel::frontend::test {
namespace {

class SettingRows : public PanelMenu {
 protected:
  // The tests call the row builders straight on menu_, so one has to exist before each body runs.
  // A test whose cases must not see each other's pending edits calls make_menu again for every
  // case.
  void SetUp() override {
    PanelMenu::SetUp();
    make_menu();
  }
};

// The second label needs escaping. The third value holds a colon, which becomes an underscore in
// the button's id (o-k-16_9) while the verb keeps the raw value (set:k=16:9).
const std::vector<Choice> kThree = {{"a", "Alpha"}, {"b", "B&B"}, {"16:9", "Wide"}};

TEST_F(SettingRows, OptionRows) {
  struct Case {
    const char* name;
    int mode;
    bool immediate;
    std::string current;
    // May be shorter than the list of choices: a choice past its end counts as enabled. The empty
    // list leaves all three on, and {true, false} turns off B&B alone.
    std::vector<bool> enabled;
    bool pending;
    std::string want;
  };
  const Case cases[] = {
      {"launcher: no badge; the current value's button is selected",
       0,
       false,
       "b",
       {},
       false,
       "<div id=\"o-k\" class=\"orow\"><div class=\"oname\">Label &lt;1&gt;<span class=\"pend\"></span></div>"
       "<div class=\"oopts\"><div id=\"o-k-a\" class=\"opt focusable\" act=\"set:k=a\">Alpha</div>"
       "<div id=\"o-k-b\" class=\"opt sel focusable\" act=\"set:k=b\">B&amp;B</div>"
       "<div id=\"o-k-16_9\" class=\"opt focusable\" act=\"set:k=16:9\">Wide</div></div></div>"},
      {"in game a next-start row has its badge; no value matches; the second is disabled",
       1,
       false,
       "zz",
       {true, false},
       false,
       "<div id=\"o-k\" class=\"orow\"><div class=\"oname\">Label &lt;1&gt;<span class=\"badge\">Next start</span>"
       "<span class=\"pend\"></span></div>"
       "<div class=\"oopts\"><div id=\"o-k-a\" class=\"opt focusable\" act=\"set:k=a\">Alpha</div>"
       "<div id=\"o-k-b\" class=\"opt off\" act=\"\">B&amp;B</div>"
       "<div id=\"o-k-16_9\" class=\"opt focusable\" act=\"set:k=16:9\">Wide</div></div></div>"},
      {"in game an immediate row has no badge; a pending edit marks the row",
       1,
       true,
       "16:9",
       {false, false, false},
       true,
       "<div id=\"o-k\" class=\"orow pending\"><div class=\"oname\">Label &lt;1&gt;<span class=\"pend\"></span></div>"
       "<div class=\"oopts\"><div id=\"o-k-a\" class=\"opt off\" act=\"\">Alpha</div>"
       "<div id=\"o-k-b\" class=\"opt off\" act=\"\">B&amp;B</div>"
       "<div id=\"o-k-16_9\" class=\"opt sel off\" act=\"\">Wide</div></div></div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu_->mode = c.mode;
    // The cases share one menu, so an edit made here would mark the rows of later cases too; the
    // pending case therefore stands last. Its value x matches no choice, which shows that the mark
    // comes from the pending layer and the selected button from the current argument, here 16:9.
    if (c.pending) menu_->pending.set("k", "x");
    EXPECT_EQ(menu_->option_row("k", "Label <1>", kThree, c.current, "Help <b>x</b>", c.immediate, c.enabled), c.want);
    // Building a row also records its help under the row's id. Title and text are kept as passed
    // in, whereas the row's own label is escaped: "Label <1>" here, "Label &lt;1&gt;" in the
    // markup.
    const MenuUi::Description& d = menu_->descriptions.at("o-k");
    EXPECT_EQ(d.title, "Label <1>");
    EXPECT_EQ(d.text, "Help <b>x</b>");
    EXPECT_EQ(d.immediate, c.immediate);
  }
}

TEST_F(SettingRows, AnEmptyValueAndAnEmptyLabel) {
  // The empty value's button id ends in "-"; two empty texts are equal.
  EXPECT_EQ(menu_->option_row("k", "L", {{"", ""}}, "", "", true),
            "<div id=\"o-k\" class=\"orow\"><div class=\"oname\">L<span class=\"pend\"></span></div>"
            "<div class=\"oopts\"><div id=\"o-k-\" class=\"opt sel focusable\" act=\"set:k=\"></div></div></div>");
  // The on/off row has the markup of an option row over the values false and true, Off first. The
  // bool picks the selected button, so true selects o-w-true.
  EXPECT_EQ(menu_->on_off_row("w", "Wide", true, "", true),
            "<div id=\"o-w\" class=\"orow\"><div class=\"oname\">Wide<span class=\"pend\"></span></div>"
            "<div class=\"oopts\"><div id=\"o-w-false\" class=\"opt focusable\" act=\"set:w=false\">Off</div>"
            "<div id=\"o-w-true\" class=\"opt sel focusable\" act=\"set:w=true\">On</div></div></div>");
}

TEST_F(SettingRows, SliderRows) {
  struct Case {
    int mode;
    bool immediate;
    int value;
    bool pending;
    std::string want;
  };
  // The value appears twice, as a CSS width without a space and as text with one: 40 gives "width:
  // 40%;" and "40 %". Zero reads Off, but its fill still gets a width of 0%. The badge needs both
  // game mode and a row that is not immediate, so only the middle case has it.
  const Case cases[] = {
      {0, false, 0, false,
       "<div id=\"o-volume\" class=\"prow focusable\" act=\"slider:volume\"><div class=\"plabel\">Master</div>"
       "<div class=\"pvalue\"><div class=\"slider\" id=\"volume-slider\"><div class=\"track\">"
       "<div class=\"fill\" style=\"width: 0%;\"></div></div></div><span class=\"slider-val\">Off</span></div>"
       "<span class=\"pend\"></span></div>"},
      {1, false, 40, true,
       "<div id=\"o-volume\" class=\"prow focusable pending\" act=\"slider:volume\"><div class=\"plabel\">Master"
       "<span class=\"badge\">Next start</span></div>"
       "<div class=\"pvalue\"><div class=\"slider\" id=\"volume-slider\"><div class=\"track\">"
       "<div class=\"fill\" style=\"width: 40%;\"></div></div></div><span class=\"slider-val\">40 %</span></div>"
       "<span class=\"pend\"></span></div>"},
      {1, true, 100, false,
       "<div id=\"o-volume\" class=\"prow focusable\" act=\"slider:volume\"><div class=\"plabel\">Master</div>"
       "<div class=\"pvalue\"><div class=\"slider\" id=\"volume-slider\"><div class=\"track\">"
       "<div class=\"fill\" style=\"width: 100%;\"></div></div></div><span class=\"slider-val\">100 %</span></div>"
       "<span class=\"pend\"></span></div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new menu for each case drops the edit of the second one, which would otherwise mark the
    // third row as pending.
    make_menu(c.mode);
    if (c.pending) menu_->pending.set("volume", "40");
    EXPECT_EQ(menu_->slider_row("volume", "Master", c.value, "The level.", c.immediate), c.want);
    EXPECT_EQ(menu_->descriptions.at("o-volume").immediate, c.immediate);
  }
}

TEST_F(SettingRows, ButtonRows) {
  // Button rows take effect at once and never carry the badge.
  menu_->mode = 1;
  EXPECT_EQ(menu_->button_row("r-about", "readme", "About & more", "Read me", "Text", true),
            "<div id=\"r-about\" class=\"prow focusable\" act=\"readme\"><div class=\"plabel\">About &amp; more</div>"
            "<div class=\"pvalue\"><span class=\"inline-button\">Read me</span></div><span class=\"pend\"></span>"
            "</div>");
  EXPECT_TRUE(menu_->descriptions.at("r-about").immediate);
  // Two things change here. The final false gives the row the dim class, takes away focusable and
  // empties the verb, although open-mods was passed in. The empty button text leaves out the whole
  // pvalue block.
  EXPECT_EQ(menu_->button_row("r-x", "open-mods", "Folder", "", "Text", false),
            "<div id=\"r-x\" class=\"prow dim\" act=\"\"><div class=\"plabel\">Folder</div><span class=\"pend\"></span>"
            "</div>");
}

TEST(IdSlug, EveryByteButLettersAndDigits) {
  // The slug works on bytes, not characters: the last value is one accented letter of two UTF-8
  // bytes and gives two underscores. Different values can share a slug, as 16:9 and 16.9 would, so
  // the choices of one row must differ in more than punctuation to keep their ids unique.
  const std::pair<std::string, std::string> cases[] = {
      {"16:9", "16_9"}, {"", ""}, {"Abc09", "Abc09"}, {"a b.c-d", "a_b_c_d"}, {"\xC3\xA9", "__"},
  };
  for (const auto& [value, slug] : cases) EXPECT_EQ(id_slug(value), slug) << value;
}

TEST_F(SettingRows, PictureWidened) {
  PortDescriptor narrow = make_port({.widescreen = false});
  struct Case {
    const PortDescriptor* port;
    const char* aspect;  // null: unset
    bool widened;
  };
  // Without a port, or with one that has no widescreen, the answer is false whatever the aspect
  // says. With a widescreen port, 4:3 and original turn widening off, while unset, empty and the
  // other values leave it on.
  const Case cases[] = {
      {nullptr, "expanded", false}, {&narrow, "expanded", false}, {&narrow, nullptr, false},
      {&port_, nullptr, true},      {&port_, "expanded", true},   {&port_, "16:9", true},
      {&port_, "", true},           {&port_, "4:3", false},       {&port_, "original", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect ? c.aspect : "(unset)");
    make_menu();
    menu_->config.port = c.port;
    // Unset and empty are separate cases, so a null aspect must leave the key out instead of
    // storing an empty string.
    if (c.aspect) menu_->pending.set("aspect", c.aspect);
    EXPECT_EQ(menu_->picture_widened(), c.widened);
  }
}

TEST_F(SettingRows, ChoosingEditsThePendingLayerAndKeepsTheFocus) {
  // Cleared first, so that the check below proves that set_option itself raised the flag.
  menu_->dirty = false;
  menu_->set_option("aspect", "16:9");
  EXPECT_EQ(menu_->pending.get("aspect", ""), "16:9");
  // The request names the chosen button by the same slugged id that its row gives it, while the
  // pending value keeps the colon.
  EXPECT_EQ(menu_->focus_request, "o-aspect-16_9");
  EXPECT_TRUE(menu_->dirty);
  EXPECT_EQ(settings_.get("aspect", "unset"), "unset");  // nothing reaches the store before Apply

  // Flipping from nothing stored: hud_fix is on by default, anything else off.
  menu_->toggle("hud_fix", 0);
  EXPECT_EQ(menu_->pending.get("hud_fix", ""), "false");
  menu_->toggle("widescreen", 0);
  EXPECT_EQ(menu_->pending.get("widescreen", ""), "true");
  // An argument of 1 turns the setting on instead of flipping it, so the pending true stays where
  // a flip would have made it false.
  menu_->toggle("widescreen", 1);
  EXPECT_EQ(menu_->pending.get("widescreen", ""), "true");
}

TEST_F(SettingRows, TheTexturePackSwitchKeepsTheChosenFolder) {
  settings_.set("texture_pack", "/packs/hd");
  menu_->pending.set("texture_pack", "/packs/other");
  menu_->set_option("texture_pack", "false");
  // The switch's button says false, but the pending value becomes the word off, since this key
  // otherwise holds a folder. The focus still goes to the button's own id, built from false.
  EXPECT_EQ(menu_->pending.get("texture_pack", ""), "off");
  EXPECT_EQ(menu_->focus_request, "o-texture_pack-false");
  // On again: the store's folder, which is no edit at all.
  menu_->set_option("texture_pack", "true");
  // has() asks about the pending layer alone, while get() falls through to the store. Turning on
  // again drops the edit, so /packs/hd shows through and the earlier pending /packs/other is gone.
  EXPECT_FALSE(menu_->pending.has("texture_pack"));
  EXPECT_EQ(menu_->pending.get("texture_pack", ""), "/packs/hd");
  // Already on: nothing changes.
  menu_->toggle("texture_pack", 1);
  EXPECT_FALSE(menu_->pending.has("texture_pack"));

  // A store that holds an off word turns on to the default folder.
  settings_.set("texture_pack", "none");
  menu_->toggle("texture_pack", 0);
  EXPECT_TRUE(menu_->pending.has("texture_pack"));
  // The default folder is written as an empty string, and that is a real edit. The fallback x
  // would come back if the key were absent.
  EXPECT_EQ(menu_->pending.get("texture_pack", "x"), "");
}

}  // namespace
}  // namespace vantrel::frontend::test
