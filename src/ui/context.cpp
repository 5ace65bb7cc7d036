#include "ui/context.h"

#include <cmath>

#include "ui/dom/document.h"
#include "ui/dom/document_loader.h"
#include "ui/dom/select.h"
#include "ui/layout/layout.h"
#include "ui/paint/painter.h"
#include "ui/style/style_engine.h"
#include "ui/ui.h"

namespace vantrel::ui {

Context::Context(std::string name, Vector2i dimensions) : name_(std::move(name)) { set_dimensions(dimensions); }

Context::~Context() {
  // Nothing may point into the documents while they go.
  focus_ = hover_ = active_ = nullptr;
  active_chain_.clear();
  drag_ = {};
  open_select_ = nullptr;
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
  laid_out_.emplace_back();
  return documents_.back().get();
}

void Context::update() {
  for (SelectElement* select : selects_) select->show_chosen_label();
  lay_out_documents();
  if (dispatch_depth_ == 0) {
    std::vector<std::unique_ptr<Element>> removed = std::move(removed_);
    removed_.clear();
    // Not inside a dispatch: a mouseover listener that rewrites the element
    // under the pointer and updates would start over without end.
    update_hover();
    // What the listeners of a new hover changed is laid out now, so that
    // the frame drawn after this update shows it; the hover itself is left
    // for the next update.
    if (any_document_dirty()) lay_out_documents();
  }
}

bool Context::any_document_dirty() const {
  for (const auto& document : documents_) {
    if (document->style_dirty() || document->descendant_style_dirty()) return true;
  }
  return false;
}

void Context::lay_out_documents() {
  for (size_t i = 0; i < documents_.size(); ++i) {
    Document& document = *documents_[i];
    if (!document.is_visible()) {
      // A removal marks styles dirty: the paint order may name elements
      // that go at the end of this update.
      if (document.style_dirty() || document.descendant_style_dirty()) laid_out_[i] = {};
      continue;
    }
    // A document styled at another ratio (or never) is styled whole.
    bool everything = styled_ratio_[i] != dp_ratio_;
    const bool restyled = everything || document.style_dirty() || document.descendant_style_dirty();
    style::update_styles(document, dp_ratio_, everything);
    if (restyled && layout::add_scrollbars(document)) style::update_styles(document, dp_ratio_, false);
    styled_ratio_[i] = dp_ratio_;
    // Layout only when something it reads changed.
    LaidOut& laid_out = laid_out_[i];
    if (restyled || !laid_out.valid || laid_out.size != dimensions_ || laid_out.ratio != dp_ratio_) {
      Element* drop_down =
          open_select_ != nullptr && open_select_->owner_document() == &document ? open_select_->box() : nullptr;
      layout::lay_out_document(document, {static_cast<float>(dimensions_.x), static_cast<float>(dimensions_.y)},
                               ++layout_pass_, drop_down);
      layout::build_paint_order(document, laid_out.paint_order, drop_down);
      laid_out = {true, dimensions_, dp_ratio_, std::move(laid_out.paint_order)};
    }
  }
}

Element* Context::element_at_point(Vector2f point) const {
  // Later documents lie over earlier ones; a point on no box hits the
  // topmost shown document.
  Document* topmost = nullptr;
  for (size_t i = documents_.size(); i-- > 0;) {
    Document& document = *documents_[i];
    if (!document.is_visible() || !laid_out_[i].valid) continue;
    if (Element* hit = layout::hit_test(laid_out_[i].paint_order, point)) return hit;
    if (topmost == nullptr) topmost = &document;
  }
  return topmost;
}

void Context::render() {
  RenderInterface* render = render_interface();
  if (render == nullptr) return;
  paint::ScissorState scissor;
  for (size_t i = 0; i < documents_.size(); ++i) {
    if (!documents_[i]->is_visible() || !laid_out_[i].valid) continue;
    paint::paint_elements(laid_out_[i].paint_order, *render, dimensions_, scissor);
  }
  if (scissor.enabled) render->EnableScissorRegion(false);
}

}  // namespace vantrel::ui
