// Font faces: loaded by path through the layer's file interface, found by
// family and nearest weight, measured per pixel size. Faces stay loaded
// until the layer shuts down. There is one style (normal), no synthetic
// bold and no fallback face: a code point the face lacks draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::ui {

enum class FontStyle { normal, italic };

// Loads the face at `path` (read through `file_interface()->load_file`)
// under `family` and `weight` (1-1000). False, with a log line, when the
// layer is not initialised, the file cannot be read or is no usable font,
// or the style is italic (the layer has normal faces only). `fallback` is
// accepted and has no effect: the layer never substitutes faces.
bool load_font_face(const std::string& path, const std::string& family, FontStyle style = FontStyle::normal,
                    int weight = 400, bool fallback = false, int face_index = 0);

}  // namespace vantrel::ui

namespace vantrel::ui::text {

// A loaded face, valid until `shutdown_fonts`.
using FaceId = int32_t;
inline constexpr FaceId no_face = -1;

// Sizes outside this range are refused by every operation that takes one:
// nothing larger fits an atlas page, nothing smaller has pixels.
inline constexpr int min_pixel_size = 1;
inline constexpr int max_pixel_size = 256;

// The face of `family` (compared without regard to case) whose weight is
// nearest `weight`; on a tie the lighter one for weights up to 500, the
// heavier above. `no_face` when no face has the family.
FaceId find_face(std::string_view family, int weight);

// Vertical metrics at one pixel size, in pixels. `ascender`, `descender`
// (positive, below the baseline) and `line_gap` are exact; the rounded ones
// and `line_height_normal` (their sum) are what browsers use for
// `line-height: normal` and the baseline: the typographic OS/2 values when
// the face asks for them (fsSelection bit 7), else hhea's.
struct FaceMetrics {
  int pixel_size = 0;
  float ascender = 0, descender = 0, line_gap = 0;
  int ascent = 0, descent = 0, rounded_line_gap = 0;
  int line_height_normal = 0;
};

// False for an unknown face or a size out of range.
bool face_metrics(FaceId face, int pixel_size, FaceMetrics& out);

// The family and weight the face was loaded with; empty for an unknown face.
std::string face_family(FaceId face);
int face_weight(FaceId face);

// Whether the face maps `code_point` to a glyph.
bool face_has_code_point(FaceId face, char32_t code_point);

// Frees every face with its sizes and releases every glyph atlas texture
// through the render interface installed now. Part of the layer's shutdown;
// safe to call at any time.
void shutdown_fonts();

// The total byte budget of all glyph atlases; past it, glyphs that need a
// new atlas page are not drawn (logged once). Reset by `shutdown_fonts`.
inline constexpr size_t default_atlas_budget = size_t{32} << 20;
void set_atlas_budget(size_t bytes);
size_t atlas_bytes_in_use();

}  // namespace vantrel::ui::text
