#include "ui/context.h"

#include <cmath>

#include "ui/dom/document.h"
#include "ui/dom/document_loader.h"
#include "ui/style/style_engine.h"

namespace vantrel::ui {

Context::Context(std::string name, Vector2i dimensions) : name_(std::move(name)) { set_dimensions(dimensions); }

Context::~Context() {
  // Nothing may point into the documents while they go.
  focus_ = hover_ = active_ = nullptr;
  removed_.clear();
  documents_.clear();
}

void Context::set_dimensions(Vector2i dimensions) {
  dimensions_ = {dimensions.x > 0 ? dimensions.x : 1, dimensions.y > 0 ? dimensions.y : 1};
}

void Context::set_density_independent_pixel_ratio(float ratio) {
  if (std::isfinite(ratio) && ratio > 0) dp_ratio_ = ratio;
}

Document* Context::load_document_from_memory(std::string_view rml, const std::string& source_url) {
  std::unique_ptr<Document> document = load_document(this, rml, source_url, sheet_cache_);
  if (document == nullptr) return nullptr;
  documents_.push_back(std::move(document));
  styled_ratio_.push_back(0);
  return documents_.back().get();
}

void Context::update() {
  for (size_t i = 0; i < documents_.size(); ++i) {
    Document& document = *documents_[i];
    if (!document.is_visible()) continue;
    // A document styled at another ratio (or never) is styled whole.
    bool everything = styled_ratio_[i] != dp_ratio_;
    style::update_styles(document, dp_ratio_, everything);
    styled_ratio_[i] = dp_ratio_;
  }
  if (dispatch_depth_ == 0) {
    std::vector<std::unique_ptr<Element>> removed = std::move(removed_);
    removed_.clear();
  }
}

Element* Context::element_at_point(Vector2f) const { return nullptr; }

void Context::render() {
  // Painting comes with the layout; until then there is nothing to draw.
}

}  // namespace vantrel::ui
