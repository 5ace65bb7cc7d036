// The end-of-run report's two image searches on the images that once made
// them quadratic: the call-target search over a 512 KB run of zeros and over
// a repeating 16 MB image, and the relocation scan of a repeating 16 MB image
// whose copy fills the boot area unchanged (every window there is tried and
// refused). Each should take well under the second a report may take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/game_config.h"
#include "host/image_search.h"
#include "host/suggest_config.h"

namespace {

using namespace korvo::host;

constexpr uint32_t kLink = 0x0C010000;
constexpr size_t kRam = 0x1000000;

std::vector<uint8_t> repeating_image() {
    std::vector<uint8_t> bytes(kRam - 0x10000);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = 0x5A5A5A01u + static_cast<uint32_t>((i % 64) / 4);
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

std::vector<uint8_t> ram_with(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> ram(kRam, 0);
    std::copy(image.begin(), image.end(), ram.begin() + (kLink & 0xFFFFFF));
    return ram;
}

void BM_TargetSearchZeroRun(benchmark::State& state) {
    std::vector<uint8_t> image(0x100000);
    uint32_t seed = 12345;
    for (uint8_t& byte : image) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    std::fill(image.begin() + 0x40000, image.begin() + 0xC0000, 0);
    const std::vector<uint8_t> ram = ram_with(image);
    // Targets in the array at their own place and in zeroed RAM elsewhere.
    std::vector<uint32_t> targets;
    for (uint32_t i = 0; i < 64; ++i) targets.push_back(0x8C050000 + i * 0x2000);
    for (uint32_t i = 0; i < 64; ++i) targets.push_back(0x8C800000 + i * 0x2000);
    for (auto _ : state) benchmark::DoNotOptimize(search_image(ram.data(), image, kLink, targets));
}
BENCHMARK(BM_TargetSearchZeroRun)->Unit(benchmark::kMillisecond);

void BM_TargetSearchRepeating(benchmark::State& state) {
    const std::vector<uint8_t> image = repeating_image();
    std::vector<uint8_t> ram = ram_with(image);
    std::copy(image.begin(), image.begin() + 0x8000, ram.begin());
    std::vector<uint32_t> targets;
    for (uint32_t i = 0; i < 64; ++i) targets.push_back(0x8C000000 + i * 0x100);  // copies below the image
    for (uint32_t i = 0; i < 64; ++i) targets.push_back(0x8C100000 + i * 0x1000);  // at their own place
    // Bytes the image lacks: the whole image is read for them.
    for (uint32_t i = 0; i < 32; ++i) ram[0x10000 + 0x100000 - 0x40 + i] = static_cast<uint8_t>(i * 7 + 1);
    targets.push_back(0x8C010000 + 0x100000 - 0x40);
    for (auto _ : state) benchmark::DoNotOptimize(search_image(ram.data(), image, kLink, targets));
}
BENCHMARK(BM_TargetSearchRepeating)->Unit(benchmark::kMillisecond);

// As many distinct targets as the run's log keeps (4,096), all in zeroed RAM,
// each tried at the array's first places. With the argument 1 a byte every
// 64 KB - 16 ends the zeros, so no match reaches the longest counted and
// every target is tried at all its places: the worst case.
void BM_TargetSearchZeroRunManyTargets(benchmark::State& state) {
    std::vector<uint8_t> image(0x100000, 0x5A);
    std::fill(image.begin() + 0x40000, image.begin() + 0xC0000, 0);
    std::vector<uint8_t> ram = ram_with(image);
    if (state.range(0) != 0) {
        for (size_t at = 0x200000; at < 0xA00000; at += 0xFFF0) ram[at] = 1;
    }
    std::vector<uint32_t> targets;
    for (uint32_t i = 0; i < 4096; ++i) targets.push_back(0x8C200002 + i * 0x800);
    for (auto _ : state) benchmark::DoNotOptimize(search_image(ram.data(), image, kLink, targets));
}
BENCHMARK(BM_TargetSearchZeroRunManyTargets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// With the argument 1 the boot area's last word differs from the image, so
// no match there runs to the end of the scan: every place is tried.
void BM_RelocationScanRepeating(benchmark::State& state) {
    const std::vector<uint8_t> image = repeating_image();
    std::vector<uint8_t> ram = ram_with(image);
    std::copy(image.begin(), image.begin() + 0x8000, ram.begin() + 0x8000);
    if (state.range(0) != 0) std::memset(ram.data() + 0xFFFC, 0, 4);
    const std::vector<uint8_t> snapshot(ram.begin() + 0x8000, ram.begin() + 0x10000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(suggest_relocations(ram.data(), image, kLink, 0x10000, snapshot, {}));
    }
}
BENCHMARK(BM_RelocationScanRepeating)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
