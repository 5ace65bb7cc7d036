/*
 * Clips the image to the frame once, then blends it row by row. With SSE2, groups of four pixels
 * go first and the scalar loop finishes the row; both paths force the result's alpha to 255.
 */
#include "frontend/composite_over.h"

#include <algorithm>

#include "frontend/premultiplied_blend.h"

namespace vantrel::frontend {
namespace {

inline uint32_t blend(uint32_t under, uint32_t over) { return blend_over(under, over) | 0xFF00'0000; }

#ifdef KORVO_BLEND_SSE2
// Blends as many whole groups of four pixels as the row has; returns how many
// pixels it did.
uint32_t blend_row_sse2(uint32_t* dst, const uint32_t* src, uint32_t count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF00'0000));
  uint32_t done = 0;
  // A row of 10 pixels does 8 here and leaves 2 to the caller.
  for (; done + 4 <= count; done += 4) {
    // Unaligned loads, because a row can start at any x.
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + done));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_or_si128(blend_over_four(f, o), opaque));
  }
  return done;
}
#endif

}  // namespace

void composite_over(uint32_t* frame, uint32_t frame_width, uint32_t frame_height, const uint32_t* image,
                    uint32_t image_width, uint32_t image_height, uint32_t x, uint32_t y) {
  if (!frame || !image || x >= frame_width || y >= frame_height) return;
  // Cannot wrap, since x is already known to be below frame_width.
  const uint32_t columns = std::min(image_width, frame_width - x);
  const uint32_t rows = std::min(image_height, frame_height - y);
  for (uint32_t row = 0; row < rows; ++row) {
    // Widened to size_t before multiplying, so large pictures do not overflow 32 bits.
    uint32_t* dst = frame + (size_t{y} + row) * frame_width + x;
    const uint32_t* src = image + size_t{row} * image_width;
    uint32_t column = 0;
#ifdef KORVO_BLEND_SSE2
    column = blend_row_sse2(dst, src, columns);
#endif
    for (; column < columns; ++column) dst[column] = blend(dst[column], src[column]);
  }
}

}  // namespace vantrel::frontend
