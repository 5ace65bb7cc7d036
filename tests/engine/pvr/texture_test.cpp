// Texture words and decoding. Expected texels are computed here from the
// stored bytes with a reference decoder of the test's own, and the twiddle
// order with a separately written bit interleave.

#include "engine/pvr/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvo::pvr {
namespace {

// tcw fields
constexpr uint32_t kMip = 1u << 31;
constexpr uint32_t kVq = 1u << 30;
// For the palette formats bits 25 and 26 are part of the palette selector instead, so setting this
// bit there picks another palette and leaves the texture twiddled.
constexpr uint32_t kScan = 1u << 26;
constexpr uint32_t kStride = 1u << 25;
constexpr uint32_t fmt(uint32_t f) { return f << 27; }
// The word holds the address in units of 8 bytes: at(0x1000) is 0x200. The low three bits are
// lost, so test addresses must be multiples of 8.
constexpr uint32_t at(uint32_t address) { return address >> 3; }
// tsp size: 8 << u for width, 8 << v for height
constexpr uint32_t size_bits(uint32_t u, uint32_t v) { return u << 3 | v; }

// Exact for powers of two, and 1 gives 0, so a side of one texel adds no bits to the interleave.
int log2_of(uint32_t n) {
    int bits = 0;
    while ((1u << bits) < n) ++bits;
    return bits;
}

// Position bit by position bit: take the next y bit, then the next x bit,
// while each side has bits left.
uint32_t interleave(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const int xb = log2_of(width), yb = log2_of(height);
    uint32_t t = 0;
    int bit = 0, xi = 0, yi = 0;
    // Once the shorter side runs out, the longer side's remaining bits follow one another. For 8 x
    // 2 the order from bit 0 up is y0, x0, x1, x2, so x = 4, y = 0 gives 8.
    while (xi < xb || yi < yb) {
        if (yi < yb) t |= ((y >> yi++) & 1u) << bit++;
        if (xi < xb) t |= ((x >> xi++) & 1u) << bit++;
    }
    return t;
}

// Red sits in the lowest byte and alpha in the highest: opaque red is 0xFF0000FF. Nothing is
// masked, so each component must already be within 0 to 255.
uint32_t pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
// Repeats the top bits below the value so that the full range is reached: 31 gives 248 + 7 = 255,
// and 16 gives 128 + 4 = 132.
uint32_t five(uint32_t c) { return c * 8 + c / 4; }
uint32_t six(uint32_t c) { return c * 4 + c / 16; }

uint32_t reference_16bit(uint32_t format, uint16_t v) {
    switch (format) {
    case 0: return pixel(five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31), v >= 0x8000 ? 255 : 0);
    case 1: return pixel(five(v >> 11), six(v >> 5 & 63), five(v & 31), 255);
    // Multiplying by 17 repeats the four bits in both halves of the byte: 8 becomes 0x88 and 15
    // becomes 0xFF. Alpha is the top nibble here.
    case 2: return pixel((v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17, (v >> 12) * 17);
    default: return pixel(128, 128, 255, 255);  // bump
    }
}

uint8_t clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A YUV pair: (U, Y0) then (V, Y1).
std::pair<uint32_t, uint32_t> reference_yuv(uint16_t first, uint16_t second) {
    const int u = (first & 0xFF) - 128, y0 = first >> 8, v = (second & 0xFF) - 128, y1 = second >> 8;
    // The divisions must round toward zero, and green is negated only after its division. A right
    // shift would differ for negative values: with v = -1, 11 * v / 8 is -1, while shifting -11
    // right by 3 gives -2.
    const int r = 11 * v / 8, g = -((11 * u + 22 * v) / 32), b = 110 * u / 64;
    return {pixel(clamp(y0 + r), clamp(y0 + g), clamp(y0 + b), 255),
            pixel(clamp(y1 + r), clamp(y1 + g), clamp(y1 + b), 255)};
}

// Memory filled with repeatable pseudo-random bytes, so a texel fetched from a wrong offset will
// most likely differ. The same seed gives the same contents on each run.
struct Vram {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x40000);
    explicit Vram(uint32_t seed = 1) {
        for (uint8_t& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23 because the low bits of this kind of generator repeat after very
            // short cycles.
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    // at() throws when the reference itself would leave the memory, so a wrong offset computed by
    // the test cannot pass unnoticed.
    uint8_t byte(uint32_t offset) const { return bytes.at(offset); }
    uint16_t half(uint32_t offset) const { return static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8); }
};

std::vector<uint32_t> test_palette() {
    std::vector<uint32_t> palette(1024);
    // Each entry carries its own index, so a mismatch shows which entry was read. The high bits
    // keep entry 0 apart from the zero texels of a failed decode.
    for (uint32_t i = 0; i < 1024; ++i) palette[i] = 0xA0000000u | i;
    return palette;
}

// The texel at (x, y) of a level of `width` x `height` whose data (index
// bytes for VQ) start at `data`; `codebook` is used by VQ only.
uint32_t reference_texel(const Vram& vram, uint32_t format, bool twiddled, bool vq, uint32_t palette_base,
                         uint32_t codebook, uint32_t data, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    const std::vector<uint32_t> palette = test_palette();
    // Takes only x as an argument because the YUV branch also needs the position of the neighbour
    // in the same row.
    auto position = [&](uint32_t px) { return twiddled ? interleave(px, y, width, height) : y * width + px; };
    const uint32_t t = position(x);
    if (vq) {
        // A codebook entry is 8 bytes, which holds 16 four-bit, 8 eight-bit or 4 sixteen-bit
        // texels. One index byte therefore stands for that many consecutive positions.
        const uint32_t per_index = format == 5 ? 16 : format == 6 ? 8 : 4;
        const uint32_t entry = codebook + 8 * vram.byte(data + t / per_index);
        // Position 21 in pal4 uses index byte 1 and k = 5, which is the high nibble of byte 2 of
        // the entry.
        const uint32_t k = t % per_index;
        if (format == 5) {
            const uint8_t pair = vram.byte(entry + k / 2);
            return palette[(k % 2 ? pair >> 4 : pair & 15) + palette_base];
        }
        if (format == 6) return palette[vram.byte(entry + k) + palette_base];
        return reference_16bit(format, vram.half(entry + 2 * k));
    }
    if (format == 5) {
        // Two texels share a byte, the even position in the low nibble and the odd one in the high
        // nibble.
        const uint8_t pair = vram.byte(data + t / 2);
        return palette[(t % 2 ? pair >> 4 : pair & 15) + palette_base];
    }
    if (format == 6) return palette[vram.byte(data + t) + palette_base];
    if (format == 3) {
        // Both halves of a pair are needed for either texel, since U is stored with the left one
        // and V with the right. They are located separately because in twiddled order the right
        // one lies two halfwords on, not one.
        const uint32_t left = x & ~1u;
        const auto pair = reference_yuv(vram.half(data + 2 * position(left)), vram.half(data + 2 * position(left + 1)));
        return x & 1 ? pair.second : pair.first;
    }
    return reference_16bit(format, vram.half(data + 2 * t));
}

TEST(TextureWords, FieldsFromTheTwoWords) {
    TextureInfo info;
    // 0x100 * 8 gives address 0x800, and 0x09 is 1 << 3 | 1, so both sides are 8 << 1 = 16.
    ASSERT_TRUE(TextureInfo::from_words(0x00000100, 0x09, info));
    EXPECT_EQ(info.address, 0x800u);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 16u);
    EXPECT_EQ(info.format, 0u);
    EXPECT_EQ(info.twiddled, 1u);
    EXPECT_EQ(info.vq, 0u);
    EXPECT_EQ(info.describe(), "16x16 1555 twiddled at 0x000800");

