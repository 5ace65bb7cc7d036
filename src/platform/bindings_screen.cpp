/*
 * Edits a working copy of the bindings through a list of numbered rows and paints that list over
 * the picture. The current page decides what a row number means: device row, role rows on the
 * joystick page, two settings, the controls, then reset and close. Moving, adjusting, activating,
 * labelling and layout each work from that numbering, so a new row has to be added to all of them.
 * Binding a control takes two steps: activate starts a capture, and apply_capture later stores the
 * input or drops it.
 */
#include "platform/bindings_screen.h"

#include <algorithm>

#include "platform/soft_draw.h"

namespace korvo::render::vk {
namespace {

// Indexed by page number; used when the caller supplies no name for the page.
constexpr const char* kBuiltInPages[BindingsScreen::kPageCount] = {"KEYBOARD", "GAMEPAD", "JOYSTICK"};

constexpr uint32_t kDim = 0xB4000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOrange = 0xFF2D8BEEu;
constexpr uint32_t kInk = 0xFF241E1Cu;
constexpr uint32_t kGrey = 0xFF8A8A8Au;

// Rows the panel makes room for when the picture has them: the longest page
// plus header and footer.
constexpr int kPanelRows = 25;
// Three more than the other pages, for the three role rows.
constexpr int kJoystickPanelRows = 28;

// Two bindings are the same input when they would fire together.
bool same_input(const Binding& a, const Binding& b) {
  if (a.kind != b.kind || a.input != b.input) return false;
  // The two halves of an axis are separate inputs, so leftx + and leftx - can drive different
  // controls. A whole joystick axis also differs from either of its halves.
  if (a.kind == BindingKind::axis || a.kind == BindingKind::jaxis) return a.direction == b.direction;
  return true;
}

// The remainder of a negative number is negative in C++, hence the added count: -1 of 20 gives 19.
// count must be above zero.
int wrap(int value, int count) { return ((value % count) + count) % count; }

}  // namespace

// page is kept from the last time, so the screen reopens on the same device, and the starting row
// is worked out from it. profile is a copy; the caller's bindings are not touched.
void BindingsScreen::open(const BindingProfile& current) {
  profile = current;
  open_flag = true;
  capturing = false;
  changed = false;
  slot = 0;
  row = first_control_row();
}

void BindingsScreen::move(int delta) {
  // The row must hold still during a capture, because apply_capture binds whichever row is current
  // when the input arrives.
  if (capturing) return;
  row = wrap(row + delta, row_count());
}

DeviceBindings& BindingsScreen::section() {
  if (page == kJoystickPage) return profile.joystick;
  return page == kGamepadPage ? profile.gamepad : profile.keyboard;
}

const DeviceBindings& BindingsScreen::section() const {
  return const_cast<BindingsScreen*>(this)->section();
}

void BindingsScreen::cycle_role(JoystickRole role, int delta) {
  std::string& device = profile.role_device(role);
  // Choice 0 is no device and choice i + 1 is joysticks[i]. With two joysticks, stepping forward
  // from the second gives wrap(3, 3), back to no device.
  int choices = static_cast<int>(joysticks.size()) + 1;
  // A stored device that is not in the list also counts as choice 0, so stepping replaces it.
  int current = 0;  // "no device"
  if (!device.empty()) {
    for (size_t i = 0; i < joysticks.size(); ++i) {
      if (joysticks[i].guid == device) {
        current = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  int next = wrap(current + delta, choices);
  device = next == 0 ? std::string() : joysticks[next - 1].guid;
  changed = true;
}

void BindingsScreen::adjust(int delta) {
  if (delta == 0 || capturing) return;
  bool joystick_page = page == kJoystickPage;
  // The joystick page's three role rows push the settings down from row 1 to row 4.
  int deadzone_row = joystick_page ? 4 : 1;
  if (row == 0) {
    int next = wrap(page + delta, kPageCount);
    if (next != page) {
      page = next;
      // Slot 1 is only offered on the joystick page, so it must not carry over to another.
      slot = 0;
      row = 0;
    }
  } else if (joystick_page && row >= 1 && row <= 3) {
    cycle_role(static_cast<JoystickRole>(row - 1), delta);
  } else if (row == deadzone_row) {
    // Moves in steps of 5 and stops at the ends instead of wrapping: 88 goes to 90.
    profile.deadzone = std::clamp(profile.deadzone + 5 * delta, 0, 90);
    changed = true;
  } else if (row == deadzone_row + 1) {
    // With two states, either direction is a toggle.
    profile.trigger_ramp = !profile.trigger_ramp;
    changed = true;
  } else if (joystick_page && is_control_row(row)) {
    // Choosing a column edits nothing, so changed stays as it is.
    slot = delta > 0 ? 1 : 0;
  }
}

// Dead zone and trigger ramp are shared by the pages and keep their values. The joystick page also
// gives up its role devices, as the defaults name none.
void BindingsScreen::reset_page() {
  BindingProfile defaults = default_bindings();
  if (page == kKeyboardPage) {
    profile.keyboard = defaults.keyboard;
  } else if (page == kGamepadPage) {
    profile.gamepad = defaults.gamepad;
  } else {
    profile.joystick = defaults.joystick;
    for (int r = 0; r < kRoleCount; ++r) {
      auto role = static_cast<JoystickRole>(r);
      profile.role_device(role) = defaults.role_device(role);
    }
  }
}

int BindingsScreen::activate() {
  if (capturing) return kNothing;
  int close_row = row_count() - 1;
  int reset_row = row_count() - 2;
  int ramp_row = page == kJoystickPage ? 5 : 2;
  // open_flag is left set here; the result tells the caller that closing was chosen.
  if (row == close_row) return kClose;
  if (row == reset_row) {
    reset_page();
    changed = true;
    return kEdited;
  }
  if (row == ramp_row) {
    profile.trigger_ramp = !profile.trigger_ramp;
    changed = true;
    return kEdited;
  }
  // Nothing has been edited yet, so the result is kNothing; the edit shows up through changed once
  // apply_capture stores an input.
  if (is_control_row(row)) capturing = true;
  return kNothing;
}

// Backs out one level at a time: the first call during a capture only ends the capture.
void BindingsScreen::escape() {
  if (capturing) {
    capturing = false;
  } else {
    open_flag = false;
  }
}

void BindingsScreen::apply_capture(const Binding& b, bool cancelled) {
  if (!capturing) return;
  capturing = false;
  if (cancelled || !is_control_row(row)) return;
  DeviceBindings& device = section();
  // Clears the input from both columns before storing it, so it ends up on one control of this
  // page; the other order would erase the new binding. Binding Up to A on the default keyboard
  // page empties both D-PAD UP and STICK UP.
  for (auto* column : {&device.primary, &device.second}) {
    for (Binding& existing : *column) {
      if (same_input(existing, b)) existing = Binding{};
    }
  }
  int control = row - first_control_row();
  // Captures on the other pages go to the primary column; their second bindings can come only from
  // the profile passed to open.
  bool second = page == kJoystickPage && slot == 1;
  (second ? device.second : device.primary)[control] = b;
  changed = true;
}

std::string BindingsScreen::device_label(JoystickRole role) const {
  const std::string& guid = profile.role_device(role);
  if (guid.empty()) return "--";
  for (const JoystickInfo& joystick : joysticks) {
    if (joystick.guid == guid) return joystick.name.empty() ? guid : joystick.name;
  }
  // The stored device is not in the list, so the start of its GUID has to identify it.
  if (guid.size() <= 8) return guid;
  // The ellipsis has no glyph and shows as blank cells.
  return guid.substr(0, 8) + "\xE2\x80\xA6";
}

std::string BindingsScreen::row_label(int r) const {
  bool joystick_page = page == kJoystickPage;
  if (r == 0) return "DEVICE";
  if (joystick_page && r >= 1 && r <= 3) return role_label(static_cast<JoystickRole>(r - 1));
  int settings = joystick_page ? 4 : 1;
  if (r == settings) return "DEAD ZONE";
  if (r == settings + 1) return "TRIGGER RAMP";
  if (is_control_row(r)) {
    std::string label = control_label(static_cast<Control>(r - first_control_row()));
    // The mark tells the user that a capture on this row would fill the second binding.
    if (joystick_page && slot == 1 && r == row) label += " .2";
    return label;
  }
  return r == row_count() - 2 ? "RESET THIS DEVICE" : "CLOSE";
}

std::string BindingsScreen::row_value(int r, const std::vector<std::string>& device_pages) const {
  bool joystick_page = page == kJoystickPage;
  if (r == 0) {
    // The caller may pass fewer names than there are pages, or blank ones.
    bool listed = page < static_cast<int>(device_pages.size()) && !device_pages[page].empty();
    return std::string("< ") + (listed ? device_pages[page] : kBuiltInPages[page]) + " >";
  }
  if (joystick_page && r >= 1 && r <= 3) return "< " + device_label(static_cast<JoystickRole>(r - 1)) + " >";
  int settings = joystick_page ? 4 : 1;
  if (r == settings) return "< " + std::to_string(profile.deadzone) + "% >";
  if (r == settings + 1) return profile.trigger_ramp ? "< ON >" : "< OFF >";
  if (is_control_row(r)) {
    if (capturing && r == row) return "PRESS ANY INPUT";
    int control = r - first_control_row();
    const DeviceBindings& device = section();
    if (joystick_page && slot == 1) return device.second[control].label();
    std::string value = device.primary[control].label();
    // With slot 0 chosen the joystick page also shows a set second binding.
    if (joystick_page && device.second[control].kind != BindingKind::none) {
      value += " / " + device.second[control].label();
    }
    return value;
  }
  // Reset and close have no value, and draw skips empty text.
  return {};
}

bool BindingsLayout::rows_fit(int height) const {
  if (py < 0 || py + ph > height) return false;
  for (int y : row_y) {
    if (y - s < py + hh || y - s + lh > footer_y) return false;
  }
  return true;
}

BindingsLayout bindings_layout(int width, int height, int page) {
  const bool joystick_page = page == BindingsScreen::kJoystickPage;
  const int settings_rows = joystick_page ? 6 : 3;
  // Has to agree with row_count: 3 + 15 + 2 is 20, and 6 + 15 + 2 is 23.
  const int rows = settings_rows + kControlCount + 2;
  const int panel_rows = joystick_page ? kJoystickPanelRows : kPanelRows;
  BindingsLayout l;
  // At 640 x 480 the first try is scale 2. The keyboard page's last row ends at 426, above the
  // footer at 450, and is accepted; the joystick page's would end at 480, so that page falls back
  // to scale 1.
  for (int s = std::max(1, width / 320); s >= 1; --s) {
    l.s = s;
    l.lh = 9 * s;
    l.pw = std::min(width - 12 * s, 280 * s);
    const int needed = panel_rows * l.lh + 12 * s;
    l.ph = height - 12 * s;
    l.py = 6 * s;
    // A panel with room to spare is centred; otherwise it fills the height apart from a margin of
    // 6 s above and below.
    if (needed < height - 12 * s) {
      l.ph = needed;
      l.py = (height - l.ph) / 2;
    }
    l.px = (width - l.pw) / 2;
    l.hh = l.lh + 6 * s;
    l.left = l.px + 6 * s;
    l.right = l.px + l.pw - 6 * s;
    l.row_y.assign(rows, 0);
    int y = l.py + l.hh + 6 * s;
    for (int r = 0; r < rows; ++r) {
      if (r == settings_rows) {
        y += 2 * s;
        l.separator_y = y;
        y += 3 * s;
      } else if (r == rows - 2) {
        y += 2 * s;
      }
      l.row_y[r] = y;
      y += l.lh;
    }
    l.footer_y = l.py + l.ph - l.lh;
    if (l.rows_fit(height)) break;
  }
  return l;
}

void BindingsScreen::draw(uint32_t* pixels, uint32_t stride, int width, int height,
                          const std::vector<std::string>& device_pages) const {
  if (!open_flag || !pixels || width <= 0 || height <= 0) return;
  const BindingsLayout l = bindings_layout(width, height, page);
  const int s = l.s;
  auto rect = [&](int x, int y, int w, int h, uint32_t color) {
    fill_rect_blend(pixels, stride, width, height, x, y, w, h, color);
  };
  auto text = [&](int x, int y, const std::string& str, uint32_t color) {
    draw_text_5x7(pixels, stride, width, height, x, y, str, TextStyle{color, 0, s});
  };

  // Painted back to front: the dimmed picture, the panel, the header, then the text.
  rect(0, 0, width, height, kDim);
  rect(l.px, l.py, l.pw, l.ph, kWhite);
  rect(l.px, l.py, l.pw, l.hh, kOrange);
  rect(l.px + 6 * s, l.py + (l.hh - l.hh / 3) / 2, l.hh / 3, l.hh / 3, kWhite);
  text(l.px + 6 * s + l.hh / 3 + 6 * s, l.py + 3 * s, "CONTROLLER", kWhite);

  rect(l.left, l.separator_y, l.right - l.left, s, kGrey);
  for (int r = 0; r < static_cast<int>(l.row_y.size()); ++r) {
    const int y = l.row_y[r];
    uint32_t ink = kInk;
    if (r == row) {
      // The highlight goes down before the row's text, which would otherwise be covered.
      rect(l.left - 2 * s, y - s, l.right - l.left + 4 * s, l.lh, kOrange);
      ink = kWhite;
    }
    text(l.left, y, row_label(r), ink);
    std::string value = row_value(r, device_pages);
    // Right-aligned at 6 s per byte: "< ON >" at scale 2 starts 72 pixels left of the edge.
    if (!value.empty()) text(l.right - 6 * s * static_cast<int>(value.size()), y, value, ink);
  }

  // A running capture takes precedence over the page's own hint.
  const char* footer = capturing                ? "PRESS AN INPUT TO BIND IT, OR ESCAPE TO CANCEL"
                       : page == kJoystickPage ? "ARROWS MOVE, L/R SLOT OR DEVICE, RETURN BINDS"
                                               : "ARROWS MOVE, RETURN BINDS, ESCAPE CLOSES";
  text(l.left, l.footer_y, footer, kGrey);
}

}  // namespace korvo::render::vk
