// The CONTROLLER screen: a panel drawn in software over the presented
// picture that edits a working copy of the bindings one device page at a
// time (keyboard, gamepad, joystick with its three roles). It is driven by
// the menu keys and by the window's binding capture; the host applies every
// change at once and saves when the screen closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bindings.h"
#include "platform/joystick_info.h"

namespace korvo::render::vk {

// Where the CONTROLLER screen's parts lie on a picture of a given size.
// Every y is the top of a text line; a row's highlight reaches from s above
// it to lh - s below.
struct BindingsLayout {
  int s = 1;   // the font's scale
  int lh = 9;  // the row pitch, 9 s
  int px = 0, py = 0, pw = 0, ph = 0;  // the panel
  int hh = 0;                          // the header's height
  int left = 0, right = 0;             // where labels start and values end
  int separator_y = 0;
  std::vector<int> row_y;  // by row number
  int footer_y = 0;

  // Whether the panel lies inside the picture and every row, highlight and
  // all, below the header and above the footer (which ends the panel).
  bool rows_fit(int height) const;
};

// The layout of `page` on a picture of width x height: the largest scale up
// to width / 320 at which the rows fit, or scale 1 (rows clipped) when even
// that is too tall.
BindingsLayout bindings_layout(int width, int height, int page);

class BindingsScreen {
 public:
  static constexpr int kKeyboardPage = 0;
  static constexpr int kGamepadPage = 1;
  static constexpr int kJoystickPage = 2;
  static constexpr int kPageCount = 3;

  // Results of activate.
  static constexpr int kNothing = 0;
  static constexpr int kClose = 1;
  static constexpr int kEdited = 2;

  void open(const BindingProfile& current);
  void set_joysticks(std::vector<JoystickInfo>&& list) { joysticks = std::move(list); }
  void move(int delta);
  void adjust(int delta);
  int activate();
  void escape();
  void apply_capture(const Binding& b, bool cancelled);
  void draw(uint32_t* pixels, uint32_t stride, int width, int height,
            const std::vector<std::string>& device_pages) const;
  std::string device_label(JoystickRole role) const;

  // Row layout of the current page.
  int row_count() const { return page == kJoystickPage ? 23 : 20; }
  int first_control_row() const { return page == kJoystickPage ? 6 : 3; }
  bool is_control_row(int r) const { return r >= first_control_row() && r < first_control_row() + kControlCount; }

  BindingProfile profile;
  bool open_flag = false;
  bool capturing = false;
  bool changed = false;
  int32_t page = kKeyboardPage;
  int32_t slot = 0;
  int32_t row = 0;
  std::vector<JoystickInfo> joysticks;

 private:
  DeviceBindings& section();
  const DeviceBindings& section() const;
  void cycle_role(JoystickRole role, int delta);
  void reset_page();
  std::string row_label(int r) const;
  std::string row_value(int r, const std::vector<std::string>& device_pages) const;
};

}  // namespace korvo::render::vk