    // In pal4 the selector counts steps of 16 entries, so 63 gives 1008. In pal8 only its top two
    // bits count, in steps of 256: 3 gives 768 and the 0x5 below them changes nothing. Mipmapped
    // textures are square with the side taken from the width, so size_bits(2, 0) becomes 32 x 32.
    const struct {
        uint32_t tcw, tsp;
        bool ok;
        uint32_t width, height;
        uint8_t twiddled;
        uint32_t palette_base;
        const char* text;
    } cases[] = {
        {fmt(1) | kScan, size_bits(2, 0), true, 32, 8, 0, 0, "32x8 565 linear at 0x000000"},
        {fmt(1) | kStride, size_bits(0, 0), true, 8, 8, 0, 0, "8x8 565 linear at 0x000000"},
        {fmt(5) | kScan | 63u << 21, size_bits(0, 0), true, 8, 8, 1, 1008, "8x8 pal4 twiddled at 0x000000"},
        {fmt(6) | 3u << 25 | 0x5u << 21, 0, true, 8, 8, 1, 768, "8x8 pal8 twiddled at 0x000000"},
        {fmt(2) | kMip | kScan | kVq, size_bits(2, 0), true, 32, 32, 1, 0,
         "32x32 4444 twiddled vq mipmapped at 0x000000"},
        {fmt(7) | at(0x123458), size_bits(7, 7), false, 1024, 1024, 1, 0, "1024x1024 reserved twiddled at 0x123458"},
        {(0xFFFFFFFF & ~fmt(7)) | fmt(3), 0x3F, true, 1024, 1024, 1, 0,
         "1024x1024 yuv422 twiddled vq mipmapped at 0xfffff8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The fields are checked after a refusal too: a reserved format returns false but still
        // fills in size, address and text. Sharing one info across the cases also exposes a field
        // that keeps its previous value.
        EXPECT_EQ(TextureInfo::from_words(c.tcw, c.tsp, info), c.ok);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.twiddled, c.twiddled);
        EXPECT_EQ(info.palette_base, c.palette_base);
        EXPECT_EQ(info.describe(), c.text);
    }
}

