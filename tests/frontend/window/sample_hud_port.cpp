// A test port for the sample program: its id and title, and the HUD
// correction's parameters under which the sprites of its window phase are a
// HUD, so that the frontend takes HUD snapshots and the HUD editor has rows.
// Linked only into test programs.
#include "frontend/port_descriptor.h"

namespace vantrel::frontend {
namespace {

// The sample has no 3D view to widen: a wide picture only stretches it,
// while the HUD correction keeps the sprites' shapes.
float keep_view(korvo::System&, float) { return 1.0f; }

const PortDescriptor kSampleHud{
    .id = "korvo_sample",
    .title = "Korvo sample program",
    .players = 1,
    .set_aspect = keep_view,
    .render_aspect = 1,
    .max_aspect = 32.0f / 9.0f,
    .widescreen_allowed = nullptr,
    // Skimrace's parameters (its unit is not linked: it registers its own port).
    .hud_fix = {.enabled = 1,
                .min_layer_pieces = 2,
                .near_depth = 1000.0f,
                .max_width = 600.0f,
                .polygons = 1,
                .max_layer_area = 0.6f},
    .interpolation = 0,
    .default_bindings = nullptr,
    .apply_settings = nullptr,
    .start = nullptr,
};

const bool kRegistered = [] {
  registered_port = &kSampleHud;
  return true;
}();

}  // namespace
}  // namespace vantrel::frontend
