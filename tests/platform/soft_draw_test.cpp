/*
 * Checks the software drawing routines on plain arrays of 32-bit pixels, with no window or device.
 * Rectangle blending is compared with an integer formula worked out again here, then tried at the
 * picture's edges. Text is checked by reading dots back with read_cell and comparing them with
 * expected_glyphs, a second copy of the font kept in the test. Pixels hold alpha in the top byte,
 * and full white marks a lit dot.
 */
#include "platform/soft_draw.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvo::render::vk {
namespace {

// Puts v in all three colour bytes. v and a must each fit in a byte, or they would spill into the
// next one.
uint32_t grey(uint32_t v, uint32_t a) { return v | v << 8 | v << 16 | a << 24; }

TEST(SoftDraw, BlendEqualsTheIntegerFormulaForEveryByteColourAndAlpha) {
  // Each pixel carries three different bytes, so a channel mix-up shows; 259
  // pixels a row run both the four-pixel steps and the scalar tail.
  constexpr int kWidth = 259;
  std::vector<uint32_t> row(kWidth);
  // Alphas 0 and 255 are left to the next test.
  for (uint32_t a = 1; a < 255; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      for (int i = 0; i < kWidth; ++i) {
        uint32_t p = static_cast<uint32_t>(i) & 0xFF;
        // The row is refilled for each colour because blending overwrites it. The old alpha varies
        // from pixel to pixel, to show that it has no influence on the result.
        row[i] = p | (255 - p) << 8 | (p ^ 0x55) << 16 | static_cast<uint32_t>(i * 7 & 0xFF) << 24;
      }
      uint32_t colour = c | (c ^ 0xFF) << 8 | (c ^ 0x0F) << 16 | a << 24;
      fill_rect_blend(row.data(), kWidth, kWidth, 1, 0, 0, kWidth, 1, colour);
      for (int i = 0; i < kWidth; ++i) {
        uint32_t p = static_cast<uint32_t>(i) & 0xFF;
        uint32_t ps[3] = {p, 255 - p, p ^ 0x55}, cs[3] = {c, c ^ 0xFF, c ^ 0x0F};
        // The result is opaque whatever alpha the pixel had.
        uint32_t want = 0xFF000000u;
        // Adding 127 before the division rounds to the nearest value. With an old byte of 0, a
        // colour byte of 255 and alpha 128 it is (32640 + 127) / 255 = 128.
        for (int k = 0; k < 3; ++k) want |= ((ps[k] * (255 - a) + cs[k] * a + 127) / 255) << (8 * k);
        if (row[i] != want) {
          ADD_FAILURE() << "a " << a << " c " << c << " pixel " << i << ": " << std::hex << row[i] << " != " << want;
          // Stops at the first wrong pixel; a faulty formula could otherwise report millions of
          // them.
          return;
        }
      }
    }
  }
}

