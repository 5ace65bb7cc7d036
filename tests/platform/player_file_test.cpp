// The reader of the player's files: each kind of thing that can stand under
// a file's name, and what reading it gives.
#include "platform/player_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;
using korvo::test::TempFolder;
using korvo::test::write_text;
using Failed = PlayerFile::Failed;

// 1 << 20 is 1048576, the figure the too_large texts in the table below spell out, so a change
// here must be made in those strings too.
constexpr uint64_t kCap = 1 << 20;

// Runs a table of cases through one loop. All cases share one temporary folder that is not emptied
// between them, so each must use names of its own; creating "folder.txt" in two cases would mix
// their contents.
TEST(PlayerFile, EachKindOfFileGivesItsOutcome) {
  TempFolder dir;
  struct Case {
    const char* kind;
    // Called from the loop just before the read, not when the table is built; it puts the file in
    // place and returns the path to read.
    std::function<fs::path(const TempFolder&)> make;
    Failed failed;
    const char* problem;
    const char* bytes;
  };
  const Case cases[] = {
      {"missing", [](const TempFolder& d) { return d / "missing.txt"; }, Failed::missing, "no such file", ""},
      {"missing folder on the way", [](const TempFolder& d) { return d / "none" / "file.txt"; }, Failed::missing,
       "no such file", ""},
      {"a file on the way", [](const TempFolder& d) {
         // A path that goes through a plain file fails with ENOTDIR rather than ENOENT, and the
         // reader has to report both as missing.
         write_text(d / "plain", "x");
         return d / "plain" / "file.txt";
       }, Failed::missing, "no such file", ""},
      {"folder", [](const TempFolder& d) {
         fs::create_directory(d / "folder.txt");
         return d / "folder.txt";
       }, Failed::not_a_file, "it is a folder, not a file", ""},
      {"FIFO without a writer", [](const TempFolder& d) {
         // A plain blocking open of a FIFO for reading waits until a writer comes, so a reader
         // that did that would hang here instead of failing an expectation.
         EXPECT_EQ(mkfifo((d / "fifo.txt").c_str(), 0644), 0);
         return d / "fifo.txt";
       }, Failed::not_a_file, "it is a pipe, not a file", ""},
      {"/dev/zero", [](const TempFolder&) { return fs::path("/dev/zero"); }, Failed::not_a_file,
       "it is a device, not a file", ""},
      {"/dev/full", [](const TempFolder&) { return fs::path("/dev/full"); }, Failed::not_a_file,
       "it is a device, not a file", ""},
      {"sparse file over the cap", [](const TempFolder& d) {
         write_text(d / "sparse.txt", "");
         // The shift is done in off_t because 8 << 30 = 8589934592 does not fit a 32-bit int.
         // truncate extends the file without writing data.
         EXPECT_EQ(truncate((d / "sparse.txt").c_str(), off_t{8} << 30), 0);  // 8 GiB of nothing
         return d / "sparse.txt";
       }, Failed::too_large, "it is 8589934592 bytes, more than the 1048576 such a file may hold", ""},
      {"one byte over the cap", [](const TempFolder& d) {
         write_text(d / "over.txt", std::string(kCap + 1, 'x'));
         return d / "over.txt";
       }, Failed::too_large, "it is 1048577 bytes, more than the 1048576 such a file may hold", ""},
      {"empty file", [](const TempFolder& d) {
         write_text(d / "empty.txt", "");
         return d / "empty.txt";
       }, Failed::nothing, "", ""},
      {"good file", [](const TempFolder& d) {
         write_text(d / "good.txt", "volume = 40\n");
         return d / "good.txt";
       }, Failed::nothing, "", "volume = 40\n"},
      {"link to a good file", [](const TempFolder& d) {
         write_text(d / "target.txt", "linked\n");
         // A relative link target is resolved from the link's own folder, so the bare name finds
         // target.txt whatever the working directory is.
         fs::create_symlink("target.txt", d / "link.txt");
         return d / "link.txt";
       }, Failed::nothing, "", "linked\n"},
      {"link to a folder", [](const TempFolder& d) {
         fs::create_directory(d / "real_folder");
         fs::create_symlink("real_folder", d / "folder_link.txt");
         return d / "folder_link.txt";
       }, Failed::not_a_file, "it is a folder, not a file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path path = c.make(dir);
    const auto started = std::chrono::steady_clock::now();
    const PlayerFile file = read_player_file(path, kCap);
    // Checked only after the read has returned: it catches a slow read, such as one working
    // through gigabytes before refusing, but cannot end one that never returns.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(file.failed, c.failed);
    EXPECT_EQ(file.problem, c.problem);
    EXPECT_EQ(file.bytes, c.bytes);
    EXPECT_EQ(static_cast<bool>(file), c.failed == Failed::nothing);
    // A missing file converts to false yet is not unreadable, so callers can tell an absent file
    // from one that is there but cannot be used.
    EXPECT_EQ(file.unreadable(), c.failed != Failed::nothing && c.failed != Failed::missing);
    if (c.failed == Failed::nothing) {
      EXPECT_EQ(file.message, "");
      EXPECT_EQ(file.size, std::string(c.bytes).size());
    } else {
      EXPECT_EQ(file.message, "cannot read " + path.string() + ": " + c.problem);
    }
  }
}

// The cap is inclusive: 1048576 bytes pass here, while 1048577 are refused in the table above.
TEST(PlayerFile, AFileOfTheCapsSizeIsRead) {
  TempFolder dir;
  write_text(dir / "full.bin", std::string(kCap, 'y'));
  const PlayerFile file = read_player_file(dir / "full.bin", kCap);
  ASSERT_TRUE(file) << file.message;
  EXPECT_EQ(file.bytes.size(), kCap);
}

// Files the system shows as empty while they hold text are read to their
// end, still within the cap.
TEST(PlayerFile, AFileWithoutASizeIsReadToItsEnd) {
  PlayerFile file = read_player_file("/proc/self/status", kCap);
  ASSERT_TRUE(file) << file.message;
  EXPECT_NE(file.bytes.find("Name:"), std::string::npos);
  // The reported size is 0 and so passes any cap; the refusal has to come from counting the bytes
  // actually read, which exceed 16.
  file = read_player_file("/proc/self/status", 16);
  EXPECT_EQ(file.failed, Failed::too_large);
}

TEST(PlayerFile, TheSignatureIsCheckedBeforeTheRest) {
  TempFolder dir;
  write_text(dir / "right.bin", "KVPC and the rest");
  write_text(dir / "wrong.bin", "JUNK and the rest");
  // Two bytes cannot hold the four-byte signature; this counts as a wrong signature, not as a
  // failed read.
  write_text(dir / "short.bin", "KV");
  PlayerFile file = read_player_file(dir / "right.bin", kCap, "KVPC");
  ASSERT_TRUE(file) << file.message;
  // The signature stays in the bytes handed back; it is not stripped.
  EXPECT_EQ(file.bytes, "KVPC and the rest");
  for (const char* name : {"wrong.bin", "short.bin"}) {
    file = read_player_file(dir / name, kCap, "KVPC");
    EXPECT_EQ(file.failed, Failed::wrong_signature) << name;
    EXPECT_EQ(file.message, "cannot read " + (dir / name).string() + ": it does not begin as such a file does");
    EXPECT_TRUE(file.bytes.empty());
  }
}

TEST(PlayerFile, AnEmptyPathIsMissing) {
  const PlayerFile file = read_player_file("", kCap);
  EXPECT_EQ(file.failed, Failed::missing);
}

TEST(PlayerFile, AFileThatCannotBeOpenedSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "every file opens for root";
  TempFolder dir;
  write_text(dir / "locked.txt", "secret");
  // Removes the owner's read permission too, so the open fails even for the user who made the
  // file.
  fs::permissions(dir / "locked.txt", fs::perms::none);
  const PlayerFile file = read_player_file(dir / "locked.txt", kCap);
  EXPECT_EQ(file.failed, Failed::read);
  EXPECT_EQ(file.problem, "Permission denied");
  EXPECT_TRUE(file.unreadable());
}

}  // namespace
}  // namespace korvo::platform
