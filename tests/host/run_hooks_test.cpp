// The hooks' arithmetic: run limits without overflow, the clock's start,
// the bounded CPU-sample listing, dump names, and the pacing reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/pacing_report.h"
#include "host/run_hooks.h"

namespace korvo::host {
namespace {

// Checks run limits, the clock's start and dump names by their return values, and the printed
// reports by their exact text. For a report, a test fills a plain stats object and hands it here
// with a lambda that casts the pointer back to its type; the lambda must capture nothing, or it
// would not convert to a function pointer. The report goes to a temporary file, which is rewound
// and read back as one string.
std::string captured(void (*print)(std::FILE*, const void*), const void* data) {
    std::FILE* f = std::tmpfile();
    print(f, data);
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

TEST(RunLimits, FramesAndSecondsWithoutOverflow) {
    // A limit of 0 means no limit, for frames here and for seconds below.
    EXPECT_FALSE(frame_limit_reached(100, 0));
    EXPECT_FALSE(frame_limit_reached(99, 100));
    EXPECT_TRUE(frame_limit_reached(100, 100));
    EXPECT_FALSE(time_limit_reached(~uint64_t{0}, 0));
    // Time counts 200,000,000 ticks to the second, so this is one tick short of the limit.
    EXPECT_FALSE(time_limit_reached(199'999'999, 1));
    EXPECT_TRUE(time_limit_reached(200'000'000, 1));
    // S x 200,000,000 would wrap to a small number for these.
    EXPECT_FALSE(time_limit_reached(1'000'000, 100'000'000'000'000'000ull));
    EXPECT_FALSE(time_limit_reached(1'000'000, ~uint64_t{0}));
}

TEST(RunLimits, ClockStart) {
    EXPECT_EQ(rtc_start_seconds(1, 12345), 631'152'001u);
    // A first argument of 0 selects the second one: 631,152,000 + 1,000. Any other value is used
    // itself, as the 1 above is.
    EXPECT_EQ(rtc_start_seconds(0, 1000), 631'153'000u);
    // The choice is made on the full 64 bits: 2^32 is not 0, so the 7 is ignored, and cutting the
    // sum to 32 bits then drops the 2^32. Cutting first would give 631,152,007.
    EXPECT_EQ(rtc_start_seconds(0x100000000ull, 7), 631'152'000u);  // kept to 32 bits
}

TEST(CpuSamples, KeepsTheFirst40AndTheLast24) {
    const struct {
        uint64_t count;
        size_t lines;
        const char* last_heading;
        // The index of the first sample under the last heading, count less the number listed
        // there: 100 - 24 = 76. With 5 samples both lists show all of them, hence 5 + 5 lines and
        // 2 headings.
        uint64_t first_of_last;
    } cases[] = {{0, 0, "", 0}, {5, 5 + 5 + 2, "samples (last 5):\n", 0}, {100, 40 + 24 + 2, "samples (last 24):\n", 76},
                 {100000, 40 + 24 + 2, "samples (last 24):\n", 99976}};
    for (const auto& c : cases) {
        CpuSamples samples;
        // Sample i carries i in its first field and in its pc, so a printed line tells which
        // sample it came from.
        for (uint64_t i = 0; i < c.count; ++i) samples.add({i, 0x8C010000u + static_cast<uint32_t>(i), 1, 2, 3, 4});
        const std::string text = captured(
            [](std::FILE* f, const void* s) { static_cast<const CpuSamples*>(s)->print(f); }, &samples);
        size_t lines = 0;
        for (const char ch : text) lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << c.count;
        if (c.count == 0) continue;
        EXPECT_EQ(text.rfind("samples (first 40):\n", 0), 0u);
        const size_t heading = text.find(c.last_heading);
        ASSERT_NE(heading, std::string::npos) << c.count;
        char first[96];
        std::snprintf(first, sizeof first, "  %12llu pc %08x", static_cast<unsigned long long>(c.first_of_last),
                      0x8C010000u + static_cast<uint32_t>(c.first_of_last));
        // Compares only the start of the line after the heading; the four values after the pc are
        // not checked.
        EXPECT_EQ(text.compare(heading + std::string(c.last_heading).size(), std::string(first).size(), first), 0)
            << c.count;
    }
}

TEST(DumpNames, BuiltAsStringsWithoutCutting) {
    EXPECT_EQ(numbered_name("ta", 0), "ta.000");
    EXPECT_EQ(numbered_name("ta", 63), "ta.063");
    // Three digits are a minimum width, not a limit.
    EXPECT_EQ(numbered_name("ta", 1000), "ta.1000");
    const std::string long_base(600, 'x');
    EXPECT_EQ(numbered_name(long_base, 1), long_base + ".001");
}

TEST(PacingReport, FrameTimes) {
    PacingStats s;
    for (int i = 1; i <= 9; ++i) s.frame_ms.push_back(static_cast<float>(i));
    s.late_frames.push_back({1, 25.0f, 0, 0, 0, 0});
    // Under ten frames nothing is printed, not even the late frame already recorded.
    EXPECT_EQ(captured([](std::FILE* f, const void* p) { print_pacing_report(f, *static_cast<const PacingStats*>(p)); }, &s),
              "");
    s.frame_ms.push_back(10.0f);
    s.frame_ms[0] = 20.0f;   // not over 20
    // Not counted as over 33 in the expected text, so the cutoff behind that label lies at 33.4 or
    // just above, below 33.5.
    s.frame_ms[1] = 33.4f;   // over 20, not over 33
    s.frame_ms[2] = 33.5f;   // over both
    s.late_frames = {{7, 25.4f, 3, 1, 12.6f, 2.2f}};
    const std::string text = captured(
        [](std::FILE* f, const void* p) { print_pacing_report(f, *static_cast<const PacingStats*>(p)); }, &s);
    // Sorted, the frames are 4 to 10, 20, 33.4 and 33.5: their sum of 135.9 gives the mean, the
    // fifth is p50 and the ninth is both p95 and p99. Late-frame times are rounded to whole
    // milliseconds, 12.6 to 13.
    EXPECT_EQ(text,
              "pacing: 10 frames, mean 13.59 ms, p50 8.00 p95 33.40 p99 33.40 max 33.5 ms, 2 over 20 ms, 1 over 33 ms; "
              "sleep overshoot mean 0.00 max 0.00 ms (0 sleeps)\n"
              "pacing: late frames (guest frame: ms, textures decoded, pipelines made, render ms, of which texture "
              "decode ms): 7:25/3t/1p/13r/2d\n");

    PacingStats ages;
    for (int i = 1; i <= 10; ++i) ages.frame_ms.push_back(static_cast<float>(i));
    // The same ten values go to both lines, yet p50 is 5.00 for frames and 6.00 for input ages:
    // one takes the fifth value in order, the other the sixth.
    ages.input_age_ms = ages.frame_ms;
    const std::string with_ages = captured(
        [](std::FILE* f, const void* p) { print_pacing_report(f, *static_cast<const PacingStats*>(p)); }, &ages);
    EXPECT_NE(with_ages.find("p50 5.00 p95 9.00 p99 9.00 max 10.0 ms"), std::string::npos);
    EXPECT_NE(with_ages.find("input age at present (pads read -> frame presented): mean 5.50 ms, p50 6.00 p95 9.00 max 10.0 ms\n"),
              std::string::npos);
}

TEST(PacingReport, DisplaySync) {
    SyncStats s;
    s.enabled = true;
    s.display_hz = 60.0;
    s.clock_factor = 1.001;
    s.locked_frames = 5;
    s.margin_ns = 1'500'000;
    for (int i = 0; i < 9; ++i) s.present_vs_aim_ms.push_back(static_cast<float>(i));
    const auto print = [](std::FILE* f, const void* p) { print_sync_report(f, *static_cast<const SyncStats*>(p)); };
    EXPECT_EQ(captured(print, &s),
              "display sync: 0 frames at the display's rate (60.000 Hz display, guest 0.000 Hz, clock x1.00100), 0 at "
              "the guest's\n"
              "display sync: 5 frames phase-locked (margin 1.5 ms), 0 presented after their aim by more than the "
              "margin, 0 re-aimed\n");
    // The tenth value brings in the percentiles, which the report above left out with nine.
    s.present_vs_aim_ms.push_back(9.0f);
    EXPECT_NE(captured(print, &s).find("re-aimed; present vs aim p5 0.00 p50 5.00 p95 9.00 max 9.0 ms\n"),
              std::string::npos);
}

}  // namespace
}  // namespace korvo::host
