/*
 * Rasterises glyphs on first use and packs them into square pages in memory, which become textures
 * only when asked for. A cache miss renders the glyph through FreeType, reserves a spot on the
 * last page or a new one, copies the coverage in and marks the page dirty. The next texture
 * request for that page then uploads it whole. New pages draw on a byte budget the caller passes
 * in, and releasing the atlas gives those bytes back.
 */
#include "ui/text/glyph_atlas.h"

#include <algorithm>
#include <cstdlib>

#include "ui/ui.h"

namespace vantrel::ui::text {

namespace {

// One empty pixel around each glyph, so filtered sampling never picks up a
// neighbour.
constexpr int padding = 1;

// At four bytes per pixel a page costs 256 KiB, 1 MiB or 4 MiB of the budget for sides 256, 512
// and 1024.
int side_for(int pixel_size) {
  if (pixel_size <= 32) return 256;
  if (pixel_size <= 64) return 512;
  return 1024;
}

size_t page_bytes(int side) { return static_cast<size_t>(side) * static_cast<size_t>(side) * 4; }

}  // namespace

GlyphAtlas::GlyphAtlas(int pixel_size) : side_(side_for(pixel_size)) {}

GlyphAtlas::~GlyphAtlas() = default;

// Only the last page is tried; space left on earlier ones stays unused. A 10x12 glyph on a new
// page lands at (1, 1) and moves the cursor to 11, so the next starts at x 12 and column 11 stays
// empty.
bool GlyphAtlas::place(int width, int height, AtlasBudget& budget, uint32_t& page, int& x, int& y) {
  int need_w = width + padding, need_h = height + padding;
  if (need_w + padding > side_ || need_h + padding > side_) return false;
  if (!pages_.empty()) {
    Page& last = *pages_.back();
    // When the row is full, the next one starts below its tallest glyph.
    if (last.cursor_x + need_w + padding > side_) {
      last.shelf_y += last.shelf_height;
      last.shelf_height = 0;
      last.cursor_x = 0;
    }
    if (last.shelf_y + need_h + padding <= side_) {
      page = static_cast<uint32_t>(pages_.size() - 1);
      x = last.cursor_x + padding;
      y = last.shelf_y + padding;
      last.cursor_x += need_w;
      last.shelf_height = std::max(last.shelf_height, need_h);
      return true;
    }
  }
  size_t bytes = page_bytes(side_);
  // Checked before the page is allocated, so a refusal leaves both the budget and the pages
  // unchanged.
  if (budget.used + bytes > budget.limit) {
    if (!budget.refusal_logged) {
      budget.refusal_logged = true;
      logf(LogType::warning, "glyph atlases reached their budget of %llu bytes; further glyphs are not drawn",
           static_cast<unsigned long long>(budget.limit));
    }
    return false;
  }
  budget.used += bytes;
  auto fresh = std::make_unique<Page>();
  fresh->pixels.assign(bytes, 0);
  pages_.push_back(std::move(fresh));
  Page& added = *pages_.back();
  page = static_cast<uint32_t>(pages_.size() - 1);
  x = padding;
  y = padding;
  added.cursor_x = need_w;
  added.shelf_height = need_h;
  return true;
}

const AtlasGlyph& GlyphAtlas::glyph(FT_Face face, uint32_t glyph_index, AtlasBudget& budget) {
  auto found = glyphs_.find(glyph_index);
  if (found != glyphs_.end()) return found->second;
  // Inserted before rendering, so each early return below leaves an undrawn entry and the glyph is
  // not tried again until release. Map elements keep their address when the table grows, so
  // references handed out earlier stay valid.
  AtlasGlyph& entry = glyphs_[glyph_index];
  // Unhinted, like the advances: the outline scaled as drawn.
  if (face == nullptr || FT_Load_Glyph(face, glyph_index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return entry;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return entry;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return entry;
  int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
  uint32_t page = 0;
  int x = 0, y = 0;
  if (width + 2 * padding > side_ || height + 2 * padding > side_) {
    if (!oversize_logged_) {
      oversize_logged_ = true;
      logf(LogType::warning, "a glyph of %dx%d pixels does not fit an atlas page of %d; it is not drawn", width,
           height, side_);
    }
    return entry;
  }
  if (!place(width, height, budget, page, x, y)) return entry;
  Page& target = *pages_[page];
  int pitch = bitmap.pitch;
  for (int row = 0; row < height; ++row) {
    // A negative pitch means the rows are stored bottom first.
    const unsigned char* source =
        pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<ptrdiff_t>(height - 1 - row) * -pitch;
    uint8_t* out = target.pixels.data() + (static_cast<size_t>(y + row) * side_ + static_cast<size_t>(x)) * 4;
    for (int column = 0; column < width; ++column) {
      // One-bit rows keep the leftmost pixel in the highest bit: column 10 is bit 5 of byte 1.
      uint8_t coverage = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                             ? source[column]
                             : ((source[column >> 3] >> (7 - (column & 7))) & 1) != 0 ? 255 : 0;
      std::fill_n(out + column * 4, 4, coverage);
    }
  }
  target.dirty = true;
  entry.drawn = true;
  entry.page = page;
  entry.left = static_cast<int16_t>(std::clamp(face->glyph->bitmap_left, -32768, 32767));
  entry.top = static_cast<int16_t>(std::clamp(face->glyph->bitmap_top, -32768, 32767));
  entry.x = static_cast<uint16_t>(x);
  entry.y = static_cast<uint16_t>(y);
  entry.width = static_cast<uint16_t>(width);
  entry.height = static_cast<uint16_t>(height);
  return entry;
}

TextureHandle GlyphAtlas::texture(uint32_t page, RenderInterface* render) {
  if (page >= pages_.size() || render == nullptr) return 0;
  Page& entry = *pages_[page];
  // A handle of 0 also triggers an upload, so one that failed is tried again on the next call.
  if (entry.dirty || entry.texture == 0) {
    if (entry.texture != 0) render->ReleaseTexture(entry.texture);
    entry.texture = render->GenerateTexture(entry.pixels, Vector2i{side_, side_});
    entry.dirty = false;
  }
  return entry.texture;
}

const std::vector<uint8_t>* GlyphAtlas::pixels(uint32_t page) const {
  return page < pages_.size() ? &pages_[page]->pixels : nullptr;
}

void GlyphAtlas::release(RenderInterface* render, AtlasBudget& budget) {
  for (auto& page : pages_) {
    if (page->texture != 0 && render != nullptr) render->ReleaseTexture(page->texture);
    // Capped, because the unsigned count would wrap around if it went below zero.
    budget.used -= std::min(budget.used, page->pixels.size());
  }
  pages_.clear();
  // Entries hold page numbers, so they cannot outlive the pages.
  glyphs_.clear();
}

}  // namespace vantrel::ui::text