TEST(TextureWords, SizesAndLevelOffsets) {
    const struct {
        uint32_t tcw, tsp;
        uint32_t size;
    } sizes[] = {
        {fmt(2) | kScan, size_bits(5, 5), 131072},
        {fmt(2) | kMip, size_bits(5, 5), 174764},
        {fmt(2) | kMip | kVq, size_bits(5, 5), 23893},
        {fmt(5), size_bits(0, 1), 64},
        {fmt(6), size_bits(0, 1), 128},
        {fmt(7), size_bits(0, 1), 0},
    };
    for (const auto& c : sizes) {
        TextureInfo info;
        // The result is ignored on purpose, as the reserved format is refused here yet must still
        // report a size of 0.
        TextureInfo::from_words(c.tcw, c.tsp, info);
        EXPECT_EQ(info.size_bytes(), c.size) << info.describe();
    }
    // The 8 x 8 level of mipmapped textures.
    const struct {
        uint32_t tcw;
        // The smaller levels hold 1 + 4 + 16 = 21 texels, and 3 of padding make 24: 48 bytes in
        // 565, 24 in pal8, 12 in pal4. For VQ it is 21 / 4 + 1 = 6 index bytes, counted from the
        // end of the codebook.
        uint32_t offset;
    } levels[] = {{fmt(1) | kMip, 48}, {fmt(1) | kMip | kVq, 6}, {fmt(6) | kMip, 24}, {fmt(5) | kMip, 12}, {fmt(1), 0}};
    for (const auto& c : levels) {
        TextureInfo info;
        TextureInfo::from_words(c.tcw, size_bits(0, 0), info);
        EXPECT_EQ(info.level_offset(), c.offset) << info.describe();
    }
}

