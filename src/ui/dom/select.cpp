/*
 * Keeps a drop-down's choice in the tree itself: the `selected` attribute on the options is the
 * state, and the label in the value part is a text copy made from it. Content added from outside
 * goes into the box, while the parts stay direct children. set_value and choose both go through
 * mark_chosen, which moves the attribute and refreshes the label before "change" is dispatched, so
 * listeners read the new value. Whether the drop-down is open is the context's state, and
 * registration there follows insertion and removal.
 */
#include "ui/dom/select.h"

#include "ui/context.h"
#include "ui/dom/tree_walk.h"
#include "ui/rml/ascii.h"

namespace vantrel::ui {

namespace {

// The select's own children; everything else belongs in the drop-down.
// The scrollbar is there for a select a sheet makes scroll.
bool is_part_tag(std::string_view tag) {
  return tag == "selectvalue" || tag == "selectarrow" || tag == "selectbox" || tag == "scrollbarvertical";
}

// The option's label: its text, all of it.
std::string label_of(const Element& option) {
  std::string label;
  // The visitor returns true throughout, so text nested in inner elements counts too: "a", then
  // "b" in a child element, then "c" gives "abc".
  for_each_descendant(option, [&](Element& node) {
    if (node.is_text()) label += node.text();
    return true;
  });
  return label;
}

}  // namespace

SelectElement::SelectElement() : Element("select") {}

SelectElement::~SelectElement() {
  // on_removed clears the pointer, so this runs only for a select destroyed while still
  // registered.
  if (registered_ != nullptr) registered_->remove_select(this);
}

Element* SelectElement::part(std::string_view tag) const {
  for (const auto& child : children())
    if (child->tag_name() == tag) return child.get();
  return nullptr;
}

void SelectElement::make_missing_parts() {
  for (const char* tag : {"selectvalue", "selectarrow", "selectbox"}) {
    // Parts already present are kept, so repeated calls add nothing.
    if (part(tag) != nullptr) continue;
    Element* made = Element::append_child(std::make_unique<Element>(tag));
    // The drop-down is as tall as the context lets it be and scrolls the
    // rest; a sheet cannot undo that, as it could not make it work.
    if (made != nullptr && made->tag_name() == "selectbox") made->set_property("overflow-y", "auto");
  }
}

Element* SelectElement::append_child(std::unique_ptr<Element> child) {
  if (child == nullptr) return nullptr;
  if (is_part_tag(child->tag_name())) {
    Element* added = Element::append_child(std::move(child));
    if (added != nullptr && added->tag_name() == "selectbox") added->set_property("overflow-y", "auto");
    return added;
  }
  // The box must exist before the next line dereferences it.
  make_missing_parts();
  return box()->append_child(std::move(child));
}

std::vector<Element*> SelectElement::options() const {
  std::vector<Element*> found;
  if (Element* drop_down = box())
    for (const auto& child : drop_down->children())
      if (child->tag_name() == "option") found.push_back(child.get());
  return found;
}

Element* SelectElement::chosen_option() const {
  Element* drop_down = box();
  if (drop_down == nullptr) return nullptr;
  Element* first = nullptr;
  for (const auto& child : drop_down->children()) {
    if (child->tag_name() != "option") continue;
    if (child->has_attribute("selected")) return child.get();
    if (first == nullptr) first = child.get();
  }
  return first;
}

std::string SelectElement::value() const {
  Element* chosen = chosen_option();
  return chosen != nullptr ? chosen->attribute("value") : std::string();
}

void SelectElement::mark_chosen(Element* option) {
  for (Element* other : options()) {
    if (other == option) {
      // Only presence counts, so the value stays empty, and attributes that are already right are
      // not written again.
      if (!other->has_attribute("selected")) other->set_attribute("selected", "");
    }
    else if (other->has_attribute("selected"))
      other->remove_attribute("selected");
  }
  show_chosen_label();
}

void SelectElement::set_value(std::string_view wanted_value) {
  // A copy: the view may point into an attribute the choice rewrites.
  const std::string value(wanted_value);
  Element* wanted = nullptr;
  for (Element* option : options()) {
    // With duplicate values the first wins: if two options hold "1" and the second is chosen,
    // setting "1" moves the choice to the first and raises "change".
    if (option->attribute("value") == value) {
      wanted = option;
      break;
    }
  }
  if (wanted == nullptr || wanted == chosen_option()) return;
  mark_chosen(wanted);
  dispatch_event("change", {{"value", value}}, true);
}

void SelectElement::choose(Element* option) {
  // Closing comes before the checks, so picking the option that is already chosen still closes the
  // drop-down.
  close();
  // The parent test turns away options of another select.
  if (option == nullptr || option->parent_node() != box() || option->tag_name() != "option") return;
  if (option == chosen_option()) return;
  mark_chosen(option);
  dispatch_event("change", {{"value", option->attribute("value")}}, true);
}

void SelectElement::set_highlighted(int index) {
  highlighted_ = index;
  // Every option, not only the last one marked: options may have been
  // added, moved or replaced since.
  const std::vector<Element*> all = options();
  // An index that matches no option, such as -1, takes the class off all of them.
  for (size_t i = 0; i < all.size(); ++i) all[i]->set_class(highlight_class, static_cast<int>(i) == index);
}

bool SelectElement::is_open() const {
  Context* owner = context();
  return owner != nullptr && owner->open_select() == this;
}

void SelectElement::open() {
  if (Context* owner = context()) owner->open_select_box(this);
}

void SelectElement::close() {
  // The test keeps this from closing another select's drop-down, and also proves that context() is
  // not null.
  if (is_open()) context()->close_select_box();
}

void SelectElement::show_chosen_label() {
  make_missing_parts();
  Element* shown = value_part();
  Element* chosen = chosen_option();
  const std::string label = chosen != nullptr ? label_of(*chosen) : std::string();
  // A lone text node is reused and written only when the label differs, so a call that changes
  // nothing leaves the tree alone. Any other content is replaced by one text node, which is empty
  // when there are no options.
  if (shown->child_count() == 1 && shown->child(0)->is_text()) {
    if (shown->child(0)->text() != label) shown->child(0)->set_text(label);
    return;
  }
  while (shown->child_count() > 0) shown->remove_child(shown->child(shown->child_count() - 1));
  auto text = std::make_unique<Element>("#text");
  text->set_text(label);
  shown->append_child(std::move(text));
}

void SelectElement::on_inserted() {
  Context* owner = context();
  // Being inserted again under the same context must not register twice; under another one, the
  // old context is left first.
  if (owner == registered_) return;
  if (registered_ != nullptr) registered_->remove_select(this);
  registered_ = owner;
  if (owner != nullptr) owner->add_select(this);
}

void SelectElement::on_removed() {
  if (registered_ != nullptr) registered_->remove_select(this);
  registered_ = nullptr;
}

std::unique_ptr<Element> make_element(std::string tag) {
  // The match ignores case, while other tags keep their spelling.
  if (rml::lower_case(tag) == "select") return std::make_unique<SelectElement>();
  return std::make_unique<Element>(std::move(tag));
}

}  // namespace vantrel::ui
