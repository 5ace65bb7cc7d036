// Inline formatting: text runs and atomic inline boxes broken into line
// boxes, on one baseline per line with half-leading, aligned by
// text-align. White space is processed per the white-space property.
#include <algorithm>
#include <cmath>

#include "ui/layout/engine.h"
#include "ui/text/line_break.h"

namespace vantrel::ui::layout {

using style::Display;
using style::WhiteSpace;

namespace {

// Bits kept in piece_flags by prepare_text and read by add_text. kMayBreak turns into break_after
// on the text piece, kMustBreak adds a line_break piece behind it. A piece with neither bit stays
// joined to whatever follows it.
constexpr uint8_t kMayBreak = 1, kMustBreak = 2;

// Metrics at the real font size, next to the whole pixel size that glyphs are shaped at. Anything
// measured from shaped glyphs has to be multiplied by scale before it can be compared with the
// other fields.
struct FontMetricsPx {
  text::FaceId face = text::no_face;
  int pixel_size = 0;
  float scale = 1;
  float ascent = 0, descent = 0, line_normal = 0;
};

FontMetricsPx font_metrics_of(const style::ComputedValues& values) {
  FontMetricsPx out;
  const float size = std::clamp(sane(values.font_size), 0.0f, static_cast<float>(text::max_pixel_size));
  out.pixel_size = std::clamp(static_cast<int>(std::lround(size)), text::min_pixel_size, text::max_pixel_size);
  // Shaping takes whole pixels, so the remainder goes into scale: a 13.5px font that rounds to
  // pixel_size 14 gets 13.5 / 14, about 0.964. Sizes under the minimum are shaped at the minimum
  // and scaled down.
  out.scale = size / static_cast<float>(out.pixel_size);
  out.face = text::find_face(values.font_family, values.font_weight);
  text::FaceMetrics metrics;
  if (out.face != text::no_face && text::face_metrics(out.face, out.pixel_size, metrics)) {
    // With no scaling the face's ready-made metrics are used. Otherwise the raw ones are scaled
    // and then rounded, so ascent and descent are whole pixels either way.
    if (out.scale == 1.0f) {
      out.ascent = static_cast<float>(metrics.ascent);
      out.descent = static_cast<float>(metrics.descent);
      out.line_normal = static_cast<float>(metrics.line_height_normal);
    } else {
      out.ascent = std::round(metrics.ascender * out.scale);
      out.descent = std::round(metrics.descender * out.scale);
      out.line_normal = out.ascent + out.descent + std::round(metrics.line_gap * out.scale);
    }
  } else {
    // Clearing the face also covers a face that was found but gave no metrics, and makes
    // prepare_text skip shaping. Lines still get a height: at 16px the ascent is 13, the descent 3
    // and the normal line height 16.
    out.face = text::no_face;
    out.ascent = std::round(size * 0.8f);
    out.descent = std::round(size * 0.2f);
    out.line_normal = out.ascent + out.descent;
  }
  return out;
}

// A plain number multiplies the element's own font size, so 1.5 at 16px gives 24. Negative results
// become 0, and every other kind falls back to the font's normal line height.
float line_height_of(const style::ComputedValues& values, const FontMetricsPx& font) {
  switch (values.line_height.kind) {
    case style::LineHeight::Kind::number:
      return std::max(0.0f, sane(values.line_height.value * sane(values.font_size)));
    case style::LineHeight::Kind::px: return std::max(0.0f, sane(values.line_height.value));
    default: return font.line_normal;
  }
}

bool is_collapsible_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// White-space processing, shaping and break opportunities of a text node,
// kept in its geometry for the pass.
void prepare_text(Element& node, bool after_space) {
  LayoutGeometry& g = node.mutable_layout_geometry();
  const style::ComputedValues& values = node.computed();
  const WhiteSpace white_space = values.white_space;
  const std::string& source = node.text();
  // Glyph clusters are byte offsets into this string, not into the node's source text, so it has
  // to stay unchanged for as long as the run is used.
  std::string& out = g.shaped_text;
  out.clear();
  // Offsets in out where a newline stood. The newline itself is not stored, so "a\n\nb" gives the
  // text "ab" and the offsets 1 and 1.
  std::vector<size_t> forced;
  if (white_space == WhiteSpace::pre_wrap) {
    for (char c : source) {
      // Dropping the carriage return makes "\r\n" count as one break.
      if (c == '\r') continue;
      if (c == '\n') forced.push_back(out.size());
      else out.push_back(c == '\t' || c == '\f' ? ' ' : c);
    }
  } else {
    // Starting from the state of the preceding content lets spaces collapse across nodes: "a "
    // followed by " b" comes out as "a " and "b".
    bool space = after_space;
    for (char c : source) {
      if (is_collapsible_space(c)) {
        if (!space) out.push_back(' ');
        space = true;
      } else {
        out.push_back(c);
        space = false;
      }
    }
  }
  // A node that collapsed to nothing passes on the state it was given, so the text after it still
  // knows whether a space came before.
  g.text_ends_with_space = out.empty() ? after_space : out.back() == ' ';

  const FontMetricsPx font = font_metrics_of(values);
  g.glyph_scale = font.scale;
  g.ascent = font.ascent;
  g.descent = font.descent;
  g.line_height = line_height_of(values, font);
  text::ShapedRun& run = g.run;
  run = {};
  run.face = font.face;
  run.pixel_size = font.pixel_size;
  // Each segment between forced breaks is shaped on its own.
  size_t start = 0;
  // There is one more segment than there are forced breaks. Empty segments, and those that fail to
  // shape, add no glyphs, but their breaks are still recorded below.
  for (size_t segment = 0; segment <= forced.size(); ++segment) {
    const size_t stop = segment < forced.size() ? forced[segment] : out.size();
    if (stop > start && font.face != text::no_face) {
      text::ShapedRun part;
      if (text::shape_run(font.face, font.pixel_size, std::string_view(out).substr(start, stop - start), part)) {
        for (text::ShapedGlyph glyph : part.glyphs) {
          // Shaping counts clusters from the start of the segment, so they are moved to offsets in
          // the whole text: in "ab\ncd" the "c" goes from 0 to 2.
          glyph.cluster += static_cast<uint32_t>(start);
          run.glyphs.push_back(glyph);
        }
        run.advance += part.advance;
      }
    }
    start = stop;
  }

  std::vector<size_t> breaks;
  // Under nowrap the list stays empty and the text becomes a single piece. For pre_wrap the
  // newlines are already gone from out, so its hard breaks come from forced alone.
  if (white_space != WhiteSpace::nowrap) text::find_line_breaks(out, breaks);
  // Boundaries in byte order; a forced one ends its piece with kMustBreak.
  g.piece_ends.clear();
  g.piece_flags.clear();
  // Two ascending lists are merged with one cursor each. The glyph cursor turns a byte offset into
  // the index of the first glyph at or after it, and it only moves forward, which relies on
  // clusters not decreasing.
  size_t glyph = 0, b = 0, f = 0;
  const size_t glyph_count = run.glyphs.size();
  while (b < breaks.size() || f < forced.size()) {
    const bool take_forced = f < forced.size() && (b >= breaks.size() || forced[f] <= breaks[b]);
    const size_t offset = take_forced ? forced[f] : breaks[b];
    while (glyph < glyph_count && run.glyphs[glyph].cluster < offset) ++glyph;
    if (take_forced) {
      // Where both lists name the same offset the forced break wins. The soft one is consumed with
      // it, or it would add a second boundary there.
      if (b < breaks.size() && breaks[b] == offset) ++b;
      ++f;
      // This is pushed even when no glyph lies before it. The resulting empty piece and its line
      // break are what give a blank line its height.
      g.piece_ends.push_back(static_cast<uint32_t>(glyph));
      g.piece_flags.push_back(kMustBreak);
    } else {
      ++b;
      // A soft break before the first glyph would make an empty piece, and one at the very end is
      // left to the closing piece below.
      if (glyph == 0 || glyph == glyph_count) continue;
      g.piece_ends.push_back(static_cast<uint32_t>(glyph));
      g.piece_flags.push_back(kMayBreak);
    }
  }
  if (glyph_count > 0 && (g.piece_ends.empty() || g.piece_ends.back() != glyph_count || g.piece_flags.back() != kMustBreak)) {
    g.piece_ends.push_back(static_cast<uint32_t>(glyph_count));
    // The closing piece allows a break only if the text ends in a space. Without one, "foo"
    // followed by an inline box holding "bar" stays together as one unbreakable group.
    g.piece_flags.push_back(white_space != WhiteSpace::nowrap && g.text_ends_with_space ? kMayBreak : 0);
  }
}

// Unit of line filling. For text, the glyph range is half-open and indexes the node's run.
// trailing is the part of width taken by spaces at the end, which may hang past the line's edge.
// min_width differs from width only for atoms being measured.
struct Piece {
  // An edge is an inline box's start or end: its margin, border and
  // padding on that side.
  enum class Kind : uint8_t { text, atom, line_break, edge };
  Kind kind = Kind::text;
  Element* node = nullptr;
  uint32_t glyph_begin = 0, glyph_end = 0;
  float width = 0, min_width = 0, trailing = 0;
  bool break_after = false;
  bool opening = false;
};

// Advances are in 64ths of a pixel and are summed as integers before the division, so long pieces
// gather no rounding error. Advances of 640 and 320 give 15px at scale 1.
float glyph_width(const LayoutGeometry& g, uint32_t begin, uint32_t end) {
  int64_t advance = 0;
  for (uint32_t i = begin; i < end; ++i) advance += g.run.glyphs[i].advance;
  return static_cast<float>(advance) / 64.0f * g.glyph_scale;
}

// Walks back from the end and stops at the first glyph that is not a space. A piece made only of
// spaces is therefore all trailing.
float trailing_space_width(const LayoutGeometry& g, uint32_t begin, uint32_t end) {
  int64_t advance = 0;
  for (uint32_t i = end; i > begin; --i) {
    const text::ShapedGlyph& glyph = g.run.glyphs[i - 1];
    if (glyph.cluster >= g.shaped_text.size() || g.shaped_text[glyph.cluster] != ' ') break;
    advance += glyph.advance;
  }
  return static_cast<float>(advance) / 64.0f * g.glyph_scale;
}

// An img counts as atomic even with display inline, because it has a size of its own and no inline
// content to flow.
bool is_atomic(const Element& element) {
  const style::ComputedValues& values = element.computed();
  return values.display != Display::inline_ || element.tag_name() == "img";
}

// Flattens a range of the container's children into one list of pieces in document order. With
// measure set it only finds widths: atoms are not laid out, and neither absolute boxes nor text
// nodes are recorded.
class Collector {
 public:
  Collector(Engine& engine, Element& container, float width, Vector2f origin, bool measure)
      : engine_(engine), container_(container), width_(width), origin_(origin), measure_(measure) {}

