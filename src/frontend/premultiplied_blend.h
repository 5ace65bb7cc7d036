// "Over" for premultiplied RGBA words (R in bits 0-7 ... A in 24-31): each
// channel becomes min(255, over + round(under x (255 - over alpha) / 255)),
// alpha included. The overlay's rasteriser stores with it, and the
// composite over the game's frame uses it before making the result opaque.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVO_BLEND_SSE2 1
#endif

namespace vantrel::frontend {

// n / 255 for every n the blend can produce (up to 255 x 255 + 127),
// without a division.
inline uint32_t div255(uint32_t n) { return (n + 1 + (n >> 8)) >> 8; }

// Without a branch for opaque or empty sources: with alpha 255 the under
// share is (0 + 127) / 255 = 0, and a zero source keeps (u x 255 + 127) / 255
// = u.
inline uint32_t blend_over(uint32_t under, uint32_t over) {
  const uint32_t keep = 255 - (over >> 24);
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    const uint32_t u = (under >> shift) & 0xFF;
    const uint32_t o = (over >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, div255(u * keep + 127) + o) << shift;
  }
  return out;
}

#ifdef KORVO_BLEND_SSE2
// Two pixels in 16-bit lanes; the same arithmetic as blend_over: every
// intermediate stays below 65536, and the caller's pack saturates at 255.
inline __m128i blend_over_lanes(__m128i under, __m128i over) {
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(over, 0xFF), 0xFF);
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
  const __m128i n = _mm_add_epi16(_mm_mullo_epi16(under, keep), _mm_set1_epi16(127));
  const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, _mm_set1_epi16(1)), _mm_srli_epi16(n, 8)), 8);
  return _mm_add_epi16(q, over);
}

// Four pixels at once.
inline __m128i blend_over_four(__m128i under, __m128i over) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = blend_over_lanes(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi8(over, zero));
  const __m128i hi = blend_over_lanes(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi8(over, zero));
  return _mm_packus_epi16(lo, hi);
}
#endif

}  // namespace vantrel::frontend
