// The kernel mix's SH-4 build gives the host build's checksum translated, and
// the translated run ends in the interpreter's state.

#include <gtest/gtest.h>

#include <cstring>

#include "guest_runner.h"

extern "C" {
#include "kernels.h"
}

namespace korvo::test {
namespace {

TEST(KernelMix, TranslatedMatchesNativeAndInterpreted) {
    RealcodeGuest translated(KERNEL_MIX_BINARY, KERNEL_MIX_SYMBOLS);
    RealcodeGuest interpreted(KERNEL_MIX_BINARY, KERNEL_MIX_SYMBOLS);
    const uint32_t entry = translated.symbol("kernel_mix_entry");
    translated.run(entry, true);
    interpreted.run(entry, false);
    EXPECT_EQ(translated.untranslated_calls, 0u);
    EXPECT_EQ(translated.ctx.r[0], kernel_mix_main(1)) << "the host build's checksum";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(translated.ctx.r[i], interpreted.ctx.r[i]) << "r" << i;
    EXPECT_EQ(translated.ctx.cycles, interpreted.ctx.cycles);
    EXPECT_EQ(translated.ctx.pr, interpreted.ctx.pr);
    EXPECT_EQ(translated.ctx.fpscr, interpreted.ctx.fpscr);
    EXPECT_EQ(0, std::memcmp(translated.ctx.fr, interpreted.ctx.fr, sizeof translated.ctx.fr));
    EXPECT_EQ(0, std::memcmp(translated.mem.main_ram, interpreted.mem.main_ram, 16u << 20)) << "main RAM";
}

}  // namespace
}  // namespace korvo::test
