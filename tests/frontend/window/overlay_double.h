// What the test documents of korvo-sample-overlay draw, shared with the
// test that looks for it on the screen.
#pragma once

#include <cstdint>

namespace vantrel::frontend::test {

// Premultiplied RGBA (R in the low byte), half covered: R 0x60, G 0x10,
// B 0x40 at alpha 0x80.
constexpr uint32_t kOverlayColour = 0x8040'1060;

// The rectangle covers the middle of the picture: from a quarter of its
// width and height to three quarters; the rest is transparent.
constexpr bool in_overlay_rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  return x >= width / 4 && x < width * 3 / 4 && y >= height / 4 && y < height * 3 / 4;
}

}  // namespace vantrel::frontend::test
