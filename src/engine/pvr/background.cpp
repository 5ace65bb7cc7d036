// The background plane: three vertices the TA left in the object area of
// video memory, widened into a quad that stands first in the opaque list.

#include <algorithm>
#include <cstring>

#include "engine/mem/dc_memory.h"
#include "engine/pvr/float_bits.h"
#include "engine/pvr/pvr_regs.h"
#include "engine/pvr/ta_parser.h"

namespace korvo::pvr {

namespace {

// ISP/TSP instruction word bits of the plane.
constexpr uint32_t kIspTextured = 1u << 25;
constexpr uint32_t kIspOffset = 1u << 24;
constexpr uint32_t kIspGouraud = 1u << 23;
constexpr uint32_t kIspUv16 = 1u << 22;
constexpr uint32_t kDepthAlways = 0xE0000000;

// ISP_BACKGND_T fields.
constexpr uint32_t kTagOffsetMask = 0b111;
constexpr uint32_t kSkipShift = 24;
constexpr uint32_t kShadowBit = 1u << 27;
constexpr uint32_t kShadowScaleBit = 1u << 8;  // FPU_SHAD_SCALE

// The quad reaches this far past each side of the 640-pixel screen.
constexpr float kWiden = 256.0f;
constexpr float kWidenU = kWiden / 640.0f;

class ObjectReader {
public:
    ObjectReader(const uint8_t* vram, size_t size) : vram_(vram), size_(size) {}

    // A word of the 32-bit-addressed object area; 0 past the end of memory.
    uint32_t word(uint32_t address) const {
        const uint32_t offset = mem::vram32_to_64(address & 0x7FFFFC);
        if (static_cast<size_t>(offset) + 4 > size_) return 0;
        uint32_t value;
        std::memcpy(&value, vram_ + offset, 4);
        return value;
    }

private:
    const uint8_t* vram_;
    size_t size_;
};

Vertex read_vertex(const ObjectReader& reader, uint32_t address, uint32_t isp) {
    Vertex v{};
    v.x = as_float(reader.word(address));
    v.y = as_float(reader.word(address + 4));
    address += 12;  // z: the plane's depth comes from ISP_BACKGND_D
    if (isp & kIspTextured) {
        if (isp & kIspUv16) {
            const uint32_t uv = reader.word(address);
            v.u = as_float(uv << 16);
            v.v = as_float(uv & 0xFFFF0000);
            address += 4;
        } else {
            v.u = as_float(reader.word(address));
            v.v = as_float(reader.word(address + 4));
            address += 8;
        }
    }
    v.base = reader.word(address);
    v.offset = (isp & kIspOffset) ? reader.word(address + 4) : 0;
    return v;
}

}  // namespace

bool TaParser::add_background(const uint32_t* regs, const uint8_t* vram, size_t vram_size) {
    if (!regs || !vram || vram_size == 0) return false;
    const ObjectReader reader(vram, vram_size);
    const uint32_t tag = regs[regs::kIspBackgndT];
    const uint32_t address = ((regs[regs::kParamBase] & 0x700000) + ((tag >> 1) & 0x7FFFFC)) & 0x7FFFFC;
    const uint32_t isp = reader.word(address);
    const uint32_t tsp = reader.word(address + 4);
    const uint32_t tcw = reader.word(address + 8);
    if (isp == 0 && tsp == 0 && tcw == 0) return false;

    const uint32_t skip = (tag >> kSkipShift) & 7;
    const bool shadow = (tag & kShadowBit) != 0;
    const uint32_t extra = (shadow && (regs[regs::kFpuShadScale] & kShadowScaleBit)) ? skip : 0;
    const uint32_t stride = 12 + 4 * (skip + extra);
    const uint32_t first = address + 12 + (tag & kTagOffsetMask) * stride;
    Vertex a = read_vertex(reader, first, isp);
    Vertex b = read_vertex(reader, first + stride, isp);
    Vertex c = read_vertex(reader, first + 2 * stride, isp);

    const float depth = std::max(1e-11f, as_float(regs[regs::kIspBackgndD]) - 1e-6f);
    a.z = b.z = c.z = depth;

    const bool textured = (isp & kIspTextured) != 0;
    Vertex d;
    if (textured) {
        // A plane given with its third corner below the second is turned so
        // that the third corner is below the first.
        if (b.x == c.x) {
            c.x = a.x;
            c.u = a.u;
        }
        const float du = (b.u - a.u) * kWidenU;
        a.x -= kWiden;
        a.u -= du;
        b.x += kWiden;
        b.u += du;
        c.x -= kWiden;
        c.u -= du;
        d = c;
        d.x = b.x;
        d.u = b.u;
    } else {
        a.x = -kWiden, a.y = 0.0f;
        b.x = 640.0f + kWiden, b.y = 0.0f;
        c.x = -kWiden, c.y = 480.0f;
        d = c;
        d.x = 640.0f + kWiden;
    }

    Polygon plane{};
    plane.first_vertex = static_cast<uint32_t>(list.vertices.size());
    plane.vertex_count = 4;
    plane.pcw = (shadow ? 1u : 0u) << 7 | (textured ? 1u : 0u) << 3 | ((isp & kIspOffset) ? 1u : 0u) << 2 |
                ((isp & kIspGouraud) ? 1u : 0u) << 1 | ((isp & kIspUv16) ? 1u : 0u);
    plane.isp = (isp & 0x03FFFFFF) | kDepthAlways;
    plane.tsp = tsp;
    plane.tcw = tcw;
    plane.tsp2 = 0xFFFFFFFF;
    plane.tcw2 = 0xFFFFFFFF;
    plane.clip_x_max = 1280;
    plane.clip_y_max = 480;
    list.vertices.push_back(a);
    list.vertices.push_back(b);
    list.vertices.push_back(c);
    list.vertices.push_back(d);
    auto& opaque = list.lists[kListOpaque];
    opaque.insert(opaque.begin(), plane);
    return true;
}

}  // namespace korvo::pvr
