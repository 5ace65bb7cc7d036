// SDL's own joystick and gamepad code driven by virtual devices: SDL gives
// them GUIDs, mappings and hot-plug events exactly as it does real ones.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::render::vk {

struct RumbleLog {
  int calls = 0;
  uint16_t low = 0;
  uint16_t high = 0;
};

// One attached virtual device and the handle the test drives it through.
class VirtualDevice {
 public:
  // A standard gamepad (SDL maps it by its button and axis masks).
  static VirtualDevice gamepad(uint16_t product, const char* name = "Test Pad") {
    return VirtualDevice(SDL_JOYSTICK_TYPE_GAMEPAD, product, name, SDL_GAMEPAD_AXIS_COUNT, 15);
  }
  // A joystick SDL does not take for a gamepad (a wheel or pedal set).
  static VirtualDevice joystick(uint16_t product, const char* name = "Test Wheel") {
    return VirtualDevice(SDL_JOYSTICK_TYPE_WHEEL, product, name, 3, 4);
  }

  VirtualDevice(VirtualDevice&& other) noexcept
      : id(other.id), handle(other.handle), rumble(other.rumble) {
    other.id = 0;
    other.handle = nullptr;
  }
  VirtualDevice& operator=(VirtualDevice&&) = delete;
  ~VirtualDevice() { detach(); }

  void detach() {
    if (handle) SDL_CloseJoystick(handle);
    rumble = nullptr;  // freed by SDL when the device goes
    if (id) SDL_DetachVirtualJoystick(id);
    handle = nullptr;
    id = 0;
  }
  void axis(int index, int16_t value) { SDL_SetJoystickVirtualAxis(handle, index, value); }
  void button(int index, bool down) { SDL_SetJoystickVirtualButton(handle, index, down); }
  std::string guid() const {
    char text[64] = {};
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
    return text;
  }

  SDL_JoystickID id = 0;
  SDL_Joystick* handle = nullptr;
  RumbleLog* rumble = nullptr;

 private:
  VirtualDevice(SDL_JoystickType type, uint16_t product, const char* name, int axes, int buttons) {
    rumble = new RumbleLog;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = static_cast<Uint16>(type);
    desc.vendor_id = 0x1209;  // pid.codes, a vendor id free for tests
    desc.product_id = product;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    if (type == SDL_JOYSTICK_TYPE_GAMEPAD) {
      desc.button_mask = (1u << buttons) - 1;
      desc.axis_mask = (1u << axes) - 1;
    }
    desc.name = name;
    desc.userdata = rumble;
    desc.Rumble = [](void* log, Uint16 low, Uint16 high) {
      auto* r = static_cast<RumbleLog*>(log);
      ++r->calls;
      r->low = low;
      r->high = high;
      return true;
    };
    desc.Cleanup = [](void* log) { delete static_cast<RumbleLog*>(log); };
    id = SDL_AttachVirtualJoystick(&desc);
    if (id) handle = SDL_OpenJoystick(id);
    if (!id) {
      delete rumble;
      rumble = nullptr;
    }
  }
};

}  // namespace korvo::render::vk
