// Fullscreen switching from any thread, the display's refresh rate and the
// compositor's timing.
#include <SDL3/SDL_init.h>

#include "platform/display_timing.h"
#include "platform/window.h"

namespace korvo::render::vk {

namespace {

struct FullscreenRequest {
    SDL_Window* window;
    bool on;
};

void SDLCALL apply_fullscreen(void* userdata) {
    auto* request = static_cast<FullscreenRequest*>(userdata);
    SDL_SetWindowFullscreen(request->window, request->on);
    delete request;
}

}  // namespace

void Window::set_fullscreen(bool on) {
    if (!sdl_window) return;
    if (threaded && !SDL_IsMainThread()) {
        // SDL's window calls belong on the main thread, which runs posted
        // requests whenever it pumps events.
        fullscreen = on;
        auto* request = new FullscreenRequest{sdl_window, on};
        if (!SDL_RunOnMainThread(apply_fullscreen, request, false)) delete request;
        return;
    }
    if (SDL_SetWindowFullscreen(sdl_window, on)) fullscreen = on;
}

float Window::refresh_rate() const {
    if (!sdl_window) return 0.0f;
    const SDL_DisplayID display = SDL_GetDisplayForWindow(sdl_window);
    if (!display) return 0.0f;
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(display);
    if (!mode) return 0.0f;
    return mode->refresh_rate;
}

bool Window::dwm_timing(int64_t& vblank_ns, int64_t& period_ns) const {
    return platform::compositor_timing(vblank_ns, period_ns);
}

}  // namespace korvo::render::vk
