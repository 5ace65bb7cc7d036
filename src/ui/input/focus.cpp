// Focus, hover and the press: the context's pointers and the
// pseudo-classes they drive, and how they move when elements leave their
// document.
#include <algorithm>
#include <vector>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/select.h"

namespace vantrel::ui {

namespace {

void set_focused(Element& element, bool focused, bool visible) {
  element.set_pseudo_state(element.is_hovered(), focused, focused && visible, element.is_active());
}

void set_hovered(Element& element, bool hovered) {
  element.set_pseudo_state(hovered, element.is_focused(), element.is_focus_visible(), element.is_active());
}

void set_active(Element& element, bool active) {
  element.set_pseudo_state(element.is_hovered(), element.is_focused(), element.is_focus_visible(), active);
}

// The element and its ancestors, root first.
std::vector<Element*> chain_of(Element* element) {
  std::vector<Element*> chain;
  for (; element != nullptr; element = element->parent_node()) chain.push_back(element);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

bool is_hidden_by_display(const Element& element) {
  for (const Element* at = &element; at != nullptr; at = at->parent_node())
    if (at->computed().display == style::Display::none) return true;
  return false;
}

}  // namespace

bool Element::focus(bool visible) {
  Context* owner = context();
  return owner != nullptr && owner->set_focus(this, visible);
}

void Element::blur() {
  Context* owner = context();
  if (owner != nullptr && is_focused() && as_document() == nullptr) owner->set_focus(owner_document(), false);
}

Element* Context::focus_element() const {
  if (focus_ != nullptr) return focus_;
  for (size_t i = documents_.size(); i-- > 0;)
    if (documents_[i]->is_visible()) return documents_[i].get();
  return nullptr;
}

bool Context::set_focus(Element* element, bool visible) {
  if (element == nullptr || element->is_text()) return false;
  Document* document = element->owner_document();
  // display: none as the last update computed it.
  if (document == nullptr || document->owning_context() != this || !document->is_visible() ||
      is_hidden_by_display(*element))
    return false;
  if (element == focus_) {
    set_focused(*element, true, visible);
    return true;
  }
  Element* previous = focus_;
  if (previous != nullptr) set_focused(*previous, false, false);
  focus_ = element;
  set_focused(*element, true, visible);
  // The pointers are settled before any listener runs, so a blur listener
  // sees the new focus and may move it again; then "focus" is not sent
  // to an element that no longer has it.
  if (previous != nullptr) previous->dispatch_event("blur", {}, false);
  if (focus_ == element) element->dispatch_event("focus", {}, false);
  return focus_ == element;
}

void Context::set_hover(Element* element) {
  if (element != nullptr && element->is_text()) element = element->parent_node();
  if (element != nullptr) {
    Document* document = element->owner_document();
    if (document == nullptr || document->owning_context() != this || !document->is_visible()) element = nullptr;
  }
  if (element == hover_) return;
  std::vector<Element*> old_chain = chain_of(hover_);
  std::vector<Element*> new_chain = chain_of(element);
  size_t shared = 0;
  while (shared < old_chain.size() && shared < new_chain.size() && old_chain[shared] == new_chain[shared]) ++shared;
  for (size_t i = shared; i < old_chain.size(); ++i) set_hovered(*old_chain[i], false);
  for (size_t i = shared; i < new_chain.size(); ++i) set_hovered(*new_chain[i], true);
  hover_ = element;
  if (element != nullptr) element->dispatch_event("mouseover", {}, false);
}

void Context::set_active_chain(Element* pressed) {
  clear_active_chain();
  for (Element* element = pressed; element != nullptr; element = element->parent_node()) {
    set_active(*element, true);
    active_chain_.push_back(element);
  }
}

// The chain is only ever the pressed element's ancestors, so it leaves the
// document with the pressed element and is cleared then, before any of it
// can be destroyed.
void Context::clear_active_chain() {
  for (Element* element : active_chain_) set_active(*element, false);
  active_chain_.clear();
}

void Context::clear_hover_chain(Element* element) {
  for (; element != nullptr; element = element->parent_node()) set_hovered(*element, false);
}

// The pointers are moved without sending events. The removal runs in the
// middle of a tree change (set_inner_rml removes the old children before
// the new ones are in), often from a listener; a "blur" or "mouseover"
// sent from here would let listeners see the half-built tree and rebuild
// it again from inside the rebuild. The removed element goes quietly, and
// the document (or the remaining ancestor) simply holds the pointer.
void Context::element_removed(Element* former_parent, std::unique_ptr<Element> removed) {
  if (focus_ != nullptr && !focus_->in_document()) {
    set_focused(*focus_, false, false);
    focus_ = former_parent->owner_document();
    if (focus_ != nullptr) set_focused(*focus_, true, false);
  }
  if (hover_ != nullptr && !hover_->in_document()) {
    // Up to the removed element, whose parent link is already cut.
    clear_hover_chain(hover_);
    hover_ = former_parent;
  }
  if (active_ != nullptr && !active_->in_document()) {
    clear_active_chain();
    active_ = nullptr;
  }
  if (drag_.scroller != nullptr && !drag_.scroller->in_document()) drag_ = {};
  if (open_select_ != nullptr && !open_select_->in_document()) close_select_box();
  removed_.push_back(std::move(removed));
}

void Context::document_hidden(Document* document) {
  if (focus_ != nullptr && focus_->owner_document() == document) {
    set_focused(*focus_, false, false);
    focus_ = nullptr;
  }
  if (hover_ != nullptr && hover_->owner_document() == document) {
    clear_hover_chain(hover_);
    hover_ = nullptr;
  }
  if (active_ != nullptr && active_->owner_document() == document) {
    clear_active_chain();
    active_ = nullptr;
  }
  if (drag_.scroller != nullptr && drag_.scroller->owner_document() == document) drag_ = {};
  if (open_select_ != nullptr && open_select_->owner_document() == document) close_select_box();
}

}  // namespace vantrel::ui
