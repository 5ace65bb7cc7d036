/*
 * Translates bindings between their in-memory form and the text of the bindings file. Writing
 * walks the profile section by section and spells each binding with Binding::text; reading starts
 * from the defaults and lets each line overwrite one value, with parse_binding as the inverse of
 * text. Both directions, and the name lookups, share the control and role tables, whose order must
 * match the enums. Settings have to stand before the first section header, because the reader
 * takes later lines as bindings of the current section.
 */
#include "platform/bindings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/safe_save.h"

namespace korvo::render::vk {
namespace {

struct ControlRow {
  int32_t id;
  const char* name;
  const char* label;
};

// Lookups by control index this table directly, while lookups by name return the id. Each row's
// position must therefore equal its id and its enum value. The names are also the keys in the
// bindings file, so renaming one makes existing files report an unknown control.
constexpr ControlRow kControls[kControlCount] = {
    {0, "a", "A"},
    {1, "b", "B"},
    {2, "x", "X"},
    {3, "y", "Y"},
    {4, "start", "START"},
    {5, "dpad_up", "D-PAD UP"},
    {6, "dpad_down", "D-PAD DOWN"},
    {7, "dpad_left", "D-PAD LEFT"},
    {8, "dpad_right", "D-PAD RIGHT"},
    {9, "ltrigger", "L TRIGGER"},
    {10, "rtrigger", "R TRIGGER"},
    {11, "stick_up", "STICK UP"},
    {12, "stick_down", "STICK DOWN"},
    {13, "stick_left", "STICK LEFT"},
    {14, "stick_right", "STICK RIGHT"},
};

// Indexed by JoystickRole, so the order must follow the enum. The names appear in the file twice:
// in settings such as wheel_device and inside joystick inputs such as wheel:3.
constexpr const char* kRoleNames[kRoleCount] = {"wheel", "pedals", "handbrake"};
constexpr const char* kRoleLabels[kRoleCount] = {"WHEEL", "PEDALS", "HANDBRAKE"};

// The result is a view into the caller's text and lives no longer than that text. The casts matter
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "role:digits" with a known role and at least one digit.
bool parse_joystick_input(std::string_view text) {
  size_t colon = text.find(':');
  // Ruling out an empty tail here is what guarantees at least one digit, since the loop below
  // would accept an empty string.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  JoystickRole role;
  if (!find_role(text.substr(0, colon), &role)) return false;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void set_primary(DeviceBindings& device, Control control, BindingKind kind, const char* input,
                 int32_t direction = 1) {
  device.primary[static_cast<int>(control)] = Binding{kind, input, direction};
}

// The standard string-to-int reading: leading blanks, a sign, digits;
// trailing text ignored. False without digits or outside the int range.
bool read_int(std::string_view value, int32_t& out) {
  // strtol needs a terminated string, which a string_view does not promise.
  std::string text(value);
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(begin, &end, 10);
  // long can be wider than int, so ERANGE alone would let through values that the cast below
  // cannot hold. Trailing text passes: "12%" reads as 12.
  if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

void append_error(std::string* errors, size_t line, std::string_view text) {
  if (!errors) return;
  *errors += "line ";
  *errors += std::to_string(line);
  *errors += text;
  *errors += '\n';
}

}  // namespace

std::string& BindingProfile::role_device(JoystickRole role) {
  switch (role) {
    case JoystickRole::wheel: return wheel_device;
    case JoystickRole::pedals: return pedals_device;
    default: return handbrake_device;
  }
}

// Reuses the switch above. The cast is harmless because the other overload only picks a member and
// writes nothing.
const std::string& BindingProfile::role_device(JoystickRole role) const {
  return const_cast<BindingProfile*>(this)->role_device(role);
}

const char* control_name(Control control) { return kControls[static_cast<int>(control)].name; }
const char* control_label(Control control) { return kControls[static_cast<int>(control)].label; }

// Matching is exact, case included, and out is left untouched when no name matches.
bool find_control(std::string_view name, Control* out) {
  for (const ControlRow& row : kControls) {
    if (name == row.name) {
      *out = static_cast<Control>(row.id);
      return true;
    }
  }
  return false;
}

const char* role_name(JoystickRole role) { return kRoleNames[static_cast<int>(role)]; }
const char* role_label(JoystickRole role) { return kRoleLabels[static_cast<int>(role)]; }

bool find_role(std::string_view name, JoystickRole* out) {
  for (int i = 0; i < kRoleCount; ++i) {
    if (name == kRoleNames[i]) {
      *out = static_cast<JoystickRole>(i);
      return true;
    }
  }
  return false;
}

// Must stay in step with parse_binding. A gamepad axis always gets a sign, because the parser
// refuses one without it; a joystick axis with direction 0 gets none, which reads back as the
// whole axis. The empty text for none reads back as a cleared slot.
std::string Binding::text() const {
  switch (kind) {
    case BindingKind::key: return "key:" + input;
    case BindingKind::button: return "button:" + input;
    case BindingKind::axis: return "axis:" + input + (direction >= 0 ? "+" : "-");
    case BindingKind::jaxis:
      return "jaxis:" + input + (direction > 0 ? "+" : direction < 0 ? "-" : "");
    case BindingKind::jbutton: return "jbutton:" + input;
    default: return "";
  }
}

// Drops the kind prefix that the file form has: leftx with direction -1 shows as "LEFTX -".
std::string Binding::label() const {
  if (kind == BindingKind::none) return "--";
  std::string upper = input;
  // ASCII only: names can hold UTF-8 bytes, which stay as they are.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (kind == BindingKind::axis) upper += direction >= 0 ? " +" : " -";
  if (kind == BindingKind::jaxis && direction != 0) upper += direction > 0 ? " +" : " -";
  return upper;
}

// Splits at the first colon only, so "jaxis:wheel:2+" leaves "wheel:2+" for the joystick check.
// out is written only on success. Key, button and axis names are taken as they stand, without
// checking that SDL knows them.
bool parse_binding(std::string_view text, Binding& out) {
  size_t colon = text.find(':');
  // Refusing an empty remainder also keeps the calls to rest.back() below valid.
  if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
  std::string_view prefix = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  if (prefix == "key" || prefix == "button") {
    out = Binding{prefix == "key" ? BindingKind::key : BindingKind::button, std::string(rest), 1};
    return true;
  }
  if (prefix == "axis") {
    char sign = rest.back();
    if (sign != '+' && sign != '-') return false;
    rest.remove_suffix(1);
    // Catches "axis:+", where the sign was all there was.
    if (rest.empty()) return false;
    out = Binding{BindingKind::axis, std::string(rest), sign == '+' ? 1 : -1};
    return true;
  }
  if (prefix == "jaxis") {
    int32_t direction = 0;
    if (rest.back() == '+' || rest.back() == '-') {
      direction = rest.back() == '+' ? 1 : -1;
      rest.remove_suffix(1);
    }
    // A lone sign leaves rest empty here, and the check refuses it for want of a colon.
    if (!parse_joystick_input(rest)) return false;
    out = Binding{BindingKind::jaxis, std::string(rest), direction};
    return true;
  }
  if (prefix == "jbutton") {
    if (!parse_joystick_input(rest)) return false;
    out = Binding{BindingKind::jbutton, std::string(rest), 1};
    return true;
  }
  return false;
}

// The joystick section, its role devices and all second bindings stay empty. On the keyboard the
// arrow keys drive both the D-pad and the stick, so one key may serve two controls.
BindingProfile default_bindings() {
  BindingProfile p;
  struct Row {
    Control control;
    const char* key;
    BindingKind pad_kind;
    const char* pad;
    int32_t pad_direction;
  };
  // SDL's vertical stick axes grow downwards, which is why stick_up takes lefty with -1.
  static const Row rows[] = {
      {Control::a, "Z", BindingKind::button, "a", 1},
      {Control::b, "X", BindingKind::button, "b", 1},
      {Control::x, "A", BindingKind::button, "x", 1},
      {Control::y, "S", BindingKind::button, "y", 1},
      {Control::start, "Return", BindingKind::button, "start", 1},
      {Control::dpad_up, "Up", BindingKind::button, "dpup", 1},
      {Control::dpad_down, "Down", BindingKind::button, "dpdown", 1},
      {Control::dpad_left, "Left", BindingKind::button, "dpleft", 1},
      {Control::dpad_right, "Right", BindingKind::button, "dpright", 1},
      {Control::ltrigger, "Q", BindingKind::axis, "lefttrigger", 1},
      {Control::rtrigger, "W", BindingKind::axis, "righttrigger", 1},
      {Control::stick_up, "Up", BindingKind::axis, "lefty", -1},
      {Control::stick_down, "Down", BindingKind::axis, "lefty", 1},
      {Control::stick_left, "Left", BindingKind::axis, "leftx", -1},
      {Control::stick_right, "Right", BindingKind::axis, "leftx", 1},
  };
  for (const Row& row : rows) {
    set_primary(p.keyboard, row.control, BindingKind::key, row.key);
    set_primary(p.gamepad, row.control, row.pad_kind, row.pad, row.pad_direction);
  }
  return p;
}

std::string format_bindings(const BindingProfile& profile) {
  std::ostringstream out;
  out << "# korvo input bindings. Rewritten whenever they change in the UI.\n"
         "# Physical inputs are SDL's own names, so this file survives an SDL upgrade.\n"
         "# Joystick roles (wheel/pedals/handbrake) are SDL GUID hex; jaxis/jbutton name the role.\n"
         "version = 1\n";
  out << "deadzone = " << profile.deadzone << "\n";
  out << "trigger_ramp = " << (profile.trigger_ramp ? "1" : "0") << "\n";
  for (int r = 0; r < kRoleCount; ++r) {
    auto role = static_cast<JoystickRole>(r);
    out << role_name(role) << "_device = " << profile.role_device(role) << "\n";
  }
  const std::pair<const char*, const DeviceBindings*> sections[] = {
      {"keyboard", &profile.keyboard}, {"gamepad", &profile.gamepad}, {"joystick", &profile.joystick}};
  for (const auto& [name, device] : sections) {
    out << "\n[" << name << "]\n";
    // Primary bindings are written even when empty. The reader starts from the defaults, so
    // leaving out a cleared control would bring its default back at the next load.
    for (int c = 0; c < kControlCount; ++c)
      out << kControls[c].name << " = " << device->primary[c].text() << "\n";
    for (int c = 0; c < kControlCount; ++c) {
      // Second bindings have no defaults, so an absent line already reads back as empty.
      if (device->second[c].kind != BindingKind::none)
        out << kControls[c].name << ".2 = " << device->second[c].text() << "\n";
    }
  }
  return out.str();
}

namespace {

// Holds the state of one parse. section points into this object's own profile, so a copied Reader
// would still write to the original. errors has no initial value and must be set before the first
// line is read.
struct Reader {
  BindingProfile profile = default_bindings();
  DeviceBindings* section = nullptr;
  std::string* errors;

  void error(size_t number, const std::string& text) { append_error(errors, number, text); }

  void section_line(size_t number, std::string_view name) {
    if (name == "keyboard") section = &profile.keyboard;
    else if (name == "gamepad") section = &profile.gamepad;
    else if (name == "joystick") section = &profile.joystick;
    else {
      // With no section, the lines that follow are read as settings, so bindings under an unknown
      // header are reported instead of landing in the previous section.
      section = nullptr;
      error(number, ": unknown section [" + std::string(name) + "]");
    }
  }

  void binding_line(size_t number, std::string_view key, std::string_view value) {
    // The length test needs a name before the suffix: "a.2" means the second binding of a, while
    // ".2" alone is looked up whole and reported.
    bool second = key.size() > 2 && key.substr(key.size() - 2) == ".2";
    Control control;
    if (!find_control(second ? key.substr(0, key.size() - 2) : key, &control)) {
      error(number, ": unknown control " + std::string(key));
      return;
    }
    Binding& slot = (second ? section->second : section->primary)[static_cast<int>(control)];
    // Parsing goes through a temporary, so an unreadable value leaves the slot with its default or
    // an earlier line's binding. An empty value clears the slot, and the last of several readable
    // lines for one slot wins.
    Binding fresh;
    if (value.empty()) slot = Binding{};
    else if (parse_binding(value, fresh)) slot = fresh;
    else error(number, ": cannot read binding " + std::string(value));
  }

  void setting_line(size_t number, std::string_view key, std::string_view value) {
    constexpr std::string_view suffix = "_device";
    JoystickRole role;
    // Accepted with any value, so the version does not affect how the rest is read.
    if (key == "version") return;
    if (key == "deadzone") {
      int32_t v;
      // Out-of-range numbers are pulled in rather than reported: -5 becomes 0 and 120 becomes 90.
      if (!read_int(value, v)) error(number, ": deadzone is not a number: " + std::string(value));
      else profile.deadzone = v < 1 ? 0 : v > 90 ? 90 : v;
    } else if (key == "trigger_ramp") {
      // Anything but "0" switches the ramp on, an empty value included.
      profile.trigger_ramp = value != "0";
    } else if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix &&
               find_role(key.substr(0, key.size() - suffix.size()), &role)) {
      // The text is stored unchecked; an empty value means no device for the role.
      profile.role_device(role) = std::string(value);
    } else {
      error(number, ": unknown setting " + std::string(key));
    }
  }

  void line(size_t number, std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // A lone "[" fails the second test, so the line has at least two characters here and size() -
    // 2 cannot wrap round.
    if (line.front() == '[' && line.back() == ']') {
      section_line(number, trim(line.substr(1, line.size() - 2)));
      return;
    }
    // The first equals sign separates, so "a = key:=" still gives the value "key:=".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error(number, ": not a setting");
      return;
    }
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (section) binding_line(number, key, value);
    else setting_line(number, key, value);
  }
};

}  // namespace

BindingProfile parse_bindings(std::string_view text, std::string* errors) {
  Reader reader;
  reader.errors = errors;
  size_t number = 0;
  // Running while pos equals the size covers a last line without a newline; end + 1 then moves
  // past the size and ends the loop. A trailing newline only adds an empty line, which is ignored.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    // Trimming also removes the carriage return of files with Windows line ends.
    reader.line(++number, trim(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return reader.profile;
}

bool write_bindings_file(const std::filesystem::path& path, const BindingProfile& profile) {
  return static_cast<bool>(korvo::platform::save_file_safely(path, format_bindings(profile)));
}

}  // namespace korvo::render::vk
