#include "frontend/port_patches.h"

#include <bit>
#include <cstring>

namespace vantrel::frontend {
namespace {

// The port's widescreen factor: written once per guest frame and read by the
// patch, both on the thread that runs the guest.
float widescreen_factor = 1.0f;

// The four floats the patch scales, in this order.
constexpr uint32_t kScaledFloats[] = {0x8C299CFC, 0x8C299D08, 0x8C299D14, 0x8C299D20};

}  // namespace

void widescreen_factor_patch(korvo::sh4::Context&, korvo::Memory& mem) {
    const float factor = widescreen_factor;
    if (factor == 1.0f) return;
    for (uint32_t address : kScaledFloats) {
        const uint32_t offset = address & 0xFFFFFF;
        uint32_t bits;
        if (mem.ram) {
            std::memcpy(&bits, mem.ram + offset, 4);
        } else {
            bits = mem.read32(address);
        }
        bits = std::bit_cast<uint32_t>(std::bit_cast<float>(bits) * factor);
        if (mem.fast_write) {
            std::memcpy(mem.ram + offset, &bits, 4);
        } else {
            mem.write32(address, bits);
        }
    }
}

float port_set_aspect(korvo::System&, float aspect) {
    const float four_thirds = 4.0f / 3.0f;
    widescreen_factor = aspect > four_thirds + 0.001f ? four_thirds / aspect : 1.0f;
    return widescreen_factor;
}

}  // namespace vantrel::frontend
