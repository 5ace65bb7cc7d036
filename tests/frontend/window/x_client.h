// A test's own connection to the X server the Xvfb fixture started: the
// server's copy of a window's picture, a window's icon property, and the
// window manager's polite request to close a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::frontend::test {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, top row first
  uint32_t at(uint32_t x, uint32_t y) const { return rgb[size_t{y} * width + x]; }
  bool operator==(const Picture&) const = default;
};

class XClient {
 public:
  // Connects to `display`; connected() is false when that failed.
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The window's picture as the server holds it; false when it cannot be read.
  bool grab(unsigned long window, Picture& out);
  // _NET_WM_ICON: width, height, then ARGB pixels; empty when not set.
  std::vector<unsigned long> icon(unsigned long window);
  // Asks the window's owner to close it, as a window manager's close button does.
  bool close(unsigned long window);

 private:
  void* display_ = nullptr;  // the Xlib Display, kept out of the tests' own headers
};

}  // namespace vantrel::frontend::test
