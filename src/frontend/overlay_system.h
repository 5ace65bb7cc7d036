// The system interface the in-game overlay installs in the UI layer: time
// from SDL's clock, and the layer's messages of warning level and above on
// standard error.
#pragma once

#include "ui/interfaces.h"

namespace vantrel::frontend {

class OverlaySystem : public ui::SystemInterface {
 public:
  ~OverlaySystem() override = default;
  // Seconds since SDL started, from SDL_GetTicksNS.
  double elapsed_time() override;
  // Prints "overlay: <message>" for always, error, assertion and warning;
  // drops info and debug. Always true: nothing stops the layer.
  bool LogMessage(ui::LogType type, const std::string& message) override;
};

}  // namespace vantrel::frontend
