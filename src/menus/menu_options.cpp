// Choosing a value of an option row and switching on/off settings; both edit
// only the pending layer.
#include <string>

#include "menus/choices.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

std::string id_slug(const std::string& value) {
  std::string slug = value;
  for (char& c : slug) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return slug;
}

void MenuUi::set_option(const std::string& key, const std::string& value) {
  if (key == "texture_pack")
    toggle(key, value == "true" ? 1 : -1);
  else
    pending.set(key, value);
  focus_request = "o-" + key + "-" + id_slug(value);
  dirty = true;
}

void MenuUi::toggle(const std::string& key, int direction) {
  if (key == "texture_pack") {
    // Its value is a folder, empty for the default one, or an off word.
    const bool on = is_on_value(pending.get(key, ""));
    const bool wanted = direction == 0 ? !on : direction > 0;
    if (wanted != on) {
      // Turning on again brings back the folder the player had chosen.
      const std::string stored = config.settings->get(key, "");
      pending.set(key, !wanted ? "off" : is_on_value(stored) ? stored : "");
    }
    dirty = true;
    return;
  }
  const bool on = pending.get_bool(key, key == "hud_fix");
  const bool wanted = direction == 0 ? !on : direction > 0;
  pending.set(key, wanted ? "true" : "false");
  dirty = true;
}

}  // namespace vantrel::frontend
