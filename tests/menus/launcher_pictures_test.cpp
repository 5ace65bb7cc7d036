// The launcher page drawn through the overlay's CPU renderer in each state
// it shows, at 1280x720 and once at 1920x1080 (the page scales with the
// height), compared exactly with the reviewed pictures in data/.
// KORVO_WRITE_REFERENCE=1 rewrites them (look at each before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "render/png/png.h"
#include "ui/context.h"
#include "ui/dom/element.h"
#include "reviewed_picture.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

// One reviewed picture: its name and size form the file name, and the other fields say how to
// bring the page into the state it shows.
struct Picture {
  const char* name;
  int width, height;
  bool art;
  std::function<void(MenuUi&)> set;
  const char* hover;  // id under the pointer; null for none
};

void loaded(MenuUi& menu) {
  menu.config_loaded = true;
  menu.config_error.clear();
  menu.game_config.title = "Skimrace";
  menu.game_config.product = "T-36802N";
  menu.game_config.region = "NTSC-U";
}

// Returns a function that holds its own copy of the status, so it can sit in the table and run
// later, once draw has made a menu.
std::function<void(MenuUi&)> checked(int status) {
  return [status](MenuUi& menu) {
    loaded(menu);
    menu.disc_check.status = status;
    menu.disc_check.path = "/home/player/discs/Skimrace (USA).gdi";
  };
}

// The page in the picture's state, laid over an opaque dark frame.
std::vector<uint32_t> draw(const Picture& p, std::string& problems) {
  // The layer, the folder and the settings are declared before the menu, so they outlive it.
  MenuLayer layer;
  ExeFolder exe(p.art);
  Settings settings;
  std::vector<uint32_t> frame(size_t(p.width) * size_t(p.height), 0xFF241C18u);
  ui::Context* context = layer.make_context(p.width, p.height);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
  // the untouched frame is returned.
  EXPECT_NE(context, nullptr);
  if (context == nullptr) return frame;
  {
    // The inner block ends the menu's life before the log is read, so problems reported while it
    // is torn down count too.
    MenuUi menu({&settings, nullptr, "", exe.path(), "vantrel 0.1.0 \u00B7 Skimrace 1.0"}, 0, {});
    std::string error;
    EXPECT_TRUE(menu.load_page(context, &error)) << error;
    p.set(menu);
    // Brings the state set by hand into the page before the hovered element is looked up and
    // measured.
    menu.update();
    if (p.hover != nullptr && menu.element(p.hover) != nullptr) {
      ui::Element* hovered = menu.element(p.hover);
      ui::Vector2f at = hovered->absolute_offset(), size = hovered->border_box_size();
      // Aims at the middle of the element's border box: an element at x 100 that is 60 wide gets
      // the pointer at x 130.
      context->process_mouse_move(int(at.x + size.x / 2), int(at.y + size.y / 2), 0);
      // The pointer's move has to be worked into the page before drawing, or the picture would
      // lack the hover look.
      context->update();
    }
    layer.draw_over(*context, frame, uint32_t(p.width), uint32_t(p.height));
  }
  problems = layer.log.problems;
  return frame;
}

TEST(LauncherPictures, MatchTheReviewedPictures) {
  const Picture pictures[] = {
      {"verified", 1280, 720, true, checked(1), nullptr},
      {"verified_without_art", 1280, 720, false, checked(1), nullptr},
      {"readable_without_expected", 1280, 720, true, checked(2), nullptr},
      {"no_configuration", 1280, 720, true,
       [](MenuUi& m) { m.config_error = "the game's configuration file was not found next to the executable"; },
       nullptr},
      {"checking", 1280, 720, true,
       [](MenuUi& m) {
         // The first call makes the setter and the second runs it on this menu at once. The
         // running check is then laid over a disc with status 1.
         checked(1)(m);
         m.verifying = true;
       },
       nullptr},
      {"choosing", 1280, 720, true,
       [](MenuUi& m) {
         loaded(m);
         m.choosing_disc = true;
       },
       nullptr},
      {"wrong_release", 1280, 720, true, checked(3), nullptr},
      {"unreadable", 1280, 720, true, checked(5), nullptr},
      {"no_disc", 1280, 720, true, loaded, nullptr},
      {"verified_gamepad_hover", 1920, 1080, true,
       [](MenuUi& m) {
         checked(1)(m);
         m.pads = {"Pad"};
       },
       "l-settings"},
  };
  // Names the folder above data, which is added when the path is put together.
  const char* data = std::getenv("KORVO_TEST_DATA");
  ASSERT_NE(data, nullptr);
  for (const Picture& p : pictures) {
    // The size is part of the name, for example launcher_verified_1280x720.png, so one state can
    // have pictures at several sizes.
    std::string file =
        std::string("launcher_") + p.name + "_" + std::to_string(p.width) + "x" + std::to_string(p.height) + ".png";
    SCOPED_TRACE(file);
    std::string problems;
    std::vector<uint32_t> pixels = draw(p, problems);
    EXPECT_EQ(problems, "");
    // A fatal failure inside the helper only leaves the helper. This wrapper ends the test as
    // well, so the later pictures are not compared after one.
    ASSERT_NO_FATAL_FAILURE(match_reviewed_picture(fs::path(data) / "data" / file, pixels,
                                                   uint32_t(p.width), uint32_t(p.height)));
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
