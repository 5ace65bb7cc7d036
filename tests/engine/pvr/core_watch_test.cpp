// KORVO_PVR_WATCH traces the listed register offsets. The variable is read
// once per process, at the first register write, so this test has its own
// executable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/holly/console_devices.h"

namespace korvo::pvr {
namespace {

namespace reg = test::reg;

size_t count_lines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(CoreWatch, ListedRegisterWritesAreTracedUpTo2000Lines) {
    ::setenv("KORVO_PVR_WATCH", "14,50,0x144,45", 1);
    test::ConsoleDevices dev;

    ::testing::internal::CaptureStderr();
    dev.sys.memory.write32(reg::kPvr + 0x014, 1);
    dev.sys.memory.write32(reg::kPvr + 0x050, 0x00123456);
    dev.sys.memory.write32(reg::kPvr + 0x054, 0x00123456);  // not listed
    dev.sys.memory.write8(reg::kPvr + 0x045, 0x80);          // listed with its low bits
    dev.sys.memory.write32(reg::kPvr + 0x144, 0x80000000);
    dev.sys.memory.write32(reg::kTaFifo + 0x14, 0);  // the FIFO areas are not registers
    dev.sys.memory.write32(0x11000014, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pvr watch: +014 <- 00000001 (size 4, renders 0)\n"
              "pvr watch: +050 <- 00123456 (size 4, renders 1)\n"
              "pvr watch: +045 <- 00000080 (size 1, renders 1)\n"
              "pvr watch: +144 <- 80000000 (size 4, renders 1)\n");

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2100; ++i) dev.sys.memory.write32(reg::kPvr + 0x014, 0);
    const std::string more = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(more), 2000u - 4u);
    EXPECT_EQ(more.substr(0, more.find('\n') + 1), "pvr watch: +014 <- 00000000 (size 4, renders 1)\n");
    EXPECT_EQ(dev.core.renders, 2101u);
}

}  // namespace
}  // namespace korvo::pvr
