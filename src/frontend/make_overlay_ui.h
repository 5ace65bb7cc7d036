// The overlay's documents this program is built with. Each program links
// one definition: overlay_ui_make.cpp the real documents,
// overlay_ui_unavailable.cpp a stand-in for programs without them.
#pragma once

#include <memory>

#include "frontend/overlay.h"

namespace vantrel::frontend {

std::unique_ptr<OverlayUi> make_overlay_ui(const Overlay::Config& config);

}  // namespace vantrel::frontend
