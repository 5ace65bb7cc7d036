// Function discovery on synthetic images: a chain of calls that each return
// into the next function (the shape whose walks used to grow with the square
// of its length), and a 4 MB image densely filled with small functions that
// call each other.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emitter/image_model.h"

namespace {

using korvo::emitter::CodeImage;
using korvo::emitter::Segment;

constexpr uint32_t kBase = 0x0C010000;
constexpr uint16_t kNop = 0x0009;
constexpr uint16_t kRts = 0x000B;
constexpr uint16_t kPushPr = 0x4F22;  // STS.L PR,@-R15
constexpr uint16_t kPopPr = 0x4F26;   // LDS.L @R15+,PR

uint16_t bsr(uint32_t from, uint32_t to) {
    return static_cast<uint16_t>(0xB000 | (((to - from - 4) / 2) & 0xFFF));
}

CodeImage image_of(const std::vector<uint16_t>& words) {
    Segment segment;
    segment.base = kBase;
    segment.bytes.reserve(words.size() * 2);
    for (uint16_t w : words) {
        segment.bytes.push_back(static_cast<uint8_t>(w));
        segment.bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    CodeImage image;
    image.segments.push_back(std::move(segment));
    return image;
}

korvo::host::GameConfig config_for_base() {
    korvo::host::GameConfig config;
    config.link_address = kBase;
    config.entry = kBase;
    return config;
}

void run(benchmark::State& state, const CodeImage& image) {
    const korvo::host::GameConfig config = config_for_base();
    size_t functions = 0;
    for (auto _ : state) {
        const korvo::emitter::ImageModel model = korvo::emitter::analyse_image(image, config, {});
        functions = model.functions.size();
        benchmark::DoNotOptimize(functions);
    }
    state.counters["functions"] = static_cast<double>(functions);
    state.counters["bytes"] = static_cast<double>(image.segments[0].bytes.size());
}

// BSR to the next pair, range(0) times, then RTS.
void BM_ChainOfCalls(benchmark::State& state) {
    std::vector<uint16_t> words;
    const auto calls = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < calls; ++i) {
        const uint32_t at = kBase + 4 * i;
        words.push_back(bsr(at, at + 4));
        words.push_back(kNop);
    }
    words.push_back(kRts);
    words.push_back(kNop);
    run(state, image_of(words));
}
BENCHMARK(BM_ChainOfCalls)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// 4 MB of 32-byte functions, each calling others within BSR reach; all
// but every 64th make their last call just before their end, so that it
// returns into the next function.
void BM_DenseCalls4MB(benchmark::State& state) {
    constexpr uint32_t kFunctionBytes = 32;
    constexpr uint32_t kFunctions = 4 * 1024 * 1024 / kFunctionBytes;
    std::vector<uint16_t> words;
    words.reserve(kFunctions * kFunctionBytes / 2);
    uint32_t seed = 12345;
    auto call_near = [&](uint32_t f) {
        const uint32_t at = kBase + static_cast<uint32_t>(words.size()) * 2;
        seed = seed * 1103515245u + 12345u;
        // Within 64 functions either way: BSR reaches 4 KB.
        int64_t callee = static_cast<int64_t>(f) + static_cast<int32_t>((seed >> 16) % 128) - 64;
        if (callee < 0 || callee >= kFunctions) callee = (f + 1) % kFunctions;
        words.push_back(bsr(at, kBase + static_cast<uint32_t>(callee) * kFunctionBytes));
        words.push_back(kNop);
    };
    for (uint32_t f = 0; f < kFunctions; ++f) {
        words.push_back(kPushPr);
        for (int c = 0; c < 4; ++c) call_near(f);
        if (f % 64 == 63 || f + 1 == kFunctions) {
            for (uint16_t w : {kPopPr, kRts, kNop, kNop, kNop, kNop, kNop}) words.push_back(w);
        } else {
            for (int n = 0; n < 5; ++n) words.push_back(kNop);
            call_near(f);
        }
    }
    run(state, image_of(words));
}
BENCHMARK(BM_DenseCalls4MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
