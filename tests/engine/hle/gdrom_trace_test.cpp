// The GD-ROM trace. The switch is read once per process, so this test has
// an executable of its own and sets the switch before the first call.

#include <gtest/gtest.h>

#include <cstdlib>

#include "bios_fixture.h"

namespace korvo::hle::test {
namespace {

TEST_F(BiosTest, TraceLinesWithAnEmptySwitch) {
    ASSERT_EQ(setenv("KORVO_TRACE_GDROM", "", 1), 0);
    const uint32_t params = 0x8C100000, result = 0x8C100100, drive = 0x8C100200;
    for (uint32_t i = 0; i < 4; ++i) put_word(params + 4 * i, 0x8C200000 * (i == 0) + i);

    ::testing::internal::CaptureStderr();
    gdrom(0, 30, params);
    gdrom(2);
    gdrom(1, 1, result);
    gdrom(4, drive);
    gdrom(1, 5, 0);
    call(kVectorGdrom, {0, 0, 0, 0xFFFFFFFF, 0});  // the miscellaneous group is not traced
    gdrom(20);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "gdrom fn  0 r4 0000001e r5 8c100000 -> r0 00000001  [status 1 cmd 30 remaining 0 total 0 req 1]"
              " params 8c200000 00000001 00000002 00000003\n"
              "gdrom fn  2 r4 00000000 r5 00000000 -> r0 00000000  [status 2 cmd 30 remaining 0 total 0 req 1]\n"
              "gdrom fn  1 r4 00000001 r5 8c100100 -> r0 00000002  [status 0 cmd 30 remaining 0 total 0 req 1]"
              " res 0 0 10 0\n"
              "gdrom fn  4 r4 8c100200 r5 00000000 -> r0 00000000  [status 0 cmd 30 remaining 0 total 0 req 1]"
              " drv 7 type 0\n"
              "gdrom fn  1 r4 00000005 r5 00000000 -> r0 00000000  [status 0 cmd 30 remaining 0 total 0 req 1]\n"
              "gdrom fn 20 r4 00000000 r5 00000000 -> r0 ffffffff  [status 0 cmd 30 remaining 0 total 0 req 1]\n");
}

}  // namespace
}  // namespace korvo::hle::test
