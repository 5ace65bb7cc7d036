// A context: a drawing surface with its documents, kept in load order, and
// the input state (focus, hover, pressed element) over them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style/sheet_cache.h"
#include "ui/types.h"

namespace vantrel::ui {

class Document;
class Element;
class SelectElement;

class Context {
 public:
  Context(std::string name, Vector2i dimensions);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const std::string& name() const { return name_; }

  // A side of 0 becomes 1.
  void set_dimensions(Vector2i dimensions);
  Vector2i dimensions() const { return dimensions_; }
  // 1dp = ratio px. A ratio that is not finite or is <= 0 is ignored.
  void set_density_independent_pixel_ratio(float ratio);
  float density_independent_pixel_ratio() const { return dp_ratio_; }

  // Parses the document and its head; null only when no document can be
  // formed at all. The document starts hidden.
  Document* load_document_from_memory(std::string_view rml, const std::string& source_url);
  size_t document_count() const { return documents_.size(); }
  Document* document(size_t index) const { return documents_[index].get(); }

  // Styles (and, once layout exists, lays out) the shown documents, then
  // destroys the elements removed since the last update.
  void update();
  // Paints the shown documents in load order.
  void render();

  // The focused element: the document itself when nothing else has focus;
  // null when no document is shown.
  Element* focus_element() const;
  Element* hover_element() const { return hover_; }
  // The topmost painted element under `point` (context pixels), honouring
  // clipping and pointer-events; null when none. Valid after update().
  Element* element_at_point(Vector2f point) const;

  // Input, in context pixels. Each returns whether the event was consumed:
  // an element other than the document lay under the pointer, or a key
  // was handled (a default action ran or a listener stopped it).
  // Coordinates are clamped far outside any context first.
  bool process_mouse_move(int x, int y, int modifiers);
  // At the last move's position; buttons 0 (left), 1 (right), 2 (middle).
  bool process_mouse_button_down(int button, int modifiers);
  bool process_mouse_button_up(int button, int modifiers);
  // Lines, positive down; a delta that is not finite is ignored.
  bool process_mouse_wheel(float delta_y, int modifiers);
  bool process_key_down(KeyId key, int modifiers);
  bool process_key_up(KeyId key, int modifiers);

  // The pointer left the context's window: nothing is hovered any more
  // (the :hover chain is cleared, the element that was hovered gets a
  // "mouseout" that does not bubble), and an update does not hover again
  // until the next move. True when something was hovered.
  bool process_mouse_leave(int modifiers);

  // Focus bookkeeping, called by Element::focus and Document::hide.
  bool set_focus(Element* element, bool visible);
  // Hover bookkeeping: sets :hover along the new chain and sends
  // "mouseover" to the new hover element when it changed.
  void set_hover(Element* element);

  // Called when an element (`removed`) has left its document, taken from
  // `former_parent`: resets focus, hover and the pressed element that
  // pointed into its subtree, and keeps it until the next update.
  void element_removed(Element* former_parent, std::unique_ptr<Element> removed);
  // Called by Document::hide: focus, hover and the pressed element leave it.
  void document_hidden(Document* document);

  // The select whose drop-down is open; at most one is, so opening one
  // closes any other. Closing without a choice sends no event.
  SelectElement* open_select() const { return open_select_; }
  void open_select_box(SelectElement* select);
  void close_select_box();
  // Selects in this context's documents, kept so that each shows its
  // chosen label before styling.
  void add_select(SelectElement* select);
  void remove_select(SelectElement* select);

  // Dispatches in progress; removed elements are not destroyed while one
  // runs, even when a listener calls update().
  void enter_dispatch() { ++dispatch_depth_; }
  void leave_dispatch() { --dispatch_depth_; }

 private:
  // Styles and lays out each shown document whose styles, size or ratio
  // changed since its last layout.
  void lay_out_documents();
  bool any_document_dirty() const;
  // Clears the pseudo state of the chain from `element` up to the root.
  void clear_hover_chain(Element* element);
  // Hover becomes what lies under the pointer, once the pointer is known.
  void update_hover();
  // :active on the pressed element and its ancestors, and off again.
  void set_active_chain(Element* pressed);
  void clear_active_chain();
  // A press on a scrollbar's bar starts a drag; one on its track pages.
  void press_scrollbar(Element* target);
  void drag_scrollbar();
  // The open drop-down's share of the input: a press elsewhere closes it;
  // a click chooses an option or opens and closes a select; the keys
  // move, choose and close. True when the key was the drop-down's.
  void close_select_box_unless_within(const Element* target);
  void click_select(Element* clicked);
  // The open drop-down's mark moves to the option under the pointer.
  void highlight_hovered_option();
  bool select_key(KeyId key);
  // Moves the focus to the next (or previous) `tab-index: auto` element of
  // the focused document, visibly; false when there is none.
  bool step_focus(bool backwards);

  std::string name_;
  Vector2i dimensions_;
  float dp_ratio_ = 1.0f;
  std::vector<std::unique_ptr<Document>> documents_;
  // The ratio each document (same index) was last styled at; 0 before.
  std::vector<float> styled_ratio_;
  // What each document (same index) was last laid out at, and its paint
  // order.
  struct LaidOut {
    bool valid = false;
    Vector2i size;
    float ratio = 0;
    std::vector<Element*> paint_order;
  };
  std::vector<LaidOut> laid_out_;
  uint32_t layout_pass_ = 0;
  std::vector<std::unique_ptr<Element>> removed_;
  // Sheets parsed for this context's documents, so a sheet several of them
  // link is parsed once.
  style::StyleSheetCache sheet_cache_;
  Element* focus_ = nullptr;
  Element* hover_ = nullptr;
  // The element button 0 went down on, for the click on its release, and
  // the chain from it up that holds :active meanwhile.
  Element* active_ = nullptr;
  std::vector<Element*> active_chain_;
  // A drag of a scrollbar's bar: the scroller, and where the pointer and
  // the offset were at the press.
  struct ScrollbarDrag {
    Element* scroller = nullptr;
    int start_y = 0;
    float start_scroll = 0;
  };
  ScrollbarDrag drag_;
  SelectElement* open_select_ = nullptr;
  std::vector<SelectElement*> selects_;
  Vector2i mouse_position_;
  bool mouse_seen_ = false;
  int dispatch_depth_ = 0;
};

}  // namespace vantrel::ui
