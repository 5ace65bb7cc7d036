// The graphics tab: render scale, the picture's aspect, window mode,
// presentation latency and, for a port that corrects its HUD, the HUD's
// layout on a widened picture.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

// The shape used for the resolution label whenever the picture is not widened.
constexpr float kFourThree = 4.0f / 3.0f;
// Upper limit for the label's shape: a port that allows 21:9, about 2.33, is still labelled at
// about 1.78, since the real width depends on the window.
constexpr float kSixteenNine = 16.0f / 9.0f;

}  // namespace

std::string MenuUi::build_graphics_tab() {
  const PortDescriptor* port = config.port;
  // Whether the port can widen at all, which is separate from whether the picture is widened now.
  // A port without set_aspect keeps the row, but with another description and its second choice
  // flagged false.
  const bool widescreen = port != nullptr && port->set_aspect != nullptr;
  // Reading port->max_aspect below has no null check of its own, so this may be true only when a
  // port is set.
  const bool widened = picture_widened();

  // Keeps the value within the choices built below: unset gives 2, a stored 0 gives 1 and 12 gives
  // 8.
  const int scale = std::clamp(pending.get_int("scale", 2), 1, 8);
  std::vector<Choice> scales = {{"1", "Original"}};
  for (int i = 2; i <= 8; ++i) scales.push_back({std::to_string(i), std::to_string(i) + "x"});
  // The "Now:" line follows the pending aspect, so it is right before Apply.
  const float aspect = widened ? std::min(port->max_aspect, kSixteenNine) : kFourThree;
  // The label is escaped because it is inserted into markup; the fixed text around it holds
  // intended tags and stays as it is.
  std::string resolution =
      "Draws the 3D scene at a multiple of the console's 640\u00D7480. Higher is sharper and needs a faster "
      "graphics card.<br/><br/>Now: " +
      escape_rml(resolution_label(scale, aspect, port != nullptr && port->render_aspect != 0));
  if (widened) resolution += " at 16:9; the width follows the window";
  std::string rml = option_row("scale", "Resolution", scales, std::to_string(scale), resolution, true);

  // Expanded is marked only if the port can widen and the picture is widened. The closing flags
  // match the choices in order, so Original stays true for every port.
  rml += option_row("aspect", "Aspect ratio", {{"original", "Original"}, {"expanded", "Expanded"}},
                    widescreen && widened ? "expanded" : "original",
                    widescreen ? "<b>Original</b> shows the console's 4:3 picture, with black bars when the window "
                                 "is wider.<br/><br/><b>Expanded</b> widens the game's view to fill the window, "
                                 "whatever its shape, without stretching anything."
                               : "This port shows the original 4:3 picture only.",
                    true, {true, widescreen});

  // The setting is read as a boolean and turned back into the choice ids, which are the strings
  // "false" and "true".
  rml += option_row("fullscreen", "Window mode", {{"false", "Windowed"}, {"true", "Fullscreen"}},
                    pending.get_bool("fullscreen", false) ? "true" : "false",
                    "Borderless fullscreen on the window's display. Alt+Enter switches at any time.", true);

  // Unset shows Low, the value start-up uses for it.
  rml += option_row("latency", "Latency", {{"standard", "Standard"}, {"low", "Low"}},
                    pending.get("latency", "low") == "low" ? "low" : "standard",
                    "<b>Standard</b> keeps a few frames queued for the screen: perfectly smooth everywhere.<br/><br/>"
                    "<b>Low</b> hands each frame to the screen as directly as Windows allows, about 13 ms sooner. "
                    "It needs a computer that finishes every frame in time: on a laptop running on battery it falls "
                    "back to queueing frames, and an occasional frame may repeat.",
                    false);

  // Only "center" selects Original; an unset or unknown value selects Expanded. Both flags follow
  // widened, so on a 4:3 picture neither choice is flagged true, while the row still shows the
  // stored layout.
  if (port != nullptr && port->hud_fix.enabled == 1) {
    rml += option_row("hud_layout", "HUD layout", {{"center", "Original"}, {"edges", "Expanded"}},
                      pending.get("hud_layout", "edges") == "center" ? "center" : "edges",
                      "How the HUD sits on a widened picture. It always keeps its original proportions.<br/><br/>"
                      "<b>Original</b> keeps the whole HUD in the 4:3 area in the middle of the screen, as the "
                      "console showed it.<br/><br/><b>Expanded</b> anchors each part to its side: health bars and "
                      "names to the left and right edges, the timer in the centre, at any width.<br/><br/>Only with "
                      "the Expanded aspect ratio.",
                      true, {widened, widened});
  }
  return rml;
}

}  // namespace vantrel::frontend
