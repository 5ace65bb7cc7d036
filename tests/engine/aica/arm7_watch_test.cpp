// KORVO_ARM7_WATCH is read once per process, on the first run of a running
// core, so this test has an executable of its own and sets the variable
// before any core runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/aica/arm7_test_core.h"

namespace korvo::aica {
namespace {

TEST(Arm7Watch, PrintsTheRegistersAtTheWatchedAddressCountTimes) {
    ASSERT_EQ(setenv("KORVO_ARM7_WATCH", "0x1C,2", 1), 0);
    test::TestCore t;
    t.bus.put32(0x1000, 0xEAFFFFFE);  // b .
    t.bus.put32(0x1C, 0xE25EF004);    // subs pc, lr, #4
    t.cpu.r[3] = 0xABCD;
    t.cpu.fiq_enabled = true;
    t.cpu.set_fiq(true, 1);  // never acknowledged: entered at every boundary
    testing::internal::CaptureStderr();
    t.cpu.run(100);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_GE(t.cpu.fiqs, 3u);
    const std::string line =
        "arm7 @0000001c: r0=00000000 r1=00000000 r2=00000000 r3=0000abcd r4=00000000 r5=00000000"
        " r6=00000000 r7=00000000 r8=00000000 r9=00000000 r10=00000000 r11=00000000 r12=00000000"
        " r13=00000000 r14=00001004 mode=11\n";
    EXPECT_EQ(printed, line + line);
}

}  // namespace
}  // namespace korvo::aica
