// The menu's screens: the launcher page, or the settings panel on one of
// its tabs, and the operations that move between them.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

// The tab's name, for a tab index that may have been set out of range.
const std::string& tab_name(int index) {
  const std::vector<std::string>& names = tab_names();
  return names[size_t(std::clamp(index, 0, int(names.size()) - 1))];
}

}  // namespace

const std::vector<std::string>& tab_names() {
  static const std::vector<std::string> names = {"general", "controls", "graphics", "sound", "mods"};
  return names;
}

std::vector<std::string> launcher_screens() {
  std::vector<std::string> screens = {"launcher"};
  for (const std::string& name : tab_names()) screens.push_back("settings/" + name);
  return screens;
}

std::string MenuUi::screen_name() const { return panel_open ? "settings/" + tab_name(tab) : "launcher"; }

void MenuUi::show_screen(const std::string& name) {
  modal_open = false;
  if (name.size() > 7 && name.starts_with("settings")) {
    size_t slash = name.find('/');
    open_panel(slash == std::string::npos ? "general" : name.substr(slash + 1));
    return;
  }
  // The in-game menu has no launcher page to go back to.
  if (mode != 0) return;
  panel_open = false;
  focus_default = true;
  dirty = true;
}

void MenuUi::open_panel(const std::string& name) {
  const std::vector<std::string>& names = tab_names();
  auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) tab = int(found - names.begin());
  if (mode == 0 && !panel_open) launcher_focus = focus_id();
  // The controls tab opens on its cards and reads the bindings file again.
  if (!panel_open || mode == 1) {
    profile_open = 0;
    bindings_loaded = false;
    capturing = false;
  }
  panel_open = true;
  focus_default = true;
  dirty = true;
}

void MenuUi::close_panel() {
  if (modal_open && modal.confirm) {
    modal_open = false;
    dirty = true;
  }
  if (mode == 1) {
    if (hooks.close) hooks.close();
    return;
  }
  panel_open = false;
  focus_request = launcher_focus.empty() ? "l-start" : launcher_focus;
  dirty = true;
}

}  // namespace vantrel::frontend
