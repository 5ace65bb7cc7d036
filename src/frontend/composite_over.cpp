#include "frontend/composite_over.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVO_COMPOSITE_SSE2 1
#endif

namespace vantrel::frontend {
namespace {

// n / 255 for every n the blend can produce (up to 255 x 255 + 127),
// without a division.
inline uint32_t div255(uint32_t n) { return (n + 1 + (n >> 8)) >> 8; }

// Without a branch for opaque pixels: with alpha 255 the frame's share is
// (0 + 127) / 255 = 0, so the result is the image pixel itself.
inline uint32_t blend(uint32_t under, uint32_t over) {
  const uint32_t keep = 255 - (over >> 24);
  uint32_t out = 0xFF00'0000;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t f = (under >> shift) & 0xFF;
    const uint32_t i = (over >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, div255(f * keep + 127) + i) << shift;
  }
  return out;
}

#ifdef KORVO_COMPOSITE_SSE2
// Four pixels at once in 16-bit lanes; the same arithmetic as blend(): every
// intermediate stays below 65536, and the final pack saturates at 255.
inline __m128i blend_half(__m128i under, __m128i over) {
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(over, 0xFF), 0xFF);
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
  const __m128i n = _mm_add_epi16(_mm_mullo_epi16(under, keep), _mm_set1_epi16(127));
  const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, _mm_set1_epi16(1)), _mm_srli_epi16(n, 8)), 8);
  return _mm_add_epi16(q, over);
}

// Blends as many whole groups of four pixels as the row has; returns how many
// pixels it did.
uint32_t blend_row_sse2(uint32_t* dst, const uint32_t* src, uint32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF00'0000));
  uint32_t done = 0;
  for (; done + 4 <= count; done += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + done));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
    const __m128i lo = blend_half(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(o, zero));
    const __m128i hi = blend_half(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(o, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  return done;
}
#endif

}  // namespace

void composite_over(uint32_t* frame, uint32_t frame_width, uint32_t frame_height, const uint32_t* image,
                    uint32_t image_width, uint32_t image_height, uint32_t x, uint32_t y) {
  if (!frame || !image || x >= frame_width || y >= frame_height) return;
  const uint32_t columns = std::min(image_width, frame_width - x);
  const uint32_t rows = std::min(image_height, frame_height - y);
  for (uint32_t row = 0; row < rows; ++row) {
    uint32_t* dst = frame + (size_t{y} + row) * frame_width + x;
    const uint32_t* src = image + size_t{row} * image_width;
    uint32_t column = 0;
#ifdef KORVO_COMPOSITE_SSE2
    column = blend_row_sse2(dst, src, columns);
#endif
    for (; column < columns; ++column) dst[column] = blend(dst[column], src[column]);
  }
}

}  // namespace vantrel::frontend
