/*
 * Turns SDL's devices and events into game controls, menu presses and captured bindings. A profile
 * is first resolved into tables of numeric codes, so the per-frame reads need no name lookups.
 * Each poll handles events first, because they can end a capture or re-open devices, and then
 * samples the device state, which fills the arrays that the query methods read. A capture is armed
 * by begin_capture, ended by an event inside poll and fetched once by take_capture. The device
 * handles belong to this object and are closed before any re-opening.
 */
#include "platform/input_devices.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace korvo::render::vk {
namespace {

struct MenuKeyRow {
  SDL_Scancode scancode;
  int gamepad_button;  // an SDL_GamepadButton, or -1
};

// Rows are indexed by MenuKey, so their order must match the enum exactly. The east button appears
// twice and therefore reports both x and escape.
constexpr MenuKeyRow kMenuKeys[kMenuKeyCount] = {
    {SDL_SCANCODE_UP, SDL_GAMEPAD_BUTTON_DPAD_UP},
    {SDL_SCANCODE_DOWN, SDL_GAMEPAD_BUTTON_DPAD_DOWN},
    {SDL_SCANCODE_LEFT, SDL_GAMEPAD_BUTTON_DPAD_LEFT},
    {SDL_SCANCODE_RIGHT, SDL_GAMEPAD_BUTTON_DPAD_RIGHT},
    {SDL_SCANCODE_Z, SDL_GAMEPAD_BUTTON_SOUTH},
    {SDL_SCANCODE_X, SDL_GAMEPAD_BUTTON_EAST},
    {SDL_SCANCODE_A, -1},
    {SDL_SCANCODE_S, -1},
    {SDL_SCANCODE_RETURN, SDL_GAMEPAD_BUTTON_START},
    {SDL_SCANCODE_Q, -1},
    {SDL_SCANCODE_W, -1},
    {SDL_SCANCODE_F12, -1},
    {SDL_SCANCODE_F11, -1},
    {SDL_SCANCODE_F10, -1},
    {SDL_SCANCODE_F1, SDL_GAMEPAD_BUTTON_BACK},
    {SDL_SCANCODE_ESCAPE, SDL_GAMEPAD_BUTTON_EAST},
};

// Captures only react to a stick or pedal pushed well past its rest.
constexpr int kCaptureThreshold = 20000;
// A held digital trigger rises to full over this many seconds.
constexpr float kRampSeconds = 0.15f;
constexpr float kMaxFrameSeconds = 0.25f;

std::string upper_ascii(std::string text) {
  // Touches only ASCII letters, so the bytes of multi-byte UTF-8 characters pass through
  // unchanged.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The non-negative index after "role:", read the way std::stoi would.
bool read_index(const std::string& digits, int32_t& out) {
  // strtol sets errno only on failure, so an old ERANGE must be cleared first. Where long has 32
  // bits, ERANGE is the only sign of overflow, as the saturated value equals INT_MAX. Text after
  // the digits is ignored: "3x" gives 3.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str() || errno == ERANGE || v < 0 || v > INT_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A binding of another kind, or a name SDL doesn't know, gives the default record instead of an
// error; the gamepad and joystick versions do the same.
ResolvedBinding resolve_keyboard(const Binding& b) {
  if (b.kind != BindingKind::key) return {};
  SDL_Scancode sc = SDL_GetScancodeFromName(b.input.c_str());
  if (sc == SDL_SCANCODE_UNKNOWN) return {};
  return {static_cast<int32_t>(BindingKind::key), sc, 1, -1};
}

ResolvedBinding resolve_gamepad(const Binding& b) {
  if (b.kind == BindingKind::axis) {
    SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(b.input.c_str());
    if (axis == SDL_GAMEPAD_AXIS_INVALID) return {};
    return {static_cast<int32_t>(BindingKind::axis), axis, b.direction, -1};
  }
  if (b.kind == BindingKind::button) {
    SDL_GamepadButton button = SDL_GetGamepadButtonFromString(b.input.c_str());
    if (button == SDL_GAMEPAD_BUTTON_INVALID) return {};
    return {static_cast<int32_t>(BindingKind::button), button, 1, -1};
  }
  return {};
}

// Splits the "role:index" text that capture_joystick writes. The role is stored instead of a
// device, so role_joystick can find whichever handle is open at read time.
ResolvedBinding resolve_joystick(const Binding& b) {
  if (b.kind != BindingKind::jaxis && b.kind != BindingKind::jbutton) return {};
  size_t colon = b.input.find(':');
  if (colon == std::string::npos) return {};
  JoystickRole role;
  if (!find_role(std::string_view(b.input).substr(0, colon), &role)) return {};
  int32_t index = 0;
  if (!read_index(b.input.substr(colon + 1), index)) return {};
  return {static_cast<int32_t>(b.kind), index, b.direction, static_cast<int32_t>(role)};
}

// Raises v by one side of a centred axis beyond the dead zone t.
void directional(float& v, int raw, int32_t direction, float t) {
  // With t = 0.2, a raw 16384 is about 0.5 and gives (0.5 - 0.2) / 0.8 = 0.375, so the value
  // starts from zero at the edge of the dead zone. Raw -32768 comes out slightly above 1 when
  // flipped, hence the upper limit.
  float a = static_cast<float>(raw) / 32767.0f;
  if (direction < 0) a = -a;
  if (a > t) v = std::max(v, std::min((a - t) / (1.0f - t), 1.0f));
}

// Raises v by the whole travel of a pedal-like axis; no dead zone.
void whole_axis(float& v, int raw) {
  // Raw -32768 maps to 0, 0 to about 0.5 and 32767 to 1.
  float a = std::clamp((static_cast<float>(raw) + 32768.0f) / 65535.0f, 0.0f, 1.0f);
  v = std::max(v, a);
}

bool is_hot_plug(uint32_t type) {
  return type == SDL_EVENT_JOYSTICK_ADDED || type == SDL_EVENT_JOYSTICK_REMOVED ||
         type == SDL_EVENT_GAMEPAD_ADDED || type == SDL_EVENT_GAMEPAD_REMOVED;
}

}  // namespace

InputDevices::~InputDevices() { close_devices(); }

std::string InputDevices::joystick_guid(SDL_JoystickID id) {
  char text[64] = {};
  SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
  return text;
}

// Empties the lists along with closing the handles, so a second call does nothing.
void InputDevices::close_devices() {
  for (SDL_Gamepad* pad : gamepads) SDL_CloseGamepad(pad);
  gamepads.clear();
  for (OpenJoystick& joystick : joysticks) SDL_CloseJoystick(joystick.handle);
  joysticks.clear();
  joystick_list.clear();
}

void InputDevices::open_devices() {
  close_devices();
  device_pages = {"KEYBOARD", "GAMEPAD", "JOYSTICK"};

  // Roles without a device are left out, so an empty GUID can't match one.
  std::vector<std::string> role_guids;
  for (int r = 0; r < kRoleCount; ++r) {
    const std::string& guid = profile.role_device(static_cast<JoystickRole>(r));
    if (!guid.empty()) role_guids.push_back(guid);
  }
  auto is_role = [&](const std::string& guid) {
    return std::find(role_guids.begin(), role_guids.end(), guid) != role_guids.end();
  };

  int count = 0;
  if (SDL_JoystickID* ids = SDL_GetJoysticks(&count)) {
    for (int i = 0; i < count; ++i) {
      std::string guid = joystick_guid(ids[i]);
      // The gamepad loop below makes the opposite role test, so no device is opened by both loops.
      if (!is_role(guid) && SDL_IsGamepad(ids[i])) continue;
      SDL_Joystick* handle = SDL_OpenJoystick(ids[i]);
      if (!handle) continue;
      const char* sdl_name = SDL_GetJoystickName(handle);
      std::string name = upper_ascii(sdl_name && *sdl_name ? sdl_name : "JOYSTICK");
      // This copy must come before the next line, which moves both strings away.
      joystick_list.push_back({guid, name});
      joysticks.push_back({handle, std::move(guid), std::move(name)});
    }
    // SDL hands the ID array over to the caller, who must free it.
    SDL_free(ids);
  }
  if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
    for (int i = 0; i < count; ++i) {
      if (is_role(joystick_guid(ids[i]))) continue;
      if (SDL_Gamepad* pad = SDL_OpenGamepad(ids[i])) gamepads.push_back(pad);
    }
    SDL_free(ids);
  }
}

void InputDevices::apply_bindings(const BindingProfile& next) {
  // The profile is stored first because open_devices reads its role devices. The tables depend
  // only on the profile, so a hot plug re-opens devices without resolving them again.
  profile = next;
  open_devices();
  const std::array<Binding, kControlCount>* columns[3][2] = {
      {&profile.keyboard.primary, &profile.keyboard.second},
      {&profile.gamepad.primary, &profile.gamepad.second},
      {&profile.joystick.primary, &profile.joystick.second},
  };
  for (int column = 0; column < 2; ++column) {
    for (int i = 0; i < kControlCount; ++i) {
      keyboard_table[column][i] = resolve_keyboard((*columns[0][column])[i]);
      gamepad_table[column][i] = resolve_gamepad((*columns[1][column])[i]);
      joystick_table[column][i] = resolve_joystick((*columns[2][column])[i]);
    }
  }
  // Unknown names leave SDL error texts behind; they mean nothing here.
  SDL_ClearError();
}

// Leaves the result for take_capture. On a cancel, captured keeps the empty binding that
// begin_capture put there.
void InputDevices::finish_capture(Binding binding, bool cancelled) {
  capturing = false;
  capture_ready = true;
  if (cancelled) {
    capture_cancelled = true;
  } else {
    captured = std::move(binding);
  }
}

bool InputDevices::capture_key(const SDL_KeyboardEvent& key) {
  const char* name = SDL_GetScancodeName(key.scancode);
  // A key without a name couldn't be looked up again by resolve_keyboard, so it cancels the
  // capture just as Escape does.
  bool cancelled = key.key == SDLK_ESCAPE || !name || !*name;
  finish_capture(cancelled ? Binding{} : Binding{BindingKind::key, name, 1}, cancelled);
  return true;
}

bool InputDevices::capture_joystick(SDL_JoystickID which, BindingKind kind, int index, int raw) {
  std::string guid = joystick_guid(which);
  for (int r = 0; r < kRoleCount; ++r) {
    auto role = static_cast<JoystickRole>(r);
    // A device that fills no role is refused and the capture stays armed. If one device fills
    // several roles, the first in role order is recorded.
    if (profile.role_device(role).empty() || profile.role_device(role) != guid) continue;
    int32_t direction = 1;
    // A wheel axis keeps the side it was pushed to, so raw -25000 gives -1. Other roles get 0,
    // which read_controls takes as the whole travel of a pedal.
    if (kind == BindingKind::jaxis) direction = role == JoystickRole::wheel ? (raw < 0 ? -1 : 1) : 0;
    finish_capture({kind, std::string(role_name(role)) + ":" + std::to_string(index), direction}, false);
    return true;
  }
  return false;
}

EventOutcome InputDevices::poll(const std::vector<SDL_Event>& events, const EventFilter& filter,
                                const bool* keys, int key_count, uint64_t now_ns) {
  EventOutcome outcome;
  bool batch_captured = false;
  for (const SDL_Event& event : events) {
    // Tested ahead of the filter, so the filter can't swallow a request to close.
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
      outcome.close = true;
      continue;
    }
    if (filter && filter(event)) continue;
    bool armed = capturing && !batch_captured;
    switch (event.type) {
      case SDL_EVENT_KEY_DOWN:
        // An armed capture takes the key first, so Escape cancels it instead of closing the
        // window, and Alt+Enter doesn't toggle fullscreen.
        if (armed) {
          batch_captured = capture_key(event.key);
        } else if (event.key.key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT) && !event.key.repeat) {
          ++outcome.fullscreen_toggles;
        } else if (event.key.key == SDLK_ESCAPE && escape_quits) {
          outcome.close = true;
        }
        break;
      case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (armed) {
          const char* name =
              SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(event.gbutton.button));
          if (name && *name) {
            finish_capture({BindingKind::button, name, 1}, false);
            batch_captured = true;
          }
        }
        break;
      case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (armed && std::abs(static_cast<int>(event.gaxis.value)) > kCaptureThreshold) {
          const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(event.gaxis.axis));
          if (name && *name) {
            finish_capture({BindingKind::axis, name, event.gaxis.value < 0 ? -1 : 1}, false);
            batch_captured = true;
          }
        }
        break;
      case SDL_EVENT_JOYSTICK_AXIS_MOTION:
        if (armed && std::abs(static_cast<int>(event.jaxis.value)) > kCaptureThreshold) {
          batch_captured = capture_joystick(event.jaxis.which, BindingKind::jaxis, event.jaxis.axis,
                                            event.jaxis.value);
        }
        break;
      case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
        if (armed) {
          batch_captured = capture_joystick(event.jbutton.which, BindingKind::jbutton, event.jbutton.button, 0);
        }
        break;
      default:
        if (is_hot_plug(event.type)) {
          // Re-opening can move gamepads to other ports. Clearing stops a half-risen trigger ramp
          // from carrying over to a different pad.
          open_devices();
          clear_controls();
        }
        break;
    }
  }

  read_menu_keys(keys, key_count);
  float dt = 0.0f;
  // The first poll has no earlier time and uses a step of 0. The order test also matters because
  // the unsigned difference would wrap if the clock stood behind the last poll.
  if (last_poll_ns != 0 && now_ns > last_poll_ns) {
    dt = std::min(static_cast<float>(static_cast<double>(now_ns - last_poll_ns) * 1e-9), kMaxFrameSeconds);
  }
  last_poll_ns = now_ns;
  read_controls(keys, key_count, dt);
  return outcome;
}

