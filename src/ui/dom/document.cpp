/*
 * Ties a document, the body element of a page, to its context: showing and hiding it tell the
 * context about focus, and showing it or adding a sheet asks for restyling.
 */
#include "ui/dom/document.h"

#include "ui/context.h"
#include "ui/dom/tree_walk.h"

namespace vantrel::ui {

Document::Document(Context* context, std::string source_url)
    : Element("body"), context_(context), source_url_(std::move(source_url)) {
  // A document is its own owner, which append_child then hands on to whatever is added below it.
  document_ = this;
}

Document::~Document() = default;

void Document::show(ModalFlag modal, FocusFlag focus) {
  visible_ = true;
  modal_ = modal == ModalFlag::modal;
  mark_style_dirty();
  if (focus == FocusFlag::auto_focus && context_ != nullptr) context_->set_focus(this, false);
}

void Document::hide() {
  if (!visible_) return;
  visible_ = false;
  if (context_ != nullptr) context_->document_hidden(this);
}

Element* Document::element_by_id(std::string_view id) const {
  // Elements without an id hold an empty id_, so an empty search would match the first of them.
  if (id.empty()) return nullptr;
  if (this->id() == id) return const_cast<Document*>(this);
  Element* found = nullptr;
  for_each_descendant(*this, [&](Element& element) {
    if (element.id() != id) return true;
    found = &element;
    return false;
  });
  return found;
}

void Document::add_style_sheet(std::shared_ptr<const style::StyleSheet> sheet) {
  if (sheet == nullptr) return;
  sheets_.push_back(std::move(sheet));
  mark_style_dirty();
}

}  // namespace vantrel::ui