  // Walks the tree with an explicit stack instead of recursion. Each inline box entered puts out
  // an opening edge, and its closing edge follows when its frame runs out of children. The
  // container gets neither.
  void collect(size_t begin, size_t end, int depth) {
    struct Frame {
      Element* parent;
      size_t next, end;
      int depth;
    };
    std::vector<Frame> stack{{&container_, begin, end, depth}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.end) {
        if (frame.parent != &container_) add_edge(*frame.parent, false);
        stack.pop_back();
        continue;
      }
      // The child index is advanced here, while the frame reference is still valid. The push at
      // the end of the loop can move the stack's storage, so the frame must not be touched after
      // it.
      Element& node = *frame.parent->child(frame.next++);
      const int node_depth = frame.depth;
      if (node.is_text()) {
        add_text(node);
        continue;
      }
      const style::ComputedValues& values = node.computed();
      if (skipped_in_flow(node)) continue;
      if (is_absolute(values)) {
        // An absolute box takes no room and makes no piece. The count of pieces so far marks the
        // spot its static position is later worked out from.
        if (!measure_) absolutes_.push_back({&node, pieces_.size(), node_depth});
        continue;
      }
      if (node.tag_name() == "br") {
        node.mutable_layout_geometry().laid_out = true;
        node.mutable_layout_geometry().placement_parent = &container_;
        Piece piece;
        piece.kind = Piece::Kind::line_break;
        piece.node = &node;
        pieces_.push_back(piece);
        // Makes collapsible spaces at the start of the next line disappear, as at the start of the
        // run.
        after_space_ = true;
        continue;
      }
      if (is_atomic(node)) {
        add_atom(node, node_depth);
        continue;
      }
      if (engine_.too_deep(node, node_depth)) continue;
      LayoutGeometry& g = node.mutable_layout_geometry();
      g.laid_out = true;
      // Bounds and line rectangles are rebuilt by unite, which only ever grows them, so leftovers
      // from an earlier layout have to go first.
      g.has_inline_bounds = false;
      g.inline_lines.clear();
      g.placement_parent = &container_;
      // Must come before add_edge, which reads the margin, border and padding set here.
      engine_.resolve_edges(node, width_);
      const FontMetricsPx font = font_metrics_of(values);
      g.ascent = font.ascent;
      g.descent = font.descent;
      inlines_.push_back(&node);
      add_edge(node, true);
      stack.push_back({&node, 0, node.child_count(), node_depth + 1});
    }
  }

