/*
 * Describes guest textures and turns their stored texels into RGBA8. TextureInfo::from_words
 * splits the two control words into fields; decode then finds the wanted level with level_offset,
 * checks its bytes against video memory once, and visits output texels row by row while
 * for_each_texel supplies the stored position of each. Palette formats write final colours
 * straight from a table that must already be RGBA8, which convert_palette can produce. The 16-bit
 * formats take two steps: raw values are gathered into the output vector, then convert_16bit
 * rewrites them in place.
 */
#include "engine/pvr/texture.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace korvo::pvr {

namespace {

// Texture control word fields.
constexpr uint32_t kTcwAddressMask = 0xFFFFF8;  // of tcw << 3
constexpr uint32_t kTcwMipmapped = 1u << 31;
constexpr uint32_t kTcwVq = 1u << 30;
constexpr uint32_t kTcwScanOrder = 1u << 26;
constexpr uint32_t kTcwStride = 1u << 25;

constexpr uint32_t kCodebookBytes = 256 * 8;
constexpr uint32_t kMaxTwiddledSide = 1024;  // 8 << 7, the largest TSP size
constexpr uint32_t kPaletteMask = 1023;       // a base set by hand stays inside the palette

// The top bits are repeated at the bottom so that full scale stays full scale: 31 becomes 248 | 7
// = 255, and 16 becomes 128 | 4 = 132. widen6 and widen4 keep 0 at 0 and their maximum at 255 in
// the same way.
constexpr uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }
constexpr uint32_t widen6(uint32_t c) { return (c << 2) | (c >> 4); }
constexpr uint32_t widen4(uint32_t c) { return c * 17; }

// Nothing is masked here, so each argument must already lie in 0..255; a larger value would spill
// into the next channel.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }

uint32_t from_1555(uint32_t p) {
    return rgba(widen5((p >> 10) & 31), widen5((p >> 5) & 31), widen5(p & 31), (p & 0x8000) ? 255 : 0);
}
uint32_t from_565(uint32_t p) { return rgba(widen5((p >> 11) & 31), widen6((p >> 5) & 63), widen5(p & 31), 255); }
uint32_t from_4444(uint32_t p) {
    return rgba(widen4((p >> 8) & 15), widen4((p >> 4) & 15), widen4(p & 15), widen4((p >> 12) & 15));
}

constexpr uint32_t kBumpTexel = 0xFFFF8080;

uint8_t clamp_byte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Converts, in place, 16-bit texels gathered row by row into RGBA8.
void convert_16bit(uint32_t format, uint32_t width, uint32_t height, uint32_t* texels) {
    const size_t count = static_cast<size_t>(width) * height;
    switch (format) {
    case kTex1555:
        for (size_t i = 0; i < count; ++i) texels[i] = from_1555(texels[i]);
        break;
    case kTex565:
        for (size_t i = 0; i < count; ++i) texels[i] = from_565(texels[i]);
        break;
    case kTex4444:
        for (size_t i = 0; i < count; ++i) texels[i] = from_4444(texels[i]);
        break;
    case kTexBump:
        for (size_t i = 0; i < count; ++i) texels[i] = kBumpTexel;
        break;
    case kTexYuv422:
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t* row = texels + static_cast<size_t>(y) * width;
            uint32_t x = 0;
            // Two neighbours in a row share one colour: the low byte of the even texel is u, that
            // of the odd one v, and each high byte is the texel's own brightness. Both raw values
            // have to be read before either is overwritten, since the conversion is in place. With
            // y0 = 100, u = 0 and v = 127, r is 1397 / 8 = 174 and g is -(2794 / 32) = -87, so red
            // is clamped from 274 to 255 and green is 13.
            for (; x + 1 < width; x += 2) {
                const int u = static_cast<int>(row[x] & 0xFF) - 128;
                const int y0 = static_cast<int>(row[x] >> 8);
                const int v = static_cast<int>(row[x + 1] & 0xFF) - 128;
                const int y1 = static_cast<int>(row[x + 1] >> 8);
                const int r = 11 * v / 8;
                const int g = -((11 * u + 22 * v) / 32);
                const int b = 110 * u / 64;
                row[x] = rgba(clamp_byte(y0 + r), clamp_byte(y0 + g), clamp_byte(y0 + b), 255);
                row[x + 1] = rgba(clamp_byte(y1 + r), clamp_byte(y1 + g), clamp_byte(y1 + b), 255);
            }
            if (x < width) row[x] = 0;  // a lone texel has no pair to share
        }
        break;
    default:
        break;
    }
}

