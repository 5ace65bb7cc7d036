// Cost of the indirect-call lookup: a cache hit, and a miss that needs the
// binary search over a table the size of the game's.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/registry.h"

namespace {

void entry(korvo::sh4::Context&, korvo::Memory&) {}
void body(korvo::sh4::Context&, korvo::Memory&, uint32_t) {}

constexpr uint32_t kBase = 0x0C010000;
constexpr uint32_t kRows = 4000;

void register_rows() {
    static const bool done = [] {
        static std::vector<korvo::TranslatedFunction> rows;
        for (uint32_t i = 0; i < kRows; ++i)
            rows.push_back({kBase + 0x60 * i, entry, nullptr, 0, kBase + 0x60 * i + 0x40, body});
        korvo::register_translated(rows.data(), rows.size());
        return true;
    }();
    (void)done;
}

void BM_LookupCacheHit(benchmark::State& state) {
    register_rows();
    const uint32_t addr = 0x8C000000 | (kBase + 0x60 * 17);
    korvo::lookup_translated(addr, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(korvo::lookup_translated(addr, nullptr));
}
BENCHMARK(BM_LookupCacheHit);

// Two addresses 8 KB apart share a slot, so alternating between them always misses.
void BM_LookupCacheMiss(benchmark::State& state) {
    register_rows();
    const uint32_t a = kBase + 0x60 * 0x100;
    const uint32_t b = a + 0x60 * 0x400 * 2;  // 0x60 * 0x800 = 96 KB: same slot bits 1..12
    static_assert(((0x60 * 0x800) & 0x1FFE) == 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvo::lookup_translated(a, nullptr));
        benchmark::DoNotOptimize(korvo::lookup_translated(b, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LookupCacheMiss);

}  // namespace
