// The element tree. Elements are owned by their parent (documents by their
// context); a pointer stays valid while the element exists, and an element
// removed from the tree lives on, detached, until the context's next
// update, so a listener may rebuild the page in the middle of a dispatch.
// (Element keeps a pointer to its document, set for a whole subtree as it
// enters or leaves one, so owner_document(), context() and in_document()
// are constant time even in very deep trees.)
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/input/event.h"
#include "ui/layout/box.h"
#include "ui/style/computed.h"
#include "ui/style/declarations.h"
#include "ui/types.h"

namespace vantrel::ui {

class Context;
class Document;
class SelectElement;

class Element {
 public:
  // `tag` is stored in lower case. Text nodes have the tag "#text".
  explicit Element(std::string tag);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Identity and place in the tree.
  const std::string& tag_name() const { return tag_; }
  bool is_text() const { return tag_ == "#text"; }
  const std::string& id() const { return id_; }
  // Up to and including the document; null for a document and for the
  // top of a tree outside every document (a removed element, a parse).
  Element* parent_node() const { return parent_; }
  // The document the element is in (a document's is itself); null outside.
  Document* owner_document() const;
  Context* context() const;
  // False once removed from its document (or never inserted).
  bool in_document() const;

  // Children, text nodes included, in document order.
  size_t child_count() const { return children_.size(); }
  Element* child(size_t index) const { return children_[index].get(); }
  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
  // Null when the child cannot be added (null, already placed, a document).
  virtual Element* append_child(std::unique_ptr<Element> child);
  // Detaches the child; it is destroyed at the context's next update (at
  // once when this element is in no context's document).
  void remove_child(Element* child);
  // Hands over all children to the caller. Only for trees outside every
  // document (the parser's output): nothing inside a document, where
  // remove_child keeps removed elements alive for running dispatches.
  std::vector<std::unique_ptr<Element>> take_children();

  // The decoded text of a text node; "" for other elements.
  const std::string& text() const { return text_; }
  void set_text(std::string text);
  void append_text(std::string_view text) { text_.append(text); }

  // Attributes with entities decoded, in source order. Setting "id",
  // "class" or "style" updates what they govern.
  std::string attribute(std::string_view name) const;
  bool has_attribute(std::string_view name) const;
  // The attribute read the atoi way: 0 when it is not a number.
  int attribute_int(std::string_view name) const;
  void set_attribute(std::string_view name, std::string_view value);
  void remove_attribute(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }

  // Classes in source order.
  bool is_class_set(std::string_view name) const;
  void set_class(std::string_view name, bool on);
  const std::vector<std::string>& classes() const { return classes_; }

  // Replaces the children with the parsed fragment; never fails as a whole.
  // The old children are removed as by remove_child.
  void set_inner_rml(std::string_view rml);

  // A declaration local to the element, above every sheet rule and the
  // inline style. False (and logged) when the name or value is not valid.
  bool set_property(std::string_view name, std::string_view value);
  void remove_property(std::string_view name);
  const style::DeclarationBlock& local_properties() const { return local_properties_; }
  const style::DeclarationBlock& inline_style() const { return inline_style_; }

  // Descendants only, in document order, without duplicates. An invalid
  // selector matches nothing (and is logged).
  Element* query_selector(std::string_view selectors) const;
  std::vector<Element*> query_selector_all(std::string_view selectors) const;

  void add_event_listener(std::string_view type, EventListener* listener, bool in_capture = false);
  void remove_event_listener(std::string_view type, EventListener* listener, bool in_capture = false);
  // Runs the listeners of the current phase for `event` on this element.
  // A listener removed by an earlier one of the same run is not called;
  // one added during the run waits for the next event.
  void process_listeners(Event& event, bool capture_phase);
  // Dispatches an event with this element as its target. True unless a
  // listener stopped its propagation.
  bool dispatch_event(const std::string& type, EventParameters parameters, bool bubbles);

  // Focus. False for a removed element, one under display: none, or one in
  // a hidden document. `visible` also sets :focus-visible.
  bool focus(bool visible = false);
  void blur();

  // Pseudo-class state, kept by the context.
  bool is_hovered() const { return hovered_; }
  bool is_focused() const { return focused_; }
  bool is_focus_visible() const { return focus_visible_; }
  bool is_active() const { return active_; }
  void set_pseudo_state(bool hovered, bool focused, bool focus_visible, bool active);

  // The computed style, valid after the context's update.
  const style::ComputedValues& computed() const { return computed_; }
  style::ComputedValues& mutable_computed() { return computed_; }
  // Asks for this element and its subtree to be styled again, and marks
  // the ancestors as holding a dirty descendant.
  void mark_style_dirty();
  bool style_dirty() const { return style_dirty_; }
  bool descendant_style_dirty() const { return descendant_style_dirty_; }
  void clear_style_dirty() { style_dirty_ = descendant_style_dirty_ = false; }

  // Geometry, in context pixels after the ancestors' scroll offsets, valid
  // after the context's update; zeros for elements that are not laid out.
  // The border box's top-left corner and size.
  Vector2f absolute_offset() const { return layout_.border_offset; }
  Vector2f border_box_size() const { return layout_.border_size; }
  float absolute_left() const { return layout_.border_offset.x; }
  // The left border's width, and the padding box's width less a scrollbar.
  float client_left() const { return layout_.client_left; }
  float client_width() const { return layout_.client_width; }
  // Scrolls every scrolling ancestor the least that shows the element.
  void scroll_into_view();
  // The vertical scroll offset, clamped to the content at each layout.
  float scroll_top() const { return layout_.scroll_top; }
  void set_scroll_top(float offset);
  // What layout writes; read by painting and hit testing.
  const LayoutGeometry& layout_geometry() const { return layout_; }
  LayoutGeometry& mutable_layout_geometry() { return layout_; }

  virtual SelectElement* as_select() { return nullptr; }
  virtual Document* as_document() { return nullptr; }

 protected:
  // Called when the element enters or leaves a document.
  virtual void on_inserted() {}
  virtual void on_removed() {}

 private:
  struct Listener {
    std::string type;
    EventListener* listener;
    bool in_capture;
  };
  friend class Document;

  void note_descendant_dirty();
  // Sets the document of this element and its whole subtree, calling
  // on_inserted/on_removed where it changes. Iterative.
  void set_document_of_subtree(Document* document);
  void set_class_attribute_from_classes();
  void set_classes_from_attribute(std::string_view value);

  std::string tag_;
  std::string id_;
  std::string text_;
  Element* parent_ = nullptr;
  Document* document_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<std::string> classes_;
  style::DeclarationBlock inline_style_;
  style::DeclarationBlock local_properties_;
  std::vector<Listener> listeners_;
  style::ComputedValues computed_;
  LayoutGeometry layout_;
  bool hovered_ = false, focused_ = false, focus_visible_ = false, active_ = false;
  bool style_dirty_ = true, descendant_style_dirty_ = true;
};

}  // namespace vantrel::ui
