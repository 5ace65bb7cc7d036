// Drawing on the CPU into a 32-bit picture before it is uploaded: clipped,
// optionally blended rectangles and text in a built-in 5x7 font. Pixels are
// words whose top byte is opacity; the three low bytes are blended alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvo::render::vk {

struct TextStyle {
  uint32_t color = 0xFFFFFFFFu;
  uint32_t background = 0;  // 0: no box behind the text
  int32_t scale = 1;        // pixels per font dot

  // The advance of `length` characters, the last cell's blank column included.
  int text_width(unsigned length) const { return 6 * scale * static_cast<int>(length); }
};

inline int line_height(int scale) { return 8 * scale; }

void fill_rect_blend(uint32_t* pixels, uint32_t stride, int width, int height, int x, int y, int w, int h,
                     uint32_t color);
void draw_text_5x7(uint32_t* pixels, uint32_t stride, int width, int height, int x, int y,
                   std::string_view text, const TextStyle& style);

}  // namespace korvo::render::vk
