/*
 * Stateless clock and log outlet for the UI layer.
 */
#include "frontend/overlay_system.h"

#include <SDL3/SDL_timer.h>

#include <cstdio>

namespace vantrel::frontend {

double OverlaySystem::elapsed_time() { return static_cast<double>(SDL_GetTicksNS()) * 1e-9; }

bool OverlaySystem::LogMessage(ui::LogType type, const std::string& message) {
  // Relies on the enum running from most to least severe, with warning the last printed.
  if (static_cast<int>(type) <= static_cast<int>(ui::LogType::warning))
    std::fprintf(stderr, "overlay: %s\n", message.c_str());
  return true;
}

}  // namespace vantrel::frontend