TEST(TextureTwiddle, OrderMatchesTheBitInterleave) {
    // Results worked out by hand come first, because the loop below trusts interleave() as its
    // reference.
    EXPECT_EQ(interleave(1, 0, 8, 8), 2u);
    EXPECT_EQ(interleave(0, 1, 8, 8), 1u);
    EXPECT_EQ(interleave(3, 3, 8, 8), 15u);
    EXPECT_EQ(interleave(7, 1, 8, 2), 15u);  // y0 | x0 << 1 | x1 << 2 | x2 << 3
    EXPECT_EQ(interleave(4, 0, 8, 2), 8u);

    // Each texel of a twiddled 565 texture is the 16-bit word at its
    // interleaved position: store position numbers and read them back.
    for (auto [u, v] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 2u}, {3u, 1u}}) {
        TextureInfo info;
        TextureInfo::from_words(fmt(0), size_bits(u, v), info);
        // Exactly as large as the texture, with no spare bytes behind the last texel.
        std::vector<uint8_t> vram(2 * info.width * info.height);
        for (uint32_t t = 0; t < info.width * info.height; ++t) {
            // The largest case, 64 x 16, has 1024 positions, so t stays clear of the alpha bit.
            // With 15 colour bits each position decodes to a colour of its own.
            const uint16_t word = static_cast<uint16_t>(0x8000 | t);
            std::memcpy(vram.data() + 2 * t, &word, 2);
        }
        std::vector<uint32_t> out;
        ASSERT_TRUE(info.decode(vram.data(), vram.size(), nullptr, out));
        for (uint32_t y = 0; y < info.height; ++y) {
            for (uint32_t x = 0; x < info.width; ++x) {
                const uint32_t t = interleave(x, y, info.width, info.height);
                ASSERT_EQ(out[y * info.width + x], reference_16bit(0, static_cast<uint16_t>(0x8000 | t)))
                    << info.width << "x" << info.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(TextureDecode, EveryFormatAndLayoutMatchesTheReference) {
    // Not zero, so a decoder that ignored the address would read other bytes.
    constexpr uint32_t kAddress = 0x1000;
    const struct {
        const char* name;
        uint32_t tcw, tsp;
    } cases[] = {
        {"1555 twiddled 16x8", fmt(0), size_bits(1, 0)},
        {"565 linear 8x16", fmt(1) | kScan, size_bits(0, 1)},
        {"565 stride-select reads linear", fmt(1) | kStride, size_bits(1, 1)},
        {"4444 twiddled 8x8", fmt(2), size_bits(0, 0)},
        {"yuv422 linear 16x8", fmt(3) | kScan, size_bits(1, 0)},
        {"yuv422 twiddled 8x8", fmt(3), size_bits(0, 0)},
        {"bump 8x8", fmt(4), size_bits(0, 0)},
        {"pal4 twiddled 16x16, palette 63", fmt(5) | 63u << 21, size_bits(1, 1)},
        {"pal4 with scan bit stays twiddled", fmt(5) | kScan | 2u << 21, size_bits(0, 1)},
        {"pal8 twiddled 8x16, palette 3", fmt(6) | 3u << 25, size_bits(0, 1)},
        {"vq 1555 16x16", fmt(0) | kVq, size_bits(1, 1)},
        {"vq 565 32x8", fmt(1) | kVq | kScan, size_bits(2, 0)},
        {"vq pal8 16x16", fmt(6) | kVq | 1u << 25, size_bits(1, 1)},
        {"vq pal4 32x32", fmt(5) | kVq | 5u << 21, size_bits(2, 2)},
        {"mipmapped 565 top level 16x16", fmt(1) | kMip, size_bits(1, 1)},
        {"mipmapped pal4 top level 16x16", fmt(5) | kMip, size_bits(1, 1)},
        {"mipmapped pal8 top level 16x16", fmt(6) | kMip, size_bits(1, 1)},
        {"mipmapped vq 4444 top level 16x16", fmt(2) | kMip | kVq, size_bits(1, 1)},
    };
    const Vram vram;
    const std::vector<uint32_t> palette = test_palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextureInfo info;
        ASSERT_TRUE(TextureInfo::from_words(c.tcw | at(kAddress), c.tsp, info));
        // Mip levels to decode: the top one, and for mipmapped textures every
        // smaller one down to 1 x 1 as the cache asks for them.
        for (uint32_t side = info.width; side >= (info.mipmapped ? 1u : info.width); side /= 2) {
            // Only the size changes in the copy. Address and mipmap flag stay those of the whole
            // texture, so decode() has to find the smaller level's data from the width.
            TextureInfo level = info;
            if (info.mipmapped) level.width = level.height = side;
            // Independently: the chain holds the smaller levels first, three
            // texels of padding before the 1 x 1 one (one index byte for VQ).
            uint32_t before = 0;
            // For side 16 this is 1 + 4 + 16 + 64 = 85 texels.
            for (uint32_t s = 1; s < side; s *= 2) before += s * s;
            uint32_t data = kAddress;
            if (info.vq) {
                // The codebook takes 256 * 8 = 2048 bytes and the index bytes follow it. Side 16
                // starts at index byte 85 / 4 + 1 = 22, while the 1 x 1 and 2 x 2 levels both use
                // index byte 1.
                data += 2048 + (info.mipmapped ? before / 4 + 1 : 0);
            } else if (info.mipmapped) {
                const uint32_t texels = before + 3;
                // Side 16 starts after 88 texels: 44 bytes in pal4, 88 in pal8, 176 in the 16-bit
                // formats. In pal4 the 1 x 1 level starts at 3 / 2 = 1, so its texel is the low
                // nibble of byte 1.
                data += info.format == 5 ? texels / 2 : info.format == 6 ? texels : texels * 2;
            }
            std::vector<uint32_t> out;
            ASSERT_TRUE(level.decode(vram.bytes.data(), vram.bytes.size(), palette.data(), out)) << side;
            ASSERT_EQ(out.size(), size_t{level.width} * level.height);
            for (uint32_t y = 0; y < level.height; ++y) {
                for (uint32_t x = 0; x < level.width; ++x) {
                    if (info.format == 3 && level.width == 1) continue;  // no pair to share
                    ASSERT_EQ(out[y * level.width + x],
                              reference_texel(vram, info.format, info.twiddled, info.vq, info.palette_base, kAddress,
                                              data, level.width, level.height, x, y))
                        << "level " << side << " texel " << x << "," << y;
                }
            }
            if (side == 1) break;
        }
    }
}

TEST(TextureDecode, SixteenBitValuesOfTheWorkedExamples) {
    const struct {
        uint32_t format;
        uint16_t first, second;
        // Written out as numbers instead of calling the reference functions, so a mistake shared
        // by decoder and reference would still show.
        uint32_t texel0, texel1;
    } cases[] = {
        {0, 0x7FFF, 0x8000, 0x00FFFFFF, 0xFF000000},
        {1, 0xF800, 0x07E0, 0xFF0000FF, 0xFF00FF00},
        {2, 0xF00F, 0x0F80, 0xFFFF0000, 0x000088FF},
        {3, 0x1080, 0xEB80, 0xFF101010, 0xFFEBEBEB},  // U = V = 128, Y0 = 16, Y1 = 235
        // U 0, Y0 0, V 255, Y1 255: r 174, g -43, b -220, clamped at both ends
        {3, 0x0000, 0xFFFF, 0xFF0000AE, 0xFF23D4FF},
        {4, 0x1234, 0x5678, 0xFFFF8080, 0xFFFF8080},
    };
    for (const auto& c : cases) {
        TextureInfo info;
        // Linear order puts the second halfword at texel 1. In twiddled order texel (1, 0) would
        // be position 2 and would read the first value again.
        TextureInfo::from_words(fmt(c.format) | kScan, 0, info);
        std::vector<uint8_t> vram(128);
        for (uint32_t i = 0; i < 64; i += 2) {
            std::memcpy(vram.data() + 2 * i, &c.first, 2);
            std::memcpy(vram.data() + 2 * i + 2, &c.second, 2);
        }
        std::vector<uint32_t> out;
        ASSERT_TRUE(info.decode(vram.data(), vram.size(), nullptr, out));
        EXPECT_EQ(out[0], c.texel0) << "format " << c.format << std::hex << " got " << out[0];
        EXPECT_EQ(out[1], c.texel1) << "format " << c.format << std::hex << " got " << out[1];
    }
}

TEST(TextureDecode, DataEndingAtTheEndOfMemoryDecodesOneByteFurtherFails) {
    const std::vector<uint32_t> palette = test_palette();
    const struct {
        const char* name;
        uint32_t tcw;
        // The VQ sizes are the codebook plus 64 / 4 = 16 or 64 / 16 = 4 index bytes. The mipmapped
        // one is the 48 bytes before the 8 x 8 level plus its own 128.
        uint32_t bytes;  // what an 8 x 8 texture covers
    } cases[] = {
        {"1555", fmt(0), 128},
        {"pal4", fmt(5), 32},
        {"pal8", fmt(6), 64},
        {"vq 565", fmt(1) | kVq, 2048 + 16},
        {"vq pal4", fmt(5) | kVq, 2048 + 4},
        {"mipmapped 4444", fmt(2) | kMip, 48 + 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The high address checks that the bound includes the start of the texture and not just
        // its length.
        for (uint32_t address : {0x0u, 0x7FF000u}) {
            TextureInfo info;
            TextureInfo::from_words(c.tcw | at(address), size_bits(0, 0), info);
            // A memory that ends exactly where the texture does...
            std::vector<uint8_t> vram(address + c.bytes, 0x11);
            std::vector<uint32_t> out;
            EXPECT_TRUE(info.decode(vram.data(), vram.size(), palette.data(), out));
            // Texel (7, 7) is the last in twiddled order and so depends on the final byte. The
            // 0x11 fill makes its value nonzero, which tells it from a texel left at zero.
            EXPECT_NE(out[63], 0u);
            // ...and one that is one byte short.
            vram.pop_back();
            // Asks for the spare capacity to be released, so that a read past the end would leave
            // the allocation and a memory checker could catch it.
            vram.shrink_to_fit();
            EXPECT_FALSE(info.decode(vram.data(), vram.size(), palette.data(), out));
            ASSERT_EQ(out.size(), 64u);
            // out still held the texels of the successful decode, so zeros here mean the failure
            // cleared them.
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t t) { return t == 0; }));
        }
    }
    // A VQ codebook that does not fit fails even before its index bytes.
    TextureInfo info;
    TextureInfo::from_words(fmt(0) | kVq | at(0x800), 0, info);
    std::vector<uint8_t> vram(0x800 + 2047);
    std::vector<uint32_t> out;
    EXPECT_FALSE(info.decode(vram.data(), vram.size(), nullptr, out));
}

