// korvo-disc, run as a user runs it.

#include <gtest/gtest.h>

#include "disc_fixture.h"

namespace korvo::gdrom {
namespace {

using fixture::TempDir;

// The build supplies the program's path; run needs a full path because it does not search PATH.
const std::string kTool = KORVO_DISC_TOOL;

TEST(DiscTool, ListsTracksAndFilesAndExtractsTheBootFile) {
    if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    // The folder must exist beforehand: given a folder, --extract-boot is expected to write the
    // file inside it under its disc name.
    std::filesystem::create_directories(dir / "out");
    std::string output;
    ASSERT_EQ(fixture::run({kTool, image.gdi.string(), "--extract-boot", (dir / "out").string()}, &output), 0)
        << output;
    const std::string expected_start =
        "image: " + image.gdi.string() +
        "\n"
        "layout: GD-ROM (disc type 0x80)\n"
        "tracks:\n"
        "  track  type   start LBA     sectors  sector size\n"
        "      1  data           0         300         2352\n"
        "      2  audio        450         200         2352\n";
    // The fixed text stops before track 3, whose sector count depends on the image that
    // genisoimage or xorriso made. Later lines are searched for one by one.
    EXPECT_TRUE(output.starts_with(expected_start)) << output;
    EXPECT_NE(output.find("boot track: 3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("        5000  1ST_READ.BIN\n"), std::string::npos) << output;
    EXPECT_NE(output.find("       12000  DATA/FILE.BIN\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  DATA/SUB/\n"), std::string::npos) << output;
    EXPECT_NE(output.find("boot file: 1ST_READ.BIN (5000 bytes) written to " + (dir / "out" / "1ST_READ.BIN").string()),
              std::string::npos)
        << output;
    // Compares against the bytes the fixture started from, so the whole way through file system,
    // raw sectors and extraction is covered.
    EXPECT_EQ(fixture::read_file(dir / "out" / "1ST_READ.BIN"), image.files.at("1ST_READ.BIN"));
}

TEST(DiscTool, NamesTheBootFileWhenListing) {
    if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    std::string output;
    ASSERT_EQ(fixture::run({kTool, image.cue.string()}, &output), 0) << output;
    // Without --extract-boot the line ends after the size, with no "written to". run merges both
    // output streams, so a late error message would fail this too.
    EXPECT_TRUE(output.ends_with("boot file: 1ST_READ.BIN (5000 bytes)\n")) << output;
}

TEST(DiscTool, ReportsBadImagesAndUsage) {
    TempDir dir;
    // The sheet itself is well formed but names a track file that was never written. No ISO tool
    // is needed, so this test does not skip.
    fixture::write_text(dir / "bad.gdi", "1\n1 0 4 2352 gone.bin 0\n");
    std::string output;
    // Exit code 1 stands for an image that cannot be opened, 2 for a usage mistake.
    EXPECT_EQ(fixture::run({kTool, (dir / "bad.gdi").string()}, &output), 1);
    EXPECT_EQ(output, "disc: GDI track file missing: " + (dir / "gone.bin").string() + "\n");
    // Each usage mistake is named before the usage text.
    struct Mistake {
        std::vector<std::string> args;
        std::string first_line;
    };
    // None of these images exist, so code 2 also shows that the arguments are checked before an
    // image is opened.
    const Mistake mistakes[] = {
        {{}, "no IMAGE given"},
        {{"a.gdi", "--bogus"}, "unknown option: --bogus"},
        {{"a.gdi", "--extract-boot"}, "--extract-boot needs a PATH"},
        {{"a.gdi", "b.gdi"}, "one IMAGE at a time: a.gdi and b.gdi given"},
    };
    for (const Mistake& m : mistakes) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), m.args.begin(), m.args.end());
        EXPECT_EQ(fixture::run(argv, &output), 2) << m.first_line;
        EXPECT_TRUE(output.starts_with(m.first_line + "\nusage: korvo-disc IMAGE")) << output;
    }
}

}  // namespace
}  // namespace korvo::gdrom
