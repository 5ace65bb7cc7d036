// The render step: the whole "page" element rebuilt from the menu's state
// as one RML string, then the focus put back where the player expects it.
#include <algorithm>
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

void MenuUi::render() {
  dirty = false;
  redraw = true;
  if (document == nullptr || context == nullptr) return;

  // Every rebuild destroys the focused element, so its id is what survives.
  std::string kept = last_focus;
  ui::Element* focused = context->focus_element();
  if (focused != nullptr && focused != document && !focused->id().empty()) kept = focused->id();

  std::string body;
  if (mode == 0) body = build_launcher_page();
  if (panel_open) body += build_panel();
  if (modal_open) body += build_modal();

  document->set_class("panel-open", panel_open);
  shown_description.clear();
  if (ui::Element* page = element("page")) page->set_inner_rml(body);
  context->update();

  ui::Element* chosen = nullptr;
  if (!focus_request.empty()) {
    chosen = element(focus_request);
    focus_request.clear();
    if (chosen != nullptr) focus_default = false;
  }
  if (chosen == nullptr && focus_default) {
    if (panel_open) {
      if (ui::Element* rows = element("prows")) chosen = rows->query_selector(".focusable");
      const int last_tab = int(tab_names().size()) - 1;
      if (chosen == nullptr) chosen = element("tab-" + tab_names()[size_t(std::clamp(tab, 0, last_tab))]);
    } else {
      chosen = element("l-start");
    }
    focus_default = false;
  }
  if (chosen == nullptr && !kept.empty()) chosen = element(kept);
  if (chosen == nullptr) chosen = document->query_selector(".focusable");

  if (chosen != nullptr) {
    chosen->focus(true);
    chosen->scroll_into_view();
    last_focus = chosen->id();
    describe(chosen);
  }
  context->update();
}

}  // namespace vantrel::frontend
