/*
 * Draws clipped rectangles and dot text straight into the caller's array of 32-bit pixels. Both
 * end in fill_rect_blend, which cuts a rectangle to the picture and then overwrites or blends it
 * row by row. Text goes byte by byte through a glyph table built at compile time, and each lit dot
 * becomes one small square. Blending takes four pixels at a time with SSE2 and single pixels
 * otherwise, and both ways give the same bytes. No state is kept between calls.
 */
#include "platform/soft_draw.h"

#include <algorithm>
#include <array>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvo::render::vk {
namespace {

// One character's picture, its seven rows from top to bottom. draw_text_5x7 reads five characters
// of each row, so a row must have all five.
struct Glyph {
  char code;
  const char* rows[7];
};

// Each row left to right, '#' a lit dot.
constexpr Glyph kGlyphs[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
    {'(', {"..#..", ".#...", "#....", "#....", "#....", ".#...", "..#.."}},
    {')', {"..#..", "...#.", "....#", "....#", "....#", "...#.", "..#.."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {',', {".....", ".....", ".....", ".....", ".##..", ".##..", ".#..."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"....#", "....#", "....#", "....#", "#...#", "#...#", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

// The codes run from the space to 'Z', 59 in all, so one bit for each fits the 64-bit mask in
// FontTable.
constexpr int kFirst = 32;
constexpr int kLast = 90;

// Indexed by code minus kFirst. kFont is built at compile time, so a glyph whose code lies outside
// the range stops the build. Codes without a glyph keep a null pointer and a clear bit.
struct FontTable {
  std::array<const Glyph*, kLast - kFirst + 1> glyph{};
  uint64_t present = 0;  // bit (code - 32) set for codes with a glyph
  constexpr FontTable() {
    for (const Glyph& g : kGlyphs) {
      glyph[g.code - kFirst] = &g;
      present |= uint64_t{1} << (g.code - kFirst);
    }
  }
};

constexpr FontTable kFont;

const Glyph* glyph_for(unsigned char byte) {
  // ASCII upper-casing only: bytes of UTF-8 text stay as they are.
  if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
  // The range test comes first because it keeps the shift count within 0 to 58. An 'a' has become
  // 65 here and finds index 33; code 34 has a clear bit and gives null.
  if (byte < kFirst || byte > kLast || !(kFont.present >> (byte - kFirst) & 1)) return nullptr;
  return kFont.glyph[byte - kFirst];
}

// (v * 0x8081) >> 23 is v / 255 for every 16-bit v.
inline uint32_t div255(uint32_t v) { return (v * 0x8081u) >> 23; }

// Mixes each low byte as (old * (255 - a) + new * a) / 255, where the added 127 rounds to nearest.
// Old 0, new 255 and a = 128 give 32640 + 127 = 32767, hence 128. The result is opaque whatever
// the old top byte held.
inline uint32_t blend_pixel(uint32_t p, uint32_t c, uint32_t a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t pk = (p >> shift) & 0xFF, ck = (c >> shift) & 0xFF;
    out |= div255(pk * (255 - a) + ck * a + 127) << shift;
  }
  return out;
}

void blend_row(uint32_t* row, int count, uint32_t color, uint32_t a) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i inv = _mm_set1_epi16(static_cast<short>(255 - a));
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
  // The colour's share is the same for every pixel, so it is worked out once, rounding included.
  // The largest sum, 255 * 255 + 127 = 65152, still fits an unsigned 16-bit lane.
  const __m128i term = _mm_add_epi16(_mm_mullo_epi16(colour, _mm_set1_epi16(static_cast<short>(a))),
                                     _mm_set1_epi16(127));
  const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), inv), term);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), inv), term);
    // The high half of the product is a shift by 16; 7 more make the 23 of div255.
    lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 7);
    hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 7);
    __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
  }
#endif
  // Finishes the up to three pixels left over, or the whole row without SSE2.
  for (; i < count; ++i) row[i] = blend_pixel(row[i], color, a);
}

}  // namespace

void fill_rect_blend(uint32_t* pixels, uint32_t stride, int width, int height, int x, int y, int w, int h,
                     uint32_t color) {
  if (!pixels || w <= 0 || h <= 0) return;
  // 64-bit sums keep x + w from overflowing. With x = -3, w = 10 and width = 100, columns 0 to 6
  // are drawn.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, width);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t a = color >> 24;
  if (a == 0) return;
  const int count = static_cast<int>(x1 - x0);
  for (int64_t row = y0; row < y1; ++row) {
    uint32_t* line = pixels + static_cast<size_t>(row) * stride + x0;
    if (a == 255) std::fill(line, line + count, color);
    else blend_row(line, count, color, a);
  }
}

void draw_text_5x7(uint32_t* pixels, uint32_t stride, int width, int height, int x, int y,
                   std::string_view text, const TextStyle& style) {
  const int s = style.scale;
  if (!pixels || s == 0 || text.empty()) return;
  const int64_t n = static_cast<int64_t>(text.size());
  if (style.background != 0) {
    // The box reaches one dot beyond the glyphs on each side. At scale 2, three characters need 2
    // + 36 = 38 pixels across and 18 down.
    const int64_t box = std::min<int64_t>(s + 6 * int64_t{s} * n, INT32_MAX);
    fill_rect_blend(pixels, stride, width, height, x - s, y - s, static_cast<int>(box), 9 * s, style.background);
  }
  if (s < 0) return;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t cell64 = x + 6 * int64_t{s} * i;
    if (cell64 >= width) break;  // this cell and all after it lie right of the picture
    if (cell64 + 5 * int64_t{s} <= 0) continue;
    const Glyph* g = glyph_for(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
    // A byte without a glyph still takes up its cell, so a two-byte UTF-8 character leaves two
    // blanks.
    if (!g) continue;
    const int cell = static_cast<int>(cell64);
    for (int r = 0; r < 7; ++r) {
      for (int k = 0; k < 5; ++k) {
        // The squares do not overlap, so a translucent colour is blended only once per pixel. Each
        // is clipped by itself, which lets a letter at the edge show in part.
        if (g->rows[r][k] == '#')
          fill_rect_blend(pixels, stride, width, height, cell + k * s, y + r * s, s, s, style.color);
      }
    }
  }
}

}  // namespace korvo::render::vk
