/*
 * Each call does one thing: deliver a finished capture, handle Escape, or work through the menu
 * keys. Edits then go to the input side, unless the screen is closing.
 */
#include "platform/bindings_screen_input.h"

namespace korvo::render::vk {

ScreenFrame drive_bindings_screen(BindingsScreen& screen, InputDevices& input) {
  ScreenFrame frame;
  if (!screen.open_flag) return frame;
  Binding captured;
  bool cancelled = false;
  bool edits_possible = true;
  // The key that ended a capture also counts as a menu press in the same poll, so taking the
  // capture first keeps that Escape or Return from acting twice.
  if (input.take_capture(captured, cancelled)) {
    screen.apply_capture(captured, cancelled);
  } else if (input.menu_key_pressed(MenuKey::escape)) {
    screen.escape();
    frame.close = !screen.open_flag;
    edits_possible = false;
  } else {
    if (input.menu_key_pressed(MenuKey::up)) screen.move(-1);
    if (input.menu_key_pressed(MenuKey::down)) screen.move(+1);
    // The list is refreshed before left and right act on it.
    screen.set_joysticks(std::vector<JoystickInfo>(input.joystick_list));
    if (input.menu_key_pressed(MenuKey::left)) screen.adjust(-1);
    if (input.menu_key_pressed(MenuKey::right)) screen.adjust(+1);
    if (input.menu_key_pressed(MenuKey::return_key) || input.menu_key_pressed(MenuKey::z)) {
      if (screen.activate() == BindingsScreen::kClose) {
        frame.close = true;
        return frame;
      }
      if (screen.capturing) input.begin_capture();
    }
  }
  if (edits_possible && screen.changed) {
    screen.changed = false;
    frame.bindings_changed = true;
    input.apply_bindings(screen.profile);
  }
  return frame;
}

}  // namespace korvo::render::vk
