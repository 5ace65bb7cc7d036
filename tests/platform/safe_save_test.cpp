/*
 * Checks saving a file by way of a neighbour named with ".tmp", both in one call with
 * save_file_safely and in steps with SafeSave's begin, write and finish. Results come back as a
 * SaveResult, which is true on success and otherwise carries the failed stage, a reason and the
 * system's text. The tests work in a TempFolder and look at the disk afterwards: contents, mode,
 * owner, links and leftovers. Permission checks mean nothing to root, so as_a_plain_user runs such
 * a check in a child process that has given up root.
 */
#include "platform/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // The second text is shorter than both the first version and the leftover, so bytes kept from
  // either would show.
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
    // A new folder per case, so the obstacle of one case cannot affect the next.
    TempFolder d;
    write_text(d / "file.txt", "old");
    write_text(d / "elsewhere", "not to be written through");
    c.in_the_way(d);
    SaveResult saved = save_file_safely(d / "file.txt", "replacement");
    EXPECT_EQ(saved.failed, SaveResult::Failed::write) << c.name;
    // The reason must start with the full temporary path and a colon, so the message names the
    // obstacle and not the file being saved. The system's wording after it is left open.
    EXPECT_EQ(saved.reason.rfind(c.reason_begins + (d / "file.txt.tmp").string() + ": ", 0), 0u)
        << c.name << ": " << saved.reason;
    EXPECT_FALSE(saved.system.empty()) << c.name;
    EXPECT_EQ(read_text(d / "file.txt"), "old") << c.name;
    // symlink_status does not follow the link, so it is the obstacle itself that is looked for.
    EXPECT_TRUE(fs::exists(fs::symlink_status(d / "file.txt.tmp"))) << c.name << ": what was in the way stays";
    EXPECT_EQ(read_text(d / "elsewhere"), "not to be written through") << c.name;
  }
}

TEST(SafeSave, RefusesToReplaceWhatIsNotARegularFile) {
  TempFolder dir;
  fs::create_directory(dir / "taken");
  // The device matters when the test runs as root: a rename could then really replace it, which
  // the stat below would reveal.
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
  // The link's text is relative and is resolved from the folder that holds the link, not from the
  // working directory.
  fs::create_symlink("real/bindings.txt", dir / "bindings.txt");
  ASSERT_TRUE(save_file_safely(dir / "bindings.txt", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "bindings.txt"));
  EXPECT_EQ(read_text(dir / "real" / "bindings.txt"), "new");
  // No temporary file may remain beside the real file, in the folder the link leads to.
  EXPECT_FALSE(fs::exists(dir / "real" / "bindings.txt.tmp"));
}

mode_t mode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so the
  // result compares directly with a chmod value.
  return st.st_mode & 07777;
}

