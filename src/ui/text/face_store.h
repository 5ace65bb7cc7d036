// Inside the text part: a loaded face at one pixel size, with its own
// FreeType face (reading the same bytes), the HarfBuzz font that shapes
// over it and its glyph atlas. Kept until the fonts shut down.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/text/font_engine.h"
#include "ui/text/glyph_atlas.h"
#include "ui/text/shaper.h"

namespace vantrel::ui::text {

// Shaped runs by their text, so that laying out the same text again (every
// relayout of a page) does not shape it again: HarfBuzz applies each of
// Inter's many lookups to every glyph, a few hundred nanoseconds a
// character. Bounded: emptied when full.
struct ShapeCache {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Run {
    std::vector<ShapedGlyph> glyphs;
    int64_t advance = 0;
  };
  static constexpr size_t max_runs = 4096;
  static constexpr size_t max_run_bytes = 256;  // longer runs are shaped every time
  std::unordered_map<std::string, Run, Hash, std::equal_to<>> runs[2];  // by direction
};

struct SizedFace {
  FaceId face = no_face;
  int pixel_size = 0;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  FaceMetrics metrics;
  GlyphAtlas atlas;
  ShapeCache shape_cache;

  SizedFace(FaceId face_id, int size) : face(face_id), pixel_size(size), atlas(size) {}
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;
};

// The face at `pixel_size`, made on first use; null (logged) for an
// unknown face, a size out of range or when FreeType refuses the size.
SizedFace* sized_face(FaceId face, int pixel_size);

// The budget all atlases share.
AtlasBudget& atlas_budget();

// Logs, once per face and code point, that the face has no glyph for it.
void note_missing_glyph(FaceId face, char32_t code_point);

}  // namespace vantrel::ui::text
