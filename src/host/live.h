#pragma once
// The presentation state of a window run and its per-frame operations:
// rendering each display list on the game thread, presenting frames,
// screenshots and captures, the controller glue and the frame end's pacing.
// Private to the host program; main builds one with --window.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/pvr/display_list.h"
#include "engine/pvr/ta_parser.h"
#include "host/pacing_report.h"
#include "host/render_size.h"
#include "platform/bindings_screen.h"
#include "platform/window.h"
#include "render/framebuffer.h"
#include "render/interpolation.h"
#include "render/vk/offscreen_target.h"
#include "render/vk/presenter.h"
#include "render/vk/pvr_renderer.h"

namespace korvo {
class System;
namespace mem {
class DcMemory;
}
namespace pvr {
class Core;
}
namespace maple {
class Bus;
class Controller;
struct ControllerState;
}  // namespace maple
}  // namespace korvo

namespace korvo::host {

class Extension;

struct DisplaySync {
    bool enabled = false;
    double guest_period = 0;
    uint64_t last_cycles = 0;
    double display_hz = 0;
    double speed = 1.0;
    uint64_t frames_at_display_rate = 0;
    uint64_t frames_at_guest_rate = 0;
    std::vector<float> emulation_ms;
    int64_t margin_ns = 3'000'000;
    int64_t pad_ns = 1'000'000;
    int64_t phase_target = 0;
    uint64_t phase_locked = 0;
    uint64_t phase_late = 0;
    uint64_t phase_reaimed = 0;
    std::vector<float> phase_late_ms;
};

// Statistics vectors stop growing here so a long run cannot exhaust memory.
constexpr size_t kMaxSamples = 2'000'000;
constexpr size_t kMaxLateFrames = 64;
void add_sample(std::vector<float>& samples, double value);

// Plain deadline pacing: the next deadline from the previous one and the
// guest's frame period. A deadline more than 50 ms in the past (or none)
// restarts from now, so a stall is not followed by a burst of frames.
int64_t next_deadline(int64_t deadline, int64_t period_ns, int64_t now);
// The guest interval in nanoseconds at `speed`, in 64 bits and clamped to
// one second, so a long pause between two vertical blanks cannot overflow.
int64_t pacing_period_ns(double guest_seconds, double speed);

// Writes a binary PPM of `width` x `height` RGBA words (alpha dropped);
// false when the file could not be written completely.
bool write_ppm(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height);
bool write_ppm_rgb(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height);

struct Live {
    Live(mem::DcMemory& memory, pvr::Core& pvr);
    ~Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    bool open(uint32_t scale, bool validation, const std::string& title, float render_aspect, bool fullscreen);
    void render_frame(std::span<const uint32_t> ta_words);
    bool present(uint64_t frame, uint64_t cycles);
    void save_screenshot();
    void save_capture();
    void read_back_presented_frame(const std::string& path, bool& written);
    void read_controller(maple::ControllerState& out, unsigned port);
    void save_bindings();
    void load_bindings();
    // The CONTROLLER screen is drawn over the picture shown and holds the
    // guest while open: before the first picture it could not be seen, so it
    // stays closed (false) until there is one.
    // Takes a scale and aspect asked for during the run when the device can
    // make their render target; otherwise keeps the present ones and says so.
    bool accept_target_size(uint32_t new_scale, float new_aspect);
    bool open_bindings_screen();
    void print_report(std::FILE* out) const;
    PacingStats pacing_stats() const;
    SyncStats sync_stats() const;

    // Pacing statistics (declared first: destroyed last).
    std::vector<float> frame_ms;
    std::vector<LateFrame> late_frames;
    std::vector<float> input_age_ms;
    int64_t resume_time = 0;
    uint64_t sleeps = 0;
    double sleep_overshoot_total_ms = 0;
    double sleep_overshoot_max_ms = 0;
    int64_t last_frame_end = 0;
    uint64_t stat_textures_decoded = 0;
    uint64_t stat_pipelines = 0;
    uint64_t stat_render_ns = 0;
    uint64_t stat_decode_ns = 0;

    render::vk::Window window;
    render::vk::PvrRenderer renderer;
    render::vk::OffscreenTarget target;
    bool interpolate = false;
    bool throttle = true;
    bool have_previous = false;
    bool blend_ready = false;
    uint32_t scale = 0;
    float aspect = 0;
    float requested_aspect = 0;
    uint32_t requested_scale = 0;
    bool target_stale = false;
    bool interpolate_auto = false;
    render::vk::OffscreenTarget blend_target;
    pvr::DisplayList previous_list, blended_list;
    std::vector<render::StripPair> strip_pairs;
    render::InterpolationParams interpolation{0.5f, 8, 64.0f, 40.0f};
    uint64_t blends_drawn = 0, blends_presented = 0, cuts = 0, strips_unblended = 0, vertices_total = 0,
             vertices_paired = 0;
    double blend_ms = 0;
    uint64_t last_present_time = 0;
    render::vk::Presenter presenter;
    render::vk::Presenter overlay_presenter;
    uint32_t overlay_width = 0, overlay_height = 0;
    bool overlay_dirty = true;
    pvr::TaParser parser;
    render::vk::FrameParams frame_params;
    pvr::FramebufferInfo display_info;
    std::vector<uint32_t> decoded_pixels;
    std::string error;
    uint64_t renders = 0, written_back = 0, presented = 0, palette_changes = 0, decoded_from_vram = 0,
             backgrounds = 0, textures_dropped = 0, textures_overwritten = 0;
    uint32_t last_writeback_address = 0;
    uint64_t last_guest_frame = 0;
    std::vector<uint32_t> last_ta_words;
    uint32_t screenshot_count = 0, capture_count = 0;
    bool show_fps = false;
    bool events_polled = false;
    bool events_ok = true;
    DisplaySync sync;
    render::vk::BindingsScreen bindings_screen;
    std::vector<Extension*> overlays;
    std::vector<uint32_t> composite;
    std::string bindings_path;
    bool bindings_dirty = false, wait_menu_release = false;
    std::set<uint64_t> screenshot_frames;
    uint64_t capture_frame = 0;
    int64_t fps_time = 0;
    uint64_t fps_presented = 0;
    double fps_guest_seconds = 0, fps = 0, speed_ratio = 0;
    bool framebuffer_writeback = false;
    bool screenshot_presented = false;
    bool have_image = false, showing_render = false, render_error_reported = false;
    mem::DcMemory* memory;
    pvr::Core* pvr;
    std::vector<uint32_t> writeback_addresses;

    // Running total of render_frame's time, kept by main's render hook.
    uint64_t render_ns = 0;
};

// The frame-end hook installed in the sync generator's vertical-blank slot.
struct FrameEnd {
    std::function<void()> chained;
    Live& live;
    System& system;
    const bool& script_active;
    maple::Controller& port_a;
    maple::Bus& bus;
    const std::function<void(uint32_t, float, uint32_t)>& vibration;
    bool unthrottled = false;
    int64_t deadline = 0;
    std::array<maple::Controller*, 4> attached{};

    void operator()();
    void input_glue();
};

// The host hook table's slots, acting on this run's window, volume and soft
// clipping.
void fill_host_hooks(Live& live, int32_t& volume, bool& soft_clip);

// "bindings.txt" in SDL's preference folder for "korvo"; "" when SDL has
// no such folder (the bindings then last for the run alone).
std::string default_bindings_path();

}  // namespace korvo::host
