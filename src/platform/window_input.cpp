// The window's side of the input poll: where the frame's events come from,
// and what the poll asks of the window itself.
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>

#include "platform/window.h"

namespace korvo::render::vk {

bool Window::poll_input() {
    // With a game thread the main thread's pump has queued the events;
    // otherwise this thread takes them from SDL itself.
    const std::vector<SDL_Event> events = threaded ? take_events() : drain_sdl_events();
    int key_count = 0;
    const bool* keys = SDL_GetKeyboardState(&key_count);
    const EventOutcome outcome = input.poll(events, event_filter, keys, key_count, SDL_GetTicksNS());
    if (outcome.close) is_open = false;
    for (int i = 0; i < outcome.fullscreen_toggles; ++i) set_fullscreen(!fullscreen);
    return is_open;
}

void Window::rumble(unsigned port, float strength, uint32_t duration_ms) {
    input.rumble(port, strength, duration_ms, rumble_scale);
}

}  // namespace korvo::render::vk
