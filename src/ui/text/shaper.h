// Shaping: HarfBuzz turns a UTF-8 run of one face, size and direction into
// positioned glyphs, with the face's default features (kerning, ligatures,
// contextual forms), as browsers shape. Advances are unhinted and
// fractional, in 26.6 fixed point (1/64 px).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/text/font_engine.h"

namespace vantrel::ui::text {

enum class Direction { left_to_right, right_to_left };

struct ShapedGlyph {
  uint32_t glyph = 0;    // glyph index in the face; 0: the face lacks it
  uint32_t cluster = 0;  // byte offset in the run of the text it stands for
  int32_t advance = 0;   // 26.6
  int32_t x_offset = 0, y_offset = 0;  // 26.6, y up
};

// Glyphs in visual order (left to right on the screen).
struct ShapedRun {
  FaceId face = no_face;
  int pixel_size = 0;
  Direction direction = Direction::left_to_right;
  std::vector<ShapedGlyph> glyphs;
  int64_t advance = 0;  // sum of the glyphs' advances, 26.6
  float width() const { return static_cast<float>(advance) / 64.0f; }
};

// Invalid UTF-8 shapes as U+FFFD (one per maximal invalid sequence). A code
// point the face lacks gets glyph 0 with no advance and is logged once.
// False (with `out` empty) for an unknown face, a size out of range, or a
// run too long to shape (above `max_run_bytes`).
inline constexpr size_t max_run_bytes = size_t{16} << 20;
bool shape_run(FaceId face, int pixel_size, std::string_view utf8, ShapedRun& out,
               Direction direction = Direction::left_to_right);

}  // namespace vantrel::ui::text
