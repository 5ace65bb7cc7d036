/*
 * Turns stored settings into the ranges the host's hooks take, forcing numbers outside them to the
 * nearest limit.
 */
#include "frontend/host_settings.h"

#include <algorithm>
#include <cstdint>

#include "frontend/settings.h"

namespace vantrel::frontend {

namespace {

// Maps 0 to 100 onto 0.0 to 1.0: 35 gives 0.35, 150 gives 1.0, and a missing key counts as 100.
float percent(const Settings& settings, const char* key) {
  return static_cast<float>(std::clamp(settings.get_int(key, 100), 0, 100)) / 100.0f;
}

}  // namespace

void apply_settings_to_host(const Settings& settings, const korvo::host::HostHooks& hooks) {
  if (hooks.set_rumble) hooks.set_rumble(percent(settings, "rumble"));
  if (hooks.set_volume) hooks.set_volume(percent(settings, "volume"));
  if (hooks.set_soft_clip) hooks.set_soft_clip(settings.get("clip", "hard") == "soft");
  if (hooks.set_scale) hooks.set_scale(static_cast<uint32_t>(std::clamp(settings.get_int("scale", 2), 1, 8)));
  if (hooks.set_fullscreen && hooks.is_fullscreen) {
    const bool want = settings.get_bool("fullscreen", false);
    // Called only on a difference, which is why both fullscreen hooks are needed.
    if (hooks.is_fullscreen() != want) hooks.set_fullscreen(want);
  }
}

}  // namespace vantrel::frontend