  std::vector<Piece>& pieces() { return pieces_; }
  const std::vector<Element*>& inlines() const { return inlines_; }
  const std::vector<Element*>& texts() const { return texts_; }
  // Absolute boxes met in the run, with the number of pieces before them.
  struct Absolute {
    Element* element;
    size_t pieces_before;
    int depth;
  };
  const std::vector<Absolute>& absolutes() const { return absolutes_; }

 private:
  void add_text(Element& node) {
    LayoutGeometry& g = node.mutable_layout_geometry();
    // The prepared text can serve both measuring and layout within a pass. It is redone when the
    // preceding space state differs, since that decides whether a leading space survives.
    if (g.text_pass != engine_.pass() || g.text_after_space != after_space_) {
      prepare_text(node, after_space_);
      g.text_pass = engine_.pass();
      g.text_after_space = after_space_;
    }
    after_space_ = g.text_ends_with_space;
    if (!measure_) {
      g.fragments.clear();
      texts_.push_back(&node);
    }
    uint32_t begin = 0;
    for (size_t i = 0; i < g.piece_ends.size(); ++i) {
      Piece piece;
      piece.node = &node;
      piece.glyph_begin = begin;
      piece.glyph_end = g.piece_ends[i];
      piece.width = piece.min_width = glyph_width(g, begin, piece.glyph_end);
      piece.trailing = trailing_space_width(g, begin, piece.glyph_end);
      piece.break_after = (g.piece_flags[i] & kMayBreak) != 0;
      pieces_.push_back(piece);
      // The break becomes a piece of its own that points at the text node, which is how placement
      // tells it from a br element.
      if (g.piece_flags[i] & kMustBreak) {
        Piece line_break;
        line_break.kind = Piece::Kind::line_break;
        line_break.node = &node;
        pieces_.push_back(line_break);
      }
      begin = piece.glyph_end;
    }
  }

