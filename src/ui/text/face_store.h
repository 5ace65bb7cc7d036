// Inside the text part: a loaded face at one pixel size, with its own
// FreeType face (reading the same bytes), the HarfBuzz font that shapes
// over it and its glyph atlas. Kept until the fonts shut down.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "ui/text/font_engine.h"
#include "ui/text/glyph_atlas.h"

namespace vantrel::ui::text {

struct SizedFace {
  FaceId face = no_face;
  int pixel_size = 0;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  FaceMetrics metrics;
  GlyphAtlas atlas;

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
