// The sampling profiler on this platform: a thread spinning in a known
// function is found there, deep stacks are cut to their innermost 64 frames,
// and the file and its summary have their form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/profiler.h"

namespace korvo::host {
namespace {

std::atomic<bool> keep_spinning{true};

extern "C" __attribute__((noinline)) void korvo_profiler_test_spin() {
    while (keep_spinning.load(std::memory_order_relaxed)) {
        asm volatile("" ::: "memory");
    }
}

// 100 frames of itself, then the spin.
extern "C" __attribute__((noinline)) int korvo_profiler_test_recurse(int depth) {
    if (depth == 0) {
        korvo_profiler_test_spin();
        return 0;
    }
    const int below = korvo_profiler_test_recurse(depth - 1);
    asm volatile("" ::: "memory");  // not a tail call
    return below + 1;
}

struct Profile {
    std::string header;
    std::vector<std::pair<uint64_t, std::string>> stacks;
};

// A file of this process's own, so test runs side by side cannot meet.
std::string scratch_path(const char* name) {
    return "/tmp/korvo-profile-" + std::string(name) + "-" + std::to_string(getpid()) + ".txt";
}

Profile profile_of(void (*body)(), const std::string& path) {
    keep_spinning = true;
    std::thread worker([&] {
        start_profiler(path, 200);
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            keep_spinning = false;
        });
        body();
        stopper.join();
        stop_profiler();
    });
    worker.join();
    Profile p;
    std::ifstream file(path);
    std::getline(file, p.header);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        uint64_t count = 0;
        std::string stack;
        in >> count >> stack;
        p.stacks.emplace_back(count, stack);
    }
    std::remove(path.c_str());
    return p;
}

// "name+offset" of an address in this program, as the profiler writes it.
std::string frame_of(const void* address) {
    Dl_info info{};
    dladdr(address, &info);
    return profile_frame(info.dli_fname, reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
}

std::vector<std::string> frames(const std::string& stack) {
    std::vector<std::string> out;
    std::istringstream in(stack);
    std::string frame;
    while (std::getline(in, frame, ';')) out.push_back(frame);
    return out;
}

uint64_t offset_of(const std::string& frame) { return std::stoull(frame.substr(frame.find('+') + 1), nullptr, 16); }

TEST(Profiler, IntervalRuleAndFrameText) {
    EXPECT_EQ(profile_interval(50), 100u);
    EXPECT_EQ(profile_interval(100), 100u);
    EXPECT_EQ(profile_interval(101), 101u);
    EXPECT_EQ(profile_frame("/usr/lib/libc.so.6", 0x1a2b), "libc.so.6+1a2b");
    EXPECT_EQ(profile_frame("D:\\x\\port.exe", 0x10), "port.exe+10");
    EXPECT_EQ(profile_frame(nullptr, 0xdeadbeef), "?+deadbeef");
}

TEST(Profiler, FindsTheThreadInItsSpinningFunction) {
    const Profile p = profile_of([] { korvo_profiler_test_spin(); }, scratch_path("spin"));
    ASSERT_EQ(p.header.rfind("# vantrel host profile: ", 0), 0u) << p.header;
    EXPECT_NE(p.header.find(", interval 200 us, "), std::string::npos);
    uint64_t total = 0, inside = 0;
    const std::string spin = frame_of(reinterpret_cast<const void*>(&korvo_profiler_test_spin));
    const std::string module = spin.substr(0, spin.find('+'));
    const uint64_t start = offset_of(spin);
    for (const auto& [count, stack] : p.stacks) {
        total += count;
        const std::string first = frames(stack).front();
        if (first.substr(0, first.find('+')) == module && offset_of(first) >= start && offset_of(first) < start + 64) {
            inside += count;
        }
    }
    // 300 ms at 200 us would be 1,500 samples; a busy machine delays the
    // sampler, so only a few are required, and where they land is the test.
    EXPECT_GE(total, 10u);
    EXPECT_GT(inside * 10, total * 9) << "samples in the spinning function";
}

TEST(Profiler, DeepStacksAreCutTo64Frames) {
    const Profile p = profile_of([] { korvo_profiler_test_recurse(100); }, scratch_path("deep"));
    uint64_t deep = 0;
    for (const auto& [count, stack] : p.stacks) {
        const size_t n = frames(stack).size();
        EXPECT_LE(n, 64u);
        if (n == 64) deep += count;
    }
    EXPECT_GT(deep, 0u);
}

TEST(Profiler, UnwritableFileLosesTheSamplesWithAMessage) {
    testing::internal::CaptureStderr();
    std::thread worker([] {
        start_profiler("/nonexistent-folder/profile.txt", 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop_profiler();
    });
    worker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("profile: cannot write /nonexistent-folder/profile.txt (", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with(" samples lost)\n"));
}

}  // namespace
}  // namespace korvo::host
