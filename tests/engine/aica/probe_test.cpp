// KORVO_AICA_PROBE: the probe reads its setting once per process, so every
// case runs in a child process of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mixer_fixture.h"

namespace korvo::aica {
namespace {

using test::MixerFixture;

// The pid keeps parallel runs apart, and remove_all clears what an earlier process with the same
// pid left behind. The directory therefore starts empty, which the is_empty check in
// DefaultPathAndSingleNumber relies on.
std::filesystem::path fresh_dir(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so a missing probe file shows up as a
// failed comparison in the parent.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Channel 0 plays a constant -1234 at full level in the centre; writes land
// before samples 100, 101 and 102.
void play(const char* setting) {
    setenv("KORVO_AICA_PROBE", setting, 1);
    MixerFixture f;
    f.common(0x2800, 15);
    for (uint32_t i = 0; i < 1000; ++i) f.put16(0x1000 + 2 * i, -1234);
    f.plain_channel(0, 0, 0x1000, 0, 1000, true);
    f.key_on(0);
    // Samples 0 to 99 pass here, so the next write is the one that lands before sample 100.
    for (int i = 0; i < 100; ++i) f.sample();
    f.chan(0, 0x18, 0x0400);  // an unused bit: no change in pitch
    f.sample();
    f.chan_byte(0, 0x25, 0x0E);
    f.sample();
    f.chan(0, 0x18, 0x0000);
    f.sample();
}

TEST(AicaProbe, WindowLinesInOrder) {
    const auto dir = fresh_dir("probe");
    const std::string setting = "100,2," + (dir / "probe.txt").string();
    EXPECT_EXIT(
        {
            play(setting.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Format for both channel lines. CA equals the sample number because the channel moves on one
    // table entry per sample.
    const char* channel_line =
        "  ch00 fmt0 lp1 CA   %3u LSA     0 LEA  1000 s0  -1234 s1  -1234 fp    0 aeg   0/2 TL   0 flt0 "
        "L %6d R %6d dsp       0\n";
    char line100[200];
    char line101[200];
    std::snprintf(line100, sizeof line100, channel_line, 100u, -1234, -1234);
    // One DISDL step down scales by about 0.7071: -1234 becomes -872.6, printed as -873.
    std::snprintf(line101, sizeof line101, channel_line, 101u, -873, -873);  // DISDL 14
    // The window is samples 100 and 101, so the write before sample 102 must not appear. The byte
    // written to +25 is shown in the upper half of the value, as 0E00.
    EXPECT_EQ(slurp(dir / "probe.txt"), std::string("    write ch00 +18 size 2 -> 0400 (before sample 100)\n") +
                                            line100 + "sample 100 dry -1234 -1234 dsp 0 0\n" +
                                            "    write ch00 +25 size 1 -> 0E00 (before sample 101)\n" +
                                            "    changed ch00 +25: 0F -> 0E\n" + line101 +
                                            "sample 101 dry -873 -873 dsp 0 0\n");
    std::filesystem::remove_all(dir);
}

TEST(AicaProbe, DefaultPathAndSingleNumber) {
    const auto dir = fresh_dir("probe_default");
    // Only the child changes its working directory, where the probe puts aica_probe.txt when the
    // setting names no path.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            play("101,1");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = slurp(dir / "aica_probe.txt");
    EXPECT_NE(text.find("sample 101 dry"), std::string::npos) << text;
    // This also rules out the write line, which would contain "before sample 100".
    EXPECT_EQ(text.find("sample 100"), std::string::npos) << text;
    // Removed so that the second child starts in an empty directory again.
    std::filesystem::remove(dir / "aica_probe.txt");

    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            play("100");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // A number without a count leaves no file at all.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvo::aica