// Positions of columns and rows in twiddled order: the bits of x and y
// interleaved from the lowest, y's bit first, the longer side's extra bits
// following one after another.
struct TwiddleTables {
    std::array<uint32_t, kMaxTwiddledSide> tx;
    std::array<uint32_t, kMaxTwiddledSide> ty;

    // Both sides must be powers of two no larger than kMaxTwiddledSide: countr_zero is the base-2
    // logarithm only for those, and the arrays hold no more. For 8x8, y's bits land on 1, 4, 16
    // and x's on 2, 8, 32, so x = 3, y = 1 is stored at (2 | 8) | 1 = 11. At 16x8 the fourth bit
    // of x follows at 64.
    TwiddleTables(uint32_t width, uint32_t height) {
        const int x_bits = std::countr_zero(width);
        const int y_bits = std::countr_zero(height);
        uint32_t x_pos[16], y_pos[16];
        int pos = 0;
        for (int i = 0; i < 16; ++i) {
            if (i < y_bits) y_pos[i] = 1u << pos++;
            if (i < x_bits) x_pos[i] = 1u << pos++;
        }
        for (uint32_t x = 0; x < width; ++x) tx[x] = spread(x, x_bits, x_pos);
        for (uint32_t y = 0; y < height; ++y) ty[y] = spread(y, y_bits, y_pos);
    }

    static uint32_t spread(uint32_t value, int bits, const uint32_t* positions) {
        uint32_t out = 0;
        for (int i = 0; i < bits; ++i) {
            if (value & (1u << i)) out |= positions[i];
        }
        return out;
    }
};

// The sum is taken in 64 bits so that it cannot wrap for 32-bit offsets and sizes; data ending
// exactly at vram_size still fits.
bool fits(uint64_t offset, uint64_t bytes, size_t vram_size) { return offset + bytes <= vram_size; }

// memcpy allows any alignment and takes the bytes in the host's order.
uint16_t read16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

// Calls visit(t, index) for every texel in output order, t its position in
// the stored layout.
template <typename Visit>
void for_each_texel(const TextureInfo& info, const TwiddleTables* twiddle, Visit&& visit) {
    size_t index = 0;
    for (uint32_t y = 0; y < info.height; ++y) {
        if (twiddle) {
            // Row and column occupy different bits, so OR-ing them gives the full position.
            const uint32_t row = twiddle->ty[y];
            for (uint32_t x = 0; x < info.width; ++x) visit(row | twiddle->tx[x], index++);
        } else {
            const size_t row = static_cast<size_t>(y) * info.width;
            for (uint32_t x = 0; x < info.width; ++x) visit(row + x, index++);
        }
    }
}

}  // namespace

const char* texture_format_name(uint32_t format) {
    static constexpr const char* kNames[8] = {"1555", "565", "4444", "yuv422", "bump", "pal4", "pal8", "reserved"};
    // The mask keeps the index inside the table, so a value of 8 or more wraps round to one of the
    // eight names.
    return kNames[format & 7];
}

