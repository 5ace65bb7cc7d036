// One frame to the screen: window events, render-target size requests, the
// bindings screen, the choice between the renderer's picture and the
// framebuffer decoded from video memory, overlay and FPS text, and the
// screenshots and captures scheduled for the frame.

#include <cmath>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/mem/dc_memory.h"
#include "engine/pvr/core.h"
#include "host/extension.h"
#include "host/live.h"
#include "platform/precise_wait.h"
#include "platform/soft_draw.h"

namespace korvo::host {
namespace {

using render::vk::MenuKey;
constexpr double kCyclesPerSecond = 200'000'000.0;
// A regular frame after an in-between one waits half a 60 Hz period.
constexpr int64_t kBlendSpacingNs = 8'342'000;

void draw_fps(const Live& live, uint32_t* pixels, uint32_t width, uint32_t height) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f FPS  %.2fX", live.fps, live.speed_ratio);
    // Grows in whole steps with the picture: below 1280 wide the scale is 2, at 1280 it is 4 and
    // at 1920 it is 6. The division truncates, so 1900 still gives 4.
    const int scale = width < 1280 ? 2 : 2 * static_cast<int>(width / 640);
    render::vk::TextStyle style;
    style.color = 0xFFFFFFFFu;
    style.background = 0xC0000000u;
    style.scale = scale;
    render::vk::draw_text_5x7(pixels, width, static_cast<int>(width), static_cast<int>(height), 4 * scale, 4 * scale,
                              text, style);
}

// One render pass over the whole swap-chain image, cleared, with the
// viewport and scissor on the whole extent.
void begin_pass(render::vk::Window& window, VkCommandBuffer cmd, uint32_t image_index) {
    // One value per attachment: zeroed colour, then depth cleared to the far end, 1.0.
    // clearValueCount must cover both.
    VkClearValue clear[2]{};
    clear[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass{};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = window.render_pass;
    pass.framebuffer = window.framebuffers[image_index];
    pass.renderArea.extent = window.extent;
    pass.clearValueCount = 2;
    pass.pClearValues = clear;
    vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
    // Dynamic state does not carry over between command buffers, so it is set in each pass, from
    // an extent that changes when the swap chain is recreated.
    const VkViewport viewport{0, 0, static_cast<float>(window.extent.width), static_cast<float>(window.extent.height),
                              0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, window.extent};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

}  // namespace

bool Live::open_bindings_screen() {
    // An open screen is left as it is, so a second request does not discard edits in progress.
    if (bindings_screen.open_flag) return true;
    if (!have_image) return false;
    render::vk::InputDevices& input = window.input;
    bindings_screen.open(input.profile);
    // The keys pressed this frame were meant for what opened the screen (the
    // in-game menu's Rebind takes Return): on the screen they would start a
    // capture that binds the player's next key.
    input.menu_pressed.fill(false);
    bindings_dirty = false;
    // Cancels a wait left from an earlier closing, which would otherwise turn escape_quits back on
    // while the screen is open.
    wait_menu_release = false;
    // While the screen is open Escape belongs to it. present() restores the quit behaviour once
    // the key that closed the screen has been released.
    input.escape_quits = false;
    return true;
}

// A size asked for during the run (the menu's scale or a wide window) that
// the device cannot make keeps the target as it is: drawing into a larger
// one would fail every command that touches it. Said once per request.
bool Live::accept_target_size(uint32_t new_scale, float new_aspect) {
    const uint32_t limit = window.context.max_image_dimension_2d;
    const std::string too_large = limit == 0 ? std::string()
                                             : render_size_problem(new_scale, new_aspect, limit,
                                                                   window.context.device_name + " takes");
    if (!too_large.empty()) {
        std::fprintf(stderr, "window: %s; the render target stays %ux%u\n", too_large.c_str(), target.width,
                     target.height);
        // Putting the request back to the size in use is what makes the message appear once: the
        // next present() finds no difference.
        requested_scale = scale;
        requested_aspect = aspect;
        return false;
    }
    // Only records the new size. present() rebuilds the target from it.
    scale = new_scale;
    aspect = new_aspect;
    return true;
}

// Returns false only when the window was closed. A call that shows nothing, for want of a picture
// or a swap-chain image, still returns true, but does not advance `presented`.
bool Live::present(uint64_t frame, uint64_t cycles) {
    last_guest_frame = frame;
    // input_glue() has already polled at the end of the previous frame, and that result is used
    // once. Repeated calls while the guest is frozen find the flag cleared and poll for
    // themselves.
    if (events_polled) {
        events_polled = false;
    } else {
        events_ok = window.poll_input();
    }
    if (!events_ok) return false;

    // Size requests from the host hooks.
    bool rebuild = false;
    if (requested_aspect > 0) {
        // The tolerance ignores tiny differences: 1.777 against 1.780 is no change, 1.333 against
        // 1.778 is one. A requested scale of zero means nothing was asked.
        const bool aspect_changed = std::fabs(requested_aspect - aspect) >= 0.005f;
        const bool scale_changed = requested_scale != 0 && requested_scale != scale;
        // The half that did not change is filled in with its present value, so scale and aspect
        // are judged together as one size.
        rebuild = (aspect_changed || scale_changed) &&
                  accept_target_size(scale_changed ? requested_scale : scale,
                                     aspect_changed ? requested_aspect : aspect);
    } else if (requested_scale != 0 && requested_scale != scale) {
        rebuild = accept_target_size(requested_scale, aspect);
    }
    if (rebuild) {
        const uint32_t width = render_width(scale, aspect);
        const uint32_t height = scale * 480;
        // Two slightly different aspects can come to the same pixel size, and then the existing
        // target stays.
        if (width != target.width || height != target.height) {
            // Submitted commands may still use the old images, which must not be destroyed before
            // the device is idle.
            vkDeviceWaitIdle(window.context.device);
            // Carried over by hand so that the new target is created for the same use, read-back
            // or sampling, as the old one.
            const uint8_t mode = target.mode;
            target.destroy();
            target.mode = mode;
            if (!target.create(window.context, width, height)) {
                std::fprintf(stderr, "window: cannot rebuild the render target: %s\n", target.error.c_str());
            }
            // The renderer still holds the render pass of the target just destroyed.
            renderer.render_pass = target.render_pass;
            // The blend target has to match the new size, and a blend prepared at the old size
            // must not be shown.
            if (interpolate) {
                blend_target.destroy();
                blend_target.create(window.context, width, height);
                have_previous = false;
                blend_ready = false;
            }
            // The new target holds no picture yet. While this is set, the code below does not
            // choose it, even if the guest displays a rendered address.
            target_stale = true;
            std::printf("window: render target now %ux%u (aspect %.3f)\n", width, height, aspect);
        }
    }

    // FPS text figures.
    const int64_t now = platform::steady_now_ns();
    const double guest_seconds = static_cast<double>(cycles) / kCyclesPerSecond;
    // Zero means no interval is running. The F10 handler below sets it to zero to start afresh.
    if (fps_time == 0) {
        fps_time = now;
        fps_presented = presented;
        fps_guest_seconds = guest_seconds;
    } else if (const double elapsed = static_cast<double>(now - fps_time) / 1e9; elapsed >= 0.5) {
        // Divided by the time really elapsed, not by a nominal half second: 36 pictures in 0.6 s
        // give 60 FPS, and 0.3 guest seconds in that time give 0.50X. In-between pictures are not
        // in `presented` and so do not raise the figure.
        fps = static_cast<double>(presented - fps_presented) / elapsed;
        speed_ratio = (guest_seconds - fps_guest_seconds) / elapsed;
        fps_time = now;
        fps_presented = presented;
        fps_guest_seconds = guest_seconds;
    }

    // Menu keys and the bindings screen.
    render::vk::InputDevices& input = window.input;
    // The press of Escape that closed the screen must end first, or it could also quit the
    // program. With overlay extensions present, Escape does not quit even then.
    if (wait_menu_release && !input.menu_key_down(MenuKey::escape)) {
        wait_menu_release = false;
        input.escape_quits = overlays.empty();
    }
    if (input.menu_key_pressed(MenuKey::f1) && overlays.empty()) {
        if (bindings_screen.open_flag) {
            save_bindings();
        } else {
            open_bindings_screen();
        }
    } else if (bindings_screen.open_flag) {
        render::vk::Binding binding;
        bool cancelled = false;
        // A finished capture is taken before any navigation, so a key being bound does not also
        // move the selection or close the screen.
        if (input.take_capture(binding, cancelled)) {
            bindings_screen.apply_capture(binding, cancelled);
        } else if (input.menu_key_pressed(MenuKey::escape)) {
            // escape() may leave the screen open, so the bindings are saved only when it really
            // closed.
            bindings_screen.escape();
            if (!bindings_screen.open_flag) save_bindings();
        } else {
            if (input.menu_key_pressed(MenuKey::up)) bindings_screen.move(-1);
            if (input.menu_key_pressed(MenuKey::down)) bindings_screen.move(+1);
            // Passed again each frame, so devices plugged in or out while the screen is open are
            // followed.
            bindings_screen.set_joysticks(std::vector<render::vk::JoystickInfo>(input.joystick_list));
            if (input.menu_key_pressed(MenuKey::left)) bindings_screen.adjust(-1);
            if (input.menu_key_pressed(MenuKey::right)) bindings_screen.adjust(+1);
            if (input.menu_key_pressed(MenuKey::return_key) || input.menu_key_pressed(MenuKey::z)) {
                // Activating an entry can close the screen or start waiting for a control. Only in
                // the second case is the input side told to capture.
                if (bindings_screen.activate() == render::vk::BindingsScreen::kClose) {
                    save_bindings();
                } else if (bindings_screen.capturing) {
                    input.begin_capture();
                }
            }
        }
        // A change works at once for the running game, while the file is left to save_bindings(),
        // which writes only if bindings_dirty is set.
        if (bindings_screen.changed) {
            bindings_screen.changed = false;
            bindings_dirty = true;
            input.apply_bindings(bindings_screen.profile);
        }
    }

    // What the console shows: a picture the renderer drew, or a framebuffer
    // the guest wrote itself.
    const uint32_t* regs = pvr->regs.data();
    pvr::FramebufferInfo info;
    const bool read = pvr::read_display_framebuffer(regs, info);
    bool rendered = false;
    if (read && info.enabled) {
        // The picture counts as rendered when the displayed address is one the renderer's output
        // was recorded for. Otherwise the guest drew the framebuffer itself and it must be
        // decoded.
        for (const uint32_t address : writeback_addresses) rendered = rendered || address == info.address;
    }
    if (rendered && !target_stale) {
        showing_render = true;
        display_info = info;
        // The guest's own size is replaced by the target's, because the picture is drawn at the
        // render scale. At scale 2 the height is 960, not 480.
        display_info.width = target.width;
        display_info.height = target.height;
        have_image = true;
    } else {
        showing_render = false;
        // If the display is off or decoding fails, display_info and have_image keep their values,
        // so the last picture stays up.
        if (read && info.enabled && info.to_argb(memory->vram, mem::kVramSize, decoded_pixels)) {
            display_info = info;
            have_image = true;
            ++decoded_from_vram;
        }
    }
    if (!have_image) return true;

    bool overlay_active = false;
    for (Extension* extension : overlays) {
        if (extension->overlay_active()) {
            overlay_active = true;
            break;
        }
    }
    // Set from the current state on every frame with a picture, so the game gets its input back as
    // soon as no overlay is active.
    input.suppress_game_input = overlay_active;

    // The in-between picture first, when nothing is drawn over the game.
    if (interpolate && blend_ready && showing_render && target.mode == render::vk::OffscreenTarget::kSampled &&
        !show_fps && !overlay_active && !bindings_screen.open_flag) {
        // Cleared before the attempt, so a blend is shown at most once, even when no swap-chain
        // image can be had.
        blend_ready = false;
        uint32_t blend_index = 0;
        VkCommandBuffer blend_cmd = VK_NULL_HANDLE;
        if (window.begin_frame(blend_index, blend_cmd)) {
            begin_pass(window, blend_cmd, blend_index);
            presenter.draw(blend_cmd, blend_target.colour.view, blend_target.width, blend_target.height,
                           window.extent);
            vkCmdEndRenderPass(blend_cmd);
            if (!window.end_frame(blend_index)) window.recreate_swapchain();
            ++blends_presented;
            if (throttle) {
                const int64_t until = static_cast<int64_t>(last_present_time) + kBlendSpacingNs;
                if (until > platform::steady_now_ns()) {
                    std::this_thread::sleep_for(std::chrono::nanoseconds(until - platform::steady_now_ns()));
                }
            }
        }
    }

    // A screenshot of the presented image needs the copy asked for before
    // the frame is presented.
    const uint64_t next = presented + 1;
    // Compares the number this picture will have: with 99 presented, `next` is 100, the same value
    // the tests after the increment see. A capture_frame of zero means none is scheduled.
    if (screenshot_presented &&
        (input.menu_key_pressed(MenuKey::f12) || input.menu_key_pressed(MenuKey::f11) ||
         screenshot_frames.count(next) != 0 || (capture_frame != 0 && capture_frame == next))) {
        window.request_read_presented();
    }
    uint32_t image_index = 0;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (!window.begin_frame(image_index, cmd)) {
        // The swap chain no longer fits the window. This frame is dropped and the next call tries
        // again; a screenshot scheduled by number waits, since the count has not moved.
        window.recreate_swapchain();
        return true;
    }
    const VkExtent2D extent = window.extent;
    const uint32_t* overlay_pixels = nullptr;
    for (Extension* extension : overlays) {
        if (!extension->overlay_active()) continue;
        bool changed = false;
        // The first active extension that returns pixels supplies the whole overlay layer. Null
        // means it wants to draw into the game's picture instead.
        overlay_pixels = extension->overlay_image(extent.width, extent.height, &changed);
        if (overlay_pixels != nullptr) {
            // The overlay is uploaded again only when its content or the window size changed. The
            // dirty flag stays set until that upload is recorded.
            if (changed || overlay_width != extent.width || overlay_height != extent.height) {
                overlay_width = extent.width;
                overlay_height = extent.height;
                overlay_dirty = true;
            }
            break;
        }
    }
    const bool composite_overlay = overlay_active && overlay_pixels == nullptr;
    const bool screen_open = bindings_screen.open_flag;
    const uint32_t* source = nullptr;
    bool gpu_path = false;
    if (showing_render) {
        // Text, the bindings screen and composited overlays are drawn by the CPU, so they need the
        // pixels read back. Without them a sampled target goes straight to the GPU and no pixels
        // are copied.
        if (target.mode == render::vk::OffscreenTarget::kReadback || show_fps || screen_open || composite_overlay) {
            source = target.read_pixels();
        } else {
            gpu_path = true;
        }
    } else if (decoded_pixels.size() >= size_t{display_info.width} * display_info.height) {
        // The last decoded picture, never read past its end when the size
        // shown changed since.
        source = decoded_pixels.data();
    }
    const uint32_t width = display_info.width;
    const uint32_t height = display_info.height;
    bool have_cpu_picture = false;
    if (source != nullptr) {
        const render::vk::Presenter::Annotate annotate = [&](uint32_t* pixels, uint32_t w, uint32_t h) {
            if (show_fps) draw_fps(*this, pixels, w, h);
            if (screen_open) bindings_screen.draw(pixels, w, static_cast<int>(w), static_cast<int>(h),
                                                  input.device_pages);
        };
        if (composite_overlay) {
            // Works on a copy, because the source is read-only and a decoded picture may be shown
            // again in later frames. The layers go on in order: FPS text, every active extension,
            // then the bindings screen on top.
            composite.assign(source, source + size_t{width} * height);
            if (show_fps) draw_fps(*this, composite.data(), width, height);
            for (Extension* extension : overlays) {
                if (extension->overlay_active()) {
                    extension->composite_overlay(composite.data(), width, height, extent.width, extent.height);
                }
            }
            if (screen_open) bindings_screen.draw(composite.data(), width, static_cast<int>(width),
                                                  static_cast<int>(height), input.device_pages);
            have_cpu_picture = presenter.upload_image(cmd, composite.data(), width, height, {});
        } else {
            // The callback is passed only when there is something to draw; an empty one leaves the
            // picture unannotated.
            have_cpu_picture = presenter.upload_image(cmd, source, width, height,
                                                      show_fps || screen_open ? annotate
                                                                              : render::vk::Presenter::Annotate{});
        }
    }
    // A read-back that failed leaves no picture this frame: the picture
    // uploaded before is shown again, and nothing is read from missing pixels.
    if (source == nullptr && !gpu_path) have_cpu_picture = presenter.uploaded;
    // Uploads are recorded before begin_pass(), since Vulkan does not allow copies to images
    // inside a render pass.
    if (overlay_pixels != nullptr && overlay_dirty) {
        overlay_presenter.upload_image(cmd, overlay_pixels, overlay_width, overlay_height, {});
        overlay_dirty = false;
    }

    // Begun even without a picture, which then shows the cleared image.
    begin_pass(window, cmd, image_index);
    if (gpu_path) {
        presenter.draw(cmd, target.colour.view, target.width, target.height, extent);
    } else if (have_cpu_picture) {
        presenter.draw_image(cmd, extent);
    }
    // Drawn last in the same pass, so it lies over the game's picture at the window's own
    // resolution.
    if (overlay_pixels != nullptr) overlay_presenter.draw_image(cmd, extent);
    vkCmdEndRenderPass(cmd);
    // A failure here only renews the swap chain; the frame is still counted as presented.
    if (!window.end_frame(image_index)) window.recreate_swapchain();
    last_present_time = static_cast<uint64_t>(platform::steady_now_ns());
    ++presented;

    if (input.menu_key_pressed(MenuKey::f10)) {
        show_fps = !show_fps;
        fps_time = 0;
    }
    if (input.menu_key_pressed(MenuKey::f12)) save_screenshot();
    if (input.menu_key_pressed(MenuKey::f11)) save_capture();
    // `presented` already includes the picture just shown, so a request for frame 1 is met by the
    // first one.
    if (screenshot_frames.count(presented) != 0) save_screenshot();
    if (capture_frame != 0 && capture_frame == presented) save_capture();
    return true;
}

}  // namespace korvo::host
