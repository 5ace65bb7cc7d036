/*
 * Squeezes the 2D elements of a display list horizontally so that they keep their 4:3 shape on a
 * wider picture, and describes them for the HUD editor. One pass over the flat, single-depth
 * records totals each depth layer, and a second uses those totals and the overrides to choose the
 * pieces. Neighbouring pieces are merged into elements, each element gets a fixed line at x 0, 320
 * or 640, and its vertices are scaled towards that line. Bounds are measured before any vertex
 * moves, and the editor's boxes are computed from them afterwards. Pieces point into the list, so
 * its records must stay where they are throughout.
 */
#include "frontend/hud_fix.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace vantrel::frontend {
namespace {

using korvo::pvr::DisplayList;
using korvo::pvr::Polygon;

constexpr float kFourThirds = 4.0f / 3.0f;  // 1.3333334
// 307200 square units; max_layer_area is a fraction of it.
constexpr float kScreenArea = 640.0f * 480.0f;
// The screen's thirds decide where an automatic element belongs.
constexpr float kLeftThird = 640.0f / 3.0f;
// Centres from about 213.3 to 426.7 count as the middle.
constexpr float kRightThird = 1280.0f / 3.0f;

constexpr uint32_t kParamPolygon = 4;
constexpr uint32_t kParamSprite = 5;
constexpr uint32_t kPcwTextured = 1u << 3;

struct Bounds {
  float x0, y0, x1, y1;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  float area() const { return width() * height(); }
  float center_x() const { return (x0 + x1) / 2; }
  float center_y() const { return (y0 + y1) / 2; }
  // min and max keep their first argument when a comparison fails, so a NaN in the other bounds
  // leaves these unchanged.
  void join(const Bounds& other) {
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
  }
};

// A polygon record the correction may look at: a polygon or sprite with
// vertices that all lie at one depth.
struct Candidate {
  // Borrowed from the display list, not owned.
  Polygon* polygon;
  Bounds bounds;
  float z;
  uint32_t key;  // texture key
  // Whether it counts towards its depth layer and can join the HUD without an override. Sprites
  // do; polygons only when the low byte of params.polygons is not 0.
  bool layer_piece;
};

struct Layer {
  uint32_t count = 0;
  float area = 0;
};

struct Piece {
  Candidate candidate;
  int32_t override_index;
  hud::Anchor anchor;
};

// Fills out only when it returns true. The range check comes before the first vertex is read.
bool find_candidate(DisplayList& list, Polygon& polygon, const HudFixParams& params, Candidate& out) {
  const uint32_t type = polygon.pcw >> 29;
  if (type != kParamPolygon && type != kParamSprite) return false;
  if (polygon.vertex_count == 0 || !list.in_range(polygon)) return false;
  const korvo::pvr::Vertex* v = &list.vertices[polygon.first_vertex];
  const float z = v[0].z;
  Bounds b{v[0].x, v[0].y, v[0].x, v[0].y};
  for (uint32_t i = 0; i < polygon.vertex_count; ++i) {
    if (!(v[i].z == z)) return false;  // a NaN never matches, not even itself
    b.join({v[i].x, v[i].y, v[i].x, v[i].y});
  }
  out.polygon = &polygon;
  out.bounds = b;
  out.z = z;
  // Untextured records share key 0, so an override that lists 0 can match them.
  out.key = (polygon.pcw & kPcwTextured) ? polygon.tcw : 0;
  out.layer_piece = type == kParamSprite || (params.polygons & 0xFF) != 0;
  return true;
}

template <typename Fn>
void for_each_candidate(DisplayList& list, const HudFixParams& params, Fn&& fn) {
  for (auto& records : list.lists) {
    for (Polygon& polygon : records) {
      Candidate c;
      if (find_candidate(list, polygon, params, c)) fn(c);
    }
  }
}

bool has_key(const std::vector<uint32_t>& keys, uint32_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void add_key(std::vector<uint32_t>& keys, uint32_t key) {
  if (!has_key(keys, key)) keys.push_back(key);
}

// The last override that matches the candidate, or -1.
int32_t match_override(const Candidate& c, const std::vector<hud::Override>& overrides, float max_width) {
  const bool wide = c.bounds.width() > max_width;
  const float cx = c.bounds.center_x(), cy = c.bounds.center_y();
  // Counts down without wrapping below 0. Going backwards makes later entries win, which lets the
  // player's override the port's.
  for (size_t i = overrides.size(); i-- > 0;) {
    const hud::Override& o = overrides[i];
    // Pieces wider than the limit, such as full-screen backdrops, need an entry marked full.
    if (wide && !o.full) continue;
    // Only the centre has to lie in the window, so a piece may stick out of it. A NaN centre
    // matches nothing.
    if (!(o.x0 <= cx && cx <= o.x1 && o.y0 <= cy && cy <= o.y1)) continue;
    // An entry without keys takes any texture.
    if (!o.tcw.empty() && !has_key(o.tcw, c.key)) continue;
    return static_cast<int32_t>(i);
  }
  return -1;
}

bool joins(const Bounds& a, const Bounds& b) {
  // Negative when the two overlap. Spans 10 to 20 and 22 to 30 have a gap of 2 and join if their
  // heights overlap.
  const float gap = std::max(a.x0, b.x0) - std::min(a.x1, b.x1);
  if (gap <= 3 && a.y0 <= b.y1 && b.y0 <= a.y1) return true;  // touching, on one line
  // For glyphs 10 units high the gap may reach 15, provided tops and bottoms each agree within 4.
  return std::fabs(a.y0 - b.y0) <= 4 && std::fabs(a.y1 - b.y1) <= 4 &&
         gap <= 1.5f * std::max(a.height(), b.height());  // a row of equal glyphs
}

// Follows parents to the entry that is its own parent, pointing entries at their grandparent on
// the way so that later searches are shorter.
uint32_t find_root(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The x that stays put when the element is squeezed. An automatic element goes by its centre: 100
// gives 0, 300 gives 320 and 500 gives 640. Without edges everything shrinks towards the middle,
// whatever its anchor.
float anchor_line(hud::Anchor anchor, const Bounds& element, bool edges) {
  if (!edges) return 320;
  switch (anchor) {
    case hud::Anchor::left:
      return 0;
    case hud::Anchor::right:
      return 640;
    case hud::Anchor::center:
      return 320;
    default: {
      const float c = element.center_x();
      if (c < kLeftThird) return 0;
      if (c > kRightThird) return 640;
      return 320;
    }
  }
}

// Exact comparison works because anchor_line() returns these very constants.
hud::Anchor anchor_of_line(float o) {
  if (o == 0) return hud::Anchor::left;
  if (o == 640) return hud::Anchor::right;
  return hud::Anchor::center;
}

// Keeps the measured rectangle next to the corrected one. At s = 0.75 and o = 640, x 600 to 640
// becomes 610 to 640. With s = 1 and o = 0 nothing moves, but the anchor comes out as left, so the
// callers that pass those values set it themselves.
hud::Box make_box(const Bounds& b, float o, float s, int32_t index) {
  hud::Box box;
  box.orig_x0 = b.x0;
  box.orig_y0 = b.y0;
  box.orig_x1 = b.x1;
  box.orig_y1 = b.y1;
  box.x0 = (b.x0 - o) * s + o;
  box.x1 = (b.x1 - o) * s + o;
  box.y0 = b.y0;
  box.y1 = b.y1;
  box.anchor = static_cast<uint8_t>(anchor_of_line(o));
  box.in_hud = 1;
  box.override_index = index;
  return box;
}

}  // namespace

void apply_hud_fix(korvo::pvr::DisplayList& list, const HudFixParams& params, float aspect, bool edges,
                   bool active, const std::vector<hud::Override>& overrides, hud::Snapshot* snapshot,
                   uint64_t* corrected) {
  // At 16:9 this is (4/3) / (16/9) = 0.75. When inactive it is 1, so the boxes come out where they
  // were measured.
  const float s = active ? kFourThirds / aspect : 1.0f;
  const float area_limit = params.max_layer_area * kScreenArea;

  // 1. Depth layers: how many pieces share a depth and how much they cover.
  std::unordered_map<float, Layer> layers;
  // Must finish before anything is classified, because the tests below need a layer's full totals.
  // Pieces that an override will claim count here as well.
  for_each_candidate(list, params, [&](const Candidate& c) {
    if (!c.layer_piece) return;
    Layer& layer = layers[c.z];
    layer.count += 1;
    layer.area += c.bounds.area();
  });

  // 2. Classify every candidate.
  std::vector<Piece> pieces;
  std::vector<hud::Box> stretch_boxes;
  std::unordered_map<int32_t, size_t> stretch_box_of_entry;
  for_each_candidate(list, params, [&](const Candidate& c) {
    const int32_t index = overrides.empty() ? -1 : match_override(c, overrides, params.max_width);
    if (index >= 0) {
      const hud::Anchor anchor = overrides[index].anchor;
      // Stretched pieces never enter the list of pieces, which is what leaves their vertices
      // alone. They matter only to the editor.
      if (anchor != hud::Anchor::stretch) {
        pieces.push_back({c, index, anchor});
        return;
      }
      if (!snapshot) return;
      // The size before the push is the new box's index. Each override entry gets one box that
      // grows around all its pieces.
      auto [it, fresh] = stretch_box_of_entry.try_emplace(index, stretch_boxes.size());
      if (fresh) {
        hud::Box box = make_box(c.bounds, 0, 1, index);
        box.anchor = static_cast<uint8_t>(hud::Anchor::stretch);
        stretch_boxes.push_back(box);
      }
      hud::Box& box = stretch_boxes[it->second];
      Bounds joined{box.orig_x0, box.orig_y0, box.orig_x1, box.orig_y1};
      joined.join(c.bounds);
      box.x0 = box.orig_x0 = joined.x0;
      box.y0 = box.orig_y0 = joined.y0;
      box.x1 = box.orig_x1 = joined.x1;
      box.y1 = box.orig_y1 = joined.y1;
      add_key(box.tcw, c.key);
      return;
    }
    // Records that don't count towards layers get 0, so the layer's area can't rule them out
    // below.
    const float layer_area = c.layer_piece ? layers[c.z].area : 0;
    // Without an override, a piece needs a near depth or enough company at its own depth. The area
    // limit then rejects layers that cover too much of the screen.
    if (c.layer_piece && (c.z >= params.near_depth || layers[c.z].count >= params.min_layer_pieces) &&
        layer_area <= area_limit && c.bounds.width() <= params.max_width) {
      pieces.push_back({c, -1, hud::Anchor::automatic});
      return;
    }
    if (!snapshot) return;
    const float w = c.bounds.width(), h = c.bounds.height();
    // The rest is offered to the editor as something to add, leaving out slivers under 2 units and
    // anything too large.
    if (w >= 2 && h >= 2 && w <= params.max_width && w * h < area_limit && layer_area <= area_limit) {
      hud::Box box = make_box(c.bounds, 0, 1, -1);
      box.anchor = static_cast<uint8_t>(hud::Anchor::stretch);
      box.in_hud = 0;
      box.tcw.push_back(c.key);
      snapshot->boxes.push_back(box);
    }
  });

  // 3. Group neighbouring pieces of one override (or of none) into elements;
  // in the centre layout each piece stands alone.
  const uint32_t count = static_cast<uint32_t>(pieces.size());
  std::vector<uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0u);
  // Grouping matters only with edges, where the pieces of one element must share a line or they
  // would drift apart. In the centre layout they all use 320 anyway.
  if (edges) {
    for (uint32_t a = 0; a < count; ++a) {
      for (uint32_t b = a + 1; b < count; ++b) {
        if (pieces[a].override_index != pieces[b].override_index) continue;
        if (!joins(pieces[a].candidate.bounds, pieces[b].candidate.bounds)) continue;
        // Joining is transitive: if A touches B and B touches C, all three form one element even
        // when A and C are far apart.
        parent[find_root(parent, b)] = find_root(parent, a);
      }
    }
  }

  // 4, 5. Each element's box and anchor line.
  std::vector<uint32_t> root(count);
  std::unordered_map<uint32_t, Bounds> element_bounds;
  for (uint32_t i = 0; i < count; ++i) {
    root[i] = find_root(parent, i);
    auto [it, fresh] = element_bounds.try_emplace(root[i], pieces[i].candidate.bounds);
    if (!fresh) it->second.join(pieces[i].candidate.bounds);
  }
  std::unordered_map<uint32_t, float> element_line;
  // The root's anchor can speak for the whole element because only pieces with the same override
  // index were joined.
  for (const auto& [r, bounds] : element_bounds) element_line[r] = anchor_line(pieces[r].anchor, bounds, edges);

  // 6. Squeeze every piece towards its element's line.
  if (active) {
    for (uint32_t i = 0; i < count; ++i) {
      const float o = element_line[root[i]];
      const Polygon& polygon = *pieces[i].candidate.polygon;
      for (uint32_t v = 0; v < polygon.vertex_count; ++v) {
        float& x = list.vertices[polygon.first_vertex + v].x;
        // Changes the vertices in place, so this step may run only once per list.
        x = (x - o) * s + o;
      }
      // Adds to the caller's count, one per piece and not per element.
      if (corrected) ++*corrected;
    }
  }

  // 7. What the editor shows.
  if (!snapshot) return;
  std::unordered_map<uint32_t, size_t> element_box;
  for (uint32_t i = 0; i < count; ++i) {
    const float o = element_line[root[i]];
    const Piece& piece = pieces[i];
    // The snapshot may already hold boxes from step 2, so the index is taken from its current size
    // and not from a count of elements.
    auto [it, fresh] = element_box.try_emplace(root[i], snapshot->boxes.size());
    if (fresh) snapshot->boxes.push_back(make_box(element_bounds[root[i]], o, s, piece.override_index));
    add_key(snapshot->boxes[it->second].tcw, piece.candidate.key);
    // Uses the element's line, not one of its own, so that the row's rectangle lies where the
    // piece was really drawn.
    hud::Box own = make_box(piece.candidate.bounds, o, s, piece.override_index);
    own.tcw.push_back(piece.candidate.key);
    snapshot->pieces.push_back(own);
  }
  snapshot->boxes.insert(snapshot->boxes.end(), stretch_boxes.begin(), stretch_boxes.end());
  snapshot->aspect = aspect;
  snapshot->layout_edges = edges ? 1 : 0;
}

}  // namespace vantrel::frontend
