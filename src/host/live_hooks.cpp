// The host operations the frontend's overlay and menus call during a window
// run, filled only when an extension draws an overlay.

#include "host/extension.h"
#include "host/live.h"
#include "host/options.h"

namespace korvo::host {

void fill_host_hooks(Live& live, int32_t& volume, bool& soft_clip) {
    HostHooks& hooks = host_hooks();
    // The frame end sees the window closed at its next poll.
    hooks.quit = [&live] { live.window.is_open = false; };
    hooks.open_bindings_screen = [&live] { live.open_bindings_screen(); };
    hooks.set_rumble = [&live](float strength) { live.window.rumble_scale = clamp_rumble(strength); };
    hooks.set_fullscreen = [&live](bool on) { live.window.set_fullscreen(on); };
    hooks.is_fullscreen = [&live] { return live.window.fullscreen; };
    hooks.set_volume = [&volume](float v) { volume = volume_percent(v); };
    hooks.set_soft_clip = [&soft_clip](bool on) { soft_clip = on; };
    hooks.window_aspect = [&live] { return window_aspect_of(live.window.extent.width, live.window.extent.height); };
    // An aspect outside what --render-aspect accepts (NaN, infinite, huge)
    // would ask for a render target no device can make: it is ignored.
    hooks.set_render_aspect = [&live](float aspect) {
        if (render_aspect_ok(aspect)) live.requested_aspect = aspect;
    };
    hooks.set_scale = [&live](uint32_t scale) { live.requested_scale = clamp_scale(scale); };
    hooks.bindings_path = [&live] { return live.bindings_path; };
    hooks.reload_bindings = [&live] { live.load_bindings(); };
}

}  // namespace korvo::host
