// The display and render-target descriptions from the registers, the
// read-out of the display into pixels and the write-back of a picture.

#include "render/framebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/pvr/pvr_regs.h"

namespace korvo::pvr {
namespace {

// A register file of zeros, so each case sets only the registers it is about and the others read
// as 0.
std::vector<uint32_t> registers() { return std::vector<uint32_t>(regs::kRegisterWords, 0); }

// Each size field holds its value minus one: words in bits 0-9, lines in bits 10-19, the modulo
// field from bit 20. Nothing is masked, so an argument above 1023 would spill into the next field.
constexpr uint32_t fb_r_size(uint32_t words_minus_1, uint32_t lines_minus_1, uint32_t modulo_field) {
    return words_minus_1 | lines_minus_1 << 10 | modulo_field << 20;
}

// Width is the words of a line times 4 over the bytes of a pixel: field 319 is 320 words or 1280
// bytes, giving 640 pixels in 565 and 320 in 32-bit. The modulo field counts words from 1, so 3
// skips 8 bytes, which is 4 pixels in 565 or 2 in 32-bit; both 0 and 1 mean no skip. Without bit
// 23 of the control register, 480 lines are halved to 240.
TEST(DisplayFramebuffer, SizeFieldsGiveWidthHeightAndModulo) {
    const struct {
        const char* name;
        uint32_t ctrl, size;
        bool ok;
        uint32_t width, height, modulo, format;
    } cases[] = {
        {"565, 319 words, 239 lines", 1 | 1u << 2, fb_r_size(319, 239, 1), true, 640, 240, 0, 1},
        {"32-bit, same size", 1 | 3u << 2, fb_r_size(319, 239, 1), true, 320, 240, 0, 3},
        {"479 lines without full pixel clock", 1u << 2, fb_r_size(319, 479, 1), true, 640, 240, 0, 1},
        {"479 lines with it", 1u << 2 | 1u << 23, fb_r_size(319, 479, 1), true, 640, 480, 0, 1},
        {"24-bit, 479 words", 2u << 2 | 1u << 23, fb_r_size(479, 479, 1), true, 640, 480, 0, 2},
        {"555 with a skip", 0, fb_r_size(319, 239, 3), true, 640, 240, 4, 0},
        {"32-bit with a skip", 3u << 2, fb_r_size(319, 239, 3), true, 320, 240, 2, 3},
        {"24-bit with a skip", 2u << 2, fb_r_size(479, 239, 4), true, 640, 240, 4, 2},
        {"wider than 1024", 1u << 2, fb_r_size(1023, 239, 0), false, 2048, 240, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = registers();
        r[regs::kFbRCtrl] = c.ctrl;
        r[regs::kFbRSize] = c.size;
        // The top byte must be dropped from the address: 0xAB200000 is expected back as 0x200000.
        r[regs::kFbRSof1] = 0xAB200000;
        FramebufferInfo info;
        // The refused case, 2048 pixels wide, still has its fields filled in, so the checks below
        // run for it too.
        EXPECT_EQ(read_display_framebuffer(r.data(), info), c.ok);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.modulo, c.modulo);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.address, 0x200000u);
        EXPECT_EQ(info.enabled, (c.ctrl & 1) != 0);
    }
    FramebufferInfo info;
    EXPECT_FALSE(read_display_framebuffer(nullptr, info));
}

// The upper half of a clip register is the last pixel included, so 639 gives 640. A zero x clip
// discards the y clip as well, and both sizes come from the default. The stride counts units of 8
// bytes: 160 is 1280 bytes, and a 600 pixel line in 565 takes 1200, leaving 80 bytes or a modulo
// of 40 pixels. A stride shorter than the line gives 0, not a wrapped negative.
TEST(RenderTarget, ClipsPackModeAndLineStride) {
    const struct {
        const char* name;
        uint32_t x_clip, y_clip, pack, stride;
        uint32_t dw, dh;
        bool ok;
        uint32_t width, height, format, modulo;
    } cases[] = {
        {"clips win over the default", 639u << 16, 479u << 16, 1, 160, 320, 240, true, 640, 480, 1, 0},
        {"no x clip: default size", 0, 479u << 16, 1, 160, 320, 240, true, 320, 240, 1, 320},
        {"stride 1280 bytes, width 600", 599u << 16, 479u << 16, 1, 160, 0, 0, true, 600, 480, 1, 40},
        {"narrower stride than width", 639u << 16, 479u << 16, 1, 10, 0, 0, true, 640, 480, 1, 0},
        {"pack 0555", 639u << 16, 479u << 16, 0, 160, 0, 0, true, 640, 480, 0, 0},
        {"pack 4444", 639u << 16, 479u << 16, 2, 160, 0, 0, true, 640, 480, 4, 0},
        {"pack 1555", 639u << 16, 479u << 16, 3, 160, 0, 0, true, 640, 480, 0, 0},
        {"pack 888", 639u << 16, 479u << 16, 4, 240, 0, 0, true, 640, 480, 2, 0},
        {"pack 0888", 639u << 16, 479u << 16, 5, 320, 0, 0, true, 640, 480, 3, 0},
        {"pack 8888", 319u << 16, 239u << 16, 6, 320, 0, 0, true, 320, 240, 3, 320},
        {"pack mode 7", 639u << 16, 479u << 16, 7, 160, 0, 0, false, 640, 480, 1, 0},
        {"empty default", 0, 0, 1, 160, 0, 480, false, 0, 480, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = registers();
        r[regs::kFbXClip] = c.x_clip;
        r[regs::kFbYClip] = c.y_clip;
        r[regs::kFbWCtrl] = c.pack;
        r[regs::kFbWLinestride] = c.stride;
        r[regs::kFbWSof1] = 0x01600000;
        FramebufferInfo info;
        EXPECT_EQ(read_render_target(r.data(), c.dw, c.dh, info), c.ok);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // A refused target still reports its size, but the format and modulo listed for it in the
        // table are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.modulo, c.modulo);
        EXPECT_EQ(info.address, 0x600000u);
        EXPECT_TRUE(info.enabled);
    }
}

TEST(FramebufferText, DescribesSizeFormatAddressAndState) {
    FramebufferInfo info;
    info.address = 0x200000;
    info.enabled = true;
    EXPECT_EQ(info.describe(), "640x480 RGB565 at 0x200000, stride +0");
    info.enabled = false;
    EXPECT_EQ(info.describe(), "640x480 RGB565 at 0x200000, stride +0 (display off)");
    // An unknown format number is still described, as RGB555, although the read-out refuses one.
    info.format = 9;
    info.modulo = 3;
    info.enabled = true;
    EXPECT_EQ(info.describe(), "640x480 RGB555 at 0x200000, stride +3");
}

// Output pixels hold red in the low byte, then green, blue and an alpha of 0xFF. Fill goes into
// the low bits that a 5 or 6 bit channel lacks: with fill 7, 565 green 63 becomes 0xFC | 3 = 0xFF,
// while empty red and blue become 7. A 4-bit channel repeats its digit instead, so 2 becomes 0x22.
TEST(FramebufferReadOut, PixelsOfEachFormat) {
    const struct {
        uint32_t format, fill;
        std::vector<uint8_t> bytes;
        uint32_t pixel;
    } cases[] = {
        {0, 7, {0x00, 0x00}, 0xFF070707},
        {0, 0, {0x1F, 0x7C}, 0xFFF800F8},       // 555 R 31, B 31
        {1, 0, {0x00, 0xF8}, 0xFF0000F8},       // 565 red
        {1, 7, {0xE0, 0x07}, 0xFF07FF07},       // 565 green, fill halved for G
        {2, 0, {0x11, 0x22, 0x33}, 0xFF112233}, // B, G, R in memory
        {3, 0, {0x11, 0x22, 0x33, 0x00}, 0xFF112233},
        {4, 0, {0x2F, 0x01}, 0xFFFF2211},       // 4444: R 1, G 2, B 15
    };
    for (const auto& c : cases) {
        FramebufferInfo info;
        info.format = c.format;
        info.fill = c.fill;
        info.width = 2;
        info.height = 1;
        std::vector<uint8_t> vram = c.bytes;
        // The same pixel twice, so a wrong step from one pixel to the next shows up in the second.
        vram.insert(vram.end(), c.bytes.begin(), c.bytes.end());
        std::vector<uint32_t> out;
        ASSERT_TRUE(info.to_argb(vram.data(), vram.size(), out)) << c.format;
        EXPECT_EQ(out, (std::vector<uint32_t>{c.pixel, c.pixel})) << c.format << std::hex << " " << out[0];
    }
}

TEST(FramebufferReadOut, FramebufferPastVideoMemoryIsNotConverted) {
    FramebufferInfo info;
    info.width = 4;
    info.height = 2;
    info.modulo = 1;
    info.address = 10;
    // Two lines of 4 pixels plus 1 skipped, at 2 bytes each, after the 10 bytes before the
    // address: 30 in all. The skip after the last line counts, since 29 bytes are refused below
    // even though the last pixel ends at byte 28.
    std::vector<uint8_t> vram(10 + 2 * 2 * 5);
    std::vector<uint32_t> out = {1, 2, 3};
    EXPECT_TRUE(info.to_argb(vram.data(), vram.size(), out));
    EXPECT_EQ(out.size(), 8u);
    // Refilled so that the failing call can be seen to leave the caller's vector as it was.
    out = {1, 2, 3};
    EXPECT_FALSE(info.to_argb(vram.data(), vram.size() - 1, out));
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 3}));
    // In 32 bits this address plus the 20 bytes of the picture would wrap round to 4 and seem to
    // fit.
    info.address = 0xFFFFFFF0;
    EXPECT_FALSE(info.to_argb(vram.data(), vram.size(), out));
    info.address = 0;
    info.format = 5;
    EXPECT_FALSE(info.to_argb(vram.data(), vram.size(), out));
}

