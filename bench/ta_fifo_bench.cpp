// TA parameters into the PowerVR core the way the game sends them: store-queue
// bursts (eight inline stores, then the flush), and for comparison single
// 32-bit stores. A list initialisation every 4,096 parameters stands for a
// frame, so the collected words' storage is reused as in a run.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/pvr/core.h"
#include "engine/sh4/cpu_state.h"
#include "engine/system.h"

namespace {

constexpr uint32_t kParamsPerFrame = 4096;
constexpr uint32_t kVertex = 0xE0000000;

struct Machine {
    Machine() {
        sys.memory.map_mmio(korvo::pvr::Core::kRegBase, korvo::pvr::Core::kRegEnd, &core);
        sys.memory.map_mmio(korvo::pvr::Core::kAreaBase, korvo::pvr::Core::kAreaEnd, &core);
        sys.memory.write32(0xFF000038, 0x10);  // store queue 0 -> the TA FIFO
    }
    korvo::Memory* memory() {
        korvo::Memory* mem = &sys.memory;
        benchmark::DoNotOptimize(mem);  // keep the calls virtual, as translated code makes them
        return mem;
    }
    void new_frame() { sys.memory.write32(0xA05F8144, 0x80000000); }

    korvo::System sys;
    korvo::pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
};

void ta_store_queue_bursts(benchmark::State& state) {
    Machine m;
    korvo::Memory* mem = m.memory();
    m.new_frame();
    uint32_t params = 0;
    for (auto _ : state) {
        uint32_t* sq = mem->store_queue;
        sq[0] = kVertex;
        for (uint32_t i = 1; i < 8; ++i) sq[i] = params + i;
        mem->sq_flush(0xE0000000);
        if (++params == kParamsPerFrame) {
            params = 0;
            m.new_frame();
        }
    }
    benchmark::DoNotOptimize(m.core.ta_chunks);
    state.SetItemsProcessed(state.iterations() * 8);
    state.SetBytesProcessed(state.iterations() * 32);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 8),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(ta_store_queue_bursts);

void ta_single_stores(benchmark::State& state) {
    Machine m;
    korvo::Memory* mem = m.memory();
    m.new_frame();
    uint32_t params = 0;
    for (auto _ : state) {
        mem->write32(0x10000000, kVertex);
        for (uint32_t i = 1; i < 8; ++i) mem->write32(0x10000000 + 4 * i, params + i);
        if (++params == kParamsPerFrame) {
            params = 0;
            m.new_frame();
        }
    }
    benchmark::DoNotOptimize(m.core.ta_chunks);
    state.SetItemsProcessed(state.iterations() * 8);
    state.SetBytesProcessed(state.iterations() * 32);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 8),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(ta_single_stores);

}  // namespace
