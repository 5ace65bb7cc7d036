/*
 * Turns a draw mode into the geometry the overlay draws and hit-tests with, then carries window
 * points through it. Both layout builders fill the same structure, so window_to_context need not
 * know which one ran. Nothing here keeps state: the caller holds the last layout and passes it
 * back for each point.
 */
#include "frontend/overlay_layout.h"

#include <algorithm>
#include <cmath>

namespace vantrel::frontend {
namespace {

constexpr float kPointLimit = 1e6f;

// min(side, trunc(side / scale + 0.5)), at least 1, computed in float so
// that a huge or non-finite quotient never reaches the conversion.
uint32_t visible_side(uint32_t side, float scale) {
  const float wanted = static_cast<float>(side) / scale + 0.5f;
  // Negated so that NaN and infinity take this branch too. A scale between 0 and 1 also lands here
  // and keeps the whole side.
  if (!(wanted < static_cast<float>(side))) return std::max<uint32_t>(side, 1);
  return std::max<uint32_t>(static_cast<uint32_t>(wanted), 1);
}

}  // namespace

bool composite_layout(const DrawMode& mode, OverlayLayout& out) {
  if (mode.width == 0 || mode.height == 0 || mode.window_width == 0 || mode.window_height == 0) return false;
  const float w = static_cast<float>(mode.width), h = static_cast<float>(mode.height);
  const float ww = static_cast<float>(mode.window_width), wh = static_cast<float>(mode.window_height);
  const float aspect = mode.aspect > 0 && std::isfinite(mode.aspect) ? mode.aspect : w / h;
  const float window_aspect = ww / wh;
  // The picture's size as a multiple of the window's, per axis. A 1920x1080 frame filling a
  // 1000x1000 window gives sx 1.78 and sy 1: the picture is about 1778 wide from x -389, the
  // context 1080 wide, crop_x 420.
  float sx = 1, sy = 1;
  if (mode.fit == 0) {  // inside: bars on the longer side
    if (window_aspect > aspect)
      sx = aspect / window_aspect;
    else
      sy = window_aspect / aspect;
  } else if (mode.fit == 1) {  // fill: the longer side cut
    if (window_aspect > aspect)
      sy = window_aspect / aspect;
    else
      sx = aspect / window_aspect;
  }
  OverlayLayout layout;
  layout.picture_width = sx * ww;
  layout.picture_height = sy * wh;
  layout.picture_x = (ww - layout.picture_width) * 0.5f;
  layout.picture_y = (wh - layout.picture_height) * 0.5f;
  layout.image_width = mode.width;
  layout.image_height = mode.height;
  layout.context_width = visible_side(mode.width, sx);
  layout.context_height = visible_side(mode.height, sy);
  // Both sides are nonzero here and visible_side never exceeds its side, so these unsigned
  // subtractions cannot wrap.
  layout.crop_x = (mode.width - layout.context_width) / 2;
  layout.crop_y = (mode.height - layout.context_height) / 2;
  layout.dp_ratio = static_cast<float>(layout.context_height) / 720.0f;
  out = layout;
  return true;
}

OverlayLayout own_image_layout(const DrawMode& mode) {
  OverlayLayout layout;
  layout.image_width = mode.width;
  layout.image_height = mode.height;
  layout.context_width = std::max<uint32_t>(mode.width, 1);
  layout.context_height = std::max<uint32_t>(mode.height, 1);
  layout.picture_width = static_cast<float>(mode.width);
  layout.picture_height = static_cast<float>(mode.height);
  layout.dp_ratio = static_cast<float>(layout.context_height) / 720.0f;
  return layout;
}

bool window_to_context(const OverlayLayout& layout, float density, float x, float y, float& cx, float& cy) {
  if (!(layout.picture_width > 0) || !(layout.picture_height > 0) || layout.image_width == 0) return false;
  if (!(density > 0) || !std::isfinite(density)) density = 1;
  // Window pixels become a fraction of the picture, then image pixels, then lose the crop. In the
  // 1778-wide picture at -389, window x 0 is image column 420, so context x 0.
  const float px = static_cast<float>(layout.image_width) * ((x * density - layout.picture_x) / layout.picture_width) -
                   static_cast<float>(layout.crop_x);
  const float py =
      static_cast<float>(layout.image_height) * ((y * density - layout.picture_y) / layout.picture_height) -
      static_cast<float>(layout.crop_y);
  // std::clamp would pass NaN through unchanged; infinities it brings to the limit.
  if (std::isnan(px) || std::isnan(py)) return false;
  cx = std::clamp(px, -kPointLimit, kPointLimit);
  cy = std::clamp(py, -kPointLimit, kPointLimit);
  return true;
}

}  // namespace vantrel::frontend
