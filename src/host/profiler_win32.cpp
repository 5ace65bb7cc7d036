// The profiler on Windows: the sampler thread suspends the sampled thread,
// reads its registers, unwinds its stack with the x86-64 unwind tables and
// resumes it; module names are looked up after the resume.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "host/output_file.h"
#include "host/profiler.h"

// Older SDK headers lack the high-resolution timer flag (Windows 10 1803).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace korvo::host {
namespace {

// start_profiler fills this before the sampler thread exists, and stop_profiler reads the results
// after that thread has ended. In between, the histogram and both counters belong to the sampler
// alone, so they need no lock; stop is the only field written from outside while it runs.
struct ProfilerState {
    HANDLE target = nullptr;
    HANDLE sampler = nullptr;
    std::atomic<bool> stop{false};
    uint32_t interval_us = 0;
    std::string path;
    std::unordered_map<std::string, uint64_t> histogram;
    uint64_t samples = 0;
    uint64_t failed = 0;
    int64_t start_ns = 0;
};

// Non-null from start_profiler to the end of stop_profiler, so it also tells whether a profile is
// running.
ProfilerState* state = nullptr;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string module_name(HMODULE module) {
    wchar_t wide[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, wide, MAX_PATH);
    // One UTF-16 unit needs at most three UTF-8 bytes, so MAX_PATH * 3 holds whatever was read; a
    // failed lookup gives n = 0 and an empty string.
    char utf8[MAX_PATH * 3];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, bytes > 0 ? static_cast<size_t>(bytes) : 0);
}

DWORD WINAPI profiler_thread(void*) {
    ProfilerState& s = *state;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    std::unordered_map<HMODULE, std::string> modules;
    while (!s.stop.load()) {
        LARGE_INTEGER due;
        // A negative due time is relative and counts 100 ns units: 1000 us becomes -10000.
        due.QuadPart = -static_cast<LONGLONG>(s.interval_us) * 10;
        if (timer != nullptr && SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0)) {
            WaitForSingleObject(timer, INFINITE);
        } else {
            Sleep(1);
        }
        if (SuspendThread(s.target) == static_cast<DWORD>(-1)) {
            ++s.failed;
            continue;
        }
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        // SuspendThread only requests the stop; GetThreadContext waits until it has taken effect.
        // This exit must resume too, or the game thread stays frozen.
        if (!GetThreadContext(s.target, &context) || context.Rip == 0) {
            ResumeThread(s.target);
            ++s.failed;
            continue;
        }
        // A fixed array, because the suspended thread may hold the heap lock: allocating before
        // ResumeThread could deadlock both threads.
        DWORD64 addresses[kMaxProfileFrames];
        uint32_t count = 0;
        while (count < kMaxProfileFrames && context.Rip != 0) {
            addresses[count++] = context.Rip;
            DWORD64 image_base = 0;
            PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
            if (entry != nullptr) {
                void* handler_data = nullptr;
                DWORD64 frame = 0;
                RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, entry, &context, &handler_data, &frame,
                                 nullptr);
            } else {
                // Without an unwind entry the function is taken for a leaf that never moved the
                // stack pointer, so its return address is on top of the stack.
                context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
                context.Rsp += 8;
            }
        }
        ResumeThread(s.target);

        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            if (i != 0) text += ';';
            HMODULE module = nullptr;
            if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(addresses[i]), &module)) {
                auto found = modules.find(module);
                if (found == modules.end()) found = modules.emplace(module, module_name(module)).first;
                // A module handle is its load address, so the difference is an offset that stays
                // the same wherever the module loads: 0x7FF600001234 in a module at 0x7FF600000000
                // gives 0x1234.
                text += profile_frame(found->second.c_str(), addresses[i] - reinterpret_cast<DWORD64>(module));
            } else {
                text += profile_frame(nullptr, addresses[i]);
            }
        }
        ++s.histogram[text];
        ++s.samples;
    }
    if (timer != nullptr) CloseHandle(timer);
    return 0;
}

}  // namespace

void start_profiler(const std::string& path, uint32_t interval_us) {
    if (state != nullptr) return;
    auto* s = new ProfilerState;
    s->path = path;
    s->interval_us = profile_interval(interval_us);
    s->start_ns = steady_ns();
    // GetCurrentThread returns a pseudo handle meaning whichever thread uses it; the duplicate
    // names the caller, which is the thread that gets sampled.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &s->target,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
    // Set before CreateThread, since the new thread reads it at once.
    state = s;
    s->sampler = CreateThread(nullptr, 0, profiler_thread, nullptr, 0, nullptr);
    std::printf("profile: sampling the game thread every %u us into %s\n", s->interval_us, path.c_str());
}

void stop_profiler() {
    ProfilerState* s = state;
    if (s == nullptr) return;
    s->stop.store(true);
    if (s->sampler != nullptr) {
        // The sampler may finish one more tick first; after the wait the histogram can be moved
        // and the target handle closed.
        WaitForSingleObject(s->sampler, INFINITE);
        CloseHandle(s->sampler);
    }
    const double seconds = static_cast<double>(steady_ns() - s->start_ns) / 1e9;
    write_profile({s->path, s->samples, s->failed, s->interval_us, seconds, std::move(s->histogram)});
    if (s->target != nullptr) CloseHandle(s->target);
    state = nullptr;
    delete s;
}

}  // namespace korvo::host
