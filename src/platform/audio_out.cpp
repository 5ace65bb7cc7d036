/*
 * Gathers single stereo frames into batches and feeds them to an SDL stream, reading the stream's
 * queue depth once per full batch. That depth decides, in order, whether an underrun is counted,
 * how the playback ratio is steered, and whether the batch is dropped or handed over. push and
 * flush do nothing until open has succeeded. close discards a partly filled batch, so flush must
 * come first when its frames matter.
 */
#include "platform/audio_out.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvo::platform {

namespace {
// Ratio changes smaller than this are not worth a call into the stream.
constexpr float kRatioStep = 0.0002f;
}  // namespace

AudioOut::~AudioOut() {
    close();
}

bool AudioOut::open(uint32_t sample_rate) {
    close();
    rate = sample_rate;
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        error = std::string("SDL_InitSubSystem(audio): ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec spec{};
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = 2;
    spec.freq = static_cast<int>(std::min<uint32_t>(rate, 0x7FFFFFFF));
    stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!stream) {
        error = std::string("SDL_OpenAudioDeviceStream: ") + SDL_GetError();
        return false;
    }
    // SDL opens the device paused, so without this call the queue would fill and nothing would
    // play.
    if (!SDL_ResumeAudioStreamDevice(stream)) {
        error = std::string("SDL_ResumeAudioStreamDevice: ") + SDL_GetError();
        SDL_DestroyAudioStream(stream);
        stream = nullptr;
        return false;
    }
    batch.reserve(kBatchSamples);
    return true;
}

void AudioOut::close() {
    if (stream) {
        SDL_DestroyAudioStream(stream);
        stream = nullptr;
    }
    batch.clear();
}

uint32_t AudioOut::queued_frames() const {
    if (!stream) return 0;
    int bytes = SDL_GetAudioStreamQueued(stream);
    // SDL reports failure as a negative count, which the unsigned cast would turn into a huge
    // queue.
    if (bytes < 0) return 0;
    return static_cast<uint32_t>(bytes) / kFrameBytes;
}

void AudioOut::push(int16_t left, int16_t right) {
    if (!stream) return;
    batch.push_back(left);
    batch.push_back(right);
    frames += 1;
    if (batch.size() < kBatchSamples) return;

    const uint32_t queued = queued_frames();
    // The first batch finds an empty queue by nature, so it is not an underrun.
    if (queued == 0 && blocks != 0) underruns += 1;
    if (drift_control && target_queued != 0) steer(queued);

    if (queued > max_queued) {
        if (std::getenv("KORVO_AUDIO_TRACE")) {
            std::fprintf(stderr, "audio: drop at %llu ms, %u queued\n",
                         static_cast<unsigned long long>(SDL_GetTicks()), queued);
        }
        dropped += kBatchFrames;
        batch.clear();
        return;
    }
    hand_over();
}

void AudioOut::flush() {
    if (!stream || batch.empty()) return;
    hand_over();
}

void AudioOut::steer(uint32_t queued) {
    // Signed: a queue shorter than the target must slow playback down.
    const float gap = static_cast<float>(static_cast<int64_t>(queued) - static_cast<int64_t>(target_queued));
    // With 4608 frames queued and a target of 3072, the gap of 1536 gives 0.5 * 0.005, a ratio of
    // 1.0025. The clamp takes hold from twice the target, 6144.
    float deviation = gap / static_cast<float>(target_queued) * max_adjust;
    deviation = std::clamp(deviation, -max_adjust, max_adjust);
    const float wanted = 1.0f + deviation;
    // ratio changes only when SDL accepts the call, so a refused change is tried again at the next
    // batch.
    if (std::fabs(wanted - ratio) > kRatioStep && SDL_SetAudioStreamFrequencyRatio(stream, wanted)) {
        ratio = wanted;
    }
}

void AudioOut::hand_over() {
    const int bytes = static_cast<int>(batch.size() * sizeof(int16_t)) & ~1;
    if (SDL_PutAudioStreamData(stream, batch.data(), bytes)) {
        blocks += 1;
    } else {
        dropped += batch.size() / 2;
    }
    batch.clear();
}

}  // namespace korvo::platform
