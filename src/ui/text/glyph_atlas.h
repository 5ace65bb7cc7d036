// Glyph atlases of one face at one pixel size: glyphs rasterised by
// FreeType into square pages of premultiplied white (a, a, a, a), tinted by
// the vertex colour when drawn. Pages are added as glyphs arrive; each page
// is uploaded through GenerateTexture when it is first drawn after a change
// (replacing its previous texture) and released through ReleaseTexture.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/interfaces.h"

namespace vantrel::ui::text {

// The byte budget every atlas of the layer shares.
struct AtlasBudget {
  size_t limit = 0;
  size_t used = 0;
  bool refusal_logged = false;
};

// Where a rasterised glyph lies. A glyph without pixels (a space) or one
// that could not be placed has `drawn` false.
struct AtlasGlyph {
  bool drawn = false;
  uint32_t page = 0;
  int16_t left = 0, top = 0;  // bitmap offset from the pen, y up
  uint16_t x = 0, y = 0, width = 0, height = 0;
};

class GlyphAtlas {
 public:
  // The page side suits the size: small text does not take a large page.
  explicit GlyphAtlas(int pixel_size);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph, rasterised from `face` (already at this atlas's size) on
  // first use. The result stays valid until the atlas is released.
  const AtlasGlyph& glyph(FT_Face face, uint32_t glyph_index, AtlasBudget& budget);

  int page_side() const { return side_; }
  size_t page_count() const { return pages_.size(); }
  // The page's texture, uploaded again first when glyphs were added since
  // the last upload. 0 without a render interface or for an unknown page.
  TextureHandle texture(uint32_t page, RenderInterface* render);
  // The page's pixels, bytes R, G, B, A per pixel.
  const std::vector<uint8_t>* pixels(uint32_t page) const;

  // Releases every texture through `render` (when given) and frees the
  // pages, returning their bytes to the budget.
  void release(RenderInterface* render, AtlasBudget& budget);

 private:
  struct Page {
    std::vector<uint8_t> pixels;
    TextureHandle texture = 0;
    bool dirty = true;
    // Shelf packing: glyphs fill the current row left to right.
    int shelf_y = 0, shelf_height = 0, cursor_x = 0;
  };
  bool place(int width, int height, AtlasBudget& budget, uint32_t& page, int& x, int& y);

  int side_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::unordered_map<uint32_t, AtlasGlyph> glyphs_;
  bool oversize_logged_ = false;
};

}  // namespace vantrel::ui::text
