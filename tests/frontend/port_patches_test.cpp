// The widescreen factor and the patch that applies it to the game's floats.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "engine/system.h"
#include "frontend/port_patches.h"

namespace {

using vantrel::frontend::port_set_aspect;
using vantrel::frontend::widescreen_factor_patch;

constexpr uint32_t kFloats[] = {0x8C299CFC, 0x8C299D08, 0x8C299D14, 0x8C299D20};

// Main RAM that is reached either inline or only through the operations.
class RamOnly final : public korvo::Memory {
public:
    explicit RamOnly(bool inline_access) : bytes_(0x1000000) {
        if (inline_access) {
            ram = bytes_.data();
            fast_write = true;
        }
    }
    uint8_t read8(uint32_t a) override { return bytes_[a & 0xFFFFFF]; }
    uint16_t read16(uint32_t) override { return 0; }
    uint32_t read32(uint32_t a) override {
        ++calls;
        uint32_t v;
        std::memcpy(&v, &bytes_[a & 0xFFFFFF], 4);
        return v;
    }
    uint64_t read64(uint32_t) override { return 0; }
    void write8(uint32_t, uint8_t) override {}
    void write16(uint32_t, uint16_t) override {}
    void write32(uint32_t a, uint32_t v) override {
        ++calls;
        std::memcpy(&bytes_[a & 0xFFFFFF], &v, 4);
    }
    void write64(uint32_t, uint64_t) override {}
    void sq_write32(uint32_t, uint32_t) override {}
    void sq_flush(uint32_t) override {}

    float get(uint32_t a) {
        uint32_t v;
        std::memcpy(&v, &bytes_[a & 0xFFFFFF], 4);
        return std::bit_cast<float>(v);
    }
    void put(uint32_t a, float f) {
        const uint32_t v = std::bit_cast<uint32_t>(f);
        std::memcpy(&bytes_[a & 0xFFFFFF], &v, 4);
    }
    int calls = 0;

private:
    std::vector<uint8_t> bytes_;
};

TEST(PortSetAspect, FactorForTheAspectRatio) {
    korvo::System sys;
    const struct {
        float aspect;
        float factor;
    } cases[] = {
        {16.0f / 9.0f, 0.75f},
        {4.0f / 3.0f, 1.0f},
        {4.0f / 3.0f + 0.0005f, 1.0f},  // within the tolerance
        {1.0f, 1.0f},
        {8.0f / 3.0f, 0.5f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(port_set_aspect(sys, c.aspect), c.factor) << c.aspect;
    port_set_aspect(sys, 4.0f / 3.0f);
}

TEST(WidescreenFactorPatch, ScalesTheFourFloatsOncePerCall) {
    korvo::System sys;
    korvo::sh4::Context ctx{};
    for (bool inline_access : {true, false}) {
        RamOnly mem(inline_access);
        for (uint32_t a : kFloats) mem.put(a, 2.0f);
        mem.put(0x8C299D00, 2.0f);  // between them: left alone

        port_set_aspect(sys, 4.0f / 3.0f);
        widescreen_factor_patch(ctx, mem);
        for (uint32_t a : kFloats) EXPECT_EQ(mem.get(a), 2.0f) << "factor 1 changes nothing";
        EXPECT_EQ(mem.calls, 0);

        port_set_aspect(sys, 16.0f / 9.0f);
        widescreen_factor_patch(ctx, mem);
        widescreen_factor_patch(ctx, mem);
        for (uint32_t a : kFloats) EXPECT_EQ(mem.get(a), 2.0f * 0.75f * 0.75f);
        EXPECT_EQ(mem.get(0x8C299D00), 2.0f);
        EXPECT_EQ(mem.calls, inline_access ? 0 : 16);
        EXPECT_EQ(ctx.cycles, 0u);
    }
    port_set_aspect(sys, 4.0f / 3.0f);
}

}  // namespace