void InputDevices::read_menu_keys(const bool* keys, int key_count) {
  for (int k = 0; k < kMenuKeyCount; ++k) {
    const MenuKeyRow& row = kMenuKeys[k];
    bool down = keys && row.scancode < key_count && keys[row.scancode];
    if (row.gamepad_button >= 0) {
      for (SDL_Gamepad* pad : gamepads) {
        down = down || SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(row.gamepad_button));
      }
    }
    // A press is reported only in the poll where the key goes down; holding it gives no more. Any
    // open gamepad counts, whatever its port.
    menu_pressed[k] = down && !menu_down[k];
    menu_down[k] = down;
  }
}

SDL_Joystick* InputDevices::role_joystick(int32_t role) const {
  // Bindings without a role carry -1 and end here.
  if (role < 0 || role >= kRoleCount) return nullptr;
  const std::string& guid = profile.role_device(static_cast<JoystickRole>(role));
  if (guid.empty()) return nullptr;
  for (const OpenJoystick& joystick : joysticks) {
    if (joystick.handle && joystick.guid == guid) return joystick.handle;
  }
  return nullptr;
}

void InputDevices::read_controls(const bool* keys, int key_count, float dt) {
  // The upper limit of 0.9 keeps the divisor in directional at 0.1 or more.
  const float t = std::clamp(static_cast<float>(profile.deadzone) / 100.0f, 0.0f, 0.9f);
  for (int p = 0; p < kPortCount; ++p) {
    SDL_Gamepad* pad = p < static_cast<int>(gamepads.size()) ? gamepads[p] : nullptr;
    for (int i = 0; i < kControlCount; ++i) {
      bool d = false;
      float v = 0.0f;
      // During a capture both columns are skipped, so every control reads as released. Otherwise
      // the columns combine: digital inputs are ORed and the strongest axis wins.
      for (int column = 0; column < 2 && !capturing; ++column) {
        const ResolvedBinding& key = keyboard_table[column][i];
        if (p == 0 && keys && key.kind == static_cast<int32_t>(BindingKind::key) && key.code < key_count) {
          d = d || keys[key.code];
        }
        const ResolvedBinding& button = gamepad_table[column][i];
        if (pad && button.kind == static_cast<int32_t>(BindingKind::button)) {
          d = d || SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(button.code));
        } else if (pad && button.kind == static_cast<int32_t>(BindingKind::axis)) {
          directional(v, SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(button.code)), button.direction, t);
        }
        const ResolvedBinding& joy = joystick_table[column][i];
        SDL_Joystick* stick = p == 0 ? role_joystick(joy.role) : nullptr;
        if (stick && joy.kind == static_cast<int32_t>(BindingKind::jbutton)) {
          d = d || SDL_GetJoystickButton(stick, joy.code);
        } else if (stick && joy.kind == static_cast<int32_t>(BindingKind::jaxis)) {
          int raw = SDL_GetJoystickAxis(stick, joy.code);
          if (joy.direction == 0) {
            whole_axis(v, raw);
          } else {
            directional(v, raw, joy.direction, t);
          }
        }
      }
      bool trigger = i == static_cast<int>(Control::ltrigger) || i == static_cast<int>(Control::rtrigger);
      if (trigger && profile.trigger_ramp) {
        // At 60 polls a second each step adds about 0.11, so full travel takes about nine polls,
        // while release drops to zero at once. An analog trigger pushed further than the ramp
        // still wins on the next line.
        ramp[p][i] = d ? std::min(ramp[p][i] + dt / kRampSeconds, 1.0f) : 0.0f;
        v = std::max(v, ramp[p][i]);
      } else {
        ramp[p][i] = 0.0f;
        if (d) v = 1.0f;
      }
      held[p][i] = v > 0.0f;
      value[p][i] = v;
    }
  }
}

