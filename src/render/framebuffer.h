#pragma once
// The framebuffers the PowerVR registers describe: the one the display shows
// (FB_R_*) and the one the TA renders into (FB_W_*), with the conversion of
// the first into RGBA8 pixels and the writing of a rendered picture into the
// second. Pure computations over the register array and video memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::pvr {

enum FramebufferFormat : uint32_t {
    kFbRgb555 = 0,
    kFbRgb565 = 1,
    kFbRgb888 = 2,
    kFbArgb8888 = 3,
    kFbArgb4444 = 4,
};

struct FramebufferInfo {
    uint32_t address = 0;  // byte offset in video memory
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t modulo = 0;  // pixels skipped after each line
    uint32_t format = kFbRgb565;
    uint32_t fill = 0;  // low bits of each channel of the 16-bit formats
    bool enabled = false;

    // "%ux%u %s at 0x%06x, stride +%u" and " (display off)" when disabled.
    std::string describe() const;

    // The framebuffer as width x height RGBA8 pixels (R lowest byte, alpha
    // 255). False, `out` untouched, when it reaches past `vram_size` or the
    // format is not one of the five.
    bool to_argb(const uint8_t* vram, size_t vram_size, std::vector<uint32_t>& out) const;

    // Writes a picture of picture_width x picture_height RGBA8 pixels into the
    // framebuffer, scaled by picking pixels. False, nothing written, when the
    // framebuffer does not fit in video memory or the picture is empty.
    bool write_back(const uint32_t* pixels, uint32_t picture_width, uint32_t picture_height, uint8_t* vram,
                    size_t vram_size) const;

    uint32_t bytes_per_pixel() const;
    // Bytes from `address` that the framebuffer covers, modulo included.
    uint64_t span_bytes() const;
};

// From FB_R_CTRL, FB_R_SOF1 and FB_R_SIZE; true when the width is at most 1024.
bool read_display_framebuffer(const uint32_t* regs, FramebufferInfo& info);

// From FB_W_CTRL, FB_W_SOF1, FB_W_LINESTRIDE and the clip registers, with
// the size to assume when the clips are unset; false for pack mode 7 or an
// empty size.
bool read_render_target(const uint32_t* regs, uint32_t default_width, uint32_t default_height,
                        FramebufferInfo& info);

}  // namespace korvo::pvr