bool TextureInfo::from_words(uint32_t tcw, uint32_t tsp, TextureInfo& info) {
    info = TextureInfo{};
    // The address field counts units of 8 bytes; the mask drops the flag and format bits that the
    // shift leaves above it.
    info.address = (tcw << 3) & kTcwAddressMask;
    info.format = (tcw >> 27) & 7;
    info.vq = (tcw & kTcwVq) ? 1 : 0;
    info.mipmapped = (tcw & kTcwMipmapped) ? 1 : 0;
    info.stride = (tcw & kTcwStride) ? 1 : 0;
    // A size field n of 0 to 7 gives 8 to 1024 texels; 3 gives 64.
    info.width = 8u << ((tsp >> 3) & 7);
    info.height = 8u << (tsp & 7);
    const bool palette = info.format == kTexPal4 || info.format == kTexPal8;
    // VQ and palette formats are twiddled whatever the layout bits say. For palette formats bits
    // 25 and 26 belong to the palette selector read below, so they cannot be taken as layout
    // flags.
    info.twiddled = (info.vq || palette || !(tcw & (kTcwScanOrder | kTcwStride))) ? 1 : 0;
    if (info.format == kTexPal4) {
        // The selector picks a bank of 16 entries: a value of 5 in bits 21 to 26 gives base 80.
        // The 8-bit format uses only the top two of those bits, for banks of 256.
        info.palette_base = (tcw >> 17) & 0x3F0;
    } else if (info.format == kTexPal8) {
        info.palette_base = (tcw >> 17) & 0x300;
    }
    // Mipmapped textures are square, so the height field is ignored; level_offset relies on this
    // when it adds up side * side.
    if (info.mipmapped) info.height = info.width;
    return info.format != kTexReserved;
}

uint32_t TextureInfo::size_bytes() const {
    uint32_t n = width * height;
    if (mipmapped) n = n + n / 3 + 1;
    if (vq) return n / 4 + kCodebookBytes;
    switch (format) {
    case kTexPal4: return n / 2;
    case kTexPal8: return n;
    case kTexReserved: return 0;
    default: return 2 * n;
    }
}

// Levels are stored smallest first, so a level starts after all the smaller ones. For width 8
// these hold 1 + 4 + 16 = 21 texels, which gives offset 48 for 16-bit texels, 24 for pal8, 12 for
// pal4 and 6 for VQ.
uint32_t TextureInfo::level_offset() const {
    if (!mipmapped) return 0;
    uint32_t smaller = 0;  // texels of the levels before this one
    // A 64-bit side keeps the doubling from wrapping to 0, which would make the loop endless for
    // widths above 2^31.
    for (uint64_t side = 1; side < width; side <<= 1) smaller += static_cast<uint32_t>(side * side);
    if (vq) return smaller / 4 + 1;
    switch (format) {
    case kTexPal4: return (smaller + 3) * 4 / 8;
    case kTexPal8: return smaller + 3;
    default: return (smaller + 3) * 2;
    }
}

std::string TextureInfo::describe() const {
    char text[160];
    std::snprintf(text, sizeof text, "%ux%u %s%s%s%s at 0x%06x", width, height, texture_format_name(format),
                  twiddled ? " twiddled" : " linear", vq ? " vq" : "", mipmapped ? " mipmapped" : "", address);
    return text;
}