TEST(TextureDecode, ReservedFormatAndOddCopiesFailCleanly) {
    std::vector<uint8_t> vram(4096, 0x55);
    // Starts with the wrong size and nonzero values, so a failed decode must both resize to 64 and
    // clear.
    std::vector<uint32_t> out(5, 7);
    TextureInfo info;
    EXPECT_FALSE(TextureInfo::from_words(fmt(7), 0, info));
    EXPECT_FALSE(info.decode(vram.data(), vram.size(), nullptr, out));
    EXPECT_EQ(out, std::vector<uint32_t>(64, 0));

    // A level copy of a size no twiddled texture has, and a palette format
    // without a palette.
    TextureInfo::from_words(fmt(1), 0, info);
    info.width = 6;
    EXPECT_FALSE(info.decode(vram.data(), vram.size(), nullptr, out));
    // Even for a refused size the output is width * height, 6 * 8 = 48.
    EXPECT_EQ(out.size(), 48u);
    TextureInfo::from_words(fmt(6), 0, info);
    EXPECT_FALSE(info.decode(vram.data(), vram.size(), nullptr, out));
    // A 1 x 1 pal4 level still has its byte checked.
    TextureInfo::from_words(fmt(5), 0, info);
    info.width = info.height = 1;
    const std::vector<uint32_t> palette = test_palette();
    // Half a byte must round up to one. A bound rounded down to 0 would accept the empty memory.
    EXPECT_FALSE(info.decode(vram.data(), 0, palette.data(), out));
    EXPECT_TRUE(info.decode(vram.data(), 1, palette.data(), out));
    // The byte is 0x55 and position 0 takes its low nibble, 5.
    EXPECT_EQ(out[0], palette[5]);
}

