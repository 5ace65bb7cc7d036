// AudioOut::push runs once per emulated sample (44,100 times per guest
// second): the cost per frame, batch hand-over and steering included, on a
// stream nobody plays (it is emptied every batch so it never drops).
#include <benchmark/benchmark.h>

#include <SDL3/SDL_init.h>

#include <cstdlib>

#include "platform/audio_out.h"

namespace {

void BM_AudioPush(benchmark::State& state) {
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    korvo::platform::AudioOut out;
    if (!out.open(44100)) {
        state.SkipWithError(out.error.c_str());
        return;
    }
    SDL_DestroyAudioStream(out.stream);
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
    out.stream = SDL_CreateAudioStream(&spec, &spec);
    int16_t sample = 0;
    for (auto _ : state) {
        out.push(sample, static_cast<int16_t>(-sample));
        ++sample;
        if ((out.frames & 511) == 0) SDL_ClearAudioStream(out.stream);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = static_cast<double>(out.blocks);
}
BENCHMARK(BM_AudioPush);

}  // namespace
