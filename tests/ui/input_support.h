// Shared pieces of the input tests: a listener that writes down every event
// it sees, on every element of a document, in both phases.
#pragma once

#include <string>
#include <vector>

#include "layout_support.h"
#include "ui/dom/tree_walk.h"
#include "ui/input/event.h"

namespace vantrel::ui::input::test {

using layout::test::LayoutTest;

inline std::string name_of(const Element* element) {
  if (element == nullptr) return "null";
  return element->id().empty() ? element->tag_name() : element->id();
}

// One line per listener call: "type phase current target".
class Transcript : public EventListener {
 public:
  void ProcessEvent(Event& event) override {
    static const char* kPhases[] = {"none", "capture", "target", "bubble"};
    lines.push_back(event.type() + " " + kPhases[static_cast<int>(event.phase())] + " " +
                    name_of(event.current_element()) + " " + name_of(event.target_element()));
    if (event.phase() == EventPhase::target) last_target_parameters = event.parameters();
  }
  // Listens to `types` on the document and all its elements.
  void attach(Document* document, const std::vector<std::string>& types) {
    auto add = [&](Element& element) {
      for (const std::string& type : types) {
        element.add_event_listener(type, this, true);
        element.add_event_listener(type, this, false);
      }
      return true;
    };
    add(*document);
    for_each_descendant(*document, add);
  }
  std::vector<std::string> lines;
  EventParameters last_target_parameters;
};

}  // namespace vantrel::ui::input::test
