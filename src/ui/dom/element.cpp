/*
 * Keeps the element tree and what styling reads from it: attributes, classes, inline and local
 * declarations, and pseudo state. The attribute list is the source for id_, classes_ and
 * inline_style_, which are rebuilt when their attribute is set; set_class goes the other way and
 * writes the attribute back. Changes call mark_style_dirty, whose marks climb the parent links to
 * the document, where the context's update looks for them. An element taken out of a document is
 * handed to the context, which keeps it alive for running listeners.
 */
#include "ui/dom/element.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <unordered_set>

#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/tree_walk.h"
#include "ui/rml/ascii.h"
#include "ui/rml/parser.h"
#include "ui/style/selector.h"
#include "ui/ui.h"

namespace vantrel::ui {

using rml::is_blank;
using rml::lower_case;

Element::Element(std::string tag) : tag_(lower_case(tag)) {}

Element::~Element() {
  // Children are taken apart one level at a time through a work list, so a
  // tree 100,000 levels deep is destroyed without as many nested calls.
  std::vector<std::unique_ptr<Element>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<Element> element = std::move(pending.back());
    pending.pop_back();
    // The children are moved out before their parent is destroyed, so its own destructor finds
    // none and the calls nest only one level.
    for (auto& child : element->children_) pending.push_back(std::move(child));
    element->children_.clear();
  }
}

Document* Element::owner_document() const { return document_; }

Context* Element::context() const { return document_ != nullptr ? document_->owning_context() : nullptr; }

bool Element::in_document() const { return document_ != nullptr; }

// Takes ownership in any case: a child that is refused is destroyed when the call returns. The
// parent link and the place in children_ are set before the document, so on_inserted already sees
// the element in its place.
Element* Element::append_child(std::unique_ptr<Element> child) {
  if (child == nullptr || child->parent_ != nullptr || child->as_document() != nullptr) return nullptr;
  Element* added = child.get();
  added->parent_ = this;
  children_.push_back(std::move(child));
  if (document_ != nullptr) added->set_document_of_subtree(document_);
  mark_style_dirty();
  added->mark_style_dirty();
  return added;
}

void Element::remove_child(Element* child) {
  // From the back: emptying an element removes its last child each time,
  // which this finds at once however many children there are.
  auto it = std::find_if(children_.rbegin(), children_.rend(), [&](const auto& owned) { return owned.get() == child; });
  if (it == children_.rend()) return;
  std::unique_ptr<Element> owned = std::move(*it);
  // A reverse iterator's base lies one past the element it names, so the next one's base is the
  // element itself. For the last of three children, it.base() is index 3 and std::next(it).base()
  // is index 2.
  children_.erase(std::next(it).base());
  child->parent_ = nullptr;
  mark_style_dirty();
  Document* document = document_;
  if (document == nullptr) return;  // outside every document: destroyed now
  // The hooks run while `owned` still holds the subtree, and by the time the context receives it,
  // it has neither parent nor document.
  child->set_document_of_subtree(nullptr);
  if (Context* context = document->owning_context()) context->element_removed(this, std::move(owned));
}

std::vector<std::unique_ptr<Element>> Element::take_children() {
  if (document_ != nullptr) return {};
  std::vector<std::unique_ptr<Element>> taken = std::move(children_);
  children_.clear();
  for (auto& child : taken) child->parent_ = nullptr;
  mark_style_dirty();
  return taken;
}

// Walks with a work list, since recursion would nest as deep as the tree. An element's hook runs
// before those of its descendants, with document_ already changed, and siblings are visited last
// to first. Elements that already have the right document get no hook, but their children are
// still visited.
void Element::set_document_of_subtree(Document* document) {
  std::vector<Element*> pending{this};
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    if (element->document_ != document) {
      element->document_ = document;
      if (document != nullptr)
        element->on_inserted();
      else
        element->on_removed();
    }
    for (const auto& child : element->children_) pending.push_back(child.get());
  }
}

void Element::set_text(std::string text) {
  text_ = std::move(text);
  mark_style_dirty();  // new text is laid out again
}

// Names are compared as given, while set_attribute stores them in lower case, so ask in lower
// case. A missing attribute and an empty one both give empty text; has_attribute tells them apart.
std::string Element::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes_)
    if (key == name) return value;
  return {};
}

bool Element::has_attribute(std::string_view name) const {
  return std::any_of(attributes_.begin(), attributes_.end(), [&](const auto& entry) { return entry.first == name; });
}

int Element::attribute_int(std::string_view name) const {
  // As atoi reads it (leading blanks, a sign, digits), with the result
  // clamped to int where atoi would overflow.
  std::string value = attribute(name);
  errno = 0;
  // Text after the digits is ignored and text without digits gives 0: "12px" reads as 12.
  // "99999999999" fits long long and is then clamped to 2147483647; longer numbers are already
  // held at the long long limits by strtoll.
  long long number = std::strtoll(value.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

void Element::set_attribute(std::string_view name, std::string_view value) {
  std::string key = lower_case(name);
  auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& entry) { return entry.first == key; });
  if (it == attributes_.end()) {
    attributes_.emplace_back(key, std::string(value));
    // Adding an entry may move the whole list, so the old iterator cannot be used any more.
    it = attributes_.end() - 1;
  } else {
    it->second.assign(value);
  }
  // From the stored copy: `value` may have pointed into what was replaced.
  const std::string& stored = it->second;
  if (key == "id") {
    id_ = stored;
  } else if (key == "class") {
    set_classes_from_attribute(stored);
  } else if (key == "style") {
    inline_style_ = style::parse_inline_style(stored);
  }
  mark_style_dirty();
}

