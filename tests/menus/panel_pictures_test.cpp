// The settings panel on its general, controls, graphics and sound tabs drawn through
// the overlay's CPU renderer at 1280x720: without edits on keys, and with
// pending edits (row marks, Apply lit) and a pad's hints; once under the
// quit question, and once in game over a picture. Compared exactly with the
// reviewed pictures in data/; KORVO_WRITE_REFERENCE=1 rewrites them (look at
// each before committing).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "panel_picture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

struct Picture {
  const char* name;
  int mode;
  int tab;
  std::function<void(MenuUi&)> set;
};

void pending_with_pad(MenuUi& menu) {
  menu.pads = {"Pad"};
  menu.pending.set("rumble", "40");
  menu.pending.set("frame_timing", "exact");
  menu.pending.set("scale", "4");
  menu.pending.set("aspect", "original");
  menu.pending.set("volume", "70");
  menu.pending.set("clip", "soft");
}

// The controls editor over the built-in layout: its file is one that does
// not exist, so the player's own never shows.
std::function<void(MenuUi&)> controls_editor(std::vector<std::string> pads, std::vector<std::string> actions) {
  return [pads, actions](MenuUi& menu) {
    menu.hooks.bindings_path = [] { return (fs::path(::testing::TempDir()) / "no-such-folder" / "bindings.txt").string(); };
    menu.pads = pads;
    for (const std::string& action : actions) menu.act(action, nullptr);
  };
}

// The launcher's state behind every picture: a loaded game and a disc
// that reads.
void with_a_game(MenuUi& menu) {
  menu.config_loaded = true;
  menu.game_config.title = "Skimrace";
  menu.game_config.product = "T-36802N";
  menu.disc_check.status = 1;
  menu.disc_check.path = "/home/player/discs/Skimrace (USA).gdi";
}

TEST(PanelPictures, MatchTheReviewedPictures) {
  const PortDescriptor port = make_port({});
  const Picture pictures[] = {
      {"general", 0, 0, [](MenuUi&) {}},
      {"general_pending_pad", 0, 0, pending_with_pad},
      {"general_about", 0, 0, [](MenuUi& menu) { menu.focus_request = "r-about"; }},
      {"graphics", 0, 2, [](MenuUi&) {}},
      {"graphics_pending_pad", 0, 2, pending_with_pad},
      {"sound", 0, 3, [](MenuUi&) {}},
      {"sound_pending_pad", 0, 3, pending_with_pad},
      {"sound_quit_question", 0, 3, [](MenuUi& menu) { menu.act("ask-quit", nullptr); }},
      {"controls_keyboard", 0, 1, controls_editor({}, {"ctl-edit:0"})},
      {"controls_controller_capture", 0, 1, controls_editor({"Pad"}, {"ctl-edit:0", "bind:13:1"})},
      {"controls_joystick", 0, 1, controls_editor({}, {"ctl-edit-joy"})},
      // With pads connected player 1's card opens the controller profile,
      // and the hints show the pad's buttons.
      {"controls_controller_pad", 0, 1, controls_editor({"Pad"}, {"ctl-edit:0"})},
      {"controls_joystick_pads", 0, 1,
       controls_editor({"Pad A", "Pad B", "Pad C", "Pad D", "Pad E"}, {"ctl-edit-joy"})},
      {"graphics_ingame_pad", 1, 2,
       [](MenuUi& menu) {
         pending_with_pad(menu);
         menu.focus_request = "o-latency-low";
       }},
  };
  for (const Picture& p : pictures) {
    const std::string file = std::string("panel_") + p.name + "_1280x720.png";
    SCOPED_TRACE(file);
    Settings settings;
    PanelPicture picture{&settings, &port, "vantrel 0.1.0 \u00B7 Skimrace 1.0", p.mode, tab_names()[size_t(p.tab)],
                         [&p](MenuUi& menu) {
                           with_a_game(menu);
                           p.set(menu);
                         },
                         {}};
    ASSERT_NO_FATAL_FAILURE(match_panel_picture(file, picture));
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
