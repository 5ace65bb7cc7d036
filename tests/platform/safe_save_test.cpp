#include "platform/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "temp_folder.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

TEST(SafeSave, CreatesAndReplacesWholeFiles) {
  TempFolder dir;
  ASSERT_TRUE(save_file_safely(dir / "file.txt", "a longer first version"));
  EXPECT_EQ(read_text(dir / "file.txt"), "a longer first version");
  write_text(dir / "file.txt.tmp", "left over from a crash");
  SaveResult saved = save_file_safely(dir / "file.txt", "short");
  ASSERT_TRUE(saved) << saved.reason;
  EXPECT_EQ(read_text(dir / "file.txt"), "short");
  EXPECT_FALSE(fs::exists(dir / "file.txt.tmp"));
  EXPECT_TRUE(save_file_safely(dir / "file.txt", ""));
  EXPECT_EQ(fs::file_size(dir / "file.txt"), 0u);
}

TEST(SafeSave, FailuresLeaveTheOldFileAndWhatWasInTheWay) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> in_the_way;
    const char* reason_begins;
  };
  const Case cases[] = {
      {"a folder at the temporary name", [](const TempFolder& d) { fs::create_directory(d / "file.txt.tmp"); },
       "cannot create "},
      {"a link at the temporary name",
       [](const TempFolder& d) { fs::create_symlink(d / "elsewhere", d / "file.txt.tmp"); }, "cannot create "},
  };
  for (const Case& c : cases) {
    TempFolder d;
    write_text(d / "file.txt", "old");
    write_text(d / "elsewhere", "not to be written through");
    c.in_the_way(d);
    SaveResult saved = save_file_safely(d / "file.txt", "replacement");
    EXPECT_EQ(saved.failed, SaveResult::Failed::write) << c.name;
    EXPECT_EQ(saved.reason.rfind(c.reason_begins + (d / "file.txt.tmp").string() + ": ", 0), 0u)
        << c.name << ": " << saved.reason;
    EXPECT_FALSE(saved.system.empty()) << c.name;
    EXPECT_EQ(read_text(d / "file.txt"), "old") << c.name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(d / "file.txt.tmp"))) << c.name << ": what was in the way stays";
    EXPECT_EQ(read_text(d / "elsewhere"), "not to be written through") << c.name;
  }
}

TEST(SafeSave, RefusesToReplaceWhatIsNotARegularFile) {
  TempFolder dir;
  fs::create_directory(dir / "taken");
  for (const fs::path& path : {dir / "taken", fs::path("/dev/full")}) {
    SaveResult saved = save_file_safely(path, "x");
    EXPECT_EQ(saved.failed, SaveResult::Failed::write) << path;
    EXPECT_EQ(saved.reason, "not a regular file") << path;
    fs::path temp = path;
    temp += ".tmp";
    EXPECT_FALSE(fs::exists(temp)) << path;
  }
  struct stat st{};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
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
