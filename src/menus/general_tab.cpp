// The general tab: rumble strength, the frame-rate and frame-timing
// choices, and the About row that opens the read-me.
#include <algorithm>
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

// Builds the tab as one string of markup, row by row in display order. Values come from pending,
// so edits not yet applied show too.
std::string MenuUi::build_general_tab() {
  // An unset strength shows 100, and the clamp keeps a stored value on the slider: 250 shows as
  // 100, -5 as 0.
  std::string rml =
      slider_row("rumble", "Rumble strength", std::clamp(pending.get_int("rumble", 100), 0, 100),
                 "How strongly controllers with motors vibrate when the game asks for it. 0 % turns rumble off.", true);
  // Only a port that interpolates frames has a choice of frame rate.
  if (config.port != nullptr && config.port->interpolation == 1) {
    rml += option_row("fps", "Frame rate", {{"auto", "Auto"}, {"120", "120"}, {"60", "60"}}, pending.get("fps", "auto"),
                      "<b>Auto</b> blends an in-between frame between the game's frames on displays of 120 Hz or "
                      "more.<br/><b>120</b>: always blend.<br/><b>60</b>: only the game's own frames.<br/><br/>The "
                      "game itself always runs at 60.",
                      false);
  }
  // Everything except "exact" selects Match display, so an unknown stored value still marks one of
  // the two choices. The figures in the text follow from the rates: 60 / 59.94 is about 1.001, and
  // the gap of 0.06 frames a second adds up to one repeated frame in about 17 seconds.
  rml += option_row("frame_timing", "Frame timing", {{"display", "Match display"}, {"exact", "Exact 59.94 Hz"}},
                    pending.get("frame_timing", "display") == "exact" ? "exact" : "display",
                    "<b>Match display</b> runs the game at your display's rate when it is within half a percent of "
                    "the Dreamcast's 59.94 Hz (a 60 Hz screen: 0.1 % faster, which nobody can hear or see), so "
                    "every refresh gets a new frame.<br/><br/><b>Exact 59.94 Hz</b> keeps the console's timing; a "
                    "60 Hz screen then shows one frame twice about every 17 seconds.",
                    false);
  rml += button_row("r-about", "readme", "About", "Read me", about_description(), true);
  return rml;
}

}  // namespace vantrel::frontend
