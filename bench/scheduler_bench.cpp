// run_until with 16 periodic events, as the console brings devices up to the CPU.
#include <benchmark/benchmark.h>

#include "engine/scheduler.h"

namespace {

void BM_RunUntil16Events(benchmark::State& state) {
    korvo::sched::Scheduler sched;
    uint64_t fired = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint64_t period = 100 + 37 * i;
        sched.add("event", [&sched, &fired, i, period](uint64_t, uint64_t) {
            ++fired;
            sched.schedule(i, period);
        });
        sched.schedule(i, period);
    }
    uint64_t t = 0;
    for (auto _ : state) {
        t += 50;  // one call per time slice; most calls find nothing due
        sched.run_until(t);
    }
    state.counters["events_per_call"] =
        benchmark::Counter(static_cast<double>(fired) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RunUntil16Events);

void BM_NextDeadline16Events(benchmark::State& state) {
    korvo::sched::Scheduler sched;
    for (uint32_t i = 0; i < 16; ++i) {
        sched.add("event", [](uint64_t, uint64_t) {});
        sched.schedule(i, 1000 + i);
    }
    for (auto _ : state) benchmark::DoNotOptimize(sched.next_deadline());
}
BENCHMARK(BM_NextDeadline16Events);

}  // namespace
