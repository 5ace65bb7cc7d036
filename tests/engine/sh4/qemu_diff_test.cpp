// Random instruction sequences run under qemu-sh4 and in the interpreter.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "qemu_diff/differential.h"

namespace korvo::sh4::qemu_diff {
namespace {

TEST(QemuDifferential, RandomSequencesAgree) {
    const std::string qemu = KORVO_QEMU_SH4;
    if (qemu.empty()) GTEST_SKIP() << "qemu-sh4 not found";
    const std::string dir = std::filesystem::temp_directory_path().string() + "/korvo_sh4_diff_" +
                            std::to_string(::getpid());
    int mismatched = 0;
    int failed_runs = 0;
    int shown = 0;
    // 8,000 sequences in 32 programs, seeds fixed so a failure reproduces
    // (sh4_qemu_diff QEMU --first-seed N --sequences 250 --jobs 1 reruns one).
    for (uint64_t seed = 1; seed <= 32; ++seed) {
        const BatchResult result = run_batch(qemu, seed, 250, dir, 3);
        mismatched += result.mismatched;
        failed_runs += result.failed_runs;
        for (const std::string& report : result.reports) {
            // The cap of five covers all seeds together, while the counters include what is not
            // shown. ADD_FAILURE does not end the test, so the later seeds still run.
            if (shown++ < 5) ADD_FAILURE() << report;
        }
    }
    EXPECT_EQ(mismatched, 0);
    // Checked apart from the mismatches, since a run can fail with all its records in agreement,
    // as the next test arranges.
    EXPECT_EQ(failed_runs, 0);
}

// qemu that writes every record and then fails: the records agree, but
// neither the batch nor the long run may pass.
TEST(QemuDifferential, QemuFailingAfterItsRecordsIsNoAgreement) {
    const std::string qemu = KORVO_QEMU_SH4;
    if (qemu.empty()) GTEST_SKIP() << "qemu-sh4 not found";
    const std::string dir = std::filesystem::temp_directory_path().string() + "/korvo_sh4_diff_fail_" +
                            std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string failing_qemu = dir + "/failing-qemu";
    // The script hands its first argument to the real qemu, whose output passes through, and then
    // exits with 3. The temporary stream closes the file at the end of this statement; Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(failing_qemu) << "#!/bin/sh\n\"" << qemu << "\" \"$1\"\nexit 3\n";
    std::filesystem::permissions(failing_qemu, std::filesystem::perms::owner_all);
    const BatchResult result = run_batch(failing_qemu, 1, 20, dir, 3);
    EXPECT_EQ(result.mismatched, 0);
    EXPECT_EQ(result.failed_runs, 1);

    // One job with one batch gives a single job line, so the whole output can be compared. Reports
    // go to stderr and are dropped.
    const std::string command = std::string(KORVO_QEMU_DIFF_TOOL) + " " + failing_qemu +
                                " --sequences 20 --batch 20 --jobs 1 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    // pclose returns a wait status, from which the exit code has to be extracted. The tool returns
    // 1 when a job has failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(output,
              "job 0: 20 sequences, 0 mismatched, 1 failed runs\n"
              "20 sequences in 1 batches from seed 1: MISMATCHES OR FAILED RUNS (see the job lines)\n");
    std::filesystem::remove_all(dir);
}

TEST(QemuDifferential, SameSeedSameProgram) {
    const RandomProgram a = generate_program(77, 20);
    const RandomProgram b = generate_program(77, 20);
    EXPECT_EQ(a.image.bytes, b.image.bytes);
    // Another seed shows that the equality above does not come from a generator that ignores its
    // seed.
    EXPECT_NE(a.image.bytes, generate_program(78, 20).image.bytes);
}

}  // namespace
}  // namespace korvo::sh4::qemu_diff
