// The settings panel's frame: the tab strip with the quit and close
// buttons, the current tab's rows beside the description pane, and the
// footer with the input hints, the pending line and Apply; the modal dialog
// over it; and the pane's updater.
#include <string>
#include <vector>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

// The tab strip's labels, in the order of tab_names().
constexpr const char* kTabLabels[] = {"General", "Controls", "Graphics", "Sound", "Mods"};
constexpr int kControlsTab = 1;

constexpr const char* kNextStartNote = "Takes effect the next time the game starts.";

// Select, Close and the tab keys; a connected pad shows its buttons.
std::string panel_hints(bool pad) {
  std::string hints = glyph_span(pad ? "\u21A7" : "\u242E") + hint_span("Select");
  hints += glyph_span(pad ? "\u21A6" : "\u242F") + hint_span("Close");
  hints += pad ? glyph_span("\u2198") + glyph_span("\u2199") : key_span("Q") + key_span("E");
  return hints + hint_span("Tabs");
}

}  // namespace

std::string key_span(const std::string& text) { return "<span class=\"key\">" + text + "</span>"; }

std::string MenuUi::build_panel() {
  descriptions.clear();
  std::string rml = "<div id=\"shade\"></div><div id=\"panel\"><div id=\"ptabs\">";
  const std::vector<std::string>& names = tab_names();
  for (size_t i = 0; i < names.size(); ++i) {
    rml += "<div id=\"tab-" + names[i] + "\" class=\"ptab focusable" + (int(i) == tab ? " active" : "") +
           "\" act=\"tab:" + std::to_string(i) + "\">" + kTabLabels[i] + "</div>";
  }
  rml += "<div class=\"pspacer\"></div>";
  rml += "<div id=\"p-quit\" class=\"pquit focusable\" act=\"ask-quit\">Quit Game</div>";
  rml += "<div id=\"p-close\" class=\"pclose focusable\" act=\"close\">\u00D7</div></div>";

  // The controls tab's device cards take the whole width.
  const bool cards = tab == kControlsTab && profile_open == 0;
  rml += std::string("<div id=\"pbody\"") + (cards ? " class=\"wide\"" : "") + "><div id=\"prows\">";
  switch (tab) {
    case 0:
      rml += build_general_tab();
      break;
    case kControlsTab:
      if (!bindings_loaded) load_bindings_for_editor();
      rml += profile_open != 0 ? render_profile_editor() : render_controller_cards();
      break;
    case 2:
      rml += build_graphics_tab();
      break;
    case 3:
      rml += build_sound_tab();
      break;
    case 4:
      rml += build_mods_tab();
      break;
    default:
      break;
  }
  rml +=
      "</div><div id=\"pdesc\"><div id=\"pdesc-title\"></div><div id=\"pdesc-text\"></div>"
      "<div id=\"pdesc-note\"></div></div></div>";

  rml += "<div id=\"pfoot\"><div id=\"phints\">" + panel_hints(!pads.empty()) + "</div>";
  if (tab == kControlsTab && profile_open == 1) rml += render_profile_header();
  std::string pending_line;
  if (!message.empty())
    pending_line = escape_rml(message);
  else if (pending.any())
    pending_line = "\u25CF  Not applied yet";
  rml += "<div id=\"pending\">" + pending_line + "</div>";
  // The controls tab writes the bindings file at once and has no Apply.
  if (tab != kControlsTab) {
    rml += std::string("<div id=\"btn-apply\" class=\"button focusable") + (pending.any() ? " attention" : "") +
           "\" act=\"apply\">Apply</div>";
  }
  return rml + "</div></div>";
}

std::string MenuUi::build_modal() const {
  std::string rml =
      std::string("<div id=\"mshade\"></div><div id=\"modal\"") + (modal.confirm ? " class=\"confirm\"" : "") + ">";
  rml += "<div class=\"mtitle\">" + escape_rml(modal.title) + "</div>";
  rml += "<div class=\"mtext\">" + escape_rml(modal.text) + "</div>";
  if (!modal.detail.empty()) rml += "<div class=\"hashes\">" + modal.detail + "</div>";
  rml += "<div class=\"mbuttons\">";
  if (modal.confirm) {
    rml += "<div id=\"modal-quit\" class=\"button danger focusable\" act=\"exit\">Quit</div>";
    rml += "<div id=\"modal-cancel\" class=\"button focusable\" act=\"modal-ok\">Cancel</div>";
  } else {
    rml += "<div id=\"modal-ok\" class=\"button focusable\" act=\"modal-ok\">OK</div>";
  }
  return rml + "</div></div>";
}

void MenuUi::describe(ui::Element* target) {
  if (document == nullptr || target == nullptr || !panel_open) return;
  for (ui::Element* at = target; at != nullptr; at = at->parent_node()) {
    auto found = descriptions.find(at->id());
    if (at->id().empty() || found == descriptions.end()) continue;
    // Moving between the buttons of one row keeps the pane as it is.
    if (found->first == shown_description) return;
    shown_description = found->first;
    const Description& description = found->second;
    if (ui::Element* title = element("pdesc-title")) title->set_inner_rml(escape_rml(description.title));
    if (ui::Element* text = element("pdesc-text")) text->set_inner_rml(description.text);
    if (ui::Element* note = element("pdesc-note"))
      note->set_inner_rml(mode == 1 && !description.immediate ? kNextStartNote : "");
    redraw = true;
    return;
  }
}

}  // namespace vantrel::frontend
