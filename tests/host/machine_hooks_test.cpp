// Hooks that act on a console: the serial port's capture, the stop at the
// first unmapped access, and the watchdog's report of unmapped accesses and
// its run limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/system.h"
#include "host/game_thread.h"
#include "host/run_hooks.h"
#include "host/serial_capture.h"

namespace korvo::host {
namespace {

// Calls the hooks directly with chosen addresses and clock values instead of running a guest.
// Serial bytes go in through register writes and come back as the kept text and a formatted
// report. The unmapped-access and watchdog tests work on a System and a caller-owned flag that
// remembers, from one call to the next, that the first report was made. A stop arrives as a
// StopRun exception whose reason is compared, and reports are read from captured stderr.
TEST(SerialCapture, KeepsTransmittedBytesAndIsAlwaysReady) {
    SerialCapture serial;
    EXPECT_EQ(serial.read(0xFFE80010, 2), 0x60u);
    EXPECT_EQ(serial.read(0xFFE80000, 4), 0u);
    serial.write(0xFFE8000C, 0x41, 4);
    serial.write(0xFFE8000C, 0x142, 1);  // the low byte only
    serial.write(0xFFE80000, 0x43, 4);   // another register: ignored
    EXPECT_EQ(serial.text, "AB");
    EXPECT_EQ(serial.read(0xFFE80000, 4), 0u);
    // The eight words cover 0xFFE80000 to 0xFFE8001F. Word 3 is 12 bytes in, at 0xFFE8000C, so 'Z'
    // is the one letter kept.
    const uint32_t burst[8] = {'w', 'x', 'y', 'Z', 'v', 'u', 't', 's'};
    serial.write_block32(0xFFE80000, burst);  // only word 3 lands on the data register
    EXPECT_EQ(serial.text, "ABZ");
}

// A guest that prints in a loop: what was kept, and what was dropped.
TEST(SerialCapture, KeepsABoundedPrefixAndCountsTheRest) {
    constexpr size_t kKept = SerialCapture::kKeptBytes;
    // Exactly kKept bytes still gets the plain heading. Five more leave the text at 1048576 bytes,
    // and the heading gives the full 1048581 with 5 dropped.
    const struct {
        size_t sent;
        std::string heading;
    } cases[] = {
        {0, ""},
        {3, "serial output (3 bytes):\n"},
        {kKept, "serial output (1048576 bytes):\n"},
        {kKept + 5, "serial output (first 1048576 of 1048581 bytes, 5 dropped):\n"},
    };
    for (const auto& c : cases) {
        SerialCapture serial;
        for (size_t i = 0; i < c.sent; ++i) serial.write(0xFFE8000C, 'a' + static_cast<uint32_t>(i % 26), 1);
        const std::string output = serial.output();
        EXPECT_EQ(serial.text.size(), std::min(c.sent, kKept)) << c.sent;
        EXPECT_EQ(serial.dropped, c.sent > kKept ? c.sent - kKept : 0) << c.sent;
        EXPECT_EQ(output.substr(0, c.heading.size()), c.heading) << c.sent;
        if (c.sent == 0) {
            EXPECT_EQ(output, "");
        } else {
            // The extra byte is the newline that the report puts after the text, which has none of
            // its own here.
            EXPECT_EQ(output.size(), c.heading.size() + serial.text.size() + 1) << c.sent;
            EXPECT_EQ(output.substr(c.heading.size(), 3), "abc");
            EXPECT_TRUE(output.ends_with("\n"));
        }
    }
}

TEST(UnmappedAccess, FirstOneStopsTheRunWithItsLines) {
    System sys;
    sys.ctx.pc = 0x8C010020;
    sys.ctx.r[3] = 0x1234;
    bool reported = false;
    testing::internal::CaptureStderr();
    try {
        // The call must leave by exception; returning normally reaches the failure below it.
        stop_at_unmapped(sys, reported, 0xA1000000, 4, false);
        ADD_FAILURE() << "no StopRun";
    } catch (const StopRun& stop) {
        EXPECT_STREQ(stop.reason, "first unmapped memory access");
    }
    // The first call has set the flag. This one stands outside the try block, so a second throw
    // would fail the test, and the full comparison of stderr shows that it prints nothing.
    stop_at_unmapped(sys, reported, 0xA1000004, 2, true);  // later ones return at once
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "unmapped read32 of 0xa1000000 at frame 0: pc 0x8c010020 pr 0x00000000 r15 0x00000000\n"
              "  r0  00000000  r1  00000000  r2  00000000  r3  00001234\n"
              "  r4  00000000  r5  00000000  r6  00000000  r7  00000000\n"
              "  r8  00000000  r9  00000000  r10 00000000  r11 00000000\n"
              "  r12 00000000  r13 00000000  r14 00000000  r15 00000000\n"
              "  guest call chain: not available on this platform\n");
}

TEST(Watchdog, ReportsTheFirstUnmappedAccessOnceAndChecksLimits) {
    System sys;
    bool reported = false;
    // The two zeros are the frame and time limits, and zero means no limit: the calls below pass
    // two guest seconds without a StopRun.
    Watchdog dog{sys, 12711, 0, 0, false, &reported, nullptr};
    dog.event = sys.scheduler.add("watchdog", [](uint64_t, uint64_t) {});
    // The same fault twice, to be folded into one line ending in x2.
    sys.memory.faults.record(0x01000000, 4, false);
    sys.memory.faults.record(0x01000000, 4, false);
    testing::internal::CaptureStderr();
    // 400,000,000 cycles are reported as 2.000 guest seconds, which makes 200,000,000 a second.
    dog(400'000'000);
    dog(400'012'711);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("first unmapped access by frame 0 (2.000 guest s): pc 0x", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("  read4 0x01000000 x2\n")) << err;
    // The search starts at 1 to pass over the heading at 0; a hit would mean that the second call
    // reported again.
    EXPECT_EQ(err.find("first unmapped", 1), std::string::npos);

    // Frame limit first, then time limit.
    sys.spg.frames = 10;
    // Both limits are met at once here, 10 frames of 10 and one second of 1, so the reason shows
    // which is checked first.
    Watchdog limits{sys, 1, 10, 1, false, &reported, nullptr};
    try {
        limits(200'000'000);
        ADD_FAILURE();
    } catch (const StopRun& stop) {
        EXPECT_STREQ(stop.reason, "frame limit");
    }
    // With the frame limit off, the same clock value reaches the time check.
    limits.max_frames = 0;
    try {
        limits(200'000'000);
        ADD_FAILURE();
    } catch (const StopRun& stop) {
        EXPECT_STREQ(stop.reason, "time limit");
    }
}

}  // namespace
}  // namespace korvo::host
