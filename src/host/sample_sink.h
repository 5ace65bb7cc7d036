#pragma once
// What the host does with each stereo sample of the sound chip: it counts
// where the ARM7 is executing, hands the sample with the master volume to the
// audio output, and keeps the unscaled sample for a WAV recording.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvo::host {

constexpr uint32_t kWavRate = 44100;
// The recording stops growing at 600 seconds of stereo 16-bit samples.
constexpr size_t kWavCaptureLimitBytes = 105'840'000;

// One counter per 4-byte word of the 2 MB wave RAM the ARM7 executes from.
class PcHistogram {
public:
    static constexpr size_t kWords = 524'288;

    PcHistogram() : counts_(kWords, 0) {}
    void count(uint32_t pc) { ++counts_[(pc & 0x1FFFFC) / 4]; }
    uint32_t at(uint32_t address) const { return counts_[(address & 0x1FFFFC) / 4]; }
    // "ARM7 pc histogram (per sample tick):" and the twelve busiest words,
    // busiest first, higher address first among equals.
    std::string line() const;

private:
    std::vector<uint32_t> counts_;
};

// The master volume in percent (0-100) applied to one sample.
int16_t scale_volume(int16_t sample, int32_t percent);

// The samples kept for the WAV file, left and right in turn.
class WavCapture {
public:
    void append(int16_t left, int16_t right) {
        if (samples_.size() * sizeof(int16_t) >= kWavCaptureLimitBytes) return;
        samples_.push_back(left);
        samples_.push_back(right);
    }
    const std::vector<int16_t>& samples() const { return samples_; }
    size_t bytes() const { return samples_.size() * sizeof(int16_t); }

private:
    std::vector<int16_t> samples_;
};

// The host's sample sink. `arm_pc` and `volume_percent` are read at every
// sample, so changes apply from the next one.
struct HostSampleSink {
    const uint32_t* arm_pc = nullptr;
    const int32_t* volume_percent = nullptr;
    std::function<void(int16_t, int16_t)> push;  // the audio output
    bool record = false;                         // --wav was given
    PcHistogram histogram;
    WavCapture capture;

    void operator()(int16_t left, int16_t right);
};

}  // namespace korvo::host
