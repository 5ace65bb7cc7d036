// One display list from the TA words to a picture in the offscreen target,
// and optionally back into emulated video memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/mem/dc_memory.h"
#include "engine/pvr/core.h"
#include "engine/pvr/fog.h"
#include "host/extension.h"
#include "host/live.h"

namespace korvo::host {
namespace {

// Byte offsets of PowerVR registers divided by 4, because pvr->regs is indexed by 32-bit word:
// 0x11C becomes index 71.
constexpr uint32_t kPtAlphaRef = 0x11C / 4;
constexpr uint32_t kFpuShadScale = 0x074 / 4;
constexpr uint32_t kFpuParamCfg = 0x07C / 4;
constexpr uint32_t kIspFeedCfg = 0x098 / 4;
constexpr uint32_t kPalRamCtrl = 0x108 / 4;
constexpr uint32_t kPaletteRam = 0x1000 / 4;
constexpr size_t kMaxWritebackAddresses = 8;

// Bytes taken by one pixel: format 2 needs three, format 3 needs four, other values two.
// render_frame uses this to find where a written-back picture ends.
uint32_t bytes_per_pixel(uint32_t format) {
    if (format == 2) return 3;
    if (format == 3) return 4;
    return 2;
}

}  // namespace

void Live::render_frame(std::span<const uint32_t> ta_words) {
    // A caller may pass last_ta_words itself to draw the same list again. The pointer test then
    // skips the assign, which must not read from the vector it is filling. save_capture writes
    // these words out later.
    if (ta_words.data() != last_ta_words.data()) last_ta_words.assign(ta_words.begin(), ta_words.end());
    const uint32_t* regs = pvr->regs.data();
    uint8_t* vram = memory->vram;

    parser.reset();
    parser.parse(last_ta_words.data(), last_ta_words.size());
    if (parser.add_background(regs, vram, mem::kVramSize)) ++backgrounds;
    pvr::DisplayList& list = parser.list;
    // Extensions run after the background has joined the list and before any blending or drawing.
    for (Extension* extension : extensions()) extension->on_display_list(list);

    // The two divisors differ: an alpha reference of 0xFF becomes exactly 1.0, while a shadow
    // scale of 0x80 becomes exactly 0.5.
    frame_params.alpha_ref = static_cast<float>(regs[kPtAlphaRef] & 0xFF) / 255.0f;
    frame_params.shadow_scale = static_cast<float>(regs[kFpuShadScale] & 0xFF) / 256.0f;
    pvr::read_fog_state(regs, frame_params.fog);
    frame_params.autosort = (regs[kFpuParamCfg] & (1u << 21)) != 0 || (regs[kIspFeedCfg] & 1u) == 0;

    render::vk::TextureCache& cache = renderer.textures;
    cache.begin_frame();
    static const bool no_invalidate = std::getenv("KORVO_NO_VRAM_INVALIDATE") != nullptr;
    if (memory->vram_dirty_any) {
        memory->vram_dirty_any = false;
        uint32_t run_start = 0;
        bool in_run = false;
        // The loop goes one step past the last page, where dirty is false, so a run that reaches
        // the end of video memory is closed too. Neighbouring dirty pages share one call: pages 3
        // and 4 give the range 12288 to 20480.
        for (uint32_t page = 0; page <= mem::kVramPages; ++page) {
            const bool dirty = page < mem::kVramPages && ((memory->vram_dirty[page / 64] >> (page % 64)) & 1) != 0;
            if (dirty && !in_run) {
                run_start = page;
                in_run = true;
            } else if (!dirty && in_run) {
                in_run = false;
                if (!no_invalidate) textures_dropped += cache.invalidate(run_start * 4096, page * 4096, false);
            }
        }
        std::fill(std::begin(memory->vram_dirty), std::end(memory->vram_dirty), 0);
    }
    if (cache.update_palette(regs + kPaletteRam, regs[kPalRamCtrl] & 3)) ++palette_changes;

    if (interpolate) {
        // Cleared first, so a first frame, a cut or a failed draw does not leave an older blend
        // marked as ready.
        blend_ready = false;
        if (have_previous) {
            render::InterpolationStats stats;
            const auto started = std::chrono::steady_clock::now();
            const bool blended =
                render::interpolate_frame(previous_list, list, interpolation, strip_pairs, blended_list, stats);
            blend_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            vertices_total += stats.vertices;
            vertices_paired += stats.paired_vertices;
            strips_unblended += stats.not_blended;
            if (!blended) {
                ++cuts;
            } else if (blend_target.render(renderer, blended_list, frame_params)) {
                blend_ready = true;
                ++blends_drawn;
            }
        }
        // A copy is needed because list refers to the parser's own list, which the next call
        // resets. It is taken after blending, which still needs the older list, and after a cut
        // too, so the next blend starts from this frame.
        previous_list = list;
        have_previous = true;
    }

    target_stale = false;
    if (!target.render(renderer, list, frame_params)) {
        // Only the first failure is printed. Each failure returns before the write-back and before
        // renders is counted.
        if (!render_error_reported) {
            render_error_reported = true;
            std::fprintf(stderr, "render: %s\n", target.error.c_str());
        }
        return;
    }

    pvr::FramebufferInfo shown;
    uint32_t width = 640, height = 480;
    if (pvr::read_display_framebuffer(regs, shown)) {
        width = shown.width;
        height = shown.height;
    }
    pvr::FramebufferInfo wb;
    if (pvr::read_render_target(regs, width, height, wb)) {
        last_writeback_address = wb.address;
        // Each address is listed once and the list stops at eight entries; last_writeback_address
        // keeps following the current target even when the list is full.
        if (std::find(writeback_addresses.begin(), writeback_addresses.end(), wb.address) ==
                writeback_addresses.end() &&
            writeback_addresses.size() < kMaxWritebackAddresses) {
            writeback_addresses.push_back(wb.address);
        }
        if (framebuffer_writeback) {
            // Without pixels (the GPU did not finish) there is nothing to
            // write back this frame; the guest keeps what video memory held.
            const uint32_t* pixels = target.read_pixels();
            if (pixels != nullptr && wb.write_back(pixels, target.width, target.height, vram, mem::kVramSize)) {
                ++written_back;
                if (std::getenv("KORVO_NO_WRITEBACK_INVALIDATE") == nullptr) {
                    // The 64-bit arithmetic keeps the end from wrapping before it is clamped to 32
                    // bits. Format 0 at 640 by 480 with modulo 0 covers 2 * 480 * 640 = 614400
                    // bytes from the address.
                    const uint64_t end = wb.address + uint64_t{bytes_per_pixel(wb.format)} * wb.height *
                                                          (uint64_t{wb.width} + wb.modulo);
                    textures_overwritten += cache.invalidate(wb.address, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu)), true);
                }
            }
        }
    }
    ++renders;
}

}  // namespace korvo::host
