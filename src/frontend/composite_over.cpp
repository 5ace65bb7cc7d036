#include "frontend/composite_over.h"

#include <algorithm>

namespace vantrel::frontend {
namespace {

uint32_t blend(uint32_t under, uint32_t over) {
  const uint32_t alpha = over >> 24;
  if (alpha == 255) return over;
  const uint32_t keep = 255 - alpha;
  uint32_t out = 0xFF00'0000;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t f = (under >> shift) & 0xFF;
    const uint32_t i = (over >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, (f * keep + 127) / 255 + i) << shift;
  }
  return out;
}

}  // namespace

void composite_over(uint32_t* frame, uint32_t frame_width, uint32_t frame_height, const uint32_t* image,
                    uint32_t image_width, uint32_t image_height, uint32_t x, uint32_t y) {
  if (!frame || !image || x >= frame_width || y >= frame_height) return;
  const uint32_t columns = std::min(image_width, frame_width - x);
  const uint32_t rows = std::min(image_height, frame_height - y);
  for (uint32_t row = 0; row < rows; ++row) {
    uint32_t* dst = frame + (size_t{y} + row) * frame_width + x;
    const uint32_t* src = image + size_t{row} * image_width;
    for (uint32_t column = 0; column < columns; ++column) dst[column] = blend(dst[column], src[column]);
  }
}

}  // namespace vantrel::frontend
