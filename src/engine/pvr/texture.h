#pragma once
// A texture as its control word and TSP word describe it, and its decoding
// from video memory into RGBA8 texels (R in the lowest byte, rows from the
// top). Every read is checked against the size of video memory handed in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::pvr {

enum TextureFormat : uint32_t {
    kTex1555 = 0,
    kTex565 = 1,
    kTex4444 = 2,
    kTexYuv422 = 3,
    kTexBump = 4,
    kTexPal4 = 5,
    kTexPal8 = 6,
    kTexReserved = 7,
};

const char* texture_format_name(uint32_t format);

struct TextureInfo {
    uint32_t address = 0;  // byte offset of the whole mipmap chain
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint8_t twiddled = 0;
    uint8_t vq = 0;
    uint8_t mipmapped = 0;
    uint8_t stride = 0;
    uint32_t palette_base = 0;

    // Fills `info` from the two words; false only for the reserved format.
    static bool from_words(uint32_t tcw, uint32_t tsp, TextureInfo& info);

    // Bytes of video memory the texture covers from `address`.
    uint32_t size_bytes() const;

    // Where the level of size `width` starts, from `address` (after the
    // codebook for VQ).
    uint32_t level_offset() const;

    std::string describe() const;

    // Decodes the level of `width` x `height` texels into `out`, which is
    // resized and zero-filled first. `palette` holds 1,024 converted entries
    // (only read by the palette formats). False, `out` all zero, for the
    // reserved format or data reaching past `vram_size`.
    bool decode(const uint8_t* vram, size_t vram_size, const uint32_t* palette, std::vector<uint32_t>& out) const;
};

// Palette RAM (1,024 words) in the PAL_RAM_CTRL format `format` (0 ARGB1555,
// 1 RGB565, 2 ARGB4444, 3 ARGB8888) to RGBA8; other formats leave `out`
// untouched.
void convert_palette(const uint32_t* palette_ram, uint32_t format, uint32_t* out);

}  // namespace korvo::pvr
