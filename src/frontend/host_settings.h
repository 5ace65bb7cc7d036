// The settings that belong to the host while the game runs (rumble, volume,
// soft clipping, render scale, fullscreen), handed to it through its hook
// table when the player applies the settings in game.
#pragma once

#include "host/extension.h"

namespace vantrel::frontend {

class Settings;

// Calls each hook that is set; an empty table (headless, or no overlay)
// does nothing.
void apply_settings_to_host(const Settings& settings, const korvo::host::HostHooks& hooks);

}  // namespace vantrel::frontend
