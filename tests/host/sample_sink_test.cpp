/*
 * Checks the sink that takes each stereo sample from the sound side. One call sends the pair to
 * push at the current volume, appends it unscaled to the capture when record is set, and counts
 * the ARM7 pc of that moment. Volume and pc are read through pointers, so changes show at the next
 * call.
 */
#include "host/sample_sink.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvo::host {
namespace {

// Scaling drops the fraction toward zero for both signs: 3 at 50 percent is 1.5 and gives 1, while
// -3 gives -1, not -2.
TEST(HostSampleSink, VolumeScaling) {
    const struct {
        int16_t in;
        int32_t percent;
        int16_t out;
    } cases[] = {{3, 50, 1},           {-3, 50, -1},           {1234, 0, 0},         {32767, 100, 32767},
                 {-32768, 100, -32768}, {-32768, 99, -32440}, {32767, 10, 3276}};
    for (const auto& c : cases) EXPECT_EQ(scale_volume(c.in, c.percent), c.out) << c.in << " at " << c.percent;
}

TEST(HostSampleSink, QuieterOutputFullScaleRecording) {
    uint32_t pc = 0x1234;
    int32_t volume = 10;
    std::vector<std::pair<int16_t, int16_t>> pushed;
    HostSampleSink sink;
    sink.arm_pc = &pc;
    sink.volume_percent = &volume;
    sink.push = [&](int16_t l, int16_t r) { pushed.emplace_back(l, r); };
    sink.record = true;
    sink(1000, -2000);
    volume = 100;  // applies from the next sample
    pc = 0x1236;   // the same word
    sink(5, 6);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0], std::make_pair(int16_t{100}, int16_t{-200}));
    EXPECT_EQ(pushed[1], std::make_pair(int16_t{5}, int16_t{6}));
    EXPECT_EQ(sink.capture.samples(), (std::vector<int16_t>{1000, -2000, 5, 6}));
    EXPECT_EQ(sink.histogram.at(0x1234), 2u);

    HostSampleSink quiet;  // no --wav: nothing kept
    quiet(1, 2);
    EXPECT_EQ(quiet.capture.bytes(), 0u);
}

TEST(HostSampleSink, CaptureStopsAt600Seconds) {
    WavCapture capture;
    // One second more than the cap: 600 s at 44100 frames of 4 bytes each is 105,840,000 bytes,
    // and later appends are ignored.
    const size_t frames = 601ull * kWavRate;
    for (size_t i = 0; i < frames; ++i) capture.append(1, -1);
    EXPECT_EQ(capture.bytes(), 105'840'000u);
    EXPECT_EQ(capture.bytes() / 4, 26'460'000u);
}

TEST(HostSampleSink, HistogramLine) {
    PcHistogram empty;
    EXPECT_EQ(empty.line(), "ARM7 pc histogram (per sample tick):\n");

    PcHistogram at_zero;
    for (int i = 0; i < 44100; ++i) at_zero.count(0);
    EXPECT_EQ(at_zero.line(), "ARM7 pc histogram (per sample tick): 00000000:44100\n");

    PcHistogram h;
    for (uint32_t i = 0; i < 14; ++i) {
        for (uint32_t n = 0; n <= i / 2; ++n) h.count(0x100 + 4 * i);  // counts 1,1,2,2,...,7,7
    }
    h.count(0x00E01002);  // pc bits above 20 and the low two bits do not count
    // Only the twelve highest counts are printed, ties with the higher address first, so 0x100,
    // 0x104 and 0x1000, each counted once, drop out.
    EXPECT_EQ(h.line(),
              "ARM7 pc histogram (per sample tick): 00000134:7 00000130:7 0000012c:6 00000128:6 "
              "00000124:5 00000120:5 0000011c:4 00000118:4 00000114:3 00000110:3 0000010c:2 00000108:2\n");
    EXPECT_EQ(h.at(0x1000), 1u);
}

}  // namespace
}  // namespace korvo::host
