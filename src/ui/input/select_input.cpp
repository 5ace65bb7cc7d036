// The select's drop-down in the context: which one is open, and the
// input it takes while open (a press elsewhere closes it, a click on an
// option chooses, Up/Down move, Return or Space choose, Escape closes).
#include <algorithm>
#include <iterator>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/select.h"

namespace vantrel::ui {

namespace {

bool is_within(const Element* element, const Element* ancestor) {
  for (; element != nullptr; element = element->parent_node())
    if (element == ancestor) return true;
  return false;
}

}  // namespace

// A select registers once per context it enters (SelectElement keeps
// where), so no search is needed here.
void Context::add_select(SelectElement* select) { selects_.push_back(select); }

void Context::remove_select(SelectElement* select) {
  // From the back: a page emptied from its end finds each at once.
  auto it = std::find(selects_.rbegin(), selects_.rend(), select);
  if (it != selects_.rend()) selects_.erase(std::next(it).base());
  if (open_select_ == select) close_select_box();
}

void Context::open_select_box(SelectElement* select) {
  if (select == open_select_) return;
  close_select_box();
  Document* document = select != nullptr ? select->owner_document() : nullptr;
  if (document == nullptr || document->owning_context() != this || !document->is_visible()) return;
  Element* box = select->box();
  if (box == nullptr) return;
  open_select_ = select;
  const std::vector<Element*> options = select->options();
  const auto chosen = std::find(options.begin(), options.end(), select->chosen_option());
  select->set_highlighted(chosen != options.end() ? static_cast<int>(chosen - options.begin()) : -1);
  box->mark_style_dirty();  // laid out at the next update
}

void Context::close_select_box() {
  SelectElement* select = open_select_;
  if (select == nullptr) return;
  open_select_ = nullptr;
  select->set_highlighted(-1);
  if (Element* box = select->box()) box->mark_style_dirty();
}

void Context::close_select_box_unless_within(const Element* target) {
  if (open_select_ != nullptr && !is_within(target, open_select_)) close_select_box();
}

void Context::click_select(Element* clicked) {
  for (Element* element = clicked; element != nullptr; element = element->parent_node()) {
    const std::string& tag = element->tag_name();
    if (tag == "option") {
      Element* box = element->parent_node();
      Element* owner = box != nullptr && box->tag_name() == "selectbox" ? box->parent_node() : nullptr;
      SelectElement* select = owner != nullptr ? owner->as_select() : nullptr;
      if (select != nullptr && select == open_select_) {
        select->choose(element);
        return;
      }
    }
    // Inside a drop-down but on no option (its padding, its scrollbar).
    if (tag == "selectbox") return;
    if (SelectElement* select = element->as_select()) {
      if (select == open_select_)
        close_select_box();
      else
        open_select_box(select);
      return;
    }
  }
}

void Context::highlight_hovered_option() {
  SelectElement* select = open_select_;
  if (select == nullptr) return;
  const std::vector<Element*> options = select->options();
  for (Element* element = hover_; element != nullptr; element = element->parent_node()) {
    const auto found = std::find(options.begin(), options.end(), element);
    if (found == options.end()) continue;
    select->set_highlighted(static_cast<int>(found - options.begin()));
    return;
  }
}

bool Context::select_key(KeyId key) {
  SelectElement* select = open_select_;
  if (select == nullptr) return false;
  switch (key) {
    case KeyId::up:
    case KeyId::down: {
      const std::vector<Element*> options = select->options();
      if (options.empty()) return true;
      const int last = static_cast<int>(options.size()) - 1;
      int at = select->highlighted();
      at = key == KeyId::up ? (at < 0 ? last : at - 1) : at + 1;
      at = std::clamp(at, 0, last);
      select->set_highlighted(at);
      options[static_cast<size_t>(at)]->scroll_into_view();
      return true;
    }
    case KeyId::return_key:
    case KeyId::keypad_enter:
    case KeyId::space: {
      const std::vector<Element*> options = select->options();
      const int at = select->highlighted();
      if (at >= 0 && at < static_cast<int>(options.size()))
        select->choose(options[static_cast<size_t>(at)]);
      else
        close_select_box();
      return true;
    }
    case KeyId::escape: close_select_box(); return true;
    default: return false;
  }
}

}  // namespace vantrel::ui
