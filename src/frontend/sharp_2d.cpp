/*
 * Finds flat textured quads drawn at one texel per pixel and switches them from bilinear filtering
 * to point sampling. Each polygon in the display list's lists is tested on its flags, then its
 * shape, then its texture mapping, and failing any test leaves it as it was. Only the filter bits
 * are changed, in place.
 */
#include "frontend/sharp_2d.h"

#include <algorithm>
#include <cmath>

namespace vantrel::frontend {
namespace {

using korvo::pvr::Polygon;
using korvo::pvr::Vertex;

constexpr float kEps = 1.0f / 64;  // every test is strict: a difference must be below it

constexpr uint32_t kPcwTextured = 1u << 3;
constexpr uint32_t kTspFilterMask = 0b11u << 13;
constexpr uint32_t kTspBilinear = 0b01u << 13;
constexpr uint32_t kTcwMipMapped = 1u << 31;
constexpr uint32_t kTcwStrided = 1u << 25;
constexpr uint32_t kOneVolume = 0xFFFFFFFF;

bool near(float a, float b) { return std::fabs(a - b) < kEps; }
bool near_whole(float a) { return near(a, std::round(a)); }

// One side of the quad: the texture coordinate its vertices share.
struct Edge {
  bool seen = false;
  float value = 0;
  // The vertex must agree with the previous one on this edge (in texels).
  bool take(float coordinate, float size) {
    const bool agrees = !seen || near(coordinate * size, value * size);
    seen = true;
    value = coordinate;
    return agrees;
  }
};

bool qualifies(const korvo::pvr::DisplayList& list, const Polygon& polygon) {
  if (!(polygon.pcw & kPcwTextured)) return false;
  if ((polygon.tsp & kTspFilterMask) != kTspBilinear) return false;
  if (polygon.tcw & (kTcwMipMapped | kTcwStrided)) return false;
  if (polygon.tsp2 != kOneVolume) return false;
  // The range check must come before the vertices are read below.
  if (polygon.vertex_count != 4 || !list.in_range(polygon)) return false;
  const Vertex* v = &list.vertices[polygon.first_vertex];
  // Depth must match exactly, with no tolerance; a NaN depth fails as well.
  if (!(v[1].z == v[0].z && v[2].z == v[0].z && v[3].z == v[0].z)) return false;

  float min_x = v[0].x, max_x = v[0].x, min_y = v[0].y, max_y = v[0].y;
  for (int i = 1; i < 4; ++i) {
    min_x = std::min(min_x, v[i].x);
    max_x = std::max(max_x, v[i].x);
    min_y = std::min(min_y, v[i].y);
    max_y = std::max(max_y, v[i].y);
  }
  // Every vertex must lie at a corner of the bounding box, which rules out slanted edges.
  for (int i = 0; i < 4; ++i) {
    if (!near(v[i].x, min_x) && !near(v[i].x, max_x)) return false;
    if (!near(v[i].y, min_y) && !near(v[i].y, max_y)) return false;
  }
  const float width = max_x - min_x, height = max_y - min_y;
  // A side of at least one pixel also keeps opposite edges too far apart for a vertex to be near
  // both.
  if (!(width >= 1 && height >= 1)) return false;
  if (!near_whole(min_x) || !near_whole(max_x) || !near_whole(min_y) || !near_whole(max_y)) return false;

  // The size fields count doublings from 8 texels: 0 is 8, 3 is 64 and 7 is 1024.
  const float tw = static_cast<float>(8u << ((polygon.tsp >> 3) & 7));
  const float th = static_cast<float>(8u << (polygon.tsp & 7));
  Edge left, right, top, bottom;
  for (int i = 0; i < 4; ++i) {
    Edge& side = near(v[i].x, min_x) ? left : right;
    if (!side.take(v[i].u, tw)) return false;
    Edge& row = near(v[i].y, min_y) ? top : bottom;
    if (!row.take(v[i].v, th)) return false;
  }
  // One texel per pixel: u from 0 to 0.5 on a 64-texel texture spans 32 texels, so the quad must
  // be 32 pixels wide. The absolute value admits mirrored quads.
  if (!near(std::fabs(right.value - left.value) * tw, width)) return false;
  if (!near(std::fabs(bottom.value - top.value) * th, height)) return false;
  // Left and top are enough: the spans match sides that run between whole pixels, so the opposite
  // edges fall near whole texels too.
  return near_whole(left.value * tw) && near_whole(top.value * th);
}

}  // namespace

// Returns how many polygons were switched. A second run over the same list finds none, as they are
// no longer bilinear.
uint64_t apply_sharp_2d(korvo::pvr::DisplayList& list) {
  uint64_t switched = 0;
  for (auto& records : list.lists) {
    for (Polygon& polygon : records) {
      if (!qualifies(list, polygon)) continue;
      polygon.tsp &= ~kTspFilterMask;
      ++switched;
    }
  }
  return switched;
}

}  // namespace vantrel::frontend
