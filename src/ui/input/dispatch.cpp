// Listeners and the walk of an event through the tree.
#include <algorithm>
#include <vector>

#include "ui/context.h"
#include "ui/dom/document.h"

namespace vantrel::ui {

void Element::add_event_listener(std::string_view type, EventListener* listener, bool in_capture) {
  if (listener == nullptr || type.empty()) return;
  for (const Listener& entry : listeners_)
    if (entry.listener == listener && entry.in_capture == in_capture && entry.type == type) return;
  listeners_.push_back({std::string(type), listener, in_capture});
  listener->on_attach(this);
}

void Element::remove_event_listener(std::string_view type, EventListener* listener, bool in_capture) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& entry) {
    return entry.listener == listener && entry.in_capture == in_capture && entry.type == type;
  });
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  listener->on_detach(this);
}

void Element::process_listeners(Event& event, bool capture_phase) {
  if (listeners_.empty()) return;
  std::vector<EventListener*> run;
  for (const Listener& entry : listeners_)
    if (entry.in_capture == capture_phase && entry.type == event.type()) run.push_back(entry.listener);
  for (EventListener* listener : run) {
    // An earlier listener may have removed this one.
    bool still_added = std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& entry) {
      return entry.listener == listener && entry.in_capture == capture_phase && entry.type == event.type();
    });
    if (still_added) listener->ProcessEvent(event);
  }
}

namespace {

// Holds back the destruction of removed elements while a dispatch runs.
class DispatchScope {
 public:
  explicit DispatchScope(Context* context) : context_(context) {
    if (context_ != nullptr) context_->enter_dispatch();
  }
  ~DispatchScope() {
    if (context_ != nullptr) context_->leave_dispatch();
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  Context* context_;
};

}  // namespace

// The path is taken before any listener runs. A listener may change the
// tree: elements of the path that have left the document since are
// skipped (they stay alive until the context's update), and a hidden
// document's listeners see nothing. stop_propagation lets the other
// listeners of the current element finish, then ends the walk. Outside a
// document (a tree not yet inserted) nothing keeps removed elements
// alive, so listeners there must not remove elements of the path.
bool Element::dispatch_event(const std::string& type, EventParameters parameters, bool bubbles) {
  Document* document = document_;
  if (document != nullptr && !document->is_visible()) return true;
  std::vector<Element*> ancestors;  // parent first, root last
  for (Element* at = parent_; at != nullptr; at = at->parent_) ancestors.push_back(at);
  DispatchScope scope(context());
  Event event(type, this, std::move(parameters), bubbles);
  auto still_reached = [&](const Element* element) {
    return element->document_ == document && (document == nullptr || document->is_visible());
  };

  for (auto it = ancestors.rbegin(); it != ancestors.rend() && event.is_propagating(); ++it) {
    if (!still_reached(*it)) continue;
    event.set_phase(EventPhase::capture, *it);
    (*it)->process_listeners(event, true);
  }
  if (event.is_propagating() && still_reached(this)) {
    event.set_phase(EventPhase::target, this);
    process_listeners(event, false);
  }
  if (bubbles) {
    for (Element* ancestor : ancestors) {
      if (!event.is_propagating()) break;
      if (!still_reached(ancestor)) continue;
      event.set_phase(EventPhase::bubble, ancestor);
      ancestor->process_listeners(event, false);
    }
  }
  event.set_phase(EventPhase::none, nullptr);
  return event.is_propagating();
}

}  // namespace vantrel::ui
