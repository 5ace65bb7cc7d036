/*
 * Draws elements in the order given and keeps their compiled meshes in each element's PaintCache
 * between calls. For each visible element it works out a scissor region and a snapped box, hashes
 * the inputs of its geometry, and rebuilds the meshes only when that hash differs from the stored
 * one. Vertices are relative to the snapped corner, which is passed as the translation when
 * drawing, so a move by whole pixels reuses the meshes. Layout must have placed the elements
 * beforehand, and the scissor state is carried from call to call by the caller.
 */
#include "ui/paint/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/dom/element.h"
#include "ui/layout/engine.h"
#include "ui/paint/geometry.h"
#include "ui/paint/textures.h"
#include "ui/text/glyph_quads.h"

namespace vantrel::ui::paint {

namespace {

// Mixes values in byte by byte, xor first and then multiply. It reads the raw bytes, so T must be
// trivially copyable, and 0.0f and -0.0f give different hashes.
struct Hasher {
  uint64_t value = 1469598103934665603ull;
  template <typename T>
  void add(const T& data) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &data, sizeof(T));
    for (unsigned char byte : bytes) value = (value ^ byte) * 1099511628211ull;
  }
};

// Snapped edges: each edge rounded on its own, so neighbours meet.
struct Snapped {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// An edge at 10.4 with a width of 20.3 ends at 30.7, so the box is painted from 10 to 31: 21
// pixels wide, though 20.3 alone rounds to 20. A neighbour starting at 30.7 also rounds to 31 and
// leaves no gap.
Snapped snap(const LayoutGeometry& g) {
  return {std::round(g.border_offset.x), std::round(g.border_offset.y),
          std::round(g.border_offset.x + g.border_size.x), std::round(g.border_offset.y + g.border_size.y)};
}

// The position enters only as the fraction lost by snapping: a box moved from 10.25 to 13.25 keeps
// its key. Whatever else build_box or build_text comes to read must be hashed here too, or old
// meshes stay in use.
uint64_t paint_key(const Element& element, const Snapped& box) {
  const LayoutGeometry& g = element.layout_geometry();
  const style::ComputedValues& values = element.computed();
  Hasher hash;
  hash.add(box.right - box.left);
  hash.add(box.bottom - box.top);
  hash.add(g.border_offset.x - box.left);
  hash.add(g.border_offset.y - box.top);
  hash.add(values.color);
  if (element.is_text()) {
    for (const layout::TextFragment& fragment : g.fragments) hash.add(fragment);
    hash.add(g.run.face);
    hash.add(g.run.pixel_size);
    hash.add(g.run.glyphs.size());
    return hash.value;
  }
  hash.add(values.background_color);
  for (int side = 0; side < 4; ++side) {
    hash.add(g.border[side]);
    hash.add(g.padding[side]);
    hash.add(values.border_color[side]);
  }
  // A picture that arrives or changes alters the key, which is what makes build_box run again and
  // add its quad.
  hash.add(g.paint.image);
  for (const layout::Rect& piece : g.inline_lines) hash.add(piece);
  return hash.value;
}

// The caller sets how the mesh is textured; only the handle is filled in here. Handle 0 means the
// compilation failed, so the cache never holds a mesh without a handle.
void compile(RenderInterface& render, Mesh& mesh, PaintCache& cache, CompiledMesh compiled) {
  if (mesh.empty()) return;
  compiled.handle = render.CompileGeometry(mesh.vertices, mesh.indices);
  if (compiled.handle != 0) cache.meshes.push_back(compiled);
}

// Sides are indexed 0 top, 1 right, 2 bottom, 3 left. The background goes into the mesh before the
// borders, so they lie over it.
void build_box(Element& element, const Snapped& box, RenderInterface& render) {
  const LayoutGeometry& g = element.layout_geometry();
  const style::ComputedValues& values = element.computed();
  PaintCache& cache = element.mutable_layout_geometry().paint;
  const float width = box.right - box.left, height = box.bottom - box.top;
  // Rounding keeps border edges on whole pixels: a width of 0.4 disappears, 0.5 becomes 1.
  const float top = std::round(g.border[0]), right = std::round(g.border[1]);
  const float bottom = std::round(g.border[2]), left = std::round(g.border[3]);
  const Colour* colours = values.border_color;
  Mesh flat;
  if (g.inline_lines.size() > 1) {
    // An inline box over several lines: a piece on each, the left border
    // on the first and the right one on the last.
    for (size_t i = 0; i < g.inline_lines.size(); ++i) {
      const layout::Rect& piece = g.inline_lines[i];
      const layout::Rect r{std::round(piece.left), std::round(piece.top), std::round(piece.right),
                           std::round(piece.bottom)};
      if (values.background_color.alpha > 0) add_quad(flat, r, premultiply(values.background_color));
      if (top > 0 && colours[0].alpha > 0) add_quad(flat, {r.left, r.top, r.right, r.top + top}, premultiply(colours[0]));
      if (bottom > 0 && colours[2].alpha > 0)
        add_quad(flat, {r.left, r.bottom - bottom, r.right, r.bottom}, premultiply(colours[2]));
      if (i == 0 && left > 0 && colours[3].alpha > 0)
        add_quad(flat, {r.left, r.top, r.left + left, r.bottom}, premultiply(colours[3]));
      if (i + 1 == g.inline_lines.size() && right > 0 && colours[1].alpha > 0)
        add_quad(flat, {r.right - right, r.top, r.right, r.bottom}, premultiply(colours[1]));
    }
    compile(render, flat, cache, {});
    return;
  }
  if (values.background_color.alpha > 0) add_quad(flat, {0, 0, width, height}, premultiply(values.background_color));
  if (top > 0 && colours[0].alpha > 0) add_quad(flat, {0, 0, width, top}, premultiply(colours[0]));
  if (bottom > 0 && colours[2].alpha > 0) add_quad(flat, {0, height - bottom, width, height}, premultiply(colours[2]));
  // The side borders run between the top and bottom ones, so a translucent corner is not blended
  // twice. At height 100 with 2 pixel borders, the left one covers 2 to 98.
  if (left > 0 && colours[3].alpha > 0) add_quad(flat, {0, top, left, height - bottom}, premultiply(colours[3]));
  if (right > 0 && colours[1].alpha > 0)
    add_quad(flat, {width - right, top, width, height - bottom}, premultiply(colours[1]));
  compile(render, flat, cache, {});
  // The picture needs a mesh of its own because it is drawn with a texture. It fills the box
  // inside border and padding: at width 100, border 2 and padding 5, from 7 to 93. White leaves
  // its colours as they are.
  if (element.tag_name() == "img" && cache.image != 0) {
    Mesh picture;
    add_quad(picture,
             {left + std::round(g.padding[3]), top + std::round(g.padding[0]), width - right - std::round(g.padding[1]),
              height - bottom - std::round(g.padding[2])},
             {255, 255, 255, 255});
    CompiledMesh compiled;
    compiled.textured_by_image = true;
    compile(render, picture, cache, compiled);
  }
}

// Copies the glyphs of each fragment out of the run and places them at the fragment's own pen,
// then compiles one mesh for each entry collected, tagged with its atlas page.
void build_text(Element& node, const Snapped& box, RenderInterface& render) {
  const LayoutGeometry& g = node.layout_geometry();
  PaintCache& cache = node.mutable_layout_geometry().paint;
  std::vector<text::GlyphMesh> meshes;
  text::ShapedRun piece;
  piece.face = g.run.face;
  piece.pixel_size = g.run.pixel_size;
  for (const layout::TextFragment& fragment : g.fragments) {
    // An empty range draws nothing, and one past the run's end would copy glyphs that do not
    // exist.
    if (fragment.glyph_end > g.run.glyphs.size() || fragment.glyph_begin >= fragment.glyph_end) continue;
    piece.glyphs.assign(g.run.glyphs.begin() + fragment.glyph_begin, g.run.glyphs.begin() + fragment.glyph_end);
    // The baseline and the run's start on whole pixels.
    const Vector2f pen{std::round(g.border_offset.x + fragment.x) - box.left,
                       std::round(g.border_offset.y + fragment.baseline) - box.top};
    text::append_glyph_quads(piece, pen, node.computed().color, meshes);
  }
  for (text::GlyphMesh& glyphs : meshes) {
    Mesh mesh{std::move(glyphs.vertices), std::move(glyphs.indices)};
    CompiledMesh compiled;
    compiled.page = glyphs.page;
    compile(render, mesh, cache, compiled);
  }
}

// The negated test also sends NaN to 0, so the result lies between 0 and `limit`. With a limit of
// 1920, 1e12 gives 1920, where converting it directly would be undefined.
int to_pixel(float value, int limit) {
  // Clamped in floating point before the conversion.
  if (!(value > 0)) return 0;
  return static_cast<int>(std::min(value, static_cast<float>(limit)));
}

}  // namespace