  // Edges stick to the content beside them: no break after an opening
  // one, and a closing one takes over the break after the content.
  void add_edge(Element& node, bool opening) {
    const LayoutGeometry& g = node.layout_geometry();
    Piece piece;
    piece.kind = Piece::Kind::edge;
    piece.node = &node;
    piece.opening = opening;
    piece.width = piece.min_width =
        opening ? g.margin[3] + g.border[3] + g.padding[3] : g.padding[1] + g.border[1] + g.margin[1];
    if (!opening && !pieces_.empty()) {
      // In "foo " followed by a closing edge, the break moves from the text to the edge, so the
      // right padding cannot wrap to the next line on its own. Nested closing edges hand it on
      // outwards in the same way.
      piece.break_after = pieces_.back().break_after;
      pieces_.back().break_after = false;
    }
    pieces_.push_back(piece);
  }

  void add_atom(Element& node, int depth) {
    // A line may break on either side of an atom even without a space. Clearing after_space_ next
    // keeps a space that directly follows the atom.
    if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::text) pieces_.back().break_after = true;
    after_space_ = false;
    Piece piece;
    piece.kind = Piece::Kind::atom;
    piece.node = &node;
    piece.break_after = true;
    const style::ComputedValues& values = node.computed();
    LayoutGeometry& g = node.mutable_layout_geometry();
    const bool image = node.tag_name() == "img";
    // While measuring, an atom can shrink, so its narrowest and widest widths are kept apart.
    // Images skip this because their size is already known.
    if (measure_ && !image) {
      Intrinsic sizes = engine_.intrinsic_widths(node, width_, depth);
      const float margins = node.layout_geometry().margin[3] + node.layout_geometry().margin[1];
      piece.width = sizes.max + margins;
      piece.min_width = sizes.min + margins;
      pieces_.push_back(piece);
      return;
    }
    engine_.resolve_edges(node, width_);
    BoxInput input;
    input.containing_width = width_;
    input.independent = true;
    if (image) {
      const Vector2f size = replaced_content_size(node, width_);
      input.border_width = size.x + edges_x(g);
      input.border_height = size.y + edges_y(g);
    } else if (!definite_length(values.width, width_)) {
      Intrinsic sizes = engine_.intrinsic_widths(node, width_, depth);
      // Edges are resolved against width_ again after the intrinsic call, so the margins read next
      // belong to this width.
      engine_.resolve_edges(node, width_);
      const float room = width_ - g.margin[3] - g.margin[1];
      // Shrink-to-fit: take the room there is, but no less than the minimum and no more than the
      // maximum. With room 180 and a minimum of 50, a maximum of 300 gives 180 and a maximum of
      // 120 gives 120. A minimum of 220 overflows at 220.
      input.border_width = std::min(std::max(sizes.min, room), sizes.max);
    }
    if (measure_) {
      // Only images get here while measuring, so border_width has been set.
      piece.width = piece.min_width = *input.border_width + g.margin[3] + g.margin[1];
      pieces_.push_back(piece);
      return;
    }
    engine_.layout_box(node, input, depth);
    g.placement_parent = &container_;
    piece.width = piece.min_width = g.margin[3] + g.border_size.x + g.margin[1];
    pieces_.push_back(piece);
  }