TEST(SafeSave, TheNewFileKeepsTheModeOfTheOldOne) {
  // Modes a plain create would not give: under a umask of 022, for instance, 0660 would come out
  // as 0640. 0604 and 0444 show that unusual combinations are kept as well.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0660}, mode_t{0755}, mode_t{0444}}) {
    TempFolder dir;
    const fs::path file = dir / "card.vmu";
    write_text(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    if (mode == 0444 && ::geteuid() != 0) continue;  // refused: the next test
    SaveResult saved = save_file_safely(file, "new");
    ASSERT_TRUE(saved) << std::oct << mode << ": " << saved.reason;
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
    EXPECT_FALSE(fs::exists(dir / "card.vmu.tmp"));
  }
  // Root saving a player's file leaves it the player's.
  if (::geteuid() == 0) {
    TempFolder dir;
    write_text(dir / "theirs", "old");
    // Only root may give a file away, hence the check of the effective user above. The number
    // needs no account behind it.
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(save_file_safely(dir / "theirs", "new"));
    struct stat st{};
    ASSERT_EQ(::stat((dir / "theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // Through a link, the mode of the file the link names.
  TempFolder dir;
  write_text(dir / "real", "old");
  ASSERT_EQ(::chmod((dir / "real").c_str(), 0640), 0);
  fs::create_symlink("real", dir / "link");
  ASSERT_TRUE(save_file_safely(dir / "link", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(read_text(dir / "real"), "new");
  // A link has permissions of its own, and stat follows it, so the mode is read from the real
  // file's name.
  EXPECT_EQ(mode_of(dir / "real"), 0640u);
}

// With no old file to copy a mode from, 0666 less the umask applies: 0666 without the bits of 027
// is 0640.
TEST(SafeSave, ANewNameGetsTheUsualModeLessTheUmask) {
  TempFolder dir;
  // The umask belongs to the whole process, so it is put back right after the save, before an
  // assertion can leave the test.
  const mode_t old_mask = ::umask(027);
  SaveResult saved = save_file_safely(dir / "new.txt", "x");
  ::umask(old_mask);
  ASSERT_TRUE(saved) << saved.reason;
  EXPECT_EQ(mode_of(dir / "new.txt"), 0640u);
}

// Runs `body` as a user who is not root: in this process when it already is
// not, else in a child that gives up root for the "nobody" account. The
// answer is the body's, or -1 when no such user could be had.
int as_a_plain_user(const std::function<int()>& body) {
  // Without root the body runs right here, and its answer is returned unchanged.
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The order matters: dropping the groups and setting the group id need root, so setuid comes
    // last. The child leaves through _exit so that it does not run the exit handlers it inherited
    // from the test program.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // The answer travels as an exit status, so a body has to stay within 0 to 255 and must not use
  // 100, which stands for a failed change of user.
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

TEST(SafeSave, AFileTheUserMayNotWriteIsRefusedAndKeepsItsProtection) {
  TempFolder dir;
  // The folder lets anyone rename over the file: only the file says no.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const fs::path file = dir / "card.vmu";
  write_text(file, "protected");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  fs::create_symlink("card.vmu", dir / "link");
  // In a child process a failed EXPECT would be recorded in the child's memory only, so the body
  // collects its findings as bits and the parent checks them.
  const int answer = as_a_plain_user([&] {
    int wrong = 0;
    for (const fs::path& path : {file, dir / "link"}) {
      SaveResult saved = save_file_safely(path, "replacement");
      if (saved.failed != SaveResult::Failed::write) wrong |= 1;
      // The same text is expected for both paths: through the link too, the message names the real
      // file.
      if (saved.reason != "cannot write " + file.string() + ": Permission denied") wrong |= 2;
      if (saved.system != "Permission denied") wrong |= 4;
      if (fs::exists(fs::symlink_status(dir / "card.vmu.tmp"))) wrong |= 8;
    }
    return wrong;
  });
  // Has to come before the comparison, since -1 says nothing about the save.
  if (answer < 0) GTEST_SKIP() << "no user other than root to test with";
  EXPECT_EQ(answer, 0) << "bits: 1 not refused, 2 reason, 4 system text, 8 a temporary file left";
  EXPECT_EQ(read_text(file), "protected");
  EXPECT_EQ(mode_of(file), 0444u);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

TEST(SafeSave, AStreamedSaveReplacesOnlyWhenFinished) {
  TempFolder dir;
  const fs::path file = dir / "report.txt";
  write_text(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  {
    // The inner scope ends with the save still open, so the destructor has to drop the temporary
    // file.
    SafeSave save;
    ASSERT_TRUE(save.begin(file));
    EXPECT_TRUE(save.active());
    EXPECT_TRUE(save.write("part "));
    // What has been written so far is in the temporary file; the old text stays readable under the
    // real name until finish.
    EXPECT_EQ(read_text(file), "old");
    EXPECT_TRUE(fs::exists(dir / "report.txt.tmp"));
  }  // never finished
  EXPECT_EQ(read_text(file), "old");
  EXPECT_FALSE(fs::exists(dir / "report.txt.tmp"));
  SafeSave save;
  // Beginning again on the same name also shows that the abandoned save left nothing in the way.
  ASSERT_TRUE(save.begin(file));
  EXPECT_TRUE(save.write("one "));
  EXPECT_TRUE(save.write("two"));
  SaveResult saved = save.finish();
  ASSERT_TRUE(saved) << saved.reason;
  EXPECT_FALSE(save.active());
  EXPECT_EQ(read_text(file), "one two");
  EXPECT_EQ(mode_of(file), 0600u);
  // A finish without a begin fails and touches nothing.
  SafeSave idle;
  EXPECT_EQ(idle.finish().failed, SaveResult::Failed::write);
  EXPECT_EQ(read_text(file), "one two");
}

}  // namespace
}  // namespace korvo::platform
