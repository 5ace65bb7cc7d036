// The widescreen HUD correction: on a picture wider than 4:3 the console's
// 640x480 screen is stretched across it, so the game's 2D HUD would come out
// too wide and pulled towards the middle. The correction finds the HUD's 2D
// pieces in a display list, groups them into elements and squeezes each one
// back to its proportions around the left edge, the centre or the right edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pvr/display_list.h"
#include "frontend/hud_overrides.h"

namespace vantrel::hud {

// One rectangle the HUD editor shows.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;                  // as drawn, after the correction
  float orig_x0 = 0, orig_y0 = 0, orig_x1 = 0, orig_y1 = 0;  // as the game drew it
  uint8_t anchor = 0;          // a hud::Anchor
  uint8_t in_hud = 0;          // 1: treated as HUD (moved, or kept by a stretch override)
  int32_t override_index = -1;  // entry of the combined override list, or -1
  std::vector<uint32_t> tcw;    // texture keys of the box's pieces
  // Which state of the override lists override_index refers to; an edit
  // made from an older snapshot is refused rather than applied to whatever
  // entry now sits at that index.
  uint64_t generation = 0;
};

// The HUD of one display list as the editor sees it.
struct Snapshot {
  std::vector<Box> boxes;   // candidates, then elements, then stretch boxes
  std::vector<Box> pieces;  // every moved piece by itself
  float aspect = 4.0f / 3.0f;
  uint8_t layout_edges = 1;
  uint64_t serial = 0;
  uint64_t port_overrides = 0;
  uint64_t player_overrides = 0;
  uint8_t unsaved = 0;
  std::string message;
  std::string overrides_path;
};

}  // namespace vantrel::hud

namespace vantrel::frontend {

// The port's tuning of the correction.
struct HudFixParams {
  uint32_t enabled = 0;           // 1: the correction and the editor's snapshots run
  uint32_t min_layer_pieces = 0;  // pieces a far depth layer needs to count as HUD
  float near_depth = 0;           // z (1/w) at or above which no layer count is needed
  float max_width = 0;            // wider pieces are HUD only through a full override
  uint32_t polygons = 0;          // low byte not 0: polygons count as well as sprites
  float max_layer_area = 0;       // share of the screen one depth layer may cover
};

// Corrects the HUD of `list` in place for a picture of `aspect` (width /
// height) when `active`, and fills `snapshot` (when not null) either way.
// `edges` picks the layout that keeps elements at the picture's edges rather
// than squeezing everything towards the centre. `corrected` counts the
// pieces moved.
void apply_hud_fix(korvo::pvr::DisplayList& list, const HudFixParams& params, float aspect, bool edges,
                   bool active, const std::vector<hud::Override>& overrides, hud::Snapshot* snapshot,
                   uint64_t* corrected);

}  // namespace vantrel::frontend
