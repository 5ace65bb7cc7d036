// Every verb's effect on the menu's state, the modal's gate in front of them,
// stepping settings through their choices and the slider's two ways in.
#include "menu_input_support.h"
#include "menus/action_value.h"

namespace vantrel::frontend::test {
namespace {

// The state the verbs change, as one line a table can state.
std::string state_of(const MenuUi& menu, const std::string& calls) {
  // to_string writes a bool as 0 or 1, which gives the tables their panel=1 and dirty=0.
  std::string text = "panel=" + std::to_string(menu.panel_open) + " tab=" + std::to_string(menu.tab) +
                     " modal=" + std::to_string(menu.modal_open) + " focus=" + menu.focus_request +
                     " dirty=" + std::to_string(menu.dirty) + " redraw=" + std::to_string(menu.redraw);
  if (menu.choosing_disc) text += " choosing";
  if (menu.profile_open != 0) text += " profile=" + std::to_string(menu.profile_open);
  // Only keys with a pending edit are added, so a key missing from the line means the verb left it
  // alone. The order here fixes the order in the expected strings, and an edit to a key not listed
  // would go unseen.
  for (const char* key : {"fit", "fps", "scale", "aspect", "latency", "hud_layout", "frame_timing", "rumble", "volume",
                          "widescreen", "hud_fix", "texture_pack"})
    if (menu.pending.has(key)) text += std::string(" ") + key + "=" + menu.pending.get(key, "");
  if (!calls.empty()) text += " calls=" + calls;
  return text;
}

struct VerbCase {
  const char* action;
  bool panel_open;
  const char* state;  // afterwards
};

TEST_F(MenuTest, EachVerbChangesWhatItNames) {
  // redraw is 1 in each row, even for an unknown verb, while dirty tells whether the verb did
  // something. Tab numbers are held to 0 to 4, so 9 gives 4, and -3 and x give 0. A choice's
  // element id has an underscore for the colon of its value: 16:9 is focused as o-aspect-16_9. A
  // set without an equals sign changes nothing.
  const VerbCase cases[] = {
      {"panel:graphics", false, "panel=1 tab=2 modal=0 focus= dirty=1 redraw=1"},
      {"panel:nonsense", false, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1"},
      {"close", true, "panel=0 tab=0 modal=0 focus=l-start dirty=1 redraw=1"},
      {"tab:3", true, "panel=1 tab=3 modal=0 focus=tab-sound dirty=1 redraw=1"},
      {"tab:9", true, "panel=1 tab=4 modal=0 focus=tab-mods dirty=1 redraw=1"},
      {"tab:x", true, "panel=1 tab=0 modal=0 focus=tab-general dirty=1 redraw=1"},
      {"tab:-3", true, "panel=1 tab=0 modal=0 focus=tab-general dirty=1 redraw=1"},
      {"tab:2", false, "panel=0 tab=2 modal=0 focus=tab-graphics dirty=1 redraw=1"},  // does not open the panel
      {"ask-quit", false, "panel=0 tab=0 modal=1 focus=modal-cancel dirty=1 redraw=1"},
      {"set:fit=letterbox", true, "panel=1 tab=0 modal=0 focus=o-fit-letterbox dirty=1 redraw=1 fit=letterbox"},
      {"set:aspect=16:9", true, "panel=1 tab=0 modal=0 focus=o-aspect-16_9 dirty=1 redraw=1 aspect=16:9"},
      {"set:fit", true, "panel=1 tab=0 modal=0 focus= dirty=0 redraw=1"},
      {"cycle:fps", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 fps=120"},
      {"next:fps", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 fps=120"},
      {"prev:fps", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 fps=60"},
      {"cycle:latency", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 latency=standard"},
      {"cycle:unknown", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1"},
      {"toggle:widescreen", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 widescreen=true"},
      {"toggle:hud_fix", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 hud_fix=false"},
      {"toggle:texture_pack", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 texture_pack=off"},
      {"slider:volume", true, "panel=1 tab=0 modal=0 focus= dirty=1 redraw=1 volume=0"},
      {"load", false, "panel=0 tab=0 modal=0 focus= dirty=1 redraw=1 choosing calls=load_disc "},
      {"start", false, "panel=0 tab=0 modal=0 focus= dirty=0 redraw=1"},  // no usable disc
      {"exit", false, "panel=0 tab=0 modal=0 focus= dirty=0 redraw=1 calls=quit "},
      {"rebind", true, "panel=1 tab=0 modal=0 focus= dirty=0 redraw=1 calls=rebind "},
      {"modal-ok", false, "panel=0 tab=0 modal=0 focus= dirty=0 redraw=1"},  // back: Quit takes the focus
      {"apply", true, "panel=1 tab=0 modal=0 focus= dirty=0 redraw=1"},      // nothing to apply
      {"no-such-verb", true, "panel=1 tab=0 modal=0 focus= dirty=0 redraw=1"},
      {"", true, "panel=1 tab=0 modal=0 focus= dirty=0 redraw=1"},
  };
  for (const VerbCase& c : cases) {
    // Each row needs a new menu, as pending edits, focus and the dirty flag would otherwise carry
    // over from the row before.
    make_menu();
    // Set directly rather than through the panel verb, which would itself set dirty and hide
    // whether the tested verb did.
    menu->panel_open = c.panel_open;
    calls.clear();
    menu->act(c.action, nullptr);
    EXPECT_EQ(state_of(*menu, calls), c.state) << c.action;
  }
}

TEST_F(MenuTest, TheQuitQuestionNamesTheGameAndWhatClosing) {
  // Mode 1 is the menu over a running game, where unapplied settings are lost on closing; mode 0
  // is the launcher. Title and confirm flag come out the same way in both.
  for (int mode : {0, 1}) {
    make_menu(mode);
    menu->act("ask-quit", nullptr);
    EXPECT_TRUE(menu->modal.confirm);
    EXPECT_EQ(menu->modal.title, "Quit " + menu->game_title() + "?");
    EXPECT_EQ(menu->modal.detail, "");
    EXPECT_EQ(menu->modal.text,
              mode == 1 ? "The game closes. Your memory card is saved as you play; settings you have not applied "
                          "are not kept."
                        : "The launcher closes.");
  }
}

TEST_F(MenuTest, BehindTheModalOnlyItsOwnButtonsAct) {
  struct GateCase {
    const char* action;
    const char* state;
  };
  // The refused verbs leave redraw at 0, although without a modal even an unknown verb sets it, so
  // the gate turns them away before act does anything else. exit quits and leaves the modal
  // standing. modal-ok only closes it, calling no hook, and gives the focus to the panel's Quit
  // button because the panel is open.
  const GateCase cases[] = {
      {"tab:2", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=0"},
      {"load", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=0"},
      {"start", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=0"},
      {"close", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=0"},
      {"set:fit=stretch", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=0"},
      {"exit", "panel=1 tab=0 modal=1 focus= dirty=0 redraw=1 calls=quit "},
      {"modal-ok", "panel=1 tab=0 modal=0 focus=p-quit dirty=1 redraw=1"},
  };
  for (const GateCase& c : cases) {
    make_menu();
    // Makes start possible, so that its row shows the modal holding it back and not the lack of a
    // disc.
    can_start();
    menu->panel_open = true;
    menu->modal_open = true;
    menu->modal.confirm = true;
    calls.clear();
    menu->act(c.action, nullptr);
    EXPECT_EQ(state_of(*menu, calls), c.state) << c.action;
  }
}

TEST_F(MenuTest, StartAndLoadWaitForTheirConditions) {
  make_menu();
  // Three presses that must do nothing, each with a different condition unmet: no usable disc, a
  // check still running, and no configuration loaded. The one look at calls afterwards covers all
  // three.
  menu->act("start", nullptr);
  can_start();
  menu->verifying = true;
  menu->act("start", nullptr);
  menu->verifying = false;
  menu->config_loaded = false;
  menu->act("start", nullptr);
  EXPECT_EQ(calls, "");
  menu->config_loaded = true;
  // Status 2 is enough to start: a disc that could be read but had no digest to be compared with
  // is not held back.
  menu->disc_check.status = 2;  // readable, nothing to compare with
  menu->act("start", nullptr);
  EXPECT_EQ(calls, "start_game ");
  // The first press sets choosing_disc and nothing here answers the dialog, so the second finds it
  // still set and does not call the hook again.
  menu->act("load", nullptr);
  menu->act("load", nullptr);
  EXPECT_EQ(calls, "start_game load_disc ") << "one dialog at a time";
  // With the hooks emptied, load and exit must test for a hook before calling it, since calling an
  // empty std::function throws. choosing_disc is cleared by hand, or load would stop at the open
  // dialog and never reach that test.
  menu->hooks = {};
  menu->choosing_disc = false;
  menu->act("load", nullptr);
  menu->act("exit", nullptr);
  EXPECT_FALSE(menu->choosing_disc) << "without the host's dialog nothing waits";
}

struct CycleCase {
  const char* key;
  const char* stored;  // null: not in the file
  int step;
  const char* pending;  // afterwards; null for no edit
};

TEST_F(MenuTest, SettingsStepThroughTheirChoicesAndWrap) {
  // Lists wrap and ranges stop. Scale 8 steps up to 1 and 1 down to 8; unset it counts as 2, and
  // 99 is first brought to 8, so one down is 7. The unknown fit steps back to stretch, the choice
  // before crop, and so counts as crop. Volume and rumble move by ten and are held to 0 to 100
  // after the step: -40 gives -30 and then 0, not 10. Volume 100 has nowhere to go up, so no edit
  // is stored.
  const CycleCase cases[] = {
      {"scale", "8", 1, "1"},
      {"scale", nullptr, 1, "3"},
      {"scale", "0", 1, "2"},
      {"scale", "1", -1, "8"},
      {"scale", "99", -1, "7"},
      {"fit", nullptr, 1, "letterbox"},
      {"fit", "stretch", 1, "crop"},
      {"fit", "bogus", -1, "stretch"},
      {"fps", "60", 1, "auto"},
      {"latency", nullptr, 1, "standard"},
      {"latency", "standard", 1, "low"},
      {"hud_layout", nullptr, 1, "center"},
      {"frame_timing", "exact", -1, "display"},
      {"volume", "5", -1, "0"},
      {"volume", "100", 1, nullptr},
      {"rumble", nullptr, -1, "90"},
      {"rumble", "-40", 1, "0"},
      {"aspect", nullptr, 1, nullptr},
  };
  for (const CycleCase& c : cases) {
    settings.load(folder / "settings.ini");  // never written: empty
    if (c.stored != nullptr) settings.set(c.key, c.stored);
    make_menu();
    menu->cycle_setting(c.key, c.step);
    // dirty is expected even where no edit follows, as for volume at 100 or an aspect without a
    // port.
    EXPECT_TRUE(menu->dirty) << c.key;
    // has() keeps an edit apart from the saved value, which get() would also return, so a step
    // that stores nothing shows as (none).
    EXPECT_EQ(menu->pending.has(c.key) ? menu->pending.get(c.key, "") : "(none)", c.pending ? c.pending : "(none)")
        << c.key << " " << (c.stored ? c.stored : "unset") << " " << c.step;
  }
}

TEST_F(MenuTest, TheAspectStepsOnlyForAPortThatCanWiden) {
  static float (*widen)(korvo::System&, float) = [](korvo::System&, float aspect) { return aspect; };
  PortDescriptor port{};
  port.title = "Skimrace";
  // Wide enough for 21:9, which is about 2.33; the choices offered depend on this limit as well as
  // on the hook.
  port.max_aspect = 3.5555556f;
  make_menu();
  menu->config.port = &port;
  menu->cycle_setting("aspect", 1);
  EXPECT_FALSE(menu->pending.has("aspect")) << "no set_aspect hook";
  // The menu holds a pointer to this descriptor, so the hook counts from the next step on without
  // a new menu.
  port.set_aspect = widen;
  menu->cycle_setting("aspect", 1);
  EXPECT_EQ(menu->pending.get("aspect", ""), "21:9");
  // Two steps back from 21:9 reach 4:3, so the unset aspect lies between them: one step up from it
  // gave 21:9.
  menu->cycle_setting("aspect", -1);
  menu->cycle_setting("aspect", -1);
  EXPECT_EQ(menu->pending.get("aspect", ""), "4:3");
}

TEST_F(MenuTest, TheKeyboardSliderStepsByTenAndWrapsFromTheTop) {
  make_menu();
  std::vector<std::string> seen;
  settings.set("volume", "0");
  for (int i = 0; i < 12; ++i) {
    // Read before the press, so the first entry is the saved 0, which get() falls back to while
    // there is no edit. The twelfth entry is the 0 that follows 100.
    seen.push_back(menu->pending.get("volume", ""));
    menu->act("slider:volume", nullptr);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "0"}));
  // The press adds ten to a value below 100 and sets 0 otherwise, with no rounding to tens: 95
  // gives 105, and 105 gives 0. This differs from cycle_setting, which stops at 100.
  settings.set("rumble", "95");
  menu->act("slider:rumble", nullptr);
  EXPECT_EQ(menu->pending.get("rumble", ""), "105");
  menu->act("slider:rumble", nullptr);
  EXPECT_EQ(menu->pending.get("rumble", ""), "0");
}

TEST_F(MenuTest, AClickOnTheBarStoresTheNearestTenthOrNothingFarOutside) {
  // The bar's inside runs from x 302 for 496 px; its row from x 100 to 1000.
  struct ClickCase {
    float x;
    const char* volume;  // afterwards; null for no edit
  };
  // A click up to about 20 px beyond either end still counts and is held to 0 or 100; further out
  // it is no click on the bar. Inside, the share is rounded to a tenth: (520 - 302) / 496 is 0.44
  // and gives 40, while (531 - 302) / 496 is 0.46 and gives 50.
  const ClickCase cases[] = {
      {287, "0"},      // 15 px left of the bar
      {281, nullptr},  // 21 px left of it
      {798, "100"},    // its end
      {817, "100"},    // 19 px past it
      {819, nullptr},  // 21 px past it
      {520, "40"},     // 44 % of the way
      {531, "50"},     // 46 %
  };
  for (const ClickCase& c : cases) {
    make_menu();
    // 70 is none of the expected results, so a click that left the saved value alone cannot pass
    // for one that stored a new value.
    settings.set("volume", "70");
    click_at(c.x, 310);
    EXPECT_EQ(menu->pending.has("volume") ? menu->pending.get("volume", "") : "(none)", c.volume ? c.volume : "(none)")
        << c.x;
  }
}

TEST_F(MenuTest, LeftAndRightOnAnAdjustableRowStepItsValue) {
  make_menu();
  focus("o-volume");
  settings.set("volume", "100");
  // The arrow is used up by the row even when the value cannot move, so the focus stays where it
  // is.
  menu->handle(key_down(SDLK_RIGHT));
  EXPECT_FALSE(menu->pending.has("volume")) << "100 stays 100";
  EXPECT_EQ(focused(), "o-volume");
  menu->handle(key_down(SDLK_LEFT));
  EXPECT_EQ(menu->pending.get("volume", ""), "90");
  // The keys go by the row's act attribute, not its id, so one focused element can stand for each
  // kind of setting in turn.
  by_id("o-volume")->set_attribute("act", "toggle:widescreen");
  menu->handle(key_down(SDLK_RIGHT));
  EXPECT_EQ(menu->pending.get("widescreen", ""), "true");
  menu->handle(key_down(SDLK_RIGHT));
  EXPECT_EQ(menu->pending.get("widescreen", ""), "true") << "right means on, not a flip";
  by_id("o-volume")->set_attribute("act", "cycle:fps");
  menu->handle(key_down(SDLK_LEFT));
  EXPECT_EQ(menu->pending.get("fps", ""), "60");
  menu->handle(key_down(SDLK_DOWN));
  EXPECT_EQ(focused(), "r-b") << "up and down still move";
  menu->modal_open = true;
  focus("o-volume");
  menu->handle(key_down(SDLK_LEFT));
  EXPECT_EQ(menu->pending.get("volume", ""), "90") << "nothing changes behind the modal";
}

TEST_F(MenuTest, ActionValuesSplitAtTheFirstColonAndReadNumbersAsAtoiDoes) {
  EXPECT_EQ(split_action("bind:3:1").verb, "bind");
  // Only the first colon separates, so the argument keeps the second one for parse_bind_argument
  // to split.
  EXPECT_EQ(split_action("bind:3:1").argument, "3:1");
  EXPECT_EQ(split_action("close").argument, "");
  EXPECT_EQ(split_action(":x").verb, "");
  struct NumberCase {
    const char* text;
    int value;
  };
  // Leading blanks and one sign are taken, reading stops at the first other character, and no
  // digits at all give 0. Numbers too large for an int stop at its limits, where atoi itself
  // promises nothing. The lowest int is written as a subtraction because 2147483648 does not fit
  // an int literal.
  const NumberCase numbers[] = {{"12", 12},
                                {"  -7x", -7},
                                {"+3", 3},
                                {"x1", 0},
                                {"", 0},
                                {"99999999999", 2147483647},
                                {"-99999999999", -2147483647 - 1},
                                {"2147483648", 2147483647},
                                {"\t\n5", 5}};
  for (const NumberCase& n : numbers) EXPECT_EQ(read_int(n.text), n.value) << n.text;
  struct BindCase {
    const char* argument;
    int control, slot;  // control -1: ignored
  };
  // Controls 0 to 14 are accepted, and outside that range there is no target. Text without digits
  // reads as 0, so x means control 0 rather than an error, and a missing or unreadable slot is
  // slot 0. 99999999999 becomes the largest int and then falls out of range.
  const BindCase binds[] = {{"7:1", 7, 1}, {"7", 7, 0},   {"7:0", 7, 0},          {"7:x", 7, 0}, {"14", 14, 0},
                            {"15", -1, 0}, {"-1", -1, 0}, {"99999999999", -1, 0}, {"x", 0, 0}};
  for (const BindCase& b : binds) {
    const auto target = parse_bind_argument(b.argument);
    EXPECT_EQ(target ? target->control : -1, b.control) << b.argument;
    // The slot can be read only when there is a target; for an ignored binding the table's slot
    // has no meaning.
    if (target) {
      EXPECT_EQ(target->slot, b.slot) << b.argument;
    }
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
