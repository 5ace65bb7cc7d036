#include "platform/safe_save.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

TEST(SafeSave, ReplacesTheFileAndLeavesNoTemporary) {
  TempFolder dir;
  write_text(dir / "file.txt", "old");
  SaveResult saved = save_file_safely(dir / "file.txt", "new contents");
  ASSERT_TRUE(saved) << saved.reason;
  EXPECT_EQ(read_text(dir / "file.txt"), "new contents");
  EXPECT_FALSE(fs::exists(dir / "file.txt.tmp"));
  EXPECT_TRUE(save_file_safely(dir / "fresh.txt", ""));
  EXPECT_TRUE(fs::exists(dir / "fresh.txt"));
}

TEST(SafeSave, AFailedSaveLeavesTheOldFileByteIdentical) {
  TempFolder dir;
  const std::string old = "line one\nline two\n";
  struct Case {
    const char* name;
    void (*block)(const TempFolder&);
    SaveResult::Failed failed;
  };
  const Case cases[] = {
      // A full disk: the temporary file's writes go to /dev/full.
      {"disk full", [](const TempFolder& d) { fs::create_symlink("/dev/full", d / "file.txt.tmp"); },
       SaveResult::Failed::write},
      // A folder where the temporary file would go.
      {"folder in the way", [](const TempFolder& d) { fs::create_directory(d / "file.txt.tmp"); },
       SaveResult::Failed::write},
  };
  for (const Case& c : cases) {
    TempFolder d;
    write_text(d / "file.txt", old);
    c.block(d);
    SaveResult saved = save_file_safely(d / "file.txt", "replacement");
    EXPECT_EQ(saved.failed, c.failed) << c.name;
    EXPECT_FALSE(saved.reason.empty()) << c.name;
    EXPECT_EQ(saved.temp, d / "file.txt.tmp") << c.name;
    EXPECT_EQ(read_text(d / "file.txt"), old) << c.name;
  }
  // The file's own name taken by a folder: the rename fails.
  fs::create_directory(dir / "taken");
  write_text(dir / "taken" / "inside", "x");
  SaveResult saved = save_file_safely(dir / "taken", "replacement");
  EXPECT_EQ(saved.failed, SaveResult::Failed::replace);
  EXPECT_FALSE(fs::exists(dir / "taken.tmp"));
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

TEST(SafeSave, ALinkedFileIsSavedThroughTheLink) {
  TempFolder dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real" / "bindings.txt", "old");
  fs::create_symlink("real/bindings.txt", dir / "bindings.txt");
  ASSERT_TRUE(save_file_safely(dir / "bindings.txt", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "bindings.txt"));
  EXPECT_EQ(read_text(dir / "real" / "bindings.txt"), "new");
  EXPECT_FALSE(fs::exists(dir / "real" / "bindings.txt.tmp"));
}

}  // namespace
}  // namespace korvo::platform
