// The launcher this program is built with. Each program links one
// definition: the menus' window (src/menus/make_launcher.cpp) where the
// frontend ships with its pages, launcher_unavailable.cpp elsewhere.
#pragma once

#include "frontend/arguments.h"

namespace vantrel::frontend {

// Empty when the program has no launcher: start-up then goes on as if it
// was turned off.
RunLauncher make_launcher();

}  // namespace vantrel::frontend
