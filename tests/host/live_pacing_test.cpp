// The arithmetic of the window run's frame end and render-target sizes:
// deadlines, the guest period, capped statistics, target widths, PPM files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/live.h"

namespace korvo::host {
namespace {

// Feeds plain numbers to free functions and compares what comes back, so no window or guest run is
// needed. Deadlines and periods are whole nanoseconds, while the guest's interval enters as
// seconds. The tests share no state and can run in any order; the picture tests also write under
// the test temp folder and read the bytes back.
TEST(LivePacing, NextDeadline) {
    constexpr int64_t kPeriod = 16'683'333;
    struct Case {
        int64_t deadline, period, now, expected;
    };
    // With the deadline at 1,000,000,000 the next one is 1,016,683,333. At 1,066,683,333 the run
    // is exactly 50 ms late and keeps that deadline, so short frames can make up the time; one
    // nanosecond later the schedule starts again from now.
    const Case cases[] = {
        {0, kPeriod, 5'000'000'000, 5'000'000'000},                          // no deadline yet: from now
        {1'000'000'000, kPeriod, 1'000'000'000, 1'000'000'000 + kPeriod},    // on time: one period on
        {1'000'000'000, kPeriod, 1'010'000'000, 1'000'000'000 + kPeriod},    // early: still the period
        {1'000'000'000, kPeriod, 1'000'000'000 + kPeriod + 50'000'000, 1'000'000'000 + kPeriod},  // 50 ms behind: catch up
        {1'000'000'000, kPeriod, 1'000'000'000 + kPeriod + 50'000'001, 1'000'000'000 + kPeriod + 50'000'001},  // stall: restart
        {1'000'000'000, 0, 1'000'000'000, 1'000'000'000},                    // unknown guest interval
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_deadline(c.deadline, c.period, c.now), c.expected) << c.deadline << " " << c.now;
    }
}

TEST(LivePacing, PeriodIsSixtyFourBitsAndClamped) {
    struct Case {
        double seconds, speed;
        int64_t expected;
    };
    // The speed divides the interval: 0.016683 s / 1.0033 is 16,628,127 ns. A speed of zero gives
    // 0 and not an infinite period, and 0 is also what next_deadline takes as an unknown interval.
    const Case cases[] = {
        {1.0 / 60.0, 1.0, 16'666'666},
        {0.016683, 1.0033, 16'628'127},
        {3.0, 1.0, 1'000'000'000},   // a guest that stalled between blanks: one second at most
        {5000.0, 1.0, 1'000'000'000},  // beyond 32 bits of nanoseconds
        {0.0, 1.0, 0},
        {0.016, 0.0, 0},
    };
    for (const Case& c : cases) {
        // One nanosecond of slack, since 1/60 s is 16,666,666.67 ns and may be cut or rounded.
        EXPECT_NEAR(static_cast<double>(pacing_period_ns(c.seconds, c.speed)), static_cast<double>(c.expected), 1.0)
            << c.seconds;
    }
}

TEST(LivePacing, StatisticsStopGrowingAtTheirCap) {
    // One short of the cap: 2.0 takes the last place and 3.0 is dropped, so the oldest samples are
    // the ones kept.
    std::vector<float> samples(kMaxSamples - 1, 1.0f);
    add_sample(samples, 2.0);
    add_sample(samples, 3.0);
    EXPECT_EQ(samples.size(), kMaxSamples);
    EXPECT_EQ(samples.back(), 2.0f);
}

TEST(LiveTarget, RenderWidthFromScaleAndAspect) {
    struct Case {
        uint32_t scale;
        float aspect;
        uint32_t width;
    };
    // Aspect 0 gives 640 times the scale. Otherwise the width is 480 times the scale times the
    // aspect, rounded to nearest: 960 * 16 / 9 = 1706.67 becomes 1707.
    const Case cases[] = {{1, 0.0f, 640}, {2, 16.0f / 9.0f, 1707}, {2, 1.7778f, 1707}, {3, 4.0f / 3.0f, 1920},
                          {8, 0.0f, 5120}};
    for (const Case& c : cases) EXPECT_EQ(render_width(c.scale, c.aspect), c.width) << c.scale << " " << c.aspect;
}

TEST(LiveShots, PpmHoldsTheLowThreeBytesOfEachPixel) {
    const std::filesystem::path dir = testing::TempDir();
    const std::string path = (dir / "live-shot.ppm").string();
    // Red sits in the lowest byte, so 0x12345678 is stored as 78 56 34 and its top byte is left
    // out.
    const uint32_t pixels[] = {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0x12345678, 0xFFFFFFFF, 0};
    ASSERT_TRUE(write_ppm(path, pixels, 3, 2));
    std::ifstream file(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The length of 18 is given because the pixel bytes contain zeros, which would otherwise end
    // the string early.
    const std::string expected = std::string("P6\n3 2\n255\n") +
                                 std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x78\x56\x34\xFF\xFF\xFF\x00\x00\x00", 18);
    EXPECT_EQ(data, expected);
    std::filesystem::remove(path);
}

TEST(LiveShots, MissingPixelsOrAnUnwritablePathWriteNothing) {
    const std::filesystem::path dir = testing::TempDir();
    const std::string path = (dir / "live-none.ppm").string();
    EXPECT_FALSE(write_ppm(path, nullptr, 640, 480));
    EXPECT_FALSE(std::filesystem::exists(path));
    const uint32_t pixel = 0;
    EXPECT_FALSE(write_ppm((dir / "no-such-folder" / "x.ppm").string(), &pixel, 1, 1));
    // This device opens normally but refuses the data. A writer that buffers so small a picture
    // learns of it at the flush or close, so that result has to count too.
    EXPECT_FALSE(write_ppm("/dev/full", &pixel, 1, 1));
}

}  // namespace
}  // namespace korvo::host
