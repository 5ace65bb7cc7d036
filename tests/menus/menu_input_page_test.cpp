// The launcher's own page, as built and loaded, walked with keys, the pad and
// the pointer: its ids and containers are what the navigation relies on.
#include <SDL3/SDL_events.h>

#include "menu_fixture.h"
#include "menus/script_key.h"
#include "ui/context.h"
#include "ui/dom/element.h"

namespace vantrel::frontend::test {
namespace {

// The page the menu builds for itself is loaded here, so these tests cover its ids, its layout and
// the actions behind its items together. start() gives the menu a usable disc and hooks that write
// their names to a string. Input is then followed by an update, which lets a changed page be
// rebuilt before the focus or the screen name is read.
class LauncherInput : public LauncherMenu {
 protected:
  // The disc and the configuration are set before the update, so the first page a test sees
  // already belongs to a game that can start.
  void start() {
    make_menu();
    menu_->disc_check.status = 1;
    menu_->disc_check.path = "/discs/game.gdi";
    menu_->config_loaded = true;
    menu_->hooks.quit = [this] { calls += "quit "; };
    menu_->hooks.start_game = [this] { calls += "start_game "; };
    menu_->update();
  }
  // The release follows at once, so a direction does not stay held and repeat in a later update.
  // The down flag is false in both events; the type tells them apart.
  void pad(SDL_GamepadButton button) {
    SDL_Event event{};
    event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    event.gbutton.button = static_cast<Uint8>(button);
    menu_->handle(event);
    event.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
    menu_->handle(event);
    menu_->update();
  }
  std::string calls;
};

TEST_F(LauncherInput, TheMenuIsAColumnEndingWithChangeDisc) {
  start();
  EXPECT_EQ(focused(), "l-start");
  std::string walk;
  // Five presses reach the last item; the sixth shows that the column stops there and does not
  // wrap.
  for (int i = 0; i < 6; ++i) {
    key(SDLK_DOWN);
    walk += focused() + " ";
  }
  EXPECT_EQ(walk, "l-controls l-settings l-mods l-quit l-change l-change ");
  key(SDLK_UP);
  key(SDLK_LEFT);
  EXPECT_EQ(focused(), "l-quit");
  pad(SDL_GAMEPAD_BUTTON_SOUTH);
  EXPECT_EQ(calls, "quit ");
}

TEST_F(LauncherInput, ThePanelOpensFromAnItemAndBackReturnsToIt) {
  start();
  pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  EXPECT_EQ(focused(), "l-settings");
  key(SDLK_RETURN);
  EXPECT_TRUE(menu_->panel_open);
  EXPECT_EQ(menu_->screen_name(), "settings/general");
  key(SDLK_ESCAPE);
  EXPECT_FALSE(menu_->panel_open);
  EXPECT_EQ(focused(), "l-settings");
  key(SDLK_ESCAPE);
  EXPECT_EQ(focused(), "l-quit") << "back on the page itself offers Quit";
  // Start works with the focus on Quit, so it does not depend on the focused item. The call list
  // also shows that the second Escape did not quit.
  pad(SDL_GAMEPAD_BUTTON_START);
  EXPECT_EQ(calls, "start_game ");
}

TEST_F(LauncherInput, AClickOnAnItemRunsItsAction) {
  start();
  ui::Element* controls = menu_->element("l-controls");
  ASSERT_NE(controls, nullptr);
  const ui::Vector2f at = controls->absolute_offset();
  const ui::Vector2f size = controls->border_box_size();
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  // The middle of the laid-out box is used, so the test holds no page coordinates of its own.
  event.motion.x = at.x + size.x / 2;
  event.motion.y = at.y + size.y / 2;
  menu_->handle(event);
  // Clearing the event drops the motion's data; the click lands where the pointer already is.
  event = {};
  event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  event.button.button = SDL_BUTTON_LEFT;
  menu_->handle(event);
  event.type = SDL_EVENT_MOUSE_BUTTON_UP;
  menu_->handle(event);
  menu_->update();
  EXPECT_EQ(menu_->screen_name(), "settings/controls");
  EXPECT_EQ(layer_.log.problems, "");
}

// A launcher script's steps as its runner delivers them: each step's event,
// then its release, then the menu's update.
TEST_F(LauncherInput, ScriptStepsWalkThePageAndThePanel) {
  struct Step {
    const char* name;
    // The parts are joined by single spaces, and the focus is left empty while the panel is open,
    // which gives two spaces there. Calls add up over the steps, so start_game is still listed
    // when Space runs Quit.
    const char* after;  // screen, focused element, hooks called so far
  };
  // The tab goes from 0 to 4 and back to 0 inside the panel, and Escape still returns to
  // l-settings, the item that opened it.
  const Step steps[] = {
      {"down", "launcher l-controls "},
      {"pad:down", "launcher l-settings "},
      {"enter", "settings/general  "},
      {"q", "settings/mods  "},
      {"pad:rb", "settings/general  "},
      {"esc", "launcher l-settings "},
      {"up", "launcher l-controls "},
      {"pad:b", "launcher l-quit "},
      {"pad:start", "launcher l-quit start_game "},
      {"space", "launcher l-quit start_game quit "},
  };
  start();
  for (const Step& step : steps) {
    SDL_Event event;
    ASSERT_TRUE(parse_script_key(step.name, event)) << step.name;
    menu_->handle(event);
    // The release is made from the press itself, so it names the same key or button.
    if (event.type == SDL_EVENT_KEY_DOWN) {
      event.type = SDL_EVENT_KEY_UP;
      event.key.down = false;
    } else {
      event.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
      event.gbutton.down = false;
    }
    menu_->handle(event);
    menu_->update();
    const std::string focus = menu_->panel_open ? "" : focused();
    EXPECT_EQ(menu_->screen_name() + " " + focus + " " + calls, step.after) << step.name;
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
