// The presentation state's life: construction, opening the window with
// everything that draws into it, the end-of-run lines, and teardown in an
// order the Vulkan objects allow (presenters, targets, renderer, window).

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/mem/dc_memory.h"
#include "engine/pvr/core.h"
#include "host/live.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;
// Byte offsets divided by four, because pvr->regs is indexed in 32-bit words: 0x108 becomes index
// 66 and 0x1000 becomes index 1024.
constexpr uint32_t kPalRamCtrl = 0x108 / 4;
constexpr uint32_t kPaletteRam = 0x1000 / 4;

}  // namespace

// Keeps plain pointers to both objects without owning them, so they must outlive this one. No
// Vulkan object is made here; that waits for open().
Live::Live(mem::DcMemory& memory_map, pvr::Core& core) : memory(&memory_map), pvr(&core) {
    // In read-back mode present() fetches the picture with read_pixels(). Sampling it directly on
    // the GPU, and showing in-between pictures, both need kSampled instead.
    target.mode = render::vk::OffscreenTarget::kReadback;
    blend_target.mode = render::vk::OffscreenTarget::kReadback;
    frame_params.alpha_ref = 1.0f / 255.0f;
    frame_params.shadow_scale = 0.5f;
    frame_params.autosort = true;
    parser.reset();
}

// Also runs after an open() that stopped half way or was never called, so the device may still be
// null, and vkDeviceWaitIdle must not be given a null handle.
Live::~Live() {
    // Nothing may still be drawing with what the members below release.
    if (window.context.device != VK_NULL_HANDLE) vkDeviceWaitIdle(window.context.device);
    // The exact reverse of the creation order in open(): the presenters were built on the window's
    // render pass, the renderer on the target's, and all of them on the window's device, which
    // therefore goes last.
    overlay_presenter.destroy();
    presenter.destroy();
    blend_target.destroy();
    target.destroy();
    renderer.destroy();
    window.close();
}

// Each step needs what the one before it made: the window supplies the device, the target its
// render pass, and the renderer is built on that pass. The first failure copies its message to
// `error` and returns false, leaving what already exists to the destructor.
bool Live::open(uint32_t new_scale, bool validation, const std::string& title, float render_aspect,
                bool fullscreen) {
    // The request starts equal to the aspect in use, so the first present() finds no pending
    // change and does not rebuild the target made below.
    scale = new_scale;
    aspect = render_aspect;
    requested_aspect = render_aspect;
    const uint32_t width = render_width(scale, render_aspect);
    const uint32_t height = scale * 480;
    // The window is always opened 720 high whatever the scale, while the target is scale * 480
    // high. An aspect that is not positive falls back to 4:3, giving 960x720.
    const int window_width = static_cast<int>((render_aspect > 0 ? render_aspect : 4.0f / 3.0f) * 720.0f);
    if (!window.open(title.c_str(), window_width, 720, validation)) {
        error = window.error;
        return false;
    }
    // Beyond the device's limit the target would be drawn into regardless,
    // with a validation error for every command that touches it.
    const uint32_t limit = window.context.max_image_dimension_2d;
    // A limit of zero means none is known, and the check is skipped. An empty string stands for a
    // size that fits.
    const std::string too_large = limit == 0 ? std::string()
                                             : render_size_problem(scale, render_aspect, limit,
                                                                   window.context.device_name + " takes");
    if (!too_large.empty()) {
        error = too_large;
        return false;
    }
    if (fullscreen) window.set_fullscreen(true);
    if (!target.create(window.context, width, height)) {
        error = target.error;
        return false;
    }
    // Settled before the blend target is created, so a slow display costs no second target. The
    // threshold of 119 lets a mode reported as 119.88 Hz count as 120. With interpolate_auto off
    // the display is not asked.
    if (interpolate && interpolate_auto) {
        const float rate = window.refresh_rate();
        interpolate = rate >= 119.0f;
        std::printf("interpolation: display %.0f Hz, %s\n", static_cast<double>(rate),
                    interpolate ? "on" : "off (below 120 Hz or unknown)");
    }
    if (interpolate && !blend_target.create(window.context, width, height)) {
        error = blend_target.error;
        return false;
    }
    if (!renderer.create(window.context, target.render_pass)) {
        error = renderer.error;
        return false;
    }
    // Set before create() because this presenter draws over the picture already in the same pass,
    // where the other one lays down the picture itself.
    overlay_presenter.blend = 1;
    if (!presenter.create(window.context, window.render_pass)) {
        error = presenter.error;
        return false;
    }
    if (!overlay_presenter.create(window.context, window.render_pass)) {
        error = overlay_presenter.error;
        return false;
    }
    // The variable only has to exist: even an empty value turns the cache off.
    if (std::getenv("KORVO_NO_PIPELINE_CACHE") == nullptr) {
        const std::string bindings = default_bindings_path();
        const size_t slash = bindings.find_last_of("/\\");
        // The cache sits beside the bindings file: "prefs/bindings.txt" gives
        // "prefs/pipeline_cache.bin". An empty bindings path has no separator, so the run goes on
        // without a cache.
        if (slash != std::string::npos) {
            const auto started = std::chrono::steady_clock::now();
            renderer.load_pipeline_cache(bindings.substr(0, slash + 1) + "pipeline_cache.bin");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (!renderer.pipeline_map.empty()) {
                std::printf("pipelines: %u prepared in %.1f ms\n", static_cast<unsigned>(renderer.pipeline_map.size()),
                            ms);
            }
        }
    }
    // Hands over the guest's own video memory and palette words rather than copies made here, with
    // only the low two bits of the control register.
    renderer.attach_vram(memory->vram, mem::kVramSize, pvr->regs.data() + kPaletteRam, pvr->regs[kPalRamCtrl] & 3);
    std::printf("window: %s, drawing at %ux%u\n", window.context.device_name.c_str(), width, height);
    std::printf("window: presenting through %s\n", window.present_path_name().c_str());
    return true;
}

