// What a row's choice does: an edit in the pending layer, never the store,
// and the chosen button keeps the focus across the rebuild.
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

bool is_off_word(const std::string& value) { return value == "off" || value == "none" || value == "false"; }

}  // namespace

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
    // The value is a folder (empty for the default one) or an off word, so
    // turning the pack back on brings back the folder the store holds.
    bool on_now = !is_off_word(pending.get(key, ""));
    bool wanted = direction > 0 || (direction == 0 && !on_now);
    if (wanted != on_now) {
      std::string stored = config.settings->get(key, "");
      pending.set(key, !wanted ? "off" : is_off_word(stored) ? "" : stored);
    }
    dirty = true;
    return;
  }
  bool on_now = pending.get_bool(key, key == "hud_fix");
  bool wanted = direction > 0 || (direction == 0 && !on_now);
  pending.set(key, wanted ? "true" : "false");
  dirty = true;
}

}  // namespace vantrel::frontend