  Engine& engine_;
  Element& container_;
  float width_;
  Vector2f origin_;
  bool measure_;
  bool after_space_ = true;
  std::vector<Piece> pieces_;
  std::vector<Element*> inlines_;
  std::vector<Element*> texts_;
  std::vector<Absolute> absolutes_;
};

// The extent above and below the baseline an atomic inline takes.
void atom_extent(const Element& atom, float& above, float& below) {
  const LayoutGeometry& g = atom.layout_geometry();
  const float outer = g.margin[0] + g.border_size.y + g.margin[2];
  // Without a usable baseline the bottom margin edge sits on the line's baseline and below is 0.
  // With margins of 2, a height of 20 and a last baseline at 15, outer is 24, above is 17 and
  // below is 7.
  const bool own_baseline = g.last_baseline >= 0 && !clips_overflow(atom.computed()) && atom.tag_name() != "img";
  above = own_baseline ? g.margin[0] + g.last_baseline : outer;
  below = outer - above;
}

// Grows both the rectangle for this line and the bounds over all lines. A new rectangle starts
// whenever the line number changes, so the boxes of one line have to arrive together.
void unite(LayoutGeometry& g, const Rect& box, size_t line) {
  if (g.inline_lines.empty() || g.inline_line != line) {
    g.inline_lines.push_back(box);
    g.inline_line = line;
  } else {
    Rect& piece = g.inline_lines.back();
    piece = {std::min(piece.left, box.left), std::min(piece.top, box.top), std::max(piece.right, box.right),
             std::max(piece.bottom, box.bottom)};
  }
  if (!g.has_inline_bounds) {
    g.inline_bounds = box;
    g.has_inline_bounds = true;
    return;
  }
  g.inline_bounds.left = std::min(g.inline_bounds.left, box.left);
  g.inline_bounds.top = std::min(g.inline_bounds.top, box.top);
  g.inline_bounds.right = std::max(g.inline_bounds.right, box.right);
  g.inline_bounds.bottom = std::max(g.inline_bounds.bottom, box.bottom);
}

}  // namespace

