/*
 * Reads windows and sends them requests over one Xlib connection, which the constructor opens and
 * the destructor closes. The other methods pass it straight to Xlib, so connected() must be true
 * before they are called. grab and icon copy the server's answer into the caller's types and free
 * Xlib's buffers, while close only sends an event that the window's owner acts on later.
 */
#include "x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace vantrel::frontend::test {
namespace {

Display* as_display(void* display) { return static_cast<Display*>(display); }

}  // namespace

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(as_display(display_));
}

bool XClient::grab(unsigned long window, Picture& out) {
  Display* display = as_display(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  out.width = static_cast<uint32_t>(image->width);
  out.height = static_cast<uint32_t>(image->height);
  out.rgb.resize(size_t{out.width} * out.height);
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      uint32_t rgb = 0;
      for (const unsigned long mask : masks) {
        // Shifting by the mask's trailing zeros brings each channel down to bit 0, whatever the
        // server's channel order. With 8-bit masks and red at 0xFF0000, pixel 0x123456 builds up
        // as 0x12, 0x1234, 0x123456.
        rgb = rgb << 8 | static_cast<uint32_t>((pixel & mask) >> std::countr_zero(mask));
      }
      out.rgb[size_t{y} * out.width + x] = rgb;
    }
  }
  // This frees the pixel data along with the image.
  XDestroyImage(image);
  return true;
}

std::vector<unsigned long> XClient::icon(unsigned long window) {
  Display* display = as_display(display_);
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // The length counts 32-bit units, so up to 4 MiB of the property is read.
  const int result = XGetWindowProperty(display, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                                        &count, &left, &data);
  // A property that is not set also returns Success, but with format 0 and no items, so the result
  // stays empty.
  if (result == Success && data && format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended from whatever
    // the client stored.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    // Where long has 64 bits, 0xFFFF0000 may arrive as 0xFFFFFFFFFFFF0000; the mask restores the
    // stored value.
    for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xFFFF'FFFFu);
  }
  if (data) XFree(data);
  return values;
}

bool XClient::close(unsigned long window) {
  Display* display = as_display(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  // No reply is awaited here, so without the flush the event could stay in Xlib's output buffer.
  XFlush(display);
  return sent;
}

}  // namespace vantrel::frontend::test
