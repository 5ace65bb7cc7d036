// The real-time clock's registers: reading the halves, the three-write
// setting sequence and the writes it ignores.

#include "engine/aica/rtc.h"

#include <gtest/gtest.h>

namespace korvo::aica {
namespace {

constexpr uint32_t kHigh = 0x00710000;
constexpr uint32_t kLow = 0x00710004;
constexpr uint32_t kEnable = 0x00710008;

// The halves differ, so a swapped or unshifted read shows. Offset 0x02 lies inside the high
// register's word and 0x0C is just past the enable register; such offsets read as 0.
TEST(Rtc, ReadsTheHalvesAndEnable) {
    Rtc rtc;
    rtc.seconds = 0x12345678;
    EXPECT_EQ(rtc.read(kHigh, 4), 0x1234u);
    EXPECT_EQ(rtc.read(kLow, 4), 0x5678u);
    EXPECT_EQ(rtc.read(kLow, 2), 0x5678u);
    EXPECT_EQ(rtc.read(kEnable, 4), 0u);
    for (uint32_t offset : {0x02u, 0x0Cu, 0x10u, 0xFCu}) EXPECT_EQ(rtc.read(0x00710000 + offset, 4), 0u) << offset;
}

TEST(Rtc, SettingTakesEnableLowThenHigh) {
    Rtc rtc;
    rtc.seconds = 0x11112222;
    rtc.write(kEnable, 1, 4);
    rtc.write(kLow, 0xFFFFABCD, 4);  // only the low 16 bits of the value count
    // The low half lands at once and keeps the old high half 0x1111; nothing waits for the high
    // write.
    EXPECT_EQ(rtc.seconds, 0x1111ABCDu);
    rtc.write(kHigh, 0x00005678, 4);
    EXPECT_EQ(rtc.seconds, 0x5678ABCDu);
    EXPECT_EQ(rtc.read(kEnable, 4), 0u) << "the high half locks the clock again";
    // The clock is locked again, so these zeros must leave both halves as they were. This is why
    // the high half has to come last.
    rtc.write(kLow, 0, 4);
    rtc.write(kHigh, 0, 4);
    EXPECT_EQ(rtc.seconds, 0x5678ABCDu);
}

TEST(Rtc, IgnoredWrites) {
    struct Row {
        const char* what;
        uint32_t enable_value;
        uint32_t enable_size;
        uint32_t expected;
    };
    const Row rows[] = {
        {"never enabled", 0, 4, 0x11112222},
        {"only bit 0 enables: 2 does not", 2, 4, 0x11112222},
        {"a byte write enables like a word write", 1, 1, 0x33334444},
        {"3 has bit 0 set", 3, 2, 0x33334444},
    };
    // A new clock for each row, so that an enable from one row cannot unlock the next.
    for (const Row& row : rows) {
        Rtc rtc;
        rtc.seconds = 0x11112222;
        rtc.write(kEnable, row.enable_value, row.enable_size);
        rtc.write(kLow, 0x4444, 4);
        rtc.write(kHigh, 0x3333, 4);
        EXPECT_EQ(rtc.seconds, row.expected) << row.what;
    }
    // With the clock unlocked, writes to other offsets neither change the seconds nor lock it
    // again.
    Rtc rtc;
    rtc.seconds = 7;
    rtc.write(kEnable, 1, 4);
    for (uint32_t offset : {0x02u, 0x0Cu, 0x40u}) rtc.write(0x00710000 + offset, 0xFFFFFFFF, 4);
    EXPECT_EQ(rtc.seconds, 7u);
    EXPECT_EQ(rtc.write_enable, 1u);
}

}  // namespace
}  // namespace korvo::aica
