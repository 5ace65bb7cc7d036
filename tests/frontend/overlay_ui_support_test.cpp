// What the overlay gives the UI layer: the fonts it loads, its file
// interface over UTF-8 paths and its system interface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/fonts.h"
#include "frontend/overlay_system.h"
#include "frontend/utf8_file_interface.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

// Keeps the path of every file opened through it.
class CountingFiles : public Utf8FileInterface {
 public:
  // The path is noted before the open is tried, so a file that fails to open is listed too. The
  // missing-face test relies on that.
  ui::FileHandle Open(const std::string& path) override {
    opened.push_back(path);
    return Utf8FileInterface::Open(path);
  }
  std::vector<std::string> opened;
};

// Overrides nothing; the fixture only needs an object to install as the system interface.
class Quiet : public ui::SystemInterface {};

std::string utf8(const fs::path& path) {
  // u8string returns char8_t text, which does not convert to std::string, so the bytes are copied
  // one by one.
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A program folder (`name` under the test's temporary folder) whose
// frontend/fonts holds the built font files, but for `left_out`.
fs::path program_folder(const std::u8string& name, const std::string& left_out = "") {
  fs::path folder = fs::path(::testing::TempDir()) / name;
  // A folder left by an earlier run could still hold the font that this one means to leave out.
  fs::remove_all(folder);
  // Creates each missing level, which a `name` with a slash in it needs.
  fs::create_directories(folder / "frontend" / "fonts");
  for (const char* file : {"Inter-Regular.ttf", "Inter-SemiBold.ttf", "Inter-Bold.ttf", "promptfont.ttf"})
    if (left_out != file) fs::copy_file(fs::path(KORVO_FONT_DIR) / file, folder / "frontend" / "fonts" / file);
  return folder;
}

// Runs the UI library with a recording file interface. Both interfaces are members, so they
// outlive the shutdown in TearDown, which runs before the fixture is destroyed.
class LoadFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The interfaces are in place before the library starts. If starting fails, the ASSERT keeps
    // the test body from running.
    ui::set_system_interface(&quiet);
    ui::set_file_interface(&files);
    ASSERT_TRUE(ui::initialise());
  }
  void TearDown() override { ui::shutdown(); }
  Quiet quiet;
  CountingFiles files;
};

// The bold face comes after the regular and semibold ones and before promptfont. Its failure must
// therefore be the last open, with promptfont never tried.
TEST_F(LoadFontsTest, AMissingFaceStopsTheLoadingWithItsPath) {
  fs::path folder = program_folder(u8"missing_bold", "Inter-Bold.ttf");
  std::string error;
  EXPECT_FALSE(load_fonts(folder, error));
  EXPECT_EQ(error, "cannot load font " + utf8(folder) + "/frontend/fonts/Inter-Bold.ttf");
  for (const std::string& path : files.opened) EXPECT_EQ(path.find("promptfont"), std::string::npos) << path;
  // back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(files.opened.empty());
  EXPECT_EQ(files.opened.back(), utf8(folder) + "/frontend/fonts/Inter-Bold.ttf");
  // What loaded before the failure stays loaded.
  EXPECT_EQ(ui::text::face_weight(ui::text::find_face("Inter", 600)), 600);
  EXPECT_EQ(ui::text::find_face("promptfont", 400), ui::text::no_face);
}

TEST_F(LoadFontsTest, AProgramFolderWithNonAsciiNamesLoadsEveryFace) {
  // The name holds a slash, so two nested folders with non-ASCII names are made.
  fs::path folder = program_folder(u8"Spiele \u00C4\u00D6/\u30B2\u30FC\u30E0 \u2713");
  std::string error;
  ASSERT_TRUE(load_fonts(folder, error)) << error;
  EXPECT_TRUE(error.empty());
  struct Face {
    const char* family;
    int weight;
  } faces[] = {{"Inter", 400}, {"Inter", 600}, {"Inter", 700}, {"promptfont", 400}};
  // Comparing the weight that was found with the one asked for catches a lookup that settles for a
  // neighbouring face.
  for (const Face& face : faces)
    EXPECT_EQ(ui::text::face_weight(ui::text::find_face(face.family, face.weight)), face.weight) << face.family;
  EXPECT_EQ(files.opened.back(), utf8(folder) + "/frontend/fonts/promptfont.ttf");
}