bool TextureInfo::decode(const uint8_t* vram, size_t vram_size, const uint32_t* palette,
                         std::vector<uint32_t>& out) const {
    const size_t count = static_cast<size_t>(width) * height;
    out.assign(count, 0);
    if (format == kTexReserved || !vram || count == 0) return false;
    const bool paletted = format == kTexPal4 || format == kTexPal8;
    if (paletted && !palette) return false;
    // Twiddled positions only stay inside the level for power-of-two sides.
    const bool twiddle = twiddled || vq;
    // from_words yields only sides that pass, but the fields are public, and a caller may set
    // others to pick a level. A longer side would write past the 1,024 entries of each table.
    if (twiddle && (!std::has_single_bit(width) || !std::has_single_bit(height) || width > kMaxTwiddledSide ||
                    height > kMaxTwiddledSide)) {
        return false;
    }

    // Texels per byte (palette formats) or bytes per texel (16-bit formats);
    // sizes are rounded up so that a level smaller than one byte's worth of
    // texels still has its byte checked.
    uint64_t data_bytes;
    uint32_t index_shift = 2;  // VQ: texels per index byte = 1 << index_shift
    if (vq) {
        // A codebook entry is 8 bytes, which is 16 texels of 4 bits, 8 of 8 bits or 4 of 16 bits.
        index_shift = format == kTexPal4 ? 4 : format == kTexPal8 ? 3 : 2;
        data_bytes = (count + (1u << index_shift) - 1) >> index_shift;
    } else if (format == kTexPal4) {
        data_bytes = (count + 1) / 2;
    } else if (format == kTexPal8) {
        data_bytes = count;
    } else {
        data_bytes = 2 * static_cast<uint64_t>(count);
    }

    uint64_t data = static_cast<uint64_t>(address) + level_offset();
    if (vq) {
        // An index is one byte, so the furthest codebook byte read is 255 * 8 + 7 = 2047. This one
        // check therefore covers every lookup below.
        if (!fits(address, kCodebookBytes, vram_size)) return false;
        data += kCodebookBytes;
    }
    // The loops below do no checks of their own: stored positions run from 0 to count - 1 in both
    // layouts, so they stay within data_bytes.
    if (!fits(data, data_bytes, vram_size)) return false;

    TwiddleTables* tables = nullptr;
    // A linear texture gets a trivial 1x1 table and leaves the pointer null, which is what makes
    // for_each_texel walk plain rows.
    TwiddleTables storage_for_tables(twiddle ? width : 1, twiddle ? height : 1);
    if (twiddle) tables = &storage_for_tables;

    const uint8_t* bytes = vram + data;
    uint32_t* texels = out.data();
    if (vq) {
        const uint8_t* codebook = vram + address;
        if (format == kTexPal4) {
            for_each_texel(*this, tables, [&](size_t t, size_t i) {
                // For t = 37 the index byte is number 2, the texel within the entry is 5, and that
                // is the high half of the entry's byte 2; even texels take the low half.
                const uint8_t pair = codebook[bytes[t >> 4] * 8 + ((t & 15) >> 1)];
                texels[i] = palette[(((t & 1) ? pair >> 4 : pair & 15) + palette_base) & kPaletteMask];
            });
        } else if (format == kTexPal8) {
            for_each_texel(*this, tables, [&](size_t t, size_t i) {
                texels[i] = palette[(codebook[bytes[t >> 3] * 8 + (t & 7)] + palette_base) & kPaletteMask];
            });
        } else {
            for_each_texel(*this, tables, [&](size_t t, size_t i) {
                texels[i] = read16(codebook + bytes[t >> 2] * 8 + (t & 3) * 2);
            });
            convert_16bit(format, width, height, texels);
        }
        return true;
    }
    if (format == kTexPal4) {
        for_each_texel(*this, tables, [&](size_t t, size_t i) {
            const uint8_t pair = bytes[t >> 1];
            texels[i] = palette[(((t & 1) ? pair >> 4 : pair & 15) + palette_base) & kPaletteMask];
        });
    } else if (format == kTexPal8) {
        for_each_texel(*this, tables, [&](size_t t, size_t i) { texels[i] = palette[(bytes[t] + palette_base) & kPaletteMask];
        });
    } else {
        for_each_texel(*this, tables, [&](size_t t, size_t i) { texels[i] = read16(bytes + 2 * t); });
        // Conversion waits until all texels are gathered because YUV pairs neighbours in the
        // output row, not in stored order.
        convert_16bit(format, width, height, texels);
    }
    return true;
}

void convert_palette(const uint32_t* palette_ram, uint32_t format, uint32_t* out) {
    if (format > 3) return;
    for (uint32_t i = 0; i < 1024; ++i) {
        const uint32_t word = palette_ram[i];
        switch (format) {
        // The 16-bit formats use only the low half of each palette word.
        case 0: out[i] = from_1555(word & 0xFFFF); break;
        case 1: out[i] = from_565(word & 0xFFFF); break;
        case 2: out[i] = from_4444(word & 0xFFFF); break;
        // Only format 3 gets here. Alpha and green stay in place while red and blue change places:
        // 0x80112233 becomes 0x80332211.
        default: out[i] = (word & 0xFF00FF00) | ((word >> 16) & 0xFF) | ((word & 0xFF) << 16); break;
        }
    }
}

}  // namespace korvo::pvr
