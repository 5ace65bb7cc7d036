// The textured quads of a shaped run, ready for CompileGeometry: one mesh
// per atlas page the run's glyphs lie on. Glyphs sit at whole pixels (the
// pen rounded), so atlas texels map one to one onto the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/text/font_engine.h"
#include "ui/text/shaper.h"
#include "ui/types.h"

namespace vantrel::ui::text {

// An atlas page: a face at a size and the page's number.
struct AtlasPage {
  FaceId face = no_face;
  int pixel_size = 0;
  uint32_t page = 0;
  bool operator==(const AtlasPage&) const = default;
};

struct GlyphMesh {
  AtlasPage page;
  // The page's texture when the mesh was made. A page that receives more
  // glyphs later is uploaded again under a new handle: fetch it with
  // `atlas_texture` when rendering.
  TextureHandle texture = 0;
  std::vector<Vertex> vertices;  // four per glyph
  std::vector<int> indices;      // six per glyph
};

// Appends the quads of `run` with its baseline starting at `pen` (pixels,
// y down), tinted with `colour`, to `meshes` (one mesh per page, reusing a
// mesh of the same page already in `meshes`). Glyphs without pixels, ones
// the face lacks and ones refused by the atlas budget add nothing.
void append_glyph_quads(const ShapedRun& run, Vector2f pen, Colour colour, std::vector<GlyphMesh>& meshes);

// The page's texture, uploaded first if glyphs were added since; 0 when the
// page is unknown or no render interface is installed.
TextureHandle atlas_texture(const AtlasPage& page);

}  // namespace vantrel::ui::text