// Returns copies, so the result does not change if more frames follow. `sleeps` grows together
// with the overshoot total in record_wake(), which makes total divided by count the mean.
PacingStats Live::pacing_stats() const {
    PacingStats stats;
    stats.frame_ms = frame_ms;
    stats.overshoot_total_ms = sleep_overshoot_total_ms;
    stats.overshoot_max_ms = sleep_overshoot_max_ms;
    stats.overshoot_count = sleeps;
    stats.late_frames = late_frames;
    stats.input_age_ms = input_age_ms;
    return stats;
}

// A snapshot in the same way. The clock factor is the one chosen by the last throttled frame end,
// not an average over the run.
SyncStats Live::sync_stats() const {
    SyncStats stats;
    stats.enabled = sync.enabled;
    stats.guest_period_s = sync.guest_period;
    stats.display_hz = sync.display_hz;
    stats.clock_factor = sync.speed;
    stats.display_frames = sync.frames_at_display_rate;
    stats.guest_frames = sync.frames_at_guest_rate;
    stats.margin_ns = sync.margin_ns;
    stats.locked_frames = sync.phase_locked;
    stats.late_frames = sync.phase_late;
    stats.reaims = sync.phase_reaimed;
    stats.present_vs_aim_ms = sync.phase_late_ms;
    stats.host_frame_ms = sync.emulation_ms;
    return stats;
}

void Live::print_report(std::FILE* out) const {
    const render::vk::TextureCache& cache = renderer.textures;
    std::fprintf(out,
                 "window: %llu frames drawn (%llu with a background plane), %llu presented (%llu decoded from video "
                 "memory), %llu written back; textures %u decoded, %u failed, %u overwritten by a render, %llu palette "
                 "changes\n",
                 static_cast<ull>(renders), static_cast<ull>(backgrounds), static_cast<ull>(presented),
                 static_cast<ull>(decoded_from_vram), static_cast<ull>(written_back), cache.decoded, cache.failed,
                 static_cast<unsigned>(textures_overwritten), static_cast<ull>(palette_changes));
    const render::TexturePack& pack = cache.pack;
    // Left out of the report when no pack is loaded and nothing is being dumped.
    if (pack.has_files() || pack.dumping()) {
        std::fprintf(out,
                     "textures: %llu hashed (%.1f ms), %u replaced from the pack (%u failed to load, %.1f ms loading), "
                     "%u dumped (%.1f ms writing)\n",
                     static_cast<ull>(pack.hashed), pack.hash_ms, pack.replaced, pack.load_failures, pack.load_ms,
                     pack.dumped, pack.dump_ms);
    }
    if (interpolate) {
        std::fprintf(out,
                     "interpolation: %llu blended frames drawn, %llu presented, %llu camera cuts; %.1f%% of vertices "
                     "paired, %llu strips not blended (implausible jump); %.2f ms per blend\n",
                     static_cast<ull>(blends_drawn), static_cast<ull>(blends_presented), static_cast<ull>(cuts),
                     vertices_total != 0 ? static_cast<double>(vertices_paired) * 100.0 / vertices_total : 0.0,
                     static_cast<ull>(strips_unblended), blends_drawn != 0 ? blend_ms / renders : 0.0);
    }
    print_pacing_report(out, pacing_stats());
    print_sync_report(out, sync_stats());
    // The cache counts in nanoseconds, so 2,500,000 is printed as 2.5 ms.
    std::fprintf(out, "textures: %u decoded in %.1f ms, uploads recorded in %.1f ms, %llu dropped because the guest "
                      "rewrote them\n",
                 cache.decoded, static_cast<double>(cache.decode_ns) * 1e-6, static_cast<double>(cache.upload_ns) * 1e-6,
                 static_cast<ull>(textures_dropped));
    // Before the first picture display_info describes nothing that was shown, so the line is
    // omitted.
    if (have_image) std::fprintf(out, "window: last shown %s\n", display_info.describe().c_str());
}

}  // namespace korvo::host
