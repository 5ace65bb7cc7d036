// Meshes for the render interface: flat quads for backgrounds and borders,
// textured quads for pictures.
#pragma once

#include <vector>

#include "ui/layout/box.h"
#include "ui/types.h"

namespace vantrel::ui::paint {

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  bool empty() const { return indices.empty(); }
};

// A quad over `rect` (local pixels), tinted `colour`, with texture
// coordinates from (0, 0) to (1, 1).
void add_quad(Mesh& mesh, const layout::Rect& rect, PremultipliedColour colour);

}  // namespace vantrel::ui::paint
