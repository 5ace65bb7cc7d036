// The picture aspect for widescreen output, followed frame by frame: a new
// window shape takes effect once it has held steady, while the port's say on
// whether the game's state allows a wide picture takes effect at once.
#pragma once

#include <cstdint>
#include <functional>

namespace korvo {
class System;
}

namespace vantrel::frontend {

class Settings;
struct PortDescriptor;

constexpr float kFourThirds = 4.0f / 3.0f;      // 1.3333334
constexpr float kSixteenNinths = 16.0f / 9.0f;  // 1.7777778
// A picture counts as wide only above this (4/3 + 0.01).
constexpr float kWideThreshold = 1.3433334f;

// Whether the settings ask for a wide picture and the port can give one.
bool widescreen_enabled(const PortDescriptor* port, const Settings& settings);

class AspectTracker {
 public:
  float picture_aspect = kFourThirds;  // in effect
  float candidate_aspect = 0;          // waiting to stay steady
  uint32_t stable_frames = 0;
  bool forced_narrow = false;  // the port said no on the last frame

  // A frame's aspect and port work: decides the target aspect, commits it
  // when due (telling the host's render target when the port follows the
  // picture), hands the port its aspect and lets it apply its settings.
  // `fixed_aspect` is the run's --aspect (0: follow the window);
  // `window_aspect` and `set_render_aspect` are the host's hooks (may be
  // empty).
  void frame(korvo::System& system, const PortDescriptor* port, Settings& settings, float fixed_aspect,
             const std::function<float()>& window_aspect, const std::function<void(float)>& set_render_aspect);
};

}  // namespace vantrel::frontend
