/*
 * Turns a scale and an aspect into a width, and words a refusal when that width or the matching
 * height exceeds a limit.
 */
#include "host/render_size.h"

#include <cstdio>

namespace korvo::host {

uint32_t render_width(uint32_t scale, float aspect) {
    const float factor = aspect > 0 ? aspect / (4.0f / 3.0f) : 1.0f;
    // Adding 0.5 rounds to nearest: scale 2 at 16:9 gives 1280 x 1.3333 = 1706.67, so 1707.
    return static_cast<uint32_t>(static_cast<float>(scale) * 640.0f * factor + 0.5f);
}

std::string render_size_problem(uint32_t scale, float aspect, uint32_t limit, const std::string& whose) {
    const uint32_t width = render_width(scale, aspect);
    const uint32_t height = scale * 480;
    // A side exactly at the limit still passes.
    if (width <= limit && height <= limit) return {};
    char text[160];
    if (aspect > 0) {
        std::snprintf(text, sizeof text,
                      "--scale %u and --render-aspect %g draw at %ux%u, more than the %u pixels a side ", scale,
                      static_cast<double>(aspect), width, height, limit);
    } else {
        std::snprintf(text, sizeof text, "--scale %u draws at %ux%u, more than the %u pixels a side ", scale, width,
                      height, limit);
    }
    return text + whose;
}

}  // namespace korvo::host
