#pragma once
// What the host offers to code that extends it (the port's frontend): the
// extension interface, called at fixed points of a run, the registry that
// extensions add themselves to before main, and the table of host operations
// an overlay calls while the game runs.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace korvo {
class System;
}
namespace korvo::pvr {
struct DisplayList;
}

namespace korvo::host {

// Every operation has a body that does nothing, so an extension overrides
// only what it needs.
class Extension {
public:
    virtual ~Extension() = default;
    virtual const char* name() const = 0;
    virtual void prepare_arguments(std::vector<std::string>& /*args*/) {}
    // Entries consumed from argv[index] on; 0 or less: not this extension's.
    virtual int parse_option(int /*index*/, int /*argc*/, char** /*argv*/) { return 0; }
    virtual void usage(std::FILE* /*out*/) {}
    virtual void start(System& /*system*/) {}
    virtual void on_frame(System& /*system*/) {}
    virtual void on_display_list(pvr::DisplayList& /*list*/) {}
    virtual void stop(System& /*system*/, const char* /*reason*/) {}
    virtual bool wants_overlay() { return false; }
    virtual bool handle_event(const SDL_Event* /*event*/) { return false; }
    virtual bool overlay_active() { return false; }
    virtual bool wants_pause() { return false; }
    virtual void tick_paused() {}
    virtual const uint32_t* overlay_image(uint32_t /*width*/, uint32_t /*height*/, bool* /*changed*/) {
        return nullptr;
    }
    virtual void composite_overlay(uint32_t* /*pixels*/, uint32_t /*width*/, uint32_t /*height*/,
                                   uint32_t /*window_width*/, uint32_t /*window_height*/) {}
};

// Filled by static initialisers before main, never changed afterwards.
std::vector<Extension*>& extensions();

// The host operations the frontend's overlay and menus call. Filled only in
// a window run with an overlay; empty otherwise.
struct HostHooks {
    std::function<void()> quit;
    std::function<void()> open_bindings_screen;
    std::function<void(float)> set_rumble;
    std::function<void(bool)> set_fullscreen;
    std::function<bool()> is_fullscreen;
    std::function<void(float)> set_volume;
    std::function<void(bool)> set_soft_clip;
    std::function<float()> window_aspect;
    std::function<void(float)> set_render_aspect;
    std::function<void(uint32_t)> set_scale;
    std::function<std::string()> bindings_path;
    std::function<void()> reload_bindings;
};
HostHooks& host_hooks();

// The limits the hook behaviours apply to what the frontend asks for.
float clamp_rumble(float strength);           // 0 to 1
int32_t volume_percent(float volume);         // 0 to 100, halves up
uint32_t clamp_scale(uint32_t scale);         // 1 to 8
float window_aspect_of(uint32_t width, uint32_t height);  // 0 while the height is 0

}  // namespace korvo::host
