// The bindings model: which keyboard keys, gamepad buttons and axes and raw
// joystick inputs drive the 15 controls of a console controller, its text
// forms, the built-in defaults, and the bindings file's writer and reader.
// Physical inputs carry SDL's own names and joysticks SDL's GUID text, so a
// file stays valid across SDL versions. Pure data: no device is touched here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvo::render::vk {

enum class Control : int32_t {
  a, b, x, y, start,
  dpad_up, dpad_down, dpad_left, dpad_right,
  ltrigger, rtrigger,
  stick_up, stick_down, stick_left, stick_right,
};
constexpr int kControlCount = 15;

enum class JoystickRole : int32_t { wheel, pedals, handbrake };
constexpr int kRoleCount = 3;

enum class BindingKind : int32_t { none = 0, key = 1, button = 2, axis = 3, jaxis = 4, jbutton = 5 };

struct Binding {
  BindingKind kind = BindingKind::none;
  // key: scancode name; button/axis: gamepad name; jaxis/jbutton: "role:index".
  std::string input;
  // axis: +1 or -1; jaxis: +1, -1 or 0 for the whole axis; else +1.
  int32_t direction = 1;

  std::string text() const;   // the file form, "" for none
  std::string label() const;  // the display form, "--" for none
  bool operator==(const Binding&) const = default;
};

struct DeviceBindings {
  std::array<Binding, kControlCount> primary;
  std::array<Binding, kControlCount> second;
  bool operator==(const DeviceBindings&) const = default;
};

struct BindingProfile {
  DeviceBindings keyboard;
  DeviceBindings gamepad;
  DeviceBindings joystick;
  std::string wheel_device;  // SDL GUID text of the joystick filling each role
  std::string pedals_device;
  std::string handbrake_device;
  int32_t deadzone = 20;     // percent, 0..90
  bool trigger_ramp = true;

  std::string& role_device(JoystickRole role);
  const std::string& role_device(JoystickRole role) const;
  bool operator==(const BindingProfile&) const = default;
};

const char* control_name(Control control);
const char* control_label(Control control);
bool find_control(std::string_view name, Control* out);
const char* role_name(JoystickRole role);
const char* role_label(JoystickRole role);
bool find_role(std::string_view name, JoystickRole* out);

bool parse_binding(std::string_view text, Binding& out);
BindingProfile default_bindings();
std::string format_bindings(const BindingProfile& profile);
// Never fails: each malformed line is skipped and, when errors is given,
// described in one numbered line appended to it.
BindingProfile parse_bindings(std::string_view text, std::string* errors);

// Writes format_bindings(profile) to the file through a temporary file, so a
// failed write leaves the old file whole; a linked file is written through
// its link. False on any failure.
bool write_bindings_file(const std::filesystem::path& path, const BindingProfile& profile);

}  // namespace korvo::render::vk
