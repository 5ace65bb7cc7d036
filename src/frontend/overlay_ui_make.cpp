// The game's overlay shows the real documents.
#include "frontend/make_overlay_ui.h"
#include "frontend/overlay_ui.h"

namespace vantrel::frontend {

std::unique_ptr<OverlayUi> make_overlay_ui(const Overlay::Config& config) {
  return std::make_unique<OverlayDocuments>(config);
}

}  // namespace vantrel::frontend
