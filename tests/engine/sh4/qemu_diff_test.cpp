// Random instruction sequences run under qemu-sh4 and in the interpreter.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    int shown = 0;
    // 8,000 sequences in 32 programs, seeds fixed so a failure reproduces
    // (sh4_qemu_diff QEMU --first-seed N --sequences 250 --jobs 1 reruns one).
    for (uint64_t seed = 1; seed <= 32; ++seed) {
        const BatchResult result = run_batch(qemu, seed, 250, dir, 3);
        mismatched += result.mismatched;
        for (const std::string& report : result.reports) {
            if (shown++ < 5) ADD_FAILURE() << report;
        }
    }
    EXPECT_EQ(mismatched, 0);
}

TEST(QemuDifferential, SameSeedSameProgram) {
    const RandomProgram a = generate_program(77, 20);
    const RandomProgram b = generate_program(77, 20);
    EXPECT_EQ(a.image.bytes, b.image.bytes);
    EXPECT_NE(a.image.bytes, generate_program(78, 20).image.bytes);
}

}  // namespace
}  // namespace korvo::sh4::qemu_diff
