// The interpreter's trace, switched on by the environment before the first
// fetch of the process (this executable runs nothing else).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sh4_test_machine.h"

namespace korvo::sh4 {
namespace {

int count_lines(const std::string& text, const std::string& prefix) {
    int lines = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) ++lines;
    return lines;
}

TEST(InterpreterTrace, TracesTheFirstInstructionsOfEachCall) {
    ::setenv("KORVO_DEVINTERP_TRACE", "0x10", 1);
    test::Machine machine;
    // mov #40,r1; loop: dt r1; bf loop; rts; nop
    machine.load({0xE128, 0x4110, 0x8BFD, 0x000B, 0x0009});
    machine.ctx.pr = 0x8C0F0000;
    testing::internal::CaptureStderr();
    machine.run(0x8C0F0000);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(first, "  interp "), 16);
    EXPECT_NE(first.find("  interp 8c010000  e128  mov #40,r1"), std::string::npos) << first;

    // A second call with fresh counters traces again; running totals do not.
    test::Machine again;
    again.load({0x000B, 0x0009});
    again.ctx.pr = 0x8C0F0000;
    testing::internal::CaptureStderr();
    again.run(0x8C0F0000);
    EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "  interp "), 2);
    testing::internal::CaptureStderr();
    machine.ctx.pc = test::kCode;
    machine.run(0x8C0F0000);  // its stats already count past the limit
    EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "  interp "), 0);
}

}  // namespace
}  // namespace korvo::sh4
