// The widescreen factor and the patch that applies it to the game's floats.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "engine/system.h"
#include "frontend/port_patches.h"
#include "frontend/settings.h"
#include "platform/bindings.h"
#include "temp_folder.h"

namespace {

using vantrel::frontend::port_set_aspect;
using vantrel::frontend::widescreen_factor_patch;
using namespace vantrel::frontend;

// The floats lie 12 bytes apart, so there are other words between them that the patch must not
// touch.
constexpr uint32_t kFloats[] = {0x8C299CFC, 0x8C299D08, 0x8C299D14, 0x8C299D20};

// Main RAM that is reached either inline or only through the operations.
class RamOnly final : public korvo::Memory {
public:
    // The vector is sized before the body runs, so `ram` can point into it. It must not be resized
    // afterwards. Without inline access the base's fields stay at their defaults and accesses have
    // to come through the virtual operations.
    explicit RamOnly(bool inline_access) : bytes_(0x1000000) {
        if (inline_access) {
            ram = bytes_.data();
            fast_write = true;
        }
    }
    // The mask drops the upper address bits: 0x8C299CFC becomes offset 0x299CFC in the 16 MiB.
    uint8_t read8(uint32_t a) override { return bytes_[a & 0xFFFFFF]; }
    uint16_t read16(uint32_t) override { return 0; }
    // Counts the access, as write32 does, so a test can tell which path the patch took. The other
    // widths are stubs, since the values under test are 32-bit floats.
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

