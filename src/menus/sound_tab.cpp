// The sound tab: the master volume and how the loudest peaks are treated.
#include <algorithm>
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

// Both rows read from pending, so the tab shows the values being edited.
std::string MenuUi::build_sound_tab() {
  // The clamp holds an out-of-range setting to the slider's ends: 250 becomes 100 and -5 becomes
  // 0.
  std::string rml = slider_row("volume", "Master volume", std::clamp(pending.get_int("volume", 100), 0, 100),
                               "The level of everything the game plays.", true);
  // The fallback "hard" must stay one of the two listed values.
  rml += option_row("clip", "Loud sounds", {{"hard", "Original"}, {"soft", "Softened"}}, pending.get("clip", "hard"),
                    "<b>Original</b> is the console's own output: its mix is loud, and the loudest hits clip, which "
                    "you hear as crackle.<br/><br/><b>Softened</b> rounds those peaks off smoothly instead. "
                    "Everything below them is unchanged.",
                    true);
  return rml;
}

}  // namespace vantrel::frontend
