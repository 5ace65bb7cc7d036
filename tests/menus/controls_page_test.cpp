// The controls tab on the launcher's own page: Enter on a card opens its
// profile, the arrows walk the editor's slots, a capture ends on a key and
// the focus comes back to its slot.
#include <SDL3/SDL_events.h>

#include <string>

#include "menu_fixture.h"
#include "ui/context.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

class ControlsPage : public LauncherMenu {
 protected:
  void start() {
    make_menu();
    file_ = settings_.path().parent_path() / "bindings-under-test.txt";
    menu_->hooks.bindings_path = [this] { return file_.string(); };
    menu_->open_panel("controls");
    menu_->update();
  }
  std::filesystem::path file_;
};

TEST_F(ControlsPage, EnterOpensTheProfileAndTheArrowsWalkItsSlots) {
  start();
  menu_->focus_request = "c-edit-0";
  menu_->update();
  ASSERT_EQ(focused(), "c-edit-0");
  testing::internal::CaptureStdout();
  key(SDLK_RETURN);
  EXPECT_EQ(menu_->profile_open, 1);
  EXPECT_EQ(menu_->edit_device, 0);
  EXPECT_EQ(focused(), "s-stick_up-0");
  key(SDLK_DOWN);
  EXPECT_EQ(focused(), "s-stick_down-0");
  key(SDLK_RIGHT);
  EXPECT_EQ(focused(), "s-stick_down-1");
  key(SDLK_RIGHT);
  EXPECT_EQ(focused(), "t-stick_down");

  // A capture of stick_down's primary slot, ended by a key.
  key(SDLK_LEFT);
  key(SDLK_LEFT);
  key(SDLK_RETURN);
  EXPECT_TRUE(menu_->capturing);
  key(SDLK_K, SDL_SCANCODE_K);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(menu_->capturing);
  EXPECT_NE(out.find("controls: keyboard Analog Down slot 1 = key:K\n"), std::string::npos) << out;
  EXPECT_EQ(focused(), "s-stick_down-0");
  EXPECT_EQ(menu_->profile.keyboard.primary[12].text(), "key:K");
  EXPECT_EQ(layer_.log.problems, "");

  // Escape leaves the editor for the cards.
  key(SDLK_ESCAPE);
  EXPECT_EQ(menu_->profile_open, 0);
  EXPECT_EQ(focused(), "c-edit-0");
}

}  // namespace
}  // namespace vantrel::frontend::test
