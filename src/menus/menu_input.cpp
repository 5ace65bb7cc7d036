// SDL events into the menu's context, with the keys and pad buttons that
// mean something to the menu itself.
#include <algorithm>
#include <cmath>

#include "menus/menu_ui.h"
#include "ui/sdl/sdl_input.h"

namespace vantrel::frontend {

namespace {

constexpr uint64_t kFirstRepeatMs = 380;
// Far outside any context, and well inside int.
constexpr float kPointerLimit = 1e6f;

int pointer_pixel(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -kPointerLimit, kPointerLimit));
}

}  // namespace

bool MenuUi::handle(const SDL_Event& event) {
  return handle(event, [](float x, float y, float* cx, float* cy) {
    *cx = x;
    *cy = y;
    return true;
  });
}

bool MenuUi::handle(const SDL_Event& event, const PointerMap& map) {
  if (context == nullptr) return false;
  // A binding capture takes its events first.
  if (capturing && capture_event(event)) return true;
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      const SDL_Keycode key = event.key.key;
      key_modifiers_ = ui::sdl::key_modifiers(event.key.mod);
      if (key == SDLK_BACKSPACE || key == SDLK_ESCAPE) {
        if (!event.key.repeat) back();
        return true;
      }
      if (key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT) != 0) return false;  // the host's fullscreen switch
      if (key == SDLK_Q || key == SDLK_E) {
        select_tab(key == SDLK_Q ? tab - 1 : tab + 1);
        return true;
      }
      // Tab would walk the focus out of the dialog onto the page behind it.
      if (key == SDLK_TAB && modal_open) return true;
      context->process_key_down(ui::sdl::key_id(key), key_modifiers_);
      redraw = true;
      return true;
    }
    case SDL_EVENT_KEY_UP:
      key_modifiers_ = ui::sdl::key_modifiers(event.key.mod);
      context->process_key_up(ui::sdl::key_id(event.key.key), key_modifiers_);
      return true;
    case SDL_EVENT_TEXT_INPUT:
      return true;
    case SDL_EVENT_MOUSE_MOTION: {
      float cx = 0, cy = 0;
      if (map && map(event.motion.x, event.motion.y, &cx, &cy)) {
        context->process_mouse_move(pointer_pixel(cx), pointer_pixel(cy), key_modifiers_);
        redraw = true;
      }
      return true;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      const int button = ui::sdl::mouse_button(event.button.button);
      if (button >= 0) {
        if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN)
          context->process_mouse_button_down(button, key_modifiers_);
        else
          context->process_mouse_button_up(button, key_modifiers_);
      }
      redraw = true;
      return true;
    }
    case SDL_EVENT_MOUSE_WHEEL:
      context->process_mouse_wheel(ui::sdl::wheel_delta(event.wheel.y, event.wheel.direction), key_modifiers_);
      redraw = true;
      return true;
    // Nothing under a pointer that left; the host may want the event too.
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      context->process_mouse_leave(key_modifiers_);
      redraw = true;
      return false;
    // Other hosts' input wants these too.
    case SDL_EVENT_JOYSTICK_ADDED:
    case SDL_EVENT_JOYSTICK_REMOVED:
      refresh_joysticks();
      return false;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
      refresh_pads();
      return false;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      stick_motion(event.gaxis.axis, event.gaxis.value);
      return true;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      gamepad_button(event.gbutton.button);
      return true;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      held_key = ui::KeyId::unknown;
      return true;
    default:
      return false;
  }
}

void MenuUi::stick_motion(int axis, int16_t value) {
  if (axis != SDL_GAMEPAD_AXIS_LEFTX && axis != SDL_GAMEPAD_AXIS_LEFTY) return;
  const bool x = axis == SDL_GAMEPAD_AXIS_LEFTX;
  const double position = value / 32767.0;
  int& direction = x ? stick_x : stick_y;
  int pushed = 0;
  if (position > 0.6) {
    pushed = 1;
  } else if (position < -0.6) {
    pushed = -1;
  } else {
    // Between 0.3 and 0.6 the stick keeps its direction, so it does not
    // chatter around one threshold. Back at rest, it stops only its own
    // repeat, not the other axis's.
    if (std::fabs(position) < 0.3 && direction != 0) {
      direction = 0;
      const bool own = x ? (held_key == ui::KeyId::left || held_key == ui::KeyId::right)
                         : (held_key == ui::KeyId::up || held_key == ui::KeyId::down);
      if (own) held_key = ui::KeyId::unknown;
    }
    return;
  }
  if (pushed == direction) return;
  direction = pushed;
  if (x)
    press_nav_key(pushed > 0 ? ui::KeyId::right : ui::KeyId::left);
  else
    press_nav_key(pushed > 0 ? ui::KeyId::down : ui::KeyId::up);  // SDL's Y grows downwards
}

void MenuUi::gamepad_button(int button) {
  switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH:
      tap_key(ui::KeyId::return_key);
      break;
    case SDL_GAMEPAD_BUTTON_EAST:
      back();
      break;
    case SDL_GAMEPAD_BUTTON_BACK:
      if (mode == 1) close_panel();  // closes the overlay's menu
      break;
    case SDL_GAMEPAD_BUTTON_START:
      // Not under the panel or a question: Start then means the page's item.
      if (mode == 0 && !panel_open && !modal_open && !verifying && disc_check.usable() && config_loaded &&
          hooks.start_game)
        hooks.start_game();
      break;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
      select_tab(tab - 1);
      break;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
      select_tab(tab + 1);
      break;
    case SDL_GAMEPAD_BUTTON_DPAD_UP:
      press_nav_key(ui::KeyId::up);
      break;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
      press_nav_key(ui::KeyId::down);
      break;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
      press_nav_key(ui::KeyId::left);
      break;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
      press_nav_key(ui::KeyId::right);
      break;
    default:
      break;
  }
}

void MenuUi::tap_key(ui::KeyId key) {
  if (context != nullptr) {
    context->process_key_down(key, 0);
    context->process_key_up(key, 0);
  }
  redraw = true;
}

void MenuUi::press_nav_key(ui::KeyId key) {
  held_key = key;
  repeat_at = ticks() + kFirstRepeatMs;
  tap_key(key);
}

}  // namespace vantrel::frontend
