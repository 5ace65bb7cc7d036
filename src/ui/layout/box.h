// What layout keeps on each element: the box it gave it, where it sits
// relative to the box it was placed in, the text fragments of a text node,
// and the geometry painting compiled for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/text/glyph_quads.h"
#include "ui/text/shaper.h"
#include "ui/types.h"

namespace vantrel::ui {

class Element;

namespace layout {

// Float rectangle: left, top, right, bottom.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool contains(Vector2f p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool empty() const { return !(right > left && bottom > top); }
  bool operator==(const Rect&) const = default;
};

// One piece of a text node on one line: glyphs [glyph_begin, glyph_end)
// of the node's shaped run, at `x` and `baseline` relative to the node's
// border box.
struct TextFragment {
  uint32_t glyph_begin = 0, glyph_end = 0;
  float x = 0, baseline = 0, width = 0;
  bool operator==(const TextFragment&) const = default;
};

}  // namespace layout

namespace paint {

// Geometry compiled for one element, with what it was compiled from, so it
// is compiled again only when that changes. Released when it goes.
struct CompiledMesh {
  CompiledGeometryHandle handle = 0;
  text::AtlasPage page;  // glyph meshes: the atlas page whose texture they take
  bool textured_by_image = false;
};

struct PaintCache {
  PaintCache() = default;
  ~PaintCache();
  PaintCache(const PaintCache&) = delete;
  PaintCache& operator=(const PaintCache&) = delete;
  void release_meshes();

  std::vector<CompiledMesh> meshes;
  uint64_t key = 0;
  bool valid = false;
  // An `img`'s picture, loaded once for its source.
  std::string image_source;
  TextureHandle image = 0;
  Vector2i image_size;
  bool image_tried = false;
};

}  // namespace paint

// What layout writes; read by painting and hit testing.
struct LayoutGeometry {
  // Results, in context pixels after the ancestors' scroll offsets.
  Vector2f border_offset;
  Vector2f border_size;
  float client_left = 0;
  float client_width = 0;
  float scroll_top = 0;

  // Whether the last layout reached the element (false under display:
  // none, in a hidden document, or past the depth limit).
  bool laid_out = false;
  // The box this one's `position` is relative to (its border box, before
  // that box's scroll offset); null for the context.
  Element* placement_parent = nullptr;
  Vector2f position;
  float margin[4] = {0, 0, 0, 0};
  float border[4] = {0, 0, 0, 0};
  float padding[4] = {0, 0, 0, 0};
  // The width of the vertical scrollbar reserved inside the padding box.
  float scrollbar_width = 0;
  // The scrollbar: over its parent's scrolled content, so neither moved by
  // its scroll offset nor clipped by its overflow.
  bool over_parent_scroll = false;
  // An open select's drop-down: clipped by the context alone, since it
  // lies over everything.
  bool drop_down = false;
  // The content's height below the padding box's top, for scrolling.
  float scroll_height = 0;
  float max_scroll_top = 0;
  // Where painting and hit testing are clipped to (context pixels).
  layout::Rect clip;
  // The baseline of the last line inside, from the border box's top; < 0
  // when there is none.
  float last_baseline = -1;

  // Text nodes: the text after white-space processing, shaped in one run,
  // and its pieces on the lines.
  std::string shaped_text;
  text::ShapedRun run;
  float glyph_scale = 1;
  float ascent = 0, descent = 0, line_height = 0;
  // Where the run may break: the glyph index each piece ends at, with
  // whether a line may end there and whether one must.
  std::vector<uint32_t> piece_ends;
  std::vector<uint8_t> piece_flags;
  bool text_ends_with_space = false;
  std::vector<layout::TextFragment> fragments;

  // Caches of one layout pass. The last box layout's input and result:
  // the same input again (a flex line stretching what already has that
  // size) reuses them.
  uint32_t box_pass = 0;
  float box_input[4] = {0, 0, 0, 0};
  uint8_t box_input_flags = 0;
  bool box_cacheable = false;
  float result_margins[4] = {0, 0, 0, 0};
  uint8_t result_flags = 0;
  uint32_t intrinsic_pass = 0;
  float min_content = 0, max_content = 0;
  uint32_t absolute_pass = 0, absolute_serial = 0;
  Element* static_parent = nullptr;
  Vector2f static_position;
  int static_depth = 0;
  uint32_t text_pass = 0;
  bool text_after_space = false;
  // An inline element's box: the union of what it holds on the lines.
  layout::Rect inline_bounds;
  bool has_inline_bounds = false;
  // Its piece on each line, relative to its box (painted one by one).
  std::vector<layout::Rect> inline_lines;
  size_t inline_line = 0;

  paint::PaintCache paint;
};

}  // namespace vantrel::ui
