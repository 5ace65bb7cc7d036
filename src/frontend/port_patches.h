#pragma once
// The port's patch that translated code calls, and the per-frame hook that
// sets the factor it applies.

#include "engine/context.h"
#include "engine/memory.h"

namespace korvo {
class System;
}

namespace vantrel::frontend {

// Scales the game's four horizontal HUD scale floats by the widescreen
// factor; the translated entry of the guest function that writes them runs
// it after the function's body.
void widescreen_factor_patch(korvo::sh4::Context& ctx, korvo::Memory& mem);

// Stores and returns the factor for a picture of the given aspect ratio:
// (4/3) / aspect when wider than 4:3, else 1.
float port_set_aspect(korvo::System& system, float aspect);

}  // namespace vantrel::frontend
