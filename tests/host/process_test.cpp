// The test's program runner: a program that outlives its limit is killed
// with what it started, and the answer says so.
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace korvo::test {
namespace {

using namespace std::chrono_literals;

TEST(ProcessRunner, AProgramPastItsLimitIsKilledWithWhatItStarted) {
    // The shell leaves a sleep behind it that writes its pid first.
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult r = run_process({"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, {}, "", 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(r.exit_code, 128 + SIGKILL);
    EXPECT_NE(r.err.find("[killed: still running after 1 s]"), std::string::npos) << r.err;
    const pid_t left = std::stoi(r.out);
    // Gone, or dead and waiting for whoever inherited it to reap it.
    const auto dead = [left] {
        std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = dead();
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the program's own child outlived it";
}

TEST(ProcessRunner, AProgramWithinItsLimitKeepsItsOwnAnswer) {
    const ProcessResult r = run_process({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

}  // namespace
}  // namespace korvo::test
