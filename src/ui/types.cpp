#include "ui/types.h"

namespace vantrel::ui {

PremultipliedColour premultiply(Colour colour) {
  // Rounded, so that full alpha keeps every channel and zero alpha clears them.
  auto scale = [&](uint8_t channel) {
    return static_cast<uint8_t>((unsigned{channel} * colour.alpha + 127) / 255);
  };
  return {scale(colour.red), scale(colour.green), scale(colour.blue), colour.alpha};
}

}  // namespace vantrel::ui