void paint_elements(const std::vector<Element*>& paint_order, RenderInterface& render, Vector2i context_size,
                    ScissorState& scissor) {
  for (Element* element : paint_order) {
    if (!element->in_document()) continue;
    LayoutGeometry& g = element->mutable_layout_geometry();
    if (!g.laid_out) continue;
    const layout::Rect& clip = g.clip;
    // Rounded outwards so partly covered pixels stay visible: a clip from 10.3 to 20.2 becomes 10
    // to 21.
    Rectanglei region{to_pixel(std::floor(clip.left), context_size.x), to_pixel(std::floor(clip.top), context_size.y),
                      to_pixel(std::ceil(clip.right), context_size.x), to_pixel(std::ceil(clip.bottom), context_size.y)};
    if (region.right <= region.left || region.bottom <= region.top) continue;
    const Snapped box = snap(g);
    // Skipped before the key is computed, so elements outside the context compile nothing.
    if (box.right < 0 || box.bottom < 0 || box.left > static_cast<float>(context_size.x) ||
        box.top > static_cast<float>(context_size.y))
      continue;
    const uint64_t key = paint_key(*element, box);
    if (!g.paint.valid || g.paint.key != key) {
      // The build functions append to the cache, so the old meshes have to go first.
      g.paint.release_meshes();
      if (element->is_text()) build_text(*element, box, render);
      else build_box(*element, box, render);
      g.paint.key = key;
      // Set even when no mesh came out, so an element with nothing to draw is not rebuilt on each
      // call.
      g.paint.valid = true;
    }
    if (g.paint.meshes.empty()) continue;
    // A region that covers the whole context cuts nothing, so the scissor is switched off for it.
    const bool whole = region == Rectanglei{0, 0, context_size.x, context_size.y};
    if (whole != !scissor.enabled) {
      scissor.enabled = !whole;
      render.EnableScissorRegion(scissor.enabled);
    }
    // The last region sent is remembered while the scissor is off, so switching it on again with
    // the same region relies on the render interface having kept it.
    if (scissor.enabled && !(region == scissor.region)) {
      scissor.region = region;
      render.SetScissorRegion(region);
    }
    for (const CompiledMesh& mesh : g.paint.meshes) {
      // Textures are looked up at drawing time, not stored in the mesh; 0 draws the flat quads.
      TextureHandle texture = 0;
      if (mesh.textured_by_image) texture = g.paint.image;
      else if (mesh.page.face != text::no_face) texture = text::atlas_texture(mesh.page);
      render.RenderGeometry(mesh.handle, {box.left, box.top}, texture);
    }
  }
}

}  // namespace vantrel::ui::paint
