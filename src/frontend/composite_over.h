// Blending the overlay's premultiplied picture over the game's opaque frame.
#pragma once

#include <cstdint>

namespace vantrel::frontend {

// Blends `image` (premultiplied RGBA, A in the top byte) over `frame` with
// its top left corner at (x, y), clipped to the frame. An opaque image pixel
// is copied; otherwise each colour channel becomes
// min(255, (frame x (255 - alpha) + 127) / 255 + image), and the result is
// opaque.
void composite_over(uint32_t* frame, uint32_t frame_width, uint32_t frame_height, const uint32_t* image,
                    uint32_t image_width, uint32_t image_height, uint32_t x, uint32_t y);

}  // namespace vantrel::frontend
