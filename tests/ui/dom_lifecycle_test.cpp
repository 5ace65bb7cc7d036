// The layer's life cycle and global state, the default file interface and
// the value types' conversions.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dom_support.h"
#include "temp_folder.h"
#include "ui/context.h"
#include "ui/dom/document.h"

namespace vantrel::ui::test {
namespace {

// Runs the layer from outside through its global functions, then checks file loading and colour
// conversion on their own. The first four tests keep one order: interfaces are set, initialise is
// called, contexts or files are used, and shutdown ends the test. That order matters because the
// interfaces and contexts are process-wide, so anything left behind would reach the next test. The
// last two tests never start the layer: one calls load_file on a scripted FileInterface whose
// overrides decide what the loader sees, the other compares premultiply with a table.
TEST(DomLifeCycle, ShutdownFreesEverythingAndTheLayerStartsAgain) {
  RecordingSystem system;
  EXPECT_EQ(create_context("launcher", {1280, 720}), nullptr);  // not initialised
  set_system_interface(&system);
  ASSERT_TRUE(initialise());
  EXPECT_FALSE(initialise());
  Context* launcher = create_context("launcher", {1280, 720});
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(create_context("launcher", {10, 10}), nullptr);
  EXPECT_EQ(create_context("", {10, 10}), nullptr);
  Document* document = launcher->load_document_from_memory(
      R"(<body><div id="a"><p>x</p></div></body>)", "launcher.rml");
  document->show();
  // Focus and an update give the document live state, so the shutdown below tears down a context
  // still in use.
  document->element_by_id("a")->focus();
  launcher->update();
  EXPECT_EQ(get_context("launcher"), launcher);
  shutdown();
  EXPECT_FALSE(is_initialised());
  EXPECT_EQ(system_interface(), nullptr);  // the next host installs its own
  shutdown();                              // again: nothing to do

  // The next host, as the overlay starts the layer on its own thread.
  RecordingSystem overlay_system;
  set_system_interface(&overlay_system);
  ASSERT_TRUE(initialise());
  EXPECT_EQ(get_context("launcher"), nullptr);
  Context* overlay = create_context("overlay", {640, 360});
  ASSERT_NE(overlay, nullptr);
  EXPECT_NE(create_context("launcher", {640, 360}), nullptr);
  remove_context("launcher");
  EXPECT_EQ(get_context("launcher"), nullptr);
  overlay->load_document_from_memory("<body><b>unclosed</body>", "overlay.rml");
  EXPECT_TRUE(overlay_system.logged("overlay.rml")) << overlay_system.all();
  // Never cleared, so this covers the first host's whole run as well as the overlay's warning.
  EXPECT_TRUE(system.entries.empty()) << system.all();
  shutdown();
}

TEST(DomLifeCycle, ContextSizesAndRatiosRefuseWhatWouldBreakTheLayout) {
  set_system_interface(nullptr);
  ASSERT_TRUE(initialise());
  Context* context = create_context("c", {0, 720});
  EXPECT_EQ(context->dimensions(), (Vector2i{1, 720}));
  context->set_dimensions({1920, 0});
  EXPECT_EQ(context->dimensions(), (Vector2i{1920, 1}));
  // A valid ratio goes in first, so that a refused one shows as 1.5 left unchanged.
  context->set_density_independent_pixel_ratio(1.5f);
  // Infinity is above zero and NaN compares false with everything, so rejecting only ratios <= 0
  // would let both through.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    context->set_density_independent_pixel_ratio(bad);
  EXPECT_EQ(context->density_independent_pixel_ratio(), 1.5f);
  log(LogType::error, "dropped: no system interface");
  shutdown();
}

TEST(DomLifeCycle, TheDefaultFileInterfaceReadsRegularFilesOnly) {
  set_system_interface(nullptr);
  ASSERT_TRUE(initialise());
  // No file interface was set, so initialise has to supply one.
  FileInterface* files = file_interface();
  ASSERT_NE(files, nullptr);
  korvo::test::TempFolder folder;
  std::filesystem::path regular = folder.path() / "sheet \u00e9.rcss";
  {
    std::FILE* out = std::fopen(regular.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("p { color: red; }", out);
    std::fclose(out);
  }
  std::string text;
  EXPECT_TRUE(files->load_file(regular.string(), text));
  EXPECT_EQ(text, "p { color: red; }");
  // The file has 17 bytes and the limit is 4. The text still holds the earlier load, so finding it
  // empty shows that a refused load clears its output.
  EXPECT_FALSE(files->load_file(regular.string(), text, 4));  // above the limit
  EXPECT_TRUE(text.empty());

  std::filesystem::path fifo = folder.path() / "pipe";
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither blocks nor reads: a folder, a FIFO, a missing file.
  for (const auto& path : {folder.path(), fifo, folder.path() / "missing.rcss"}) {
    EXPECT_EQ(files->Open(path.string()), FileHandle{0}) << path;
    EXPECT_FALSE(files->load_file(path.string(), text)) << path;
  }
  shutdown();
}

TEST(DomLifeCycle, AnInstalledFileInterfaceIsUsedInsteadOfTheDefault) {
  StdioFileInterface host_files;
  set_file_interface(&host_files);
  ASSERT_TRUE(initialise());
  EXPECT_EQ(file_interface(), &host_files);
  shutdown();
  EXPECT_EQ(file_interface(), nullptr);
}

// A file of `content` whose Seek and Tell fail or lie as a case says.
class ScriptedFile : public FileInterface {
 public:
  // The handle is 1 because 0 means a failed open.
  FileHandle Open(const std::string&) override { return ++opens, 1; }
  void Close(FileHandle) override { ++closes; }
  size_t Read(void* buffer, size_t size, FileHandle) override {
    // Needs position to stay within the content, as the unsigned subtraction would wrap; at the
    // end it gives 0.
    size_t count = std::min(size, content.size() - position);
    std::copy_n(content.data() + position, count, static_cast<char*>(buffer));
    position += count;
    return count;
  }
  bool Seek(FileHandle, long offset, SeekOrigin origin) override {
    if (origin == SeekOrigin::end && !seek_end_works) return false;
    if (origin == SeekOrigin::set && !seek_set_works) return false;
    position = origin == SeekOrigin::end ? content.size() : static_cast<size_t>(offset);
    return true;
  }
  // Only the report is changed: Read still works from the true position.
  size_t Tell(FileHandle) override { return told != 0 ? told : position; }

  std::string content = "0123456789";
  bool seek_end_works = true, seek_set_works = true;
  size_t told = 0;  // 0: the true position
  size_t position = 0;
  int opens = 0, closes = 0;
};

TEST(DomLifeCycle, LoadingAFileChecksEveryStepOfItsLength) {
  struct Case {
    const char* name;
    bool seek_end_works, seek_set_works;
    size_t told, limit;
    bool loaded;
  };
  // The content is ten bytes. A told length of 20 makes the loader expect 20 and receive 10, a
  // limit of 9 is one byte short, and SIZE_MAX is what ftell's -1 becomes as a size_t.
  const Case cases[] = {
      {"every step works", true, true, 0, 64, true},
      {"the end cannot be sought", false, true, 0, 64, false},
      {"the position is unknown", true, true, SIZE_MAX, 64, false},
      {"the start cannot be sought again", true, false, 0, 64, false},
      {"fewer bytes than claimed", true, true, 20, 64, false},
      {"longer than the limit", true, true, 0, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFile file;
    file.seek_end_works = c.seek_end_works;
    file.seek_set_works = c.seek_set_works;
    file.told = c.told;
    std::string text = "stale";
    EXPECT_EQ(file.load_file("x", text, c.limit), c.loaded);
    EXPECT_EQ(text, c.loaded ? "0123456789" : "");
    // A failure after Open must still close the handle.
    EXPECT_EQ(file.closes, file.opens);
  }
}

TEST(DomColours, PremultiplyRoundsEachChannel) {
  struct Case {
    Colour straight;
    PremultipliedColour premultiplied;
  };
  // Each colour channel becomes channel * alpha / 255 and alpha stays as it is: 128 * 128 / 255 =
  // 64.25 gives 64, and 3 * 1 / 255 gives 0.
  const Case cases[] = {
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{255, 0, 128, 128}, {128, 0, 64, 128}},
      {{100, 200, 50, 51}, {20, 40, 10, 51}},
      {{255, 255, 255, 0}, {0, 0, 0, 0}},
      {{1, 2, 3, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(premultiply(c.straight), c.premultiplied);
}

}  // namespace
}  // namespace vantrel::ui::test