// Collects pieces, fills lines and places each piece, then finishes in a fixed order: static
// positions, relative offsets, and last the text and inline boxes. Up to that last step
// coordinates include origin, and the offsets have to be added before fragments and line
// rectangles are made relative to their own boxes. Without any pieces no line is made.
InlineResult Engine::layout_inline_run(Element& container, size_t begin, size_t end, float width, Vector2f origin,
                                       int depth) {
  Collector collector(*this, container, width, origin, false);
  collector.collect(begin, end, depth);
  std::vector<Piece>& pieces = collector.pieces();
  InlineResult result;
  if (pieces.empty()) {
    for (const auto& absolute : collector.absolutes())
      defer_absolute(*absolute.element, container, origin, absolute.depth);
    return result;
  }
  // Where each piece ended up: its line's top and bottom, and its right.
  struct Placed {
    float top = 0, bottom = 0, right = 0;
  };
  std::vector<Placed> placed(pieces.size());

  const style::ComputedValues& container_values = container.computed();
  const FontMetricsPx strut_font = font_metrics_of(container_values);
  const float strut_height = line_height_of(container_values, strut_font);
  // The strut gives every line at least the container's own font and line height. Leading is split
  // evenly: ascent 12, descent 4 and line height 24 leave 8, so above is 16 and below is 8.
  // Leading may be negative, and then both sides shrink.
  const float strut_above = strut_font.ascent + (strut_height - strut_font.ascent - strut_font.descent) / 2;
  const float strut_below = strut_height - strut_above;
  const float align = container_values.text_align == style::TextAlign::center  ? 0.5f
                      : container_values.text_align == style::TextAlign::right ? 1.0f
                                                                               : 0.0f;
  float y = 0;
  size_t i = 0, line_number = 0;
  const size_t count = pieces.size();
  for (; i < count; ++line_number) {
    // Greedy filling: whole groups (pieces up to a break opportunity).
    const size_t line_begin = i;
    float x = 0;
    while (i < count) {
      if (pieces[i].kind == Piece::Kind::line_break) {
        // The break belongs to the line it ends, so even a line holding nothing else has a piece
        // and gets the strut's height.
        ++i;
        break;
      }
      size_t group_end = i;
      float group_width = 0;
      while (group_end < count && pieces[group_end].kind != Piece::Kind::line_break) {
        group_width += pieces[group_end].width;
        if (pieces[group_end++].break_after) break;
      }
      const float trailing = pieces[group_end - 1].trailing;
      // The first group is taken however wide it is, otherwise the loop would never advance.
      // Trailing spaces don't count: at width 100 with x at 60, a group of 42 with 4 trailing
      // fits, as 98. The small tolerance absorbs float rounding.
      if (i > line_begin && x + group_width - trailing > width + 0.01f) break;
      x += group_width;
      i = group_end;
    }
    const size_t line_end = i;
    // The last piece's trailing spaces hang.
    size_t last = line_end;
    while (last > line_begin && pieces[last - 1].kind == Piece::Kind::line_break) --last;
    const float line_width = x - (last > line_begin ? pieces[last - 1].trailing : 0);
    // A line of 98 in a width of 100 is shifted by 1 when centred and by 2 when right-aligned. One
    // that is too wide stays at the left and overflows to the right.
    const float shift = std::max(0.0f, (width - line_width) * align);

    // The two extents grow separately, so a tall atom and a text with deep leading can each set
    // one side of the line. Edges add nothing: vertical padding and borders don't make a line
    // taller.
    float above = strut_above, below = strut_below;
    for (size_t p = line_begin; p < line_end; ++p) {
      const Piece& piece = pieces[p];
      if (piece.kind == Piece::Kind::text) {
        const LayoutGeometry& g = piece.node->layout_geometry();
        const float top = g.ascent + (g.line_height - g.ascent - g.descent) / 2;
        above = std::max(above, top);
        below = std::max(below, g.line_height - top);
      } else if (piece.kind == Piece::Kind::atom) {
        float atom_above = 0, atom_below = 0;
        atom_extent(*piece.node, atom_above, atom_below);
        above = std::max(above, atom_above);
        below = std::max(below, atom_below);
      }
    }
    const float baseline = y + above;
    // Inline boxes from `from` up take [left, right) on this line, with
    // their own content area, padding and border vertically.
    auto unite_up = [&](Element* from, float left, float right) {
      for (Element* up = from; up != nullptr && up != &container; up = up->parent_node()) {
        LayoutGeometry& ug = up->mutable_layout_geometry();
        unite(ug,
              {left, origin.y + baseline - ug.ascent - ug.padding[0] - ug.border[0], right,
               origin.y + baseline + ug.descent + ug.padding[2] + ug.border[2]},
              line_number);
      }
    };
    float pen = shift;
    for (size_t p = line_begin; p < line_end; ++p) {
      Piece& piece = pieces[p];
      if (piece.kind == Piece::Kind::text) {
        LayoutGeometry& g = piece.node->mutable_layout_geometry();
        // Hanging spaces are left out of the fragment and of the boxes around it, though the pen
        // still moves by the full width.
        const float drawn = p + 1 == last ? piece.width - piece.trailing : piece.width;
        if (piece.glyph_end > piece.glyph_begin) {
          g.fragments.push_back({piece.glyph_begin, piece.glyph_end, origin.x + pen, origin.y + baseline, drawn});
          unite_up(piece.node->parent_node(), origin.x + pen, origin.x + pen + drawn);
        }
      } else if (piece.kind == Piece::Kind::atom) {
        LayoutGeometry& g = piece.node->mutable_layout_geometry();
        float atom_above = 0, atom_below = 0;
        atom_extent(*piece.node, atom_above, atom_below);
        const Vector2f relative = relative_offset(*piece.node, width, std::nullopt);
        // Adding the top margin back to the extent gives the border box's top. In the case of
        // above 17 and margin 2 it lies 15 over the baseline, so the atom's own baseline meets the
        // line's. The relative offset moves only the atom, not the pen.
        g.position = {origin.x + pen + g.margin[3] + relative.x,
                      origin.y + baseline - atom_above + g.margin[0] + relative.y};
        unite_up(piece.node->parent_node(), g.position.x, g.position.x + g.border_size.x);
      } else if (piece.kind == Piece::Kind::edge) {
        const LayoutGeometry& g = piece.node->layout_geometry();
        // A rectangle without width at the outer border edge is enough to stretch the box over its
        // padding and border while leaving its margin out. It also gives an inline box without
        // content its bounds.
        const float edge = piece.opening ? origin.x + pen + g.margin[3] : origin.x + pen + piece.width - g.margin[1];
        unite_up(piece.node, edge, edge);
      } else {
        LayoutGeometry& g = piece.node->mutable_layout_geometry();
        if (!piece.node->is_text()) g.position = {origin.x + pen, origin.y + y};
      }
      pen += piece.width;
      // Kept relative to the run's top left. Every piece falls on some line, so all entries are
      // filled before the static positions read them.
      placed[p] = {y, y + above + below, pen};
    }
    result.last_baseline = baseline;
    y += above + below;
  }
  // Static positions: a block-level box goes below the line before it, an
  // inline-level one where the line had reached.
  for (const auto& absolute : collector.absolutes()) {
    Vector2f at = origin;
    // A box with no pieces before it stays at the run's origin.
    if (absolute.pieces_before > 0) {
      const Placed& before = placed[absolute.pieces_before - 1];
      const style::Display display = absolute.element->computed().display;
      const bool block_level = display == Display::block || display == Display::flex;
      at = block_level ? Vector2f{origin.x, origin.y + before.bottom}
                       : Vector2f{origin.x + before.right, origin.y + before.top};
    }
    defer_absolute(*absolute.element, container, at, absolute.depth);
  }
  result.height = y;
  result.has_lines = true;

  // Relatively positioned inline boxes move with what they hold.
  for (Element* inline_box : collector.inlines()) {
    const Vector2f offset = relative_offset(*inline_box, width, std::nullopt);
    // Boxes are visited one by one, so content inside two nested relative boxes is moved by both
    // offsets.
    if (offset.x == 0 && offset.y == 0) continue;
    std::vector<Element*> pending{inline_box};
    while (!pending.empty()) {
      Element* element = pending.back();
      pending.pop_back();
      LayoutGeometry& g = element->mutable_layout_geometry();
      if (element->is_text()) {
        for (TextFragment& fragment : g.fragments) {
          fragment.x += offset.x;
          fragment.baseline += offset.y;
        }
        continue;
      }
      // Absolute descendants were handed to defer_absolute and don't move with the line content.
      if (!g.laid_out || (element != inline_box && is_absolute(element->computed()))) continue;
      // The walk stops at an atom: its own position moves and its contents are left alone.
      if (element != inline_box && is_atomic(*element)) {
        g.position.x += offset.x;
        g.position.y += offset.y;
        continue;
      }
      g.inline_bounds.left += offset.x;
      g.inline_bounds.right += offset.x;
      g.inline_bounds.top += offset.y;
      g.inline_bounds.bottom += offset.y;
      for (Rect& piece : g.inline_lines) piece = {piece.left + offset.x, piece.top + offset.y,
                                                  piece.right + offset.x, piece.bottom + offset.y};
      for (const auto& child : element->children()) pending.push_back(child.get());
    }
  }
  // Text nodes take the union of their fragments; fragments become
  // relative to it.
  for (Element* node : collector.texts()) {
    LayoutGeometry& g = node->mutable_layout_geometry();
    if (g.fragments.empty()) {
      // A node that ended up with no glyphs, such as collapsed white space, has no box, and
      // hit_test passes over it.
      g.laid_out = false;
      continue;
    }
    // Fragments at 60 to 100 on one line and 0 to 30 on the next give a box from 0 to 100, and
    // their x values become 60 and 0. The box has to be complete before the loop that subtracts
    // it.
    Rect box{g.fragments[0].x, g.fragments[0].baseline - g.ascent, g.fragments[0].x + g.fragments[0].width,
             g.fragments[0].baseline + g.descent};
    for (const TextFragment& fragment : g.fragments) {
      box.left = std::min(box.left, fragment.x);
      box.right = std::max(box.right, fragment.x + fragment.width);
      box.top = std::min(box.top, fragment.baseline - g.ascent);
      box.bottom = std::max(box.bottom, fragment.baseline + g.descent);
    }
    for (TextFragment& fragment : g.fragments) {
      fragment.x -= box.left;
      fragment.baseline -= box.top;
    }
    g.laid_out = true;
    g.placement_parent = &container;
    g.position = {box.left, box.top};
    g.border_size = {box.right - box.left, box.bottom - box.top};
  }
  for (Element* inline_box : collector.inlines()) {
    LayoutGeometry& g = inline_box->mutable_layout_geometry();
    if (g.has_inline_bounds) {
      g.position = {g.inline_bounds.left, g.inline_bounds.top};
      // The line rectangles become relative to the box's new position, as the text fragments did.
      for (Rect& piece : g.inline_lines)
        piece = {piece.left - g.position.x, piece.top - g.position.y, piece.right - g.position.x,
                 piece.bottom - g.position.y};
      g.border_size = {g.inline_bounds.right - g.inline_bounds.left, g.inline_bounds.bottom - g.inline_bounds.top};
    } else {
      g.position = origin;
      g.border_size = {};
    }
    g.client_left = g.border[3];
    g.client_width = 0;
  }
  return result;
}

