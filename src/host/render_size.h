#pragma once
// The render target's size for a scale and a shape, and whether a device can
// hold it: the options are refused at start-up when no render target may be
// that large, and the window when its device cannot make one.

#include <cstdint>
#include <string>

namespace korvo::host {

// The render target's width for a scale and aspect (0: the console's 4:3);
// its height is scale x 480.
uint32_t render_width(uint32_t scale, float aspect);

// The largest side a render target may have: what lavapipe and most desktop
// GPUs take, and more than any display shows at the largest scale.
constexpr uint32_t kMaxRenderSide = 16384;

// Empty when the target of `scale` and `aspect` has no side above `limit`
// pixels; otherwise "--scale S [and --render-aspect A] draw(s) at WxH, more
// than the LIMIT pixels a side " followed by `whose`.
std::string render_size_problem(uint32_t scale, float aspect, uint32_t limit, const std::string& whose);

}  // namespace korvo::host