TEST(SoftDraw, OpacityAndClipping) {
  std::vector<uint32_t> px(8 * 6, 0xFF000000u);
  fill_rect_blend(px.data(), 8, 8, 6, 0, 0, 8, 6, grey(255, 128));
  // White at alpha 128 over black gives 128, which is 0x80, in each channel.
  EXPECT_EQ(px[0], 0xFF808080u);
  // At alpha 0 the colour must leave the picture as it is, even though its other bytes are white.
  fill_rect_blend(px.data(), 8, 8, 6, 0, 0, 8, 6, 0x00FFFFFFu);
  EXPECT_EQ(px[0], 0xFF808080u);
  fill_rect_blend(px.data(), 8, 8, 6, 0, 0, 8, 6, 0xFF123456u);
  // Index 47 is the last of the 48 pixels, so the fill reached the far corner.
  EXPECT_EQ(px[47], 0xFF123456u);

  struct Case {
    int x, y, w, h;
    int changed;  // pixels that change in the 8 x 6 picture
  };
  // Each count is the part of the rectangle inside the picture. At (-2, -2) a 4 x 4 square keeps 2
  // x 2 = 4 pixels, and at (6, 4) a 10 x 10 one keeps columns 6 and 7 of rows 4 and 5, also 4.
  // From -3 with width 3 it ends just before column 0. Zero and negative sizes draw nothing.
  const Case cases[] = {
      {-2, -2, 4, 4, 4}, {6, 4, 10, 10, 4}, {-5, 0, 100, 1, 8}, {8, 0, 2, 2, 0},
      {0, 6, 2, 2, 0},   {-3, 0, 3, 6, 0},  {1, 1, 0, 5, 0},    {1, 1, 3, -1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> pic(8 * 6, 0);
    fill_rect_blend(pic.data(), 8, 8, 6, c.x, c.y, c.w, c.h, 0xFFFFFFFFu);
    int changed = 0;
    for (uint32_t p : pic) changed += p != 0;
    EXPECT_EQ(changed, c.changed) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  // Nothing to compare: with no pixels the call just has to return.
  fill_rect_blend(nullptr, 8, 8, 6, 0, 0, 8, 6, 0xFFFFFFFFu);
}

// The glyphs as rows of five bits, left column in bit 4, written out from
// the font's table.
const std::map<char, std::vector<int>>& expected_glyphs() {
  // Built on the first call and kept, so the returned reference stays valid. A row such as 0x0E is
  // 01110, the three middle dots.
  static const std::map<char, std::vector<int>> glyphs = {
      {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
      {'%', {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13}}, {'(', {0x04, 0x08, 0x10, 0x10, 0x10, 0x08, 0x04}},
      {')', {0x04, 0x02, 0x01, 0x01, 0x01, 0x02, 0x04}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
      {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x08}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
      {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
      {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
      {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
      {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
      {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
      {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
      {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
      {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
      {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
      {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
      {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x01, 0x01, 0x01, 0x01, 0x11, 0x11, 0x0E}},
      {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
      {'M', {0x11, 0x1B, 0x15, 0x11, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
      {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
      {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
      {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
      {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
      {'W', {0x11, 0x11, 0x11, 0x11, 0x15, 0x1B, 0x11}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
      {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
  };
  return glyphs;
}

// The dots of the cell at (x, y), scale s, read back from the picture.
std::vector<int> read_cell(const std::vector<uint32_t>& px, int stride, int x, int y, int s) {
  // Only the top left pixel of each s x s dot is sampled, and only full white counts, so a box
  // behind the text reads as unlit. The caller must keep the whole cell inside the picture, as
  // nothing is clipped here.
  std::vector<int> rows(7, 0);
  for (int r = 0; r < 7; ++r)
    for (int k = 0; k < 5; ++k)
      if (px[(y + r * s) * stride + x + k * s] == 0xFFFFFFFFu) rows[r] |= 1 << (4 - k);
  return rows;
}

TEST(SoftDraw, EveryGlyphAsTheFontTableGivesIt) {
  const int s = 2;
  for (const auto& [c, rows] : expected_glyphs()) {
    std::vector<uint32_t> px(40 * 40, 0);
    // The box colour is 0, so no background is drawn and each changed pixel belongs to the glyph.
    draw_text_5x7(px.data(), 40, 40, 40, 4, 4, std::string(1, c), TextStyle{0xFFFFFFFFu, 0, s});
    EXPECT_EQ(read_cell(px, 40, 4, 4, s), rows) << "glyph " << c;
    // read_cell sees one pixel per dot, so the total is counted too: this finds dots not fully
    // filled and stray pixels outside the cell. 'A' has 18 dots, which at scale 2 makes 72 pixels.
    int lit = 0;
    for (uint32_t p : px) lit += p != 0;
    int dots = 0;
    for (int r : rows) dots += __builtin_popcount(static_cast<unsigned>(r));
    EXPECT_EQ(lit, dots * s * s) << "glyph " << c;
  }
}

TEST(SoftDraw, TextLayout) {
  const int w = 200, h = 30;
  std::vector<uint32_t> px(w * h, 0);
  TextStyle style{0xFFFFFFFFu, 0xFF0000FFu, 2};
  // A character advances by 6 dots, five for the glyph and one for the gap: 15 x 6 x 2 = 180.
  EXPECT_EQ(style.text_width(15), 180);
  EXPECT_EQ(line_height(2), 16);
  // Fifteen bytes, not fifteen letters: the accented letter takes two, and each takes up a cell.
  draw_text_5x7(px.data(), w, w, h, 10, 5, "abc?de\xC3\xA9 012345", style);
  // The box: 2 + 12 x 15 = 182 wide, 18 high, from (8, 3).
  int box_left = w, box_right = -1, box_top = h, box_bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[y * w + x] != 0) {
        // The edges start outside the picture on the wrong side, so the first pixel found sets all
        // four. The box is opaque, so its whole area counts, margin included.
        box_left = std::min(box_left, x), box_right = std::max(box_right, x);
        box_top = std::min(box_top, y), box_bottom = std::max(box_bottom, y);
      }
  EXPECT_EQ(box_left, 8);
  EXPECT_EQ(box_right, 8 + 182 - 1);
  EXPECT_EQ(box_top, 3);
  EXPECT_EQ(box_bottom, 3 + 18 - 1);
  const auto& font = expected_glyphs();
  EXPECT_EQ(read_cell(px, w, 10, 5, 2), font.at('A'));             // lower case in capitals
  EXPECT_EQ(read_cell(px, w, 10 + 12 * 3, 5, 2), font.at(' '));    // '?' has no glyph
  EXPECT_EQ(read_cell(px, w, 10 + 12 * 4, 5, 2), font.at('D'));    // positions kept
  EXPECT_EQ(read_cell(px, w, 10 + 12 * 6, 5, 2), font.at(' '));    // UTF-8 bytes: no glyph
  // Cell 10 holds '1' only if both bytes of the accented letter kept their places.
  EXPECT_EQ(read_cell(px, w, 10 + 12 * 10, 5, 2), font.at('1'));

  std::vector<uint32_t> blank(w * h, 0);
  // Scale 0 draws neither text nor box, although both colours are opaque.
  draw_text_5x7(blank.data(), w, w, h, 10, 5, "HELLO", TextStyle{0xFFFFFFFFu, 0xFF0000FFu, 0});
  draw_text_5x7(blank.data(), w, w, h, 10, 5, "HELLO", TextStyle{0x00FFFFFFu, 0, 1});
  // At scale 3 the text is 21 pixels high, so from -1000 it lies wholly above the picture, while
  // its 1.8 million pixels of width pass right across it.
  draw_text_5x7(blank.data(), w, w, h, -1000, -1000, std::string(100000, 'W'), TextStyle{0xFFFFFFFFu, 0, 3});
  EXPECT_EQ(blank, std::vector<uint32_t>(w * h, 0));
}

}  // namespace
}  // namespace korvo::render::vk