// The maximum is the widest line if only forced breaks are taken, the minimum the widest group
// that cannot be broken. "foo " at 28 with 4 trailing, then "barbaz" at 42, give a maximum of 70
// and a minimum of 42.
Intrinsic Engine::inline_intrinsic(Element& container, size_t begin, size_t end, int depth) {
  Collector collector(*this, container, 0, {}, true);
  collector.collect(begin, end, depth);
  const std::vector<Piece>& pieces = collector.pieces();
  Intrinsic result;
  float line = 0, group = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.kind == Piece::Kind::line_break) {
      // Spaces before a forced break hang, so they are taken off both sums. A break that opens the
      // run has no piece before it.
      result.max = std::max(result.max, line - (i > 0 ? pieces[i - 1].trailing : 0));
      result.min = std::max(result.min, group - (i > 0 ? pieces[i - 1].trailing : 0));
      line = group = 0;
      continue;
    }
    line += piece.width;
    group += piece.min_width;
    if (piece.break_after) {
      // Trailing spaces are dropped from the group alone. In line they stay, since they take up
      // room when more content follows.
      result.min = std::max(result.min, group - piece.trailing);
      group = 0;
    }
  }
  if (!pieces.empty()) {
    // Closes the last line, which has no break piece to do it. If the run ended in a break or a
    // break opportunity, the sums already reset are at most 0 here and change nothing.
    const float trailing = pieces.back().trailing;
    result.max = std::max(result.max, line - trailing);
    result.min = std::max(result.min, group - trailing);
  }
  return result;
}

}  // namespace vantrel::ui::layout
