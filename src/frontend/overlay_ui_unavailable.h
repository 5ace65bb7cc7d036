// The overlay's documents for a build without the UI library: they refuse
// to set up, so the overlay stays closed and a menu request ends the run as
// Escape does in a window without an overlay.
#pragma once

#include <memory>

#include "frontend/overlay.h"

namespace vantrel::frontend {

std::unique_ptr<OverlayUi> make_overlay_ui();

}  // namespace vantrel::frontend
