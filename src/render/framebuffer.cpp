/*
 * Turns display and render registers into a FramebufferInfo, then uses that description to move
 * pixels between video memory and packed 32-bit pictures. One reader fills it for the picture
 * being shown, the other for the picture being rendered. Both conversions walk memory the same
 * way, line by line with the modulo skipped, once the whole span is known to fit. Check a reader's
 * result before using the description, because either can return false with some fields already
 * changed.
 */
#include "render/framebuffer.h"

#include <cstdio>
#include <cstring>

#include "engine/pvr/pvr_regs.h"

namespace korvo::pvr {

namespace {

constexpr uint32_t kMaxDisplayWidth = 1024;
constexpr uint32_t kInterlacedLines = 240;  // without the full pixel clock
constexpr uint32_t kFullPixelClock = 1u << 23;
constexpr uint32_t kPackModeNone = 7;

const char* format_name(uint32_t format) {
    static constexpr const char* kNames[5] = {"RGB555", "RGB565", "RGB888", "ARGB8888", "ARGB4444"};
    // An unknown format borrows the first name, which keeps the index inside the table.
    return kNames[format <= kFbArgb4444 ? format : kFbRgb555];
}

uint32_t bytes_for(uint32_t format) {
    static constexpr uint32_t kBytes[5] = {2, 2, 3, 4, 2};
    // Zero marks an unknown format; to_argb and write_back refuse to run on it.
    return format <= kFbArgb4444 ? kBytes[format] : 0;
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000 | b << 16 | g << 8 | r; }

}  // namespace

uint32_t FramebufferInfo::bytes_per_pixel() const { return bytes_for(format); }

uint64_t FramebufferInfo::span_bytes() const {
    // Widened first because the product can exceed 32 bits. The skip after the last line counts
    // too; 640x480 RGB565 without a skip covers 2 * 480 * 640 = 614400 bytes.
    return static_cast<uint64_t>(bytes_per_pixel()) * height * (static_cast<uint64_t>(width) + modulo);
}

std::string FramebufferInfo::describe() const {
    char text[128];
    std::snprintf(text, sizeof text, "%ux%u %s at 0x%06x, stride +%u%s", width, height, format_name(format), address,
                  modulo, enabled ? "" : " (display off)");
    return text;
}

bool read_display_framebuffer(const uint32_t* regs, FramebufferInfo& info) {
    if (!regs) return false;
    const uint32_t ctrl = regs[regs::kFbRCtrl];
    const uint32_t size = regs[regs::kFbRSize];
    info.enabled = (ctrl & 1) != 0;
    // Two bits reach only formats 0 to 3, so ARGB4444 cannot come from here.
    info.format = (ctrl >> 2) & 3;
    info.fill = (ctrl >> 4) & 7;
    info.address = regs[regs::kFbRSof1] & 0xFFFFFF;

    const uint32_t x = size & 0x3FF;
    const uint32_t m = (size >> 20) & 0x3FF;
    const uint32_t w16 = 2 * (x + 1);           // line length in 16-bit units
    // Values 0 and 1 both mean no gap. Zero is handled apart because the unsigned subtraction
    // would wrap.
    const uint32_t m16 = m ? 2 * m - 2 : 0;     // skip in 16-bit units
    switch (info.format) {
    case kFbRgb888:
        // Two thirds in fixed point, as a pixel takes one and a half 16-bit units: x = 479 gives
        // w16 = 960, and (960 * 43692) >> 16 = 640.
        info.width = (w16 * 43692) >> 16;
        info.modulo = (((2 * m16) & 0xFFFF) * 43691) >> 17;
        break;
    case kFbArgb8888:
        info.width = w16 / 2;
        info.modulo = m16 / 2;
        break;
    default:
        info.width = w16;
        info.modulo = m16;
        break;
    }
    info.height = ((size >> 10) & 0x3FF) + 1;
    if (!(ctrl & kFullPixelClock) && info.height > kInterlacedLines) info.height = kInterlacedLines;
    // The 16-bit formats can describe up to 2048 pixels per line; `info` is filled in even when
    // the width is refused.
    return info.width <= kMaxDisplayWidth;
}

bool read_render_target(const uint32_t* regs, uint32_t default_width, uint32_t default_height,
                        FramebufferInfo& info) {
    if (!regs) return false;
    const uint32_t x_max = (regs[regs::kFbXClip] >> 16) & 0x7FF;
    const uint32_t y_max = (regs[regs::kFbYClip] >> 16) & 0x3FF;
    // One zero limit discards the other as well. Limits are inclusive, so 639 and 479 give
    // 640x480.
    if (x_max && y_max) {
        info.width = x_max + 1;
        info.height = y_max + 1;
    } else {
        info.width = default_width;
        info.height = default_height;
    }
    if (info.width == 0 || info.height == 0) return false;

    static constexpr uint32_t kFormatOfPackMode[7] = {kFbRgb555, kFbRgb565,   kFbArgb4444, kFbRgb555,
                                                      kFbRgb888, kFbArgb8888, kFbArgb8888};
    const uint32_t pack_mode = regs[regs::kFbWCtrl] & 7;
    // Has to precede the lookup, whose table ends at mode 6.
    if (pack_mode == kPackModeNone) return false;
    info.format = kFormatOfPackMode[pack_mode];
    info.address = regs[regs::kFbWSof1] & 0xFFFFFF;
    info.enabled = true;
    // The stride counts 8-byte units: 160 gives 1280 bytes, or 640 RGB565 pixels.
    const uint32_t line_pixels = ((regs[regs::kFbWLinestride] << 3) & 0xFF8) / info.bytes_per_pixel();
    // A stride shorter than the line means no skip; plain subtraction would wrap.
    info.modulo = line_pixels > info.width ? line_pixels - info.width : 0;
    return true;
}

bool FramebufferInfo::to_argb(const uint8_t* vram, size_t vram_size, std::vector<uint32_t>& out) const {
    const uint32_t bpp = bytes_per_pixel();
    if (!vram || bpp == 0 || address + span_bytes() > vram_size) return false;
    out.resize(static_cast<size_t>(width) * height);
    const uint8_t* p = vram + address;
    const uint32_t f = fill;
    uint32_t* pixel = out.data();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, p += bpp) {
            const uint32_t v16 = p[0] | static_cast<uint32_t>(p[1]) << 8;
            switch (format) {
            // `f` fills the bits that widening leaves empty: red 31 becomes 248 with fill 0 and
            // 255 with fill 7. Six-bit green has room for only the upper two fill bits.
            case kFbRgb555:
                *pixel++ = rgba(((v16 >> 10) & 31) << 3 | f, ((v16 >> 5) & 31) << 3 | f, (v16 & 31) << 3 | f);
                break;
            case kFbRgb565:
                *pixel++ = rgba(((v16 >> 11) & 31) << 3 | f, ((v16 >> 5) & 63) << 2 | f >> 1, (v16 & 31) << 3 | f);
                break;
            // Multiplying by 17 repeats the digit, so 0xA becomes 0xAA. The stored alpha is
            // dropped.
            case kFbArgb4444:
                *pixel++ = rgba(((v16 >> 8) & 15) * 17, ((v16 >> 4) & 15) * 17, (v16 & 15) * 17);
                break;
            default:  // 24 and 32 bits: B, G, R in memory
                *pixel++ = rgba(p[2], p[1], p[0]);
                break;
            }
        }
        p += static_cast<size_t>(modulo) * bpp;
    }
    return true;
}

