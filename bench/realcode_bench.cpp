// The real-code program's checks (lz4, xxHash, zlib, zstd, bzip2 on 96 KiB)
// side by side: compiled natively for the host, the SH-4 build translated,
// the same build in the interpreter, and under qemu-sh4. One iteration is one
// round of all checks; start-up (loading, clearing the zeroed area) is left
// out everywhere. Native, translated and qemu are repeated, reporting min,
// median and max.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "guest_runner.h"
#include "spread.h"

extern "C" {
#include "realcode.h"
}

extern "C" void realcode_output(const char* text, size_t length) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(length);
}

namespace {

using korvo::test::RealcodeGuest;

void native(benchmark::State& state) {
    for (auto _ : state) {
        if (realcode_main() != 0) state.SkipWithError("a round trip failed");
    }
}
BENCHMARK(native)->UseRealTime()->Apply(korvo::bench::with_spread);

void guest_round(benchmark::State& state, bool translated) {
    RealcodeGuest guest(REALCODE_BINARY, REALCODE_SYMBOLS);
    const uint32_t main = guest.symbol("realcode_main");
    guest.on_guest_thread([&] {
        for (auto _ : state) {
            state.PauseTiming();
            guest.reset();
            guest.output.clear();
            state.ResumeTiming();
            guest.run(main, translated);
            if (guest.ctx.r[0] != 0) state.SkipWithError("a round trip failed");
        }
    });
    state.counters["guest_cycles"] = static_cast<double>(guest.ctx.cycles);
}

void translated(benchmark::State& state) { guest_round(state, true); }
BENCHMARK(translated)->UseRealTime()->Apply(korvo::bench::with_spread);

void interpreted(benchmark::State& state) { guest_round(state, false); }
BENCHMARK(interpreted)->Unit(benchmark::kMillisecond)->Iterations(1);

double seconds_to_run(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error(command + " failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round under qemu: the difference between the five-round and the
// one-round program, over four. Each is the best of three runs.
void qemu(benchmark::State& state) {
    const std::string one = std::string(REALCODE_QEMU) + " " + REALCODE_ELF + " >/dev/null";
    const std::string five = std::string(REALCODE_QEMU) + " " + REALCODE_ELF_ROUNDS5 + " >/dev/null";
    for (auto _ : state) {
        double best_one = 1e9, best_five = 1e9;
        for (int i = 0; i < 3; ++i) {
            best_one = std::min(best_one, seconds_to_run(one));
            best_five = std::min(best_five, seconds_to_run(five));
        }
        state.SetIterationTime((best_five - best_one) / 4);
    }
}
BENCHMARK(qemu)->UseManualTime()->Iterations(1)->Apply(korvo::bench::with_spread);

}  // namespace

BENCHMARK_MAIN();