TEST(TexturePalette, EveryPaletteFormatConverts) {
    std::vector<uint32_t> ram(1024, 0);
    ram[0] = 0xFFFF7C00;  // 1555 red, alpha clear (the upper half is not used)
    ram[1] = 0x12345678;
    std::vector<uint32_t> out(1024);
    const struct {
        uint32_t format;
        // Formats 0 to 2 read the lower 16 bits like the texture formats of the same number.
        // Format 3 uses all 32 bits and swaps red and blue: 0x12345678 becomes 0x12785634, with
        // alpha and green in place.
        uint32_t entry0, entry1;
    } cases[] = {
        {0, 0x000000FF, reference_16bit(0, 0x5678)},
        {1, reference_16bit(1, 0x7C00), reference_16bit(1, 0x5678)},
        {2, reference_16bit(2, 0x7C00), reference_16bit(2, 0x5678)},
        {3, 0xFF007CFF, 0x12785634},
    };
    for (const auto& c : cases) {
        convert_palette(ram.data(), c.format, out.data());
        EXPECT_EQ(out[0], c.entry0) << c.format;
        EXPECT_EQ(out[1], c.entry1) << c.format;
    }
    // An unknown format must leave the output as it was, so it is first filled with a value that
    // no case above produces.
    std::fill(out.begin(), out.end(), 9u);
    convert_palette(ram.data(), 4, out.data());
    EXPECT_EQ(out[0], 9u);
}

}  // namespace
}  // namespace korvo::pvr
