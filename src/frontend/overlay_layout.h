// Where the overlay's context lies over the game's picture, and how a
// window point maps into it: pure functions of the draw mode, which carries
// the presenter's placement (fit and aspect) read on the game thread.
#pragma once

#include <cstdint>

#include "frontend/overlay.h"

namespace vantrel::frontend {

struct OverlayLayout {
  uint32_t image_width = 0, image_height = 0;  // the game image (or own image) laid out for
  uint32_t crop_x = 0, crop_y = 0;             // the context's top-left corner in that image
  uint32_t context_width = 1, context_height = 1;
  // The rectangle the whole image covers in the window, in window pixels.
  float picture_x = 0, picture_y = 0, picture_width = 0, picture_height = 0;
  float dp_ratio = 1;  // one dp is 1/720 of the context's height
  bool operator==(const OverlayLayout&) const = default;
};

// The context over the part of the frame that the window shows, by the
// mode's fit (inside, fill, anything else stretch) and aspect (0 or less:
// the frame's own). False, leaving `out` as it was, while a window side is
// 0: the last layout holds until the window has a size again.
bool composite_layout(const DrawMode& mode, OverlayLayout& out);

// An image of its own: the context covers the window one to one.
OverlayLayout own_image_layout(const DrawMode& mode);

// A window point (in window coordinates, `density` pixels each) as a point
// of the context. Points outside the picture map outside the context,
// clamped to a million pixels either way so that they stay in an int's
// range. False while the layout has no picture, or for a point that is not
// a number.
bool window_to_context(const OverlayLayout& layout, float density, float x, float y, float& cx, float& cy);

}  // namespace vantrel::frontend
