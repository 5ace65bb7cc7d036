/*
 * Appends rectangles to a mesh as quads, and returns a paint cache's compiled meshes and image
 * texture to the render interface.
 */
#include "ui/paint/geometry.h"

#include "ui/ui.h"

namespace vantrel::ui::paint {

void add_quad(Mesh& mesh, const layout::Rect& rect, PremultipliedColour colour) {
  if (rect.empty()) return;
  const int first = static_cast<int>(mesh.vertices.size());
  mesh.vertices.push_back({{rect.left, rect.top}, colour, {0, 0}});
  mesh.vertices.push_back({{rect.right, rect.top}, colour, {1, 0}});
  mesh.vertices.push_back({{rect.right, rect.bottom}, colour, {1, 1}});
  mesh.vertices.push_back({{rect.left, rect.bottom}, colour, {0, 1}});
  // Indices count from the vertices already there, so quads can share a mesh: the second one uses
  // 4, 5, 6 and 4, 6, 7.
  for (int index : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(first + index);
}

// Emptying the list keeps a later call, such as the destructor's, from releasing a handle twice.
void PaintCache::release_meshes() {
  RenderInterface* render = render_interface();
  for (const CompiledMesh& mesh : meshes)
    if (mesh.handle != 0 && render != nullptr) render->ReleaseGeometry(mesh.handle);
  meshes.clear();
  valid = false;
}

PaintCache::~PaintCache() {
  release_meshes();
  if (image != 0)
    if (RenderInterface* render = render_interface()) render->ReleaseTexture(image);
}

}  // namespace vantrel::ui::paint
