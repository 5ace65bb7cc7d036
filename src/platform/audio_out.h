#pragma once
// Carries the sound chip's stereo frames to the default playback device
// through an SDL audio stream. Frames are handed over in batches of 512; the
// stream's playback ratio is nudged (at most half a percent) to keep its
// queue near a target depth, and whole batches are dropped when the queue has
// grown far too long.

#include <SDL3/SDL_audio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvo::platform {

class AudioOut {
public:
    static constexpr uint32_t kBatchFrames = 512;
    static constexpr uint32_t kBatchSamples = kBatchFrames * 2;
    static constexpr uint32_t kFrameBytes = 4;

    AudioOut() = default;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut();

    bool open(uint32_t sample_rate);
    void push(int16_t left, int16_t right);
    void flush();
    uint32_t queued_frames() const;
    void close();

    uint32_t max_queued = 8192;
    uint32_t target_queued = 3072;  // 0 switches steering off
    float max_adjust = 0.005f;
    bool drift_control = true;
    uint64_t frames = 0;
    uint64_t dropped = 0;
    uint64_t blocks = 0;
    uint64_t underruns = 0;
    float ratio = 1.0f;
    SDL_AudioStream* stream = nullptr;
    std::vector<int16_t> batch;
    uint32_t rate = 44100;
    std::string error;

private:
    void steer(uint32_t queued);
    // Hands the batch to the stream and empties it; a batch the stream
    // refuses is counted as dropped, not as played.
    void hand_over();
};

}  // namespace korvo::platform
