#pragma once
// Repetitions reported as min, median and max: time on a shared machine
// drifts, and the spread says how far.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace korvo::bench {

constexpr int kSpreadRepetitions = 7;

inline double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double max_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

inline void with_spread(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(kSpreadRepetitions)
        ->ComputeStatistics("min", min_of)
        ->ComputeStatistics("max", max_of)
        ->ReportAggregatesOnly(true);
}

}  // namespace korvo::bench
