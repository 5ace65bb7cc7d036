/*
 * Turns shaped glyphs into textured, tinted quads grouped by atlas page. A pen walks the run in
 * 26.6 units while each glyph is fetched from the atlas, which may rasterise it and dirty a page.
 * Textures are therefore fetched only after the whole run is placed, also for matching meshes left
 * by earlier runs, whose handles a new upload may have replaced.
 */
#include "ui/text/glyph_quads.h"

#include <cmath>

#include "ui/text/face_store.h"
#include "ui/ui.h"

namespace vantrel::ui::text {

namespace {

// The returned reference lasts only until the next mesh is added, as the vector may move its
// elements.
GlyphMesh& mesh_for(std::vector<GlyphMesh>& meshes, const AtlasPage& page, size_t glyphs) {
  for (GlyphMesh& mesh : meshes)
    if (mesh.page == page) return mesh;
  meshes.push_back(GlyphMesh{page, 0, {}, {}});
  meshes.back().vertices.reserve(glyphs * 4);
  meshes.back().indices.reserve(glyphs * 6);
  return meshes.back();
}

}  // namespace

void append_glyph_quads(const ShapedRun& run, Vector2f pen, Colour colour, std::vector<GlyphMesh>& meshes) {
  SizedFace* sized = sized_face(run.face, run.pixel_size);
  if (sized == nullptr) return;
  PremultipliedColour tint = premultiply(colour);
  float side = static_cast<float>(sized->atlas.page_side());
  int64_t pen_x = 0;  // 26.6, from the run's start
  for (const ShapedGlyph& shaped : run.glyphs) {
    int64_t at = pen_x;
    // The pen moves before any glyph is skipped, so a space still takes its width.
    pen_x += shaped.advance;
    if (shaped.glyph == 0) continue;
    const AtlasGlyph& glyph = sized->atlas.glyph(sized->ft, shaped.glyph, atlas_budget());
    if (!glyph.drawn) continue;
    // In double: a long run's pen is past where a float counts whole pixels.
    auto left = static_cast<float>(std::round(pen.x + static_cast<double>(at + shaped.x_offset) / 64.0) + glyph.left);
    // Offsets and the bitmap's top count upwards while the screen counts downwards, hence the
    // subtractions.
    auto top = static_cast<float>(std::round(pen.y - static_cast<double>(shaped.y_offset) / 64.0) - glyph.top);
    float right = left + glyph.width, bottom = top + glyph.height;
    float u0 = glyph.x / side, v0 = glyph.y / side;
    float u1 = (glyph.x + glyph.width) / side, v1 = (glyph.y + glyph.height) / side;
    GlyphMesh& mesh = mesh_for(meshes, AtlasPage{run.face, run.pixel_size, glyph.page}, run.glyphs.size());
    // Indices count from the vertices already in the mesh, since several runs can share it.
    int base = static_cast<int>(mesh.vertices.size());
    mesh.vertices.push_back(Vertex{{left, top}, tint, {u0, v0}});
    mesh.vertices.push_back(Vertex{{right, top}, tint, {u1, v0}});
    mesh.vertices.push_back(Vertex{{right, bottom}, tint, {u1, v1}});
    mesh.vertices.push_back(Vertex{{left, bottom}, tint, {u0, v1}});
    for (int index : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(base + index);
  }
  // Upload once the run's glyphs are all in their pages.
  for (GlyphMesh& mesh : meshes)
    if (mesh.page.face == run.face && mesh.page.pixel_size == run.pixel_size) mesh.texture = atlas_texture(mesh.page);
}

TextureHandle atlas_texture(const AtlasPage& page) {
  SizedFace* sized = sized_face(page.face, page.pixel_size);
  if (sized == nullptr) return 0;
  return sized->atlas.texture(page.page, render_interface());
}

}  // namespace vantrel::ui::text
