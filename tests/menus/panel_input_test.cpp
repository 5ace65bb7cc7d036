// The settings panel walked with the menu's own input, as the player drives
// it: the rows' ids, classes and verbs are what the navigation and the
// actions rely on, and the pane follows the focus.
#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"
#include "ui/context.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

class PanelInput : public PanelMenu {
 protected:
  std::string pane_title() const {
    ui::Element* title = menu_->element("pdesc-title");
    return title != nullptr && title->child_count() == 1 ? title->child(0)->text() : "";
  }
};

TEST_F(PanelInput, KeysChooseStepAndApply) {
  open(1, &port_, 3);
  EXPECT_EQ(focused(), "o-volume");
  EXPECT_EQ(pane_title(), "Master volume");
  key(SDLK_LEFT);
  EXPECT_EQ(menu_->pending.get("volume", ""), "90");
  EXPECT_TRUE(has_class("o-volume", "pending"));
  EXPECT_TRUE(has_class("btn-apply", "attention"));
  EXPECT_EQ(focused(), "o-volume");

  key(SDLK_DOWN);
  EXPECT_EQ(focused(), "o-clip-hard");
  EXPECT_EQ(pane_title(), "Loud sounds");
  key(SDLK_RIGHT);
  EXPECT_EQ(focused(), "o-clip-soft");
  key(SDLK_RETURN);
  EXPECT_EQ(menu_->pending.get("clip", ""), "soft");
  EXPECT_EQ(focused(), "o-clip-soft");
  EXPECT_EQ(selected("o-clip"), "o-clip-soft");

  // A tab step lands on the new tab's first focusable row or card.
  key(SDLK_Q);
  EXPECT_EQ(menu_->screen_name(), "settings/graphics");
  EXPECT_EQ(focused(), "o-scale-1");
  key(SDLK_Q);
  EXPECT_EQ(focused(), "c-edit-0");
  key(SDLK_Q);
  EXPECT_EQ(focused(), "o-rumble");
  // Edits of other tabs wait with the rest for Apply.
  EXPECT_TRUE(has_class("btn-apply", "attention"));
}

TEST_F(PanelInput, DisabledChoicesAreNotReached) {
  // Aspect 4:3: the HUD layout's choices are off, so Down passes the row.
  open(0, &port_, 2);
  menu_->pending.set("aspect", "original");
  rebuild();
  menu_->focus_request = "o-latency-low";
  rebuild();
  key(SDLK_DOWN);
  EXPECT_NE(focused().rfind("o-hud_layout", 0), 0u) << focused();
}

}  // namespace
}  // namespace vantrel::frontend::test
