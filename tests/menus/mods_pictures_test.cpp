// The mods tab drawn through the overlay's CPU renderer at 1280x720 over the
// folder of awkward names: in the launcher, in game with pending edits and a
// pad, with the help of a folder that cannot be switched, scrolled to the
// tab's end, and without mods.
// Compared exactly with the reviewed pictures in data/;
// KORVO_WRITE_REFERENCE=1 rewrites them (look at each before committing).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "mods_fixture.h"
#include "panel_fixture.h"
#include "panel_picture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

struct Picture {
  const char* name;
  int mode;
  bool mods;  // the mods folder is there
  const char* described;  // the row the pane describes; null for the focused one
  std::function<void(MenuUi&)> set;
};

// The settings folder is a fresh temporary one: the help names a fixed
// folder in its place so that the picture is the same from run to run.
// Then the pane describes `described`, or the focused row when null.
void describe_fixed_folder(MenuUi& menu, ui::Context& context, const std::string& temporary,
                           const char* described) {
  for (auto& [id, description] : menu.descriptions)
    for (size_t at; (at = description.text.find(temporary)) != std::string::npos;)
      description.text.replace(at, temporary.size(), "/home/player/.config/vantrel");
  menu.shown_description.clear();
  menu.describe(described != nullptr ? menu.element(described) : context.focus_element());
  context.update();
}

TEST(ModsPictures, MatchTheReviewedPictures) {
  const Picture pictures[] = {
      {"launcher", 0, true, nullptr, [](MenuUi&) {}},
      {"ingame_pending_pad", 1, true, "m-a",
       [](MenuUi& menu) {
         menu.pads = {"Pad"};
         menu.act("mod:c", nullptr);
         menu.act("modup:a", nullptr);
         menu.pending.set("texture_pack", "off");
         menu.focus_request = "md-a";
       }},
      {"unswitchable_help", 0, true, "m-x_y", [](MenuUi&) {}},
      // Focus on the last rows scrolls them into view.
      {"scrolled_to_the_end", 0, true, nullptr, [](MenuUi& menu) { menu.focus_request = "r-openmods"; }},
      {"empty", 0, false, nullptr, [](MenuUi&) {}},
  };
  const PortDescriptor port = make_port({});
  for (const Picture& p : pictures) {
    const std::string file = std::string("mods_") + p.name + "_1280x720.png";
    SCOPED_TRACE(file);
    ModsFolder folder(kSavedMods);
    if (!p.mods) fs::remove_all(folder.mods());
    Settings settings;
    EXPECT_TRUE(settings.load(folder.settings_file()));
    const std::string temporary = folder.path().string();
    PanelPicture picture{&settings, &port, "vantrel 0.1.0", p.mode, "mods", p.set,
                         [&](MenuUi& menu, ui::Context& context) {
                           describe_fixed_folder(menu, context, temporary, p.described);
                         }};
    ASSERT_NO_FATAL_FAILURE(match_panel_picture(file, picture));
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
