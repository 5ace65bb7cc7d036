/*
 * Works out a target aspect every frame from the settings, the window and the port's limits, and
 * moves the picture to it once it is steady. AspectTracker keeps the aspect in effect apart from
 * the candidate, so dragging a window edge does not resize the picture on each frame.
 */
#include "frontend/aspect.h"

#include <algorithm>
#include <cmath>

#include "frontend/port_descriptor.h"
#include "frontend/settings.h"

namespace vantrel::frontend {
namespace {

// A fresh shape is recorded on its first frame and counted on the next 15, so it takes effect on
// the sixteenth.
constexpr uint32_t kSteadyFrames = 15;
constexpr float kIgnoredChange = 0.005f;  // closer than this to the aspect in effect: no change
constexpr float kSteadyBand = 0.002f;     // a candidate holds while it stays this close

}  // namespace

bool widescreen_enabled(const PortDescriptor* port, const Settings& settings) {
  if (!port || !port->set_aspect) return false;
  const std::string aspect = settings.get("aspect", "expanded");
  if (aspect == "4:3" || aspect == "original") return false;
  // Asks again with an empty default to tell an unset aspect from "expanded"; "widescreen" counts
  // only then.
  if (settings.get("aspect", "").empty() && !settings.get("widescreen", "").empty()) {
    return settings.get_bool("widescreen", true);
  }
  return true;
}

void AspectTracker::frame(korvo::System& system, const PortDescriptor* port, Settings& settings, float fixed_aspect,
                          const std::function<float()>& window_aspect,
                          const std::function<void(float)>& set_render_aspect) {
  if (!port) return;
  if (port->set_aspect) {
    const bool forced = port->widescreen_allowed && !port->widescreen_allowed(system);
    float target = kFourThirds;
    if (!forced && widescreen_enabled(port, settings)) {
      const float window = window_aspect ? window_aspect() : 0.0f;
      float wanted = window > 0 ? window : kSixteenNinths;
      if (fixed_aspect > 0) wanted = fixed_aspect;
      target = wanted > port->max_aspect ? port->max_aspect : std::max(wanted, kFourThirds);
    }
    const bool was_forced = forced_narrow;
    forced_narrow = forced;
    if (std::fabs(target - picture_aspect) < kIgnoredChange) {
      stable_frames = 0;
    } else {
      // A change in the port's permission skips the wait.
      bool commit = forced != was_forced;
      if (!commit) {
        // Measured against the stored candidate, not the previous frame, so a slow drift also
        // restarts the count.
        if (std::fabs(target - candidate_aspect) > kSteadyBand) {
          candidate_aspect = target;
          stable_frames = 0;
        } else {
          commit = ++stable_frames >= kSteadyFrames;
        }
      }
      if (commit) {
        stable_frames = 0;
        picture_aspect = target;
        if (port->render_aspect == 1 && set_render_aspect) set_render_aspect(target);
      }
    }
    port->set_aspect(system, picture_aspect > kWideThreshold ? picture_aspect : kFourThirds);
  }
  if (port->apply_settings) port->apply_settings(system, &settings);
}

}  // namespace vantrel::frontend
