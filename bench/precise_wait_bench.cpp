// How late the precise wait wakes: each iteration waits for a deadline a
// little ahead and records by how much the clock had passed it on return.
// Counters: the median, 99th percentile and worst lateness in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/precise_wait.h"

namespace {

void report(benchmark::State& state, std::vector<int64_t>& late_ns) {
    if (late_ns.empty()) return;
    std::sort(late_ns.begin(), late_ns.end());
    const auto at = [&](double q) { return static_cast<double>(late_ns[size_t(q * double(late_ns.size() - 1))]) / 1e3; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = static_cast<double>(late_ns.back()) / 1e3;
}

void BM_PreciseWaitLateness(benchmark::State& state) {
    const int64_t ahead_ns = state.range(0) * 1000;
    std::vector<int64_t> late_ns;
    late_ns.reserve(4096);
    for (auto _ : state) {
        const int64_t deadline = korvo::platform::steady_now_ns() + ahead_ns;
        korvo::platform::precise_wait(deadline);
        late_ns.push_back(korvo::platform::steady_now_ns() - deadline);
    }
    report(state, late_ns);
}
// Waits of 0.5 ms, 2 ms and 8 ms (about half a 60 Hz frame).
BENCHMARK(BM_PreciseWaitLateness)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