void InputDevices::clear_controls() {
  held = {};
  value = {};
  ramp = {};
}

bool InputDevices::pressed(unsigned port, unsigned control) const {
  // Suppression only hides the state from callers. Polling keeps it current, so lifting the
  // suppression shows what is held at that moment.
  if (port >= kPortCount || control >= kControlCount || suppress_game_input) return false;
  return held[port][control];
}

float InputDevices::control_value(unsigned port, unsigned control) const {
  if (port >= kPortCount || control >= kControlCount || suppress_game_input) return 0.0f;
  return value[port][control];
}

// Also discards an earlier result that was never taken.
void InputDevices::begin_capture() {
  capturing = true;
  capture_ready = false;
  capture_cancelled = false;
  captured = {};
}

// Unlike an Escape during capture, this leaves nothing for take_capture to report.
void InputDevices::cancel_capture() {
  capturing = false;
  capture_ready = false;
}

bool InputDevices::take_capture(Binding& out, bool& cancelled) {
  // Without a result, both output arguments stay as they were.
  if (!capture_ready) return false;
  capture_ready = false;
  out = captured;
  cancelled = capture_cancelled;
  return true;
}

void InputDevices::rumble(unsigned port, float strength, uint32_t duration_ms, float scale) {
  float level = strength * scale;
  // NaN fails both comparisons and so reads as off.
  if (!(level > 0.0f)) level = 0.0f;
  level = std::min(level, 1.0f);
  if (port >= gamepads.size()) return;
  // Strength 0.5 at scale 0.5 gives level 0.25 and a motor value of 16383.
  auto motor = static_cast<Uint16>(level * 65535.0f);
  SDL_RumbleGamepad(gamepads[port], motor, motor, level == 0.0f ? 0 : duration_ms);
}

std::vector<SDL_Event> drain_sdl_events() {
  // SDL_PollEvent also pumps the system's queue, so this belongs on the thread that initialised
  // SDL video.
  std::vector<SDL_Event> events;
  SDL_Event event;
  while (SDL_PollEvent(&event)) events.push_back(event);
  return events;
}

}  // namespace korvo::render::vk