bool FramebufferInfo::write_back(const uint32_t* pixels, uint32_t picture_width, uint32_t picture_height,
                                 uint8_t* vram, size_t vram_size) const {
    const uint32_t bpp = bytes_per_pixel();
    if (!pixels || !vram || bpp == 0 || picture_width == 0 || picture_height == 0) return false;
    if (address + span_bytes() > vram_size) return false;
    uint8_t* p = vram + address;
    for (uint32_t y = 0; y < height; ++y) {
        // Picks the source row at or below the exact position: 960 picture rows onto 480 lines
        // read rows 0, 2, 4 and so on. As y < height, the row stays below picture_height.
        const uint64_t row = picture_height == height ? y : static_cast<uint64_t>(y) * picture_height / height;
        const uint32_t* source = pixels + row * picture_width;
        for (uint32_t x = 0; x < width; ++x, p += bpp) {
            const uint64_t column = picture_width == width ? x : static_cast<uint64_t>(x) * picture_width / width;
            const uint32_t c = source[column];
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            uint32_t v16 = 0;
            switch (format) {
            case kFbRgb555: v16 = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
            case kFbRgb565: v16 = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
            case kFbArgb4444: v16 = 0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; break;
            default:
                p[0] = static_cast<uint8_t>(b);
                p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(r);
                if (bpp == 4) p[3] = 255;
                // Moves to the next pixel, advancing `p` in the loop header, and so bypasses the
                // 16-bit store below.
                continue;
            }
            p[0] = static_cast<uint8_t>(v16);
            p[1] = static_cast<uint8_t>(v16 >> 8);
        }
        // Bytes in the gap between lines keep their contents.
        p += static_cast<size_t>(modulo) * bpp;
    }
    return true;
}

}  // namespace korvo::pvr
