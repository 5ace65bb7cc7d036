/*
 * Holds the process-wide extension list and hook table, each created on first use so that static
 * initialisers elsewhere can already reach them, and the limits for requested values.
 */
#include "host/extension.h"

#include <cmath>

namespace korvo::host {

std::vector<Extension*>& extensions() {
    static std::vector<Extension*> list;
    return list;
}

HostHooks& host_hooks() {
    static HostHooks hooks;
    return hooks;
}

float clamp_rumble(float strength) {
    if (!(strength > 0.0f)) return 0.0f;  // NaN too
    return strength > 1.0f ? 1.0f : strength;
}

int32_t volume_percent(float volume) {
    if (!(volume > 0.0f)) return 0;
    if (volume > 1.0f) volume = 1.0f;
    // 0.256 becomes 25.6 + 0.5 = 26.1, which the cast cuts to 26.
    return static_cast<int32_t>(volume * 100.0f + 0.5f);
}

uint32_t clamp_scale(uint32_t scale) {
    if (scale == 0) return 1;
    return scale > 8 ? 8 : scale;
}

float window_aspect_of(uint32_t width, uint32_t height) {
    if (height == 0) return 0.0f;
    return static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace korvo::host
