// Painting a placed document through the render interface: each box's
// geometry compiled once and drawn at its snapped offset, under the
// scissor of its clip.
#pragma once

#include <vector>

#include "ui/interfaces.h"

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::paint {

// Tracks the scissor across documents so it is set only when it changes.
struct ScissorState {
  bool enabled = false;
  Rectanglei region;
};

void paint_elements(const std::vector<Element*>& paint_order, RenderInterface& render, Vector2i context_size,
                    ScissorState& scissor);

}  // namespace vantrel::ui::paint
