// Small display lists for the frontend's passes: axis-aligned quads and
// strips written straight into a korvo::pvr::DisplayList.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/pvr/display_list.h"

namespace vantrel::test {

constexpr uint32_t kPcwPolygon = 4u << 29;
constexpr uint32_t kPcwSprite = 5u << 29;
constexpr uint32_t kPcwTextured = 1u << 3;

struct Corner {
  float x, y, z, u, v;
};

class ListBuilder {
 public:
  // A record of the given corners in one list; returns its index there.
  size_t add(std::initializer_list<Corner> corners, uint32_t pcw = kPcwSprite, uint32_t tcw = 0,
             uint32_t list = korvo::pvr::kListTranslucent, uint32_t tsp = 0, uint32_t tsp2 = 0xFFFFFFFF) {
    korvo::pvr::Polygon p{};
    p.first_vertex = static_cast<uint32_t>(dl.vertices.size());
    p.vertex_count = static_cast<uint32_t>(corners.size());
    p.pcw = pcw;
    p.tcw = tcw;
    p.tsp = tsp;
    p.tsp2 = tsp2;
    for (const Corner& c : corners) dl.vertices.push_back({c.x, c.y, c.z, c.u, c.v, 0xFFFFFFFF, 0});
    dl.lists[list].push_back(p);
    return dl.lists[list].size() - 1;
  }

  // A rectangle from (x0, y0) to (x1, y1) at depth z in the sprite's corner
  // order (top left, top right, bottom right, bottom left), with texture
  // coordinates running from (u0, v0) to (u1, v1).
  size_t rect(float x0, float y0, float x1, float y1, float z, uint32_t pcw = kPcwSprite, uint32_t tcw = 0,
              uint32_t list = korvo::pvr::kListTranslucent, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1, uint32_t tsp = 0) {
    return add({{x0, y0, z, u0, v0}, {x1, y0, z, u1, v0}, {x1, y1, z, u1, v1}, {x0, y1, z, u0, v1}}, pcw, tcw,
               list, tsp);
  }

  korvo::pvr::DisplayList dl;
};

}  // namespace vantrel::test