TEST(Utf8FileInterface, OpensUnderANonAsciiFolderAndRefusesToSeekBeforeTheStart) {
  fs::path folder = fs::path(::testing::TempDir()) / u8"M\u00F6kki \u00E9t\u00E9 \u2014 \u6587\u4EF6";
  fs::create_directories(folder);
  // The temporary stream is destroyed at the end of the statement, so the 15 bytes are on disk
  // before the file is opened for reading.
  std::ofstream(folder / u8"\u00E4.rml", std::ios::binary) << "<rml>text</rml>";
  Utf8FileInterface files;
  ui::FileHandle file = files.Open(utf8(folder / u8"\u00E4.rml"));
  ASSERT_NE(file, 0u);
  char buffer[5] = {};
  EXPECT_EQ(files.Read(buffer, 5, file), 5u);
  EXPECT_EQ(std::string(buffer, 5), "<rml>");
  EXPECT_EQ(files.Tell(file), 5u);
  // From position 5 in a file of 15 bytes these three would land at -1, -1 and -85. Each must fail
  // and leave the position at 5.
  EXPECT_FALSE(files.Seek(file, -1, ui::SeekOrigin::set));
  EXPECT_FALSE(files.Seek(file, -6, ui::SeekOrigin::current));
  EXPECT_FALSE(files.Seek(file, -100, ui::SeekOrigin::end));
  EXPECT_EQ(files.Tell(file), 5u) << "a refused seek moved the position";
  // Four bytes back from the end: 15 - 4 = 11.
  EXPECT_TRUE(files.Seek(file, -4, ui::SeekOrigin::end));
  EXPECT_EQ(files.Tell(file), 11u);
  EXPECT_EQ(files.length(file), 15u);
  files.Close(file);

  std::string whole;
  EXPECT_TRUE(files.load_file(utf8(folder / u8"\u00E4.rml"), whole));
  EXPECT_EQ(whole, "<rml>text</rml>");
  // The explicit length keeps the NUL inside the string. Passed on as a C string, the path would
  // end there and name another file, "a".
  for (const std::string& bad : {utf8(folder / "absent.rml"), std::string(), std::string("a\0b", 3)})
    EXPECT_EQ(files.Open(bad), 0u);
  // Only regular files: a folder, and a FIFO nobody writes (which would
  // otherwise hold the reading thread forever).
  const fs::path fifo = folder / "pipe.rml";
  // This test does not empty its folder first, and mkfifo fails when the name already exists.
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(files.Open(utf8(fifo)), 0u);
  EXPECT_EQ(files.Open(utf8(folder)), 0u);
}

// Reads in binary so that line ends compare byte for byte. A file that cannot be opened gives
// empty text.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FrontendFolder, HoldsTheCurrentPagesAndSheetsBesideTheFonts) {
  // The font folder lies inside the built frontend folder, so its parent is where the copies are
  // expected.
  fs::path built = fs::path(KORVO_FONT_DIR).parent_path();
  size_t compared = 0;
  // Walks the source assets and looks up each one's copy. A built file with no source is not
  // noticed.
  for (const auto& entry : fs::recursive_directory_iterator(KORVO_FRONTEND_ASSETS)) {
    if (!entry.is_regular_file()) continue;
    fs::path copy = built / fs::relative(entry.path(), KORVO_FRONTEND_ASSETS);
    ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
    EXPECT_EQ(file_text(copy), file_text(entry.path())) << copy << " is not the current " << entry.path();
    ++compared;
  }
  // Without this an empty asset folder would pass with nothing compared.
  EXPECT_GT(compared, 0u) << "no pages under " << KORVO_FRONTEND_ASSETS;
}

TEST(OverlaySystem, PrintsWarningsAndWorseAndGoesOnAlways) {
  OverlaySystem system;
  ::testing::internal::CaptureStderr();
  // Types 0 to 3 are printed while 4 and 5 stay silent, yet the return value is true for all six.
  for (int type = 0; type <= 5; ++type)
    EXPECT_TRUE(system.LogMessage(static_cast<ui::LogType>(type), "message " + std::to_string(type)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "overlay: message 0\noverlay: message 1\noverlay: message 2\noverlay: message 3\n");
}

TEST(OverlaySystem, TimeIsSecondsThatNeverGoBack) {
  OverlaySystem system;
  double first = system.elapsed_time();
  double second = system.elapsed_time();
  EXPECT_GE(first, 0.0);
  // Two calls may fall on the same clock tick, so equal times are allowed.
  EXPECT_GE(second, first);
  // A year is 31,536,000 seconds; a count of seconds since 1970 would already be far above that.
  EXPECT_LT(second, 3600.0 * 24 * 365) << "not in seconds";
}

}  // namespace
}  // namespace vantrel::frontend