// Empties the field derived from the attribute along with it. A name that is not set returns early
// and causes no restyling.
void Element::remove_attribute(std::string_view name) {
  std::string key = lower_case(name);
  auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& entry) { return entry.first == key; });
  if (it == attributes_.end()) return;
  attributes_.erase(it);
  if (key == "id") {
    id_.clear();
  } else if (key == "class") {
    classes_.clear();
  } else if (key == "style") {
    inline_style_ = style::DeclarationBlock{};
  }
  mark_style_dirty();
}

// Rebuilds classes_ from the attribute's words, keeping the first of each: "a b a" gives a and b.
void Element::set_classes_from_attribute(std::string_view value) {
  // Repeats are dropped; past a few names through a set, so a huge
  // attribute stays linear. The views point into `value`, which outlives
  // them.
  constexpr size_t searched_directly = 16;
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> seen;
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && is_blank(value[at])) ++at;
    size_t start = at;
    while (at < value.size() && !is_blank(value[at])) ++at;
    if (at == start) continue;
    std::string_view name = value.substr(start, at - start);
    bool repeated;
    if (names.size() < searched_directly) {
      repeated = std::find(names.begin(), names.end(), name) != names.end();
    } else {
      // The set is filled once, when a word arrives after 16 different names are kept. From then
      // on insert both checks and records, so the set and the list hold the same names.
      if (seen.empty()) seen.insert(names.begin(), names.end());
      repeated = !seen.insert(name).second;
    }
    if (!repeated) names.push_back(name);
  }
  classes_.assign(names.begin(), names.end());
}

// Words are joined by single spaces, whatever blanks the attribute had before. When the last class
// goes, the attribute stays, with an empty value.
void Element::set_class_attribute_from_classes() {
  std::string joined;
  for (const auto& name : classes_) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  auto it = std::find_if(attributes_.begin(), attributes_.end(), [](const auto& entry) { return entry.first == "class"; });
  if (it == attributes_.end())
    attributes_.emplace_back("class", std::move(joined));
  else
    it->second = std::move(joined);
}

bool Element::is_class_set(std::string_view name) const {
  return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

void Element::set_class(std::string_view name, bool on) {
  // A name with a blank in it would come back as two classes once the joined attribute is read
  // again.
  if (name.empty() || std::any_of(name.begin(), name.end(), is_blank)) return;
  auto it = std::find(classes_.begin(), classes_.end(), name);
  // Already as asked: the attribute keeps its text and nothing is restyled.
  if (on == (it != classes_.end())) return;
  if (on)
    classes_.emplace_back(name);
  else
    classes_.erase(it);
  set_class_attribute_from_classes();
  mark_style_dirty();
}

void Element::set_inner_rml(std::string_view rml) {
  std::string source = "inner RML of <" + tag_ + (id_.empty() ? "" : "#" + id_) + ">";
  // Parsed before the old children are removed, because `rml` may view text that one of them
  // holds.
  std::unique_ptr<Element> fragment = rml::parse(rml, source);
  while (!children_.empty()) remove_child(children_.back().get());
  std::vector<std::unique_ptr<Element>> added = fragment->take_children();
  children_.reserve(added.size());
  for (auto& child : added) append_child(std::move(child));
}

bool Element::set_property(std::string_view name, std::string_view value) {
  // A refused declaration returns before the mark, so it costs no restyling.
  if (!local_properties_.set(name, value)) return false;
  mark_style_dirty();
  return true;
}

void Element::remove_property(std::string_view name) {
  local_properties_.remove(name);
  mark_style_dirty();
}

Element* Element::query_selector(std::string_view selectors) const {
  std::optional<style::SelectorList> list = style::parse_selector_list(selectors);
  if (!list) return nullptr;
  Element* found = nullptr;
  // One matcher for the whole walk: it remembers ancestor searches, so a
  // descendant selector over a deep tree stays linear.
  style::SelectorMatcher matcher;
  for_each_descendant(*this, [&](Element& element) {
    // Text nodes are passed over but do not end the walk; returning false at the first match does.
    if (element.is_text() || !matcher.matches(*list, element)) return true;
    found = &element;
    return false;
  });
  return found;
}

std::vector<Element*> Element::query_selector_all(std::string_view selectors) const {
  std::vector<Element*> found;
  std::optional<style::SelectorList> list = style::parse_selector_list(selectors);
  if (!list) return found;
  // Made anew for each call, since what it remembers about ancestors holds only while the tree
  // stays the same.
  style::SelectorMatcher matcher;
  for_each_descendant(*this, [&](Element& element) {
    if (!element.is_text() && matcher.matches(*list, element)) found.push_back(&element);
    return true;
  });
  return found;
}

// All four flags are replaced together, so a caller changing one must pass the current values of
// the others. Equal values return early, which spares a restyle when the same state is set again.
void Element::set_pseudo_state(bool hovered, bool focused, bool focus_visible, bool active) {
  if (hovered == hovered_ && focused == focused_ && focus_visible == focus_visible_ && active == active_) return;
  hovered_ = hovered;
  focused_ = focused;
  focus_visible_ = focus_visible;
  active_ = active;
  mark_style_dirty();
}

void Element::mark_style_dirty() {
  style_dirty_ = true;
  note_descendant_dirty();
}

// Climbs until it meets a marked ancestor, so repeated changes under one parent cost a single step
// each. This needs every marked element's ancestors to be marked as well: if a mark were cleared
// above one that stays, later climbs would stop below the gap and the document would not learn of
// the change.
void Element::note_descendant_dirty() {
  // An ancestor already marked has its own ancestors marked too.
  for (Element* ancestor = parent_; ancestor != nullptr && !ancestor->descendant_style_dirty_;
       ancestor = ancestor->parent_)
    ancestor->descendant_style_dirty_ = true;
}

}  // namespace vantrel::ui
