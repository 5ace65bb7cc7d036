// The overlay's documents this program is built with. Each program links
// one definition: overlay_ui_unavailable.cpp in a build without the UI
// library.
#pragma once

#include <memory>

#include "frontend/overlay.h"

namespace vantrel::frontend {

std::unique_ptr<OverlayUi> make_overlay_ui();

}  // namespace vantrel::frontend
