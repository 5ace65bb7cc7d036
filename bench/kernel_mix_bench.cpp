// The kernel mix (tests/emitter/kernels) side by side in one run: compiled
// natively for the host, the SH-4 build translated, and the same build under
// qemu-sh4. One iteration is 20 rounds of all six kernels; start-up (loading,
// clearing the zeroed area, qemu's own start) is left out everywhere. Each
// is repeated, reporting min, median and max.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "guest_runner.h"
#include "spread.h"

extern "C" {
#include "kernels.h"
}

namespace {

using korvo::test::RealcodeGuest;

constexpr uint32_t kRounds = 20;
void native(benchmark::State& state) {
    const uint32_t expected = kernel_mix_main(kRounds);
    for (auto _ : state) {
        if (kernel_mix_main(kRounds) != expected) state.SkipWithError("the checksum changed");
    }
}
// Real time for native and translated runs, as qemu's runs are timed; the
// translated rounds run on one guest thread of their own (for its stack).
BENCHMARK(native)->UseRealTime()->Apply(korvo::bench::with_spread);

void translated(benchmark::State& state) {
    RealcodeGuest guest(KERNEL_MIX_BINARY, KERNEL_MIX_SYMBOLS);
    const uint32_t entry = guest.symbol("kernel_mix_entry");
    const uint32_t scale = guest.symbol("kernel_mix_scale");
    const uint32_t expected = kernel_mix_main(kRounds);
    guest.on_guest_thread([&] {
        for (auto _ : state) {
            state.PauseTiming();
            guest.reset();
            std::memcpy(guest.mem.main_ram + (scale & 0xFFFFFF), &kRounds, 4);
            state.ResumeTiming();
            guest.run(entry, true);
            if (guest.ctx.r[0] != expected) state.SkipWithError("the translated checksum differs from the native one");
        }
    });
    state.counters["guest_cycles"] = static_cast<double>(guest.ctx.cycles);
}
BENCHMARK(translated)->UseRealTime()->Apply(korvo::bench::with_spread);

double seconds_to_run(const std::string& command, int expected_status) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) throw std::runtime_error(command + " failed");
    return seconds;
}

// Under qemu: the 21-round program's time less the one-round program's, each
// the best of three runs; the exit status is the checksum's low byte.
void qemu(benchmark::State& state) {
    const std::string one = std::string(KERNEL_MIX_QEMU) + " " + KERNEL_MIX_ELF;
    const std::string many = std::string(KERNEL_MIX_QEMU) + " " + KERNEL_MIX_ELF_ROUNDS21;
    const int status_one = static_cast<int>(kernel_mix_main(1) & 0xFF);
    const int status_many = static_cast<int>(kernel_mix_main(kRounds + 1) & 0xFF);
    for (auto _ : state) {
        double best_one = 1e9, best_many = 1e9;
        for (int i = 0; i < 3; ++i) {
            best_one = std::min(best_one, seconds_to_run(one, status_one));
            best_many = std::min(best_many, seconds_to_run(many, status_many));
        }
        state.SetIterationTime(best_many - best_one);
    }
}
BENCHMARK(qemu)->UseManualTime()->Iterations(1)->Apply(korvo::bench::with_spread);

}  // namespace

BENCHMARK_MAIN();
