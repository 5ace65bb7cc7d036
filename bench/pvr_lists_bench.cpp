// The host's per-frame work on the CPU: parsing a frame's TA words into a
// display list, and decoding textures from video memory.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/pvr/ta_parser.h"
#include "engine/pvr/texture.h"

namespace {

using korvo::pvr::TaParser;
using korvo::pvr::TextureInfo;

// The float's bit pattern as a list word: fb(1.0f) is 0x3F800000.
uint32_t fb(float value) { return std::bit_cast<uint32_t>(value); }

// Each call in make_frame appends eight words, one 32-byte unit, so the list stays a multiple of
// eight words long.
void push(std::vector<uint32_t>& w, std::initializer_list<uint32_t> param) { w.insert(w.end(), param); }

// A list shaped like a game frame: textured strips of eight packed
// vertices, some floating-colour strips with 64-byte vertices, sprites and
// modifier volumes, in the opaque, translucent and modifier lists.
std::vector<uint32_t> make_frame(size_t bytes) {
    std::vector<uint32_t> w;
    const size_t words = bytes / 4;
    uint32_t n = 0;
    // The margin keeps the result within the requested size. The largest pass (n divisible by 8)
    // adds 168 words and the tail after the loop 40. With lengths in multiples of eight, a pass
    // starts at words - 208 at the latest, so the list can end exactly at words.
    while (w.size() + 200 < words) {
        // The list changes only every 64 strips, in step with the end marker below: n 0 to 127
        // gives list 0, 128 to 191 gives list 2. For n = 130 the first header word is 0x8200000C.
        const uint32_t list = (n / 64) % 3 == 2 ? 2 : 0;
        push(w, {0x80000000u | list << 24 | 0x0C, 0x90800000, 0x20800440, 0x00001000 + n, 0, 0, 0, 0});
        for (uint32_t v = 0; v < 8; ++v) {
            const float x = static_cast<float>(n % 640), y = static_cast<float>(v * 8);
            // Bit 28 marks the last vertex of a strip, turning 0xE0000000 into 0xF0000000.
            push(w, {0xE0000000u | (v == 7 ? 0x10000000u : 0u), fb(x), fb(y), fb(0.5f), fb(0.25f), fb(0.75f),
                     0xFF808080, 0x00101010});
        }
        if (n % 4 == 0) {  // floating colour, textured: 64-byte vertices
            push(w, {0x80000018, 0x90800000, 0x20800440, 0x2000, 0, 0, 0, 0});
            for (uint32_t v = 0; v < 4; ++v) {
                push(w, {0xE0000000u | (v == 3 ? 0x10000000u : 0u), fb(1), fb(2), fb(3), fb(0.5f), fb(0.5f), 0, 0});
                push(w, {fb(1), fb(0.5f), fb(0.25f), fb(0.125f), 0, 0, 0, 0});
            }
        }
        if (n % 8 == 0) {  // a sprite
            push(w, {0xA0000008, 0x90000000, 0x20800440, 0x3000, 0xFFFFFFFF, 0, 0, 0});
            // One 64-byte vertex parameter over two pushes, with corners (0, 0), (16, 0), (16, 16)
            // and (0, 16). The last three words pack two coordinates each as the upper halves of
            // floats: 0x3F803F80 is (1, 1).
            push(w, {0xF0000000, fb(0), fb(0), fb(1), fb(16), fb(0), fb(1), fb(16)});
            push(w, {fb(16), fb(1), fb(0), fb(16), 0, 0, 0x3F800000, 0x3F803F80});
        }
        // A zero unit ends the current list, first after n = 63.
        if (n % 64 == 63) push(w, {0, 0, 0, 0, 0, 0, 0, 0});
        ++n;
    }
    push(w, {0, 0, 0, 0, 0, 0, 0, 0});
    // A volume in list 1 with a single triangle, whose nine coordinates, 1 to 9, run across the
    // next two units.
    push(w, {0x81000000, 0x20000000, 0, 0, 0, 0, 0, 0});
    push(w, {0xF0000000, fb(1), fb(2), fb(3), fb(4), fb(5), fb(6), fb(7)});
    push(w, {fb(8), fb(9), 0, 0, 0, 0, 0, 0});
    push(w, {0, 0, 0, 0, 0, 0, 0, 0});
    return w;
}

void BM_ParseFrame(benchmark::State& state) {
    const std::vector<uint32_t> words = make_frame(static_cast<size_t>(state.range(0)));
    TaParser parser;
    for (auto _ : state) {
        parser.reset();
        parser.parse(words.data(), words.size());
        benchmark::DoNotOptimize(parser.list.vertices.data());
    }
    // Items are 32-bit words: 262,144 per parse for the 1 MiB frame.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words.size() * 4));
    state.counters["vertices"] = static_cast<double>(parser.list.vertices.size());
}
BENCHMARK(BM_ParseFrame)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// TCW bits and sizes of the textures measured: 256 x 256 each.
constexpr uint32_t fmt(uint32_t f) { return f << 27; }
// These flags sit on either side of the three format bits, 27 to 29, so they can be combined by
// OR: fmt(1) | kScan is 0x0C000000.
constexpr uint32_t kScan = 1u << 26;
constexpr uint32_t kVq = 1u << 30;
// Two three-bit fields, each giving a side of 8 << n: 8 << 5 = 256.
constexpr uint32_t kSize256 = 5u << 3 | 5u;

void BM_DecodeTexture(benchmark::State& state) {
    const uint32_t tcw = static_cast<uint32_t>(state.range(0));
    TextureInfo info;
    TextureInfo::from_words(tcw, kSize256, info);
    std::vector<uint8_t> vram(0x800000);
    uint32_t seed = 1;
    // A generator with a fixed seed, so every run decodes the same noise. Bits 16 to 23 are used
    // because the low bits of such a generator repeat quickly; the first byte is 0xC6.
    for (uint8_t& b : vram) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint32_t> palette(1024, 0xFF00FF00);
    std::vector<uint32_t> out;
    for (auto _ : state) {
        const bool ok = info.decode(vram.data(), vram.size(), palette.data(), out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are texels, 65,536 per decode, which makes the rates comparable between formats.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * info.width * info.height);
    state.SetLabel(info.describe());
}
BENCHMARK(BM_DecodeTexture)
    ->Arg(fmt(0))
    ->Arg(fmt(1))
    ->Arg(fmt(1) | kScan)
    ->Arg(fmt(2))
    ->Arg(fmt(3) | kScan)
    ->Arg(fmt(4))
    ->Arg(fmt(5))
    ->Arg(fmt(6))
    ->Arg(fmt(1) | kVq)
    ->Arg(fmt(6) | kVq)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
