// The mods tab drawn through the overlay's CPU renderer at 1280x720 over the
// folder of awkward names: in the launcher, in game with pending edits and a
// pad, with the help of a folder that cannot be switched, scrolled to the
// tab's end, and without mods.
// Compared exactly with the reviewed pictures in data/;
// KORVO_WRITE_REFERENCE=1 rewrites them (look at each before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods_fixture.h"
#include "panel_fixture.h"
#include "render/png/png.h"
#include "ui/context.h"
#include "reviewed_picture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Picture {
  const char* name;
  int mode;
  bool mods;  // the mods folder is there
  const char* described;  // the row the pane describes; null for the focused one
  std::function<void(MenuUi&)> set;
};

// The game's picture under the in-game menu: two flat bands, as the other
// panel pictures have it.
std::vector<uint32_t> backdrop(int mode) {
  std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0xFF241C18u);
  if (mode == 1)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) frame[size_t(y) * kWidth + x] = y < kHeight / 2 ? 0xFF9C6A2Au : 0xFF3C7A3Cu;
  return frame;
}

std::vector<uint32_t> draw(const Picture& p, std::string& problems) {
  MenuLayer layer;
  ExeFolder exe(true);
  ModsFolder folder(kSavedMods);
  if (!p.mods) fs::remove_all(folder.mods());
  Settings settings;
  EXPECT_TRUE(settings.load(folder.settings_file()));
  const PortDescriptor port = make_port({});
  std::vector<uint32_t> frame = backdrop(p.mode);
  ui::Context* context = layer.make_context(kWidth, kHeight);
  EXPECT_NE(context, nullptr);
  if (context == nullptr) return frame;
  {
    MenuUi menu({&settings, &port, "", exe.path(), "vantrel 0.1.0"}, p.mode, {});
    std::string error;
    EXPECT_TRUE(menu.load_page(context, &error)) << error;
    menu.open_panel("mods");
    p.set(menu);
    menu.update();
    // The settings folder is a fresh temporary one: the help names a fixed
    // folder in its place so that the picture is the same from run to run.
    const std::string temporary = folder.path().string();
    for (auto& [id, description] : menu.descriptions)
      for (size_t at; (at = description.text.find(temporary)) != std::string::npos;)
        description.text.replace(at, temporary.size(), "/home/player/.config/vantrel");
    menu.shown_description.clear();
    menu.describe(p.described != nullptr ? menu.element(p.described) : context->focus_element());
    context->update();
    layer.draw_over(*context, frame, uint32_t(kWidth), uint32_t(kHeight));
  }
  problems = layer.log.problems;
  return frame;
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
  const char* data = std::getenv("KORVO_TEST_DATA");
  ASSERT_NE(data, nullptr);
  for (const Picture& p : pictures) {
    const std::string file = std::string("mods_") + p.name + "_1280x720.png";
    SCOPED_TRACE(file);
    std::string problems;
    std::vector<uint32_t> pixels = draw(p, problems);
    EXPECT_EQ(problems, "");
    ASSERT_NO_FATAL_FAILURE(match_reviewed_picture(fs::path(data) / "data" / file, pixels,
                                                   uint32_t(kWidth), uint32_t(kHeight)));
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