// A picture of pixels that differ in every channel.
std::vector<uint32_t> test_picture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> picture(size_t{width} * height);
    // A fixed seed makes the same picture on every run, and unsigned overflow simply wraps.
    uint32_t seed = 7;
    for (uint32_t& p : picture) {
        seed = seed * 1664525u + 1013904223u;
        // Alpha is forced to 0xFF because the read-out gives that for every format, whatever was
        // written.
        p = seed | 0xFF000000;
    }
    return picture;
}

TEST(FramebufferWriteBack, ReadOutAfterWriteBackIsThePictureToEachFormatsPrecision) {
    constexpr uint32_t kW = 37, kH = 5;
    const std::vector<uint32_t> picture = test_picture(kW, kH);
    const struct {
        uint32_t format;
        uint32_t mask_r, mask_g, mask_b;  // bits each channel keeps
        bool four_bit;
    } cases[] = {
        {0, 0xF8, 0xF8, 0xF8, false}, {1, 0xF8, 0xFC, 0xF8, false}, {2, 0xFF, 0xFF, 0xFF, false},
        {3, 0xFF, 0xFF, 0xFF, false}, {4, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        FramebufferInfo info;
        info.format = c.format;
        info.width = kW;
        info.height = kH;
        info.modulo = 3;
        info.address = 64;
        // The buffer ends exactly where the span does, and the 0xEE bytes reveal a write outside
        // the lines.
        std::vector<uint8_t> vram(64 + info.span_bytes(), 0xEE);
        ASSERT_TRUE(info.write_back(picture.data(), kW, kH, vram.data(), vram.size()));
        // The skipped pixels between lines are left alone.
        const uint32_t bpp = info.bytes_per_pixel();
        EXPECT_EQ(vram[64 + kW * bpp], 0xEE);
        EXPECT_EQ(vram[63], 0xEE);
        if (c.format == 3) {
            EXPECT_EQ(vram[64 + 3], 255);  // the fourth byte of a 32-bit pixel
        }
        std::vector<uint32_t> back;
        ASSERT_TRUE(info.to_argb(vram.data(), vram.size(), back));
        for (size_t i = 0; i < picture.size(); ++i) {
            const uint32_t p = picture[i];
            uint32_t r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
            if (c.four_bit) {
                // Four bits are kept and repeated, so 0xAB is stored as 0xA and read back as 0xAA.
                r = (r >> 4) * 17, g = (g >> 4) * 17, b = (b >> 4) * 17;
            } else {
                // Write-back cuts the low bits off without rounding, and they read back as 0
                // because fill is left at its default.
                r &= c.mask_r, g &= c.mask_g, b &= c.mask_b;
            }
            ASSERT_EQ(back[i], 0xFF000000 | b << 16 | g << 8 | r) << i;
        }
    }
}

TEST(FramebufferWriteBack, LargerPictureIsSampledEverySecondPixelAndRow) {
    constexpr uint32_t kPw = 640, kPh = 480;
    const std::vector<uint32_t> picture = test_picture(kPw, kPh);
    FramebufferInfo info;
    // This format keeps all 8 bits of a channel, so the samples can be compared exactly.
    info.format = kFbArgb8888;
    info.width = 320;
    info.height = 240;
    std::vector<uint8_t> vram(info.span_bytes());
    ASSERT_TRUE(info.write_back(picture.data(), kPw, kPh, vram.data(), vram.size()));
    std::vector<uint32_t> back;
    ASSERT_TRUE(info.to_argb(vram.data(), vram.size(), back));
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            // Pixels are picked, not averaged: (5, 3) is the picture's (10, 6), at index 6 * 640 +
            // 10 = 3850.
            ASSERT_EQ(back[y * 320 + x], picture[(2 * y) * kPw + 2 * x] | 0xFF000000) << x << "," << y;
        }
    }
}

TEST(FramebufferWriteBack, NothingIsWrittenWhenItDoesNotFitOrThePictureIsEmpty) {
    FramebufferInfo info;
    info.width = 8;
    info.height = 2;
    const std::vector<uint32_t> picture = test_picture(8, 2);
    // One byte less than the 32 that 8 x 2 pixels need in the default 565 format.
    std::vector<uint8_t> vram(2 * 8 * 2 - 1, 0xEE);
    EXPECT_FALSE(info.write_back(picture.data(), 8, 2, vram.data(), vram.size()));
    // Now the picture fits, so the next two refusals can only come from the empty width or height.
    vram.push_back(0xEE);
    EXPECT_FALSE(info.write_back(picture.data(), 0, 2, vram.data(), vram.size()));
    EXPECT_FALSE(info.write_back(picture.data(), 8, 0, vram.data(), vram.size()));
    // Compared before the call that succeeds, so it covers all three refused ones.
    EXPECT_EQ(vram, std::vector<uint8_t>(32, 0xEE));
    EXPECT_TRUE(info.write_back(picture.data(), 8, 2, vram.data(), vram.size()));
}

}  // namespace
}  // namespace korvo::pvr
