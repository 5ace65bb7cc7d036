/*
 * Drives word registers, a null region, environment switches and a stub toggle directly, without a
 * memory map. The register tests write through an address and size, then compare the stored words,
 * so they pin down how an address picks a word and a byte lane. The environment test changes the
 * process environment inside a scope that puts the old value back, so later tests see what was
 * there before.
 */
#include "engine/mem/register_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/mem/env_switches.h"

namespace korvo::mem {
namespace {

constexpr uint32_t kBase = 0x005F6940;

TEST(RegisterFile, StartsZeroAndSizesFromBytes) {
    RegisterFile regs(kBase, 0x20);
    ASSERT_EQ(regs.words.size(), 8u);
    for (uint32_t w : regs.words) EXPECT_EQ(w, 0u);
}

TEST(RegisterFile, WritesReplaceTheirLaneAndReadsReturnTheWord) {
    struct Step {
        uint32_t addr;
        uint32_t value;
        uint32_t size;
        uint32_t word_after;  // words[1]
    };
    const Step steps[] = {
        {kBase + 4, 0x11223344, 4, 0x11223344},
        {kBase + 5, 0xAB, 1, 0x1122AB44},
        {kBase + 6, 0xCDEF, 2, 0xCDEFAB44},
        {kBase + 4, 0x77, 1, 0xCDEFAB77},
        {kBase + 7, 0xBEEF, 2, 0xEFEFAB77},  // a halfword at byte 3 keeps its low byte
        {kBase + 4, 0xFF, 4, 0x000000FF},
    };
    RegisterFile regs(kBase, 0x20);
    for (const Step& s : steps) {
        regs.write(s.addr, s.value, s.size);
        EXPECT_EQ(regs.words[1], s.word_after) << std::hex << s.addr;
        // Reads ignore both lane and size: asking for one byte at kBase + 5 still returns the
        // whole word.
        for (uint32_t size : {1u, 2u, 4u}) EXPECT_EQ(regs.read(kBase + 5, size), s.word_after);
    }
}

TEST(RegisterFile, AccessesOutsideTheBlockAreIgnored) {
    RegisterFile regs(kBase, 0x20);
    regs.words.assign(8, 0x5A5A5A5A);
    // The first address is one past the 0x20-byte block; kBase - 4 and kBase - 1 lie just below
    // it, where an unsigned subtraction of the base wraps to a huge offset.
    const uint32_t outside[] = {kBase + 0x20, kBase + 0x1000, kBase - 4, kBase - 1, 0, 0xFFFFFFFF};
    for (uint32_t addr : outside) {
        regs.write(addr, 0x12345678, 4);
        EXPECT_EQ(regs.read(addr, 4), 0u) << std::hex << addr;
    }
    for (uint32_t w : regs.words) EXPECT_EQ(w, 0x5A5A5A5Au);
}

TEST(NullRegion, ReadsZeroAndDropsWrites) {
    NullRegion null;
    null.write(0xF0000000, 0xFFFFFFFF, 4);
    EXPECT_EQ(null.read(0xF0000000, 4), 0u);
    EXPECT_EQ(null.read(0xF7FFFFFF, 1), 0u);
}

TEST(EnvSwitch, OnWhenPresentAndNotStartingWithZero) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"01", false},
                          {"1", true},      {"yes", true}, {"false", true}};
    for (const Case& c : cases) EXPECT_EQ(env_switch_on(c.value), c.on) << (c.value ? c.value : "(unset)");
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Copied, since setenv may invalidate the pointer from getenv; nullopt means unset, which
    // differs from set but empty.
    std::optional<std::string> old_;
};

TEST(G1Stub, AnyValueOfTheVariableDisablesIt) {
    {
        ScopedEnv env("KORVO_NO_G1_STUB", nullptr);
        EXPECT_TRUE(g1_stub_enabled());
    }
    // Presence alone counts here, unlike env_switch_on, which treats "" and "0" as off.
    for (const char* value : {"", "0", "1"}) {
        ScopedEnv env("KORVO_NO_G1_STUB", value);
        EXPECT_FALSE(g1_stub_enabled()) << '"' << value << '"';
    }
}

}  // namespace
}  // namespace korvo::mem