    // Like put, goes straight to the bytes and leaves `calls` alone, so preparing and checking
    // values does not disturb the count.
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
    // The factor is 4/3 divided by the aspect, and never more than 1: for 16:9 it is 0.75, for
    // 32:9 it is 0.375. An aspect just above 4/3 still counts as 4:3; 1.3340 is only about 0.0007
    // over.
    const struct {
        float aspect;
        float factor;
    } cases[] = {
        {16.0f / 9.0f, 0.75f},
        {4.0f / 3.0f, 1.0f},
        {4.0f / 3.0f + 0.0005f, 1.0f},  // within the tolerance
        {1.0f, 1.0f},
        {8.0f / 3.0f, 0.5f},
        {32.0f / 9.0f, 0.375f},
        {1.3340f, 1.0f},  // above 4/3 but not by the margin
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(port_set_aspect(sys, c.aspect), c.factor) << c.aspect;
    // The factor outlives the call and the System it was given, so it is put back to 1 for the
    // tests that follow.
    port_set_aspect(sys, 4.0f / 3.0f);
}

TEST(WidescreenFactorPatch, ScalesTheFourFloatsOncePerCall) {
    korvo::System sys;
    korvo::sh4::Context ctx{};
    for (bool inline_access : {true, false}) {
        RamOnly mem(inline_access);
        for (uint32_t a : kFloats) mem.put(a, 2.0f);
        // Four bytes after the first float, so a patch that walked consecutive words would change
        // it.
        mem.put(0x8C299D00, 2.0f);  // between them: left alone

        port_set_aspect(sys, 4.0f / 3.0f);
        widescreen_factor_patch(ctx, mem);
        for (uint32_t a : kFloats) EXPECT_EQ(mem.get(a), 2.0f) << "factor 1 changes nothing";
        // With factor 1 the patch must not even read the floats.
        EXPECT_EQ(mem.calls, 0);

        port_set_aspect(sys, 16.0f / 9.0f);
        widescreen_factor_patch(ctx, mem);
        // The patch keeps no note of having run, so a second call scales again: 2 * 0.75 * 0.75 =
        // 1.125.
        widescreen_factor_patch(ctx, mem);
        for (uint32_t a : kFloats) EXPECT_EQ(mem.get(a), 2.0f * 0.75f * 0.75f);
        EXPECT_EQ(mem.get(0x8C299D00), 2.0f);
        // Two calls, four floats, one read and one write each: 2 * 4 * 2 = 16. Inline access goes
        // round the counter.
        EXPECT_EQ(mem.calls, inline_access ? 0 : 16);
        EXPECT_EQ(ctx.cycles, 0u);
    }
    port_set_aspect(sys, 4.0f / 3.0f);
}

// Runs a test body once with inline access to main RAM and once through
// the memory's operations only.
template <typename Body>
void with_both_access_paths(korvo::System& sys, Body&& body) {
    // Saved here and put back after the loop. An ASSERT that fails inside `body` returns from the
    // lambda only, so the restore still happens.
    uint8_t* const ram = sys.memory.ram;
    const bool fast_write = sys.memory.fast_write;
    for (bool inline_access : {true, false}) {
        sys.memory.ram = inline_access ? ram : nullptr;
        // Fast writes are turned on only if the memory had them to begin with.
        sys.memory.fast_write = inline_access && fast_write;
        body(inline_access);
    }
    sys.memory.ram = ram;
    sys.memory.fast_write = fast_write;
}

TEST(PortDescriptor, RegisteredBeforeMainWithItsVersion) {
    // An ASSERT because the lines below dereference the pointer.
    ASSERT_EQ(registered_port, &skimrace_port());
    EXPECT_STREQ(registered_port->id, "skimrace");
    EXPECT_EQ(port_version(), "0.1.0");
    // Comparing the bits demands this exact float, with no rounding allowed.
    EXPECT_EQ(std::bit_cast<uint32_t>(registered_port->max_aspect), 0x40638E39u);  // 32:9
    EXPECT_EQ(registered_port->set_aspect, &port_set_aspect);
    const uint8_t* png = nullptr;
    size_t size = 0;
    // Holds in whatever order the tests run, because the icon test unregisters its bytes at the
    // end.
    EXPECT_FALSE(window_icon(&png, &size));
    EXPECT_EQ(png, nullptr);
}

TEST(PortDescriptor, DefaultBindingsReadWithoutErrors) {
    std::string errors;
    korvo::render::vk::parse_bindings(registered_port->default_bindings, &errors);
    EXPECT_EQ(errors, "");
}

TEST(PortDescriptor, AboutLine) {
    // The escaped bytes are the UTF-8 form of a middle dot. A null version drops only the port's
    // number, and a null port drops the whole part after the dot.
    EXPECT_EQ(about_text(), "vantrel 0.1.0  \xC2\xB7  Skimrace 0.1.0");
    set_port_version(nullptr);
    EXPECT_EQ(about_text(), "vantrel 0.1.0  \xC2\xB7  Skimrace");
    const PortDescriptor* port = registered_port;
    // The descriptor pointer and the version are shared with the other tests, so both are restored
    // below.
    registered_port = nullptr;
    EXPECT_EQ(about_text(), "vantrel 0.1.0");
    registered_port = port;
    set_port_version("0.1.0");
}

TEST(PortDescriptor, WindowIconOnlyWithBytes) {
    static const uint8_t bytes[] = {0x89, 'P', 'N', 'G'};
    const uint8_t* png = nullptr;
    // A value that no call here would store, so it shows that a refused query leaves the outputs
    // alone.
    size_t size = 7;
    // A valid pointer with a length of 0 counts as no icon.
    register_window_icon(bytes, 0);
    EXPECT_FALSE(window_icon(&png, &size));
    EXPECT_EQ(size, 7u);
    register_window_icon(bytes, sizeof bytes);
    EXPECT_TRUE(window_icon(&png, &size));
    // Compares addresses: the caller's bytes are handed back, not a copy, so they have to stay
    // alive while registered. That is why the array is static.
    EXPECT_EQ(png, bytes);
    EXPECT_EQ(size, sizeof bytes);
    register_window_icon(nullptr, 0);
}

TEST(PortWidescreenAllowed, OnlyInModeFiveWithTheSecondWordClear) {
    // 0x105 has 5 in its low byte and must still be refused, so the whole word is compared. Any
    // bit set in the second word refuses as well.
    const struct {
        uint32_t mode, state;
        bool allowed;
    } cases[] = {
        {5, 0, true},
        {5, 1, false},
        {5, 0xFFFFFFFF, false},
        {4, 0, false},
        {0, 0, false},
        {0x105, 0, false},
    };
    korvo::System sys;
    with_both_access_paths(sys, [&](bool inline_access) {
        for (const auto& c : cases) {
            sys.memory.write32(0x8C25C81C, c.mode);
            sys.memory.write32(0x8C1DD0B8, c.state);
            EXPECT_EQ(port_widescreen_allowed(sys), c.allowed) << c.mode << "," << c.state << " " << inline_access;
        }
    });
}

TEST(PortApplySettings, ForcesTheSixFlagsEveryFrameWhileUnlockAllIsOn) {
    korvo::test::TempFolder dir;
    Settings settings;
    settings.load(dir / "settings.ini");
    korvo::System sys;
    // The flags are halfwords four bytes apart. Index 6 would be 0x8C26B8E8, the neighbour checked
    // below.
    const auto flag = [&](int i) { return sys.memory.read16(0x8C26B8D0 + 4 * i); };
    // Both rounds share `settings`, so in the second one unlock_all starts as "false", left by the
    // first, and is no longer missing.
    with_both_access_paths(sys, [&](bool inline_access) {
        for (int i = 0; i < 6; ++i) sys.memory.write16(0x8C26B8D0 + 4 * i, 0);
        sys.memory.write16(0x8C26B8E8, 0);  // the next halfword is not one of them

        port_apply_settings(sys, &settings);  // setting missing: off
        for (int i = 0; i < 6; ++i) EXPECT_EQ(flag(i), 0) << i;

        ASSERT_TRUE(settings.set("unlock_all", "true"));
        port_apply_settings(sys, &settings);
        // This is flag 2: 0x8C26B8D0 + 4 * 2. The next call must set it again, so forcing the
        // flags once is not enough.
        sys.memory.write16(0x8C26B8D8, 0);  // the game clears one during the frame
        port_apply_settings(sys, &settings);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(flag(i), 1) << i << " " << inline_access;
        EXPECT_EQ(sys.memory.read16(0x8C26B8E8), 0);

        ASSERT_TRUE(settings.set("unlock_all", "false"));
        // Turning the setting off must stop the forcing without writing anything; the cleared flag
        // stays 0.
        sys.memory.write16(0x8C26B8D8, 0);
        port_apply_settings(sys, &settings);
        EXPECT_EQ(flag(2), 0) << "off: the game's values stay";
        // A null settings pointer must be accepted.
        port_apply_settings(sys, nullptr);
    });
}

}  // namespace
