// The sharp-2D pass: a 2D image that the game draws texel for pixel is
// magnified by the renderer's scale, and bilinear filtering would blur it.
// The pass finds the textured quads that show their texture exactly one
// texel per console pixel, on whole pixels and whole texels, and switches
// them to point sampling so they grow as crisp blocks.
#pragma once

#include <cstdint>

#include "engine/pvr/display_list.h"

namespace vantrel::frontend {

// Switches every qualifying quad of the five lists to point sampling and
// returns how many it switched.
uint64_t apply_sharp_2d(korvo::pvr::DisplayList& list);

}  // namespace vantrel::frontend
