/*
 * Keeps an image element's texture in its PaintCache beside the source it was loaded from. Calls
 * are answered from there until `src` changes; then the old texture is released before the new one
 * is loaded.
 */
#include "ui/paint/textures.h"

#include "ui/dom/document.h"
#include "ui/dom/url.h"
#include "ui/ui.h"

namespace vantrel::ui::paint {

TextureHandle image_texture(Element& image, Vector2i& dimensions) {
  PaintCache& cache = image.mutable_layout_geometry().paint;
  const std::string source = image.attribute("src");
  if (cache.image_tried && cache.image_source == source) {
    dimensions = cache.image_size;
    return cache.image;
  }
  RenderInterface* render = render_interface();
  if (cache.image != 0 && render != nullptr) render->ReleaseTexture(cache.image);
  cache.image = 0;
  cache.image_size = {};
  cache.image_source = source;
  // Recorded before the outcome is known, so a source that fails is not loaded again on the next
  // call.
  cache.image_tried = true;
  Document* document = image.owner_document();
  if (render != nullptr && !source.empty() && document != nullptr) {
    Vector2i size;
    TextureHandle texture = render->LoadTexture(size, resolve_url(document->source_url(), source));
    // A texture without a positive size counts as a failure and is released.
    if (texture != 0 && size.x > 0 && size.y > 0) {
      cache.image = texture;
      cache.image_size = size;
    } else {
      if (texture != 0) render->ReleaseTexture(texture);
      logf(LogType::warning, "img: cannot load '%s'", source.c_str());
    }
  }
  dimensions = cache.image_size;
  return cache.image;
}

}  // namespace vantrel::ui::paint
