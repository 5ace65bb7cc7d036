#pragma once
// This port's own code: the patch that translated code calls, the hooks of
// its descriptor, and the descriptor itself (registered before main).

#include "engine/context.h"
#include "engine/memory.h"
#include "frontend/port_descriptor.h"

namespace korvo {
class System;
}

namespace vantrel::frontend {

class Settings;

// (4/3) / aspect while the picture is wide, else 1: written by
// port_set_aspect every frame and applied by the patch, both on the thread
// that runs the guest.
extern float widescreen_factor;

// Scales the game's four horizontal HUD scale floats by the widescreen
// factor; the translated entry of the guest function that writes them runs
// it after the function's body.
void widescreen_factor_patch(korvo::sh4::Context& ctx, korvo::Memory& mem);

// Stores and returns the factor for a picture of the given aspect ratio:
// (4/3) / aspect when wider than 4:3, else 1.
float port_set_aspect(korvo::System& system, float aspect);

// Whether the game's current state allows a wide picture (read from two of
// its state words).
bool port_widescreen_allowed(korvo::System& system);

// Forces the game's unlock flags on every frame while "unlock_all" is set.
void port_apply_settings(korvo::System& system, Settings* settings);

// The descriptor this port registers.
const PortDescriptor& skimrace_port();

}  // namespace vantrel::frontend
