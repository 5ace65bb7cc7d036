// The host's input: the keyboard, gamepads and joysticks SDL offers, a
// bindings profile resolved into per-device tables, and the once-a-frame poll
// that turns a batch of SDL events and the devices' state into 15 controls
// for each of 4 ports, the fixed menu keys and the CONTROLLER screen's
// binding capture. The window owns one and feeds it its events.
//
// Port p follows the p-th open gamepad in SDL's order; port 0 also follows
// the keyboard and the joysticks that fill the wheel, pedals and handbrake
// roles. A gamepad named as a role device is opened only as a joystick.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bindings.h"
#include "platform/joystick_info.h"

namespace korvo::render::vk {

constexpr int kPortCount = 4;

// Keys the host's own screens read, independent of the bindings.
enum class MenuKey : int32_t {
  up, down, left, right, z, x, a, s, return_key, q, w, f12, f11, f10, f1, escape,
};
constexpr int kMenuKeyCount = 16;

// A binding looked up once in SDL's tables: a scancode, a gamepad button or
// axis, or a joystick button or axis index of the joystick filling `role`.
struct ResolvedBinding {
  int32_t kind = 0;  // a BindingKind
  int32_t code = 0;
  int32_t direction = 1;
  int32_t role = -1;  // a JoystickRole for jaxis and jbutton, else -1
  bool operator==(const ResolvedBinding&) const = default;
};
using ResolvedTable = std::array<std::array<ResolvedBinding, kControlCount>, 2>;

struct OpenJoystick {
  SDL_Joystick* handle = nullptr;
  std::string guid;
  std::string name;
};

using EventFilter = std::function<bool(const SDL_Event&)>;

// What a batch of events asks of the window itself.
struct EventOutcome {
  bool close = false;          // quit, close request, or Escape while it quits
  int fullscreen_toggles = 0;  // Alt+Enter presses (repeats excluded)
};

class InputDevices {
 public:
  InputDevices() = default;
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;
  ~InputDevices();

  // Closes and re-opens every gamepad and joystick by the current profile's
  // role devices.
  void open_devices();
  void close_devices();
  void apply_bindings(const BindingProfile& next);

  // One complete poll: the batch's events in arrival order, then the menu
  // keys and the controls. `keys` is SDL's keyboard state (null when there is
  // none) with `key_count` entries; `now_ns` SDL's tick count.
  EventOutcome poll(const std::vector<SDL_Event>& events, const EventFilter& filter,
                    const bool* keys, int key_count, uint64_t now_ns);

  bool pressed(unsigned port, unsigned control) const;
  float control_value(unsigned port, unsigned control) const;
  bool menu_key_down(MenuKey key) const { return menu_down[static_cast<int>(key)]; }
  bool menu_key_pressed(MenuKey key) const { return menu_pressed[static_cast<int>(key)]; }

  void begin_capture();
  void cancel_capture();
  // Once per capture: the binding and whether it was cancelled.
  bool take_capture(Binding& out, bool& cancelled);

  // Both motors of the port's gamepad at strength × scale (0..1).
  void rumble(unsigned port, float strength, uint32_t duration_ms, float scale);

  static std::string joystick_guid(SDL_JoystickID id);

  std::array<bool, kMenuKeyCount> menu_down{};
  std::array<bool, kMenuKeyCount> menu_pressed{};
  BindingProfile profile;
  ResolvedTable keyboard_table{};
  ResolvedTable gamepad_table{};
  ResolvedTable joystick_table{};
  std::array<std::array<bool, kControlCount>, kPortCount> held{};
  std::array<std::array<float, kControlCount>, kPortCount> value{};
  std::array<std::array<float, kControlCount>, kPortCount> ramp{};
  uint64_t last_poll_ns = 0;
  std::vector<SDL_Gamepad*> gamepads;
  std::vector<OpenJoystick> joysticks;
  std::vector<std::string> device_pages;
  std::vector<JoystickInfo> joystick_list;
  bool capturing = false;
  bool capture_ready = false;
  bool capture_cancelled = false;
  Binding captured;
  bool escape_quits = true;
  bool suppress_game_input = false;

 private:
  // Each returns true when the event ended a capture.
  bool capture_key(const SDL_KeyboardEvent& key);
  bool capture_joystick(SDL_JoystickID which, BindingKind kind, int index, int raw);
  void finish_capture(Binding binding, bool cancelled);
  void read_menu_keys(const bool* keys, int key_count);
  void read_controls(const bool* keys, int key_count, float dt);
  SDL_Joystick* role_joystick(int32_t role) const;
  void clear_controls();
};

// Every event SDL has queued, in order (the unthreaded way to a batch).
std::vector<SDL_Event> drain_sdl_events();

}  // namespace korvo::render::vk
