// The profiler on POSIX systems. The sampler thread sends the sampled thread
// a signal on a timer; the handler, running on that thread, records the
// interrupted instruction and the return addresses above it into a slot that
// was allocated before sampling began, and says it is done. Module names are
// looked up by the sampler afterwards, once per module.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/output_file.h"
#include "host/profiler.h"

namespace korvo::host {
namespace {

constexpr int kSampleSignal = SIGPROF;
// Frames the handler itself adds (its own and the signal trampoline) are
// dropped; this many more are asked for so that 64 remain.
constexpr int kExtraFrames = 8;
constexpr auto kHandlerTimeout = std::chrono::milliseconds(50);

struct Slot {
    void* frames[kMaxProfileFrames + kExtraFrames];
    int count = 0;
    void* pc = nullptr;
};

struct ProfilerState {
    pthread_t target;
    std::thread sampler;
    std::atomic<bool> stop{false};
    uint32_t interval_us = 0;
    std::string path;
    std::unordered_map<std::string, uint64_t> histogram;
    uint64_t samples = 0;
    uint64_t failed = 0;
    std::chrono::steady_clock::time_point start;
    Slot slot;
    std::atomic<int> phase{0};  // 0 idle, 1 asked, 2 recorded
    struct sigaction previous{};
};

ProfilerState* state = nullptr;

void sample_handler(int, siginfo_t*, void* context) {
    ProfilerState* s = state;
    if (s == nullptr || s->phase.load(std::memory_order_acquire) != 1) return;
    Slot& slot = s->slot;
    slot.pc = nullptr;
#if defined(__x86_64__)
    slot.pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    slot.count = backtrace(slot.frames, static_cast<int>(std::size(slot.frames)));
    s->phase.store(2, std::memory_order_release);
}

// The interrupted instruction, then the return addresses above the signal frame.
std::vector<void*> stack_of(const Slot& slot) {
    std::vector<void*> stack;
    int first = 0;
    for (int i = 0; i < slot.count; ++i) {
        if (slot.frames[i] == slot.pc) {
            first = i + 1;
            break;
        }
    }
    if (first == 0) first = slot.count > 2 ? 2 : slot.count;  // the handler and the trampoline
    if (slot.pc != nullptr) stack.push_back(slot.pc);
    for (int i = first; i < slot.count && stack.size() < kMaxProfileFrames; ++i) stack.push_back(slot.frames[i]);
    return stack;
}

void sampler_body(ProfilerState& s) {
    std::map<void*, std::string> modules;  // module base -> path
    while (!s.stop.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(s.interval_us));
        if (s.stop.load()) break;
        s.phase.store(1, std::memory_order_release);
        if (pthread_kill(s.target, kSampleSignal) != 0) {
            s.phase.store(0);
            ++s.failed;
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + kHandlerTimeout;
        while (s.phase.load(std::memory_order_acquire) != 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        int expected = 1;
        if (s.phase.compare_exchange_strong(expected, 0)) {
            ++s.failed;  // the thread did not answer in time
            continue;
        }
        const std::vector<void*> stack = stack_of(s.slot);
        s.phase.store(0, std::memory_order_release);
        if (stack.empty()) {
            ++s.failed;
            continue;
        }
        std::string text;
        for (void* address : stack) {
            if (!text.empty()) text += ';';
            Dl_info info{};
            if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
                auto [it, added] = modules.try_emplace(info.dli_fbase, info.dli_fname);
                (void)added;
                text += profile_frame(it->second.c_str(),
                                      reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
            } else {
                text += profile_frame(nullptr, reinterpret_cast<uintptr_t>(address));
            }
        }
        ++s.histogram[text];
        ++s.samples;
    }
}

}  // namespace

void start_profiler(const std::string& path, uint32_t interval_us) {
    if (state != nullptr) return;
    auto* s = new ProfilerState;
    s->path = path;
    s->interval_us = profile_interval(interval_us);
    s->start = std::chrono::steady_clock::now();
    s->target = pthread_self();
    // backtrace loads its unwinder on first use; do that here, not in the handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action{};
    action.sa_sigaction = sample_handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kSampleSignal, &action, &s->previous);
    state = s;
    s->sampler = std::thread([s] { sampler_body(*s); });
    std::printf("profile: sampling the game thread every %u us into %s\n", s->interval_us, path.c_str());
}

void stop_profiler() {
    ProfilerState* s = state;
    if (s == nullptr) return;
    s->stop.store(true);
    s->sampler.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s->start).count();
    sigaction(kSampleSignal, &s->previous, nullptr);

    write_profile({s->path, s->samples, s->failed, s->interval_us, seconds, std::move(s->histogram)});
    state = nullptr;
    delete s;
}

}  // namespace korvo::host
