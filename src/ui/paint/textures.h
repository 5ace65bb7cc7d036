// Pictures of `img` elements, loaded through the render interface from
// the `src` attribute resolved against the document's folder.
#pragma once

#include "ui/types.h"

namespace vantrel::ui {
class Element;
}

namespace vantrel::ui::paint {

// Loads the element's picture once per source (0 and a zero size when it
// cannot be loaded or no render interface is installed).
TextureHandle image_texture(Element& image, Vector2i& dimensions);

}  // namespace vantrel::ui::paint
