// The open-file dialog's answer: a usable image the settings file can keep
// becomes the saved disc at once; every other answer leaves the previous
// disc, its check and the file as they were and opens a modal saying why.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "menu_disc_support.h"

namespace vantrel::frontend::test {
namespace {

namespace fixture = korvo::gdrom::fixture;

// Only ever compared as text; no test makes a file at this path.
const std::string kPrevious = "/discs/previous.gdi";
// Starts with the full stop because it is joined directly to the reason the check gives.
const std::string kChooseOwn = ". Choose a .cue, .gdi or .chd dump of your own disc.";
const std::string kCannotKeep = "This path cannot be kept in the settings file";

// The disc as the settings file on disk gives it, read outside the project.
std::string saved_disc(const fs::path& file) {
  std::string output;
  // The reader runs as a process of its own, so it sees what reached the disk and not what
  // settings_ holds in memory. If it fails, the returned text names the file and equals no path a
  // test expects.
  if (fixture::run({KORVO_SYSTEM_PYTHON, KORVO_SETTING_READER, file.string(), "disc"}, &output) != 0)
    return "(no disc in " + file.string() + ")";
  return output;
}

// Shared steps for the tests below: keep_previous sets the state to be protected, choose gives the
// dialog's answer, and expect_refused checks that the state survived. They must run in that order,
// since expect_refused compares with the values keep_previous put in.
class ChooseDisc : public BareMenu {
 protected:
  // A saved disc whose check passed, as the launcher shows it before the dialog.
  void keep_previous() {
    ASSERT_TRUE(settings_.set("disc", kPrevious));
    // Saved as well as set, so that the file on disk also holds the previous disc and saved_disc
    // can show whether a refusal touched it.
    ASSERT_TRUE(settings_.save());
    menu_->disc_check.status = 1;
    menu_->disc_check.path = kPrevious;
    // choosing_disc and dirty start opposite to what each answer must leave behind, so the checks
    // on them cannot pass by themselves.
    menu_->choosing_disc = true;
    menu_->dirty = false;
  }
  // choose_disc with what it prints on standard output.
  std::string choose(const std::string& path) {
    // GoogleTest allows one capture of standard output at a time, so it is begun and ended around
    // this single call.
    testing::internal::CaptureStdout();
    menu_->choose_disc(path);
    return testing::internal::GetCapturedStdout();
  }
  // Covers the printed line, the modal and the state in memory. The file on disk is left to the
  // callers, because in one test there is a directory in its place that cannot be read as
  // settings.
  void expect_refused(const std::string& printed, const std::string& title) {
    EXPECT_EQ(printed, "launcher: disc refused: " + title + "\n");
    EXPECT_TRUE(menu_->modal_open);
    EXPECT_EQ(menu_->modal.title, title);
    EXPECT_FALSE(menu_->modal.confirm);
    EXPECT_EQ(menu_->focus_request, "modal-ok");
    EXPECT_EQ(menu_->disc_check.status, 1);
    EXPECT_EQ(menu_->disc_check.path, kPrevious);
    EXPECT_EQ(settings_.get("disc", ""), kPrevious);
    EXPECT_FALSE(menu_->choosing_disc);
    EXPECT_TRUE(menu_->dirty);
  }
};

TEST_F(ChooseDisc, CancellingOnlyEndsTheWait) {
  keep_previous();
  // An empty path is the dialog's answer when nothing was chosen. It prints nothing and opens no
  // modal, but sets dirty because the end of the wait has to show.
  EXPECT_EQ(choose(""), "");
  EXPECT_FALSE(menu_->choosing_disc);
  EXPECT_TRUE(menu_->dirty);
  EXPECT_FALSE(menu_->modal_open);
  EXPECT_EQ(menu_->focus_request, "");
  EXPECT_EQ(menu_->disc_check.path, kPrevious);
  EXPECT_EQ(saved_disc(settings_file_), kPrevious);
}

TEST_F(ChooseDisc, EachOutcomeOfTheCheck) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  // Blanks, an ampersand and a non-ASCII letter in the folder's name.
  const fs::path folder = dir_ / "Skimrace & co \xC3\xA9";
  const TestCd cd = make_cd(folder, true);
  const TestCd bootless = make_cd(dir_ / "bootless", false);
  ASSERT_EQ(cd.digest.size(), 40u);
  // The "other release" row expects the same digest in capitals. With digits alone the two would
  // be equal and the disc accepted.
  ASSERT_NE(upper(cd.digest), cd.digest) << "the digest needs a letter to tell the cases apart";
  fs::create_directories(dir_ / "folder.gdi");
  // Opening a pipe that has no writer blocks, so the image must be turned down by its file type
  // before anything tries to read it.
  ASSERT_EQ(mkfifo((dir_ / "pipe.gdi").c_str(), 0600), 0);
  // The file exists, so this row is refused for its extension and not because it is missing.
  fixture::write_text(dir_ / "disc.img", "not a sheet\n");

  struct Case {
    const char* name;
    fs::path image;
    bool config_loaded;
    std::string expected;
    int status;                       // of an accepted image
    std::string title, text, detail;  // of a refused one
  };
  // Status 1 means the digest matched, 2 that there was nothing to compare with, and 0 marks a
  // refused row here. "no configuration" has a digest that could not match, which shows that it is
  // ignored until a configuration is loaded. The modal's detail is markup, so an expected digest
  // of <b>& must appear in it escaped.
  std::vector<Case> cases = {
      {"verified cue", cd.cue, true, cd.digest, 1, "", "", ""},
      {"verified gdi", cd.gdi, true, cd.digest, 1, "", "", ""},
      {"no expected digest", cd.cue, true, "", 2, "", "", ""},
      {"no configuration", cd.cue, false, cd.digest + "0", 2, "", "", ""},
      {"other release", cd.cue, true, upper(cd.digest), 0, "Wrong release or revision",
       "disc.cue is a different release or revision of Skimrace. This port is built for one exact version and "
       "cannot run another.",
       "disc&#160;&#160;" + cd.digest + "<br/>expected&#160;&#160;" + upper(cd.digest)},
      {"digest written as markup", cd.gdi, true, "<b>&", 0, "Wrong release or revision",
       "disc.gdi is a different release or revision of Skimrace. This port is built for one exact version and "
       "cannot run another.",
       "disc&#160;&#160;" + cd.digest + "<br/>expected&#160;&#160;&lt;b&gt;&amp;"},
      {"no boot file", bootless.cue, true, cd.digest, 0, "Cannot read this image",
       "disc.cue: no boot file in the image's filesystem" + kChooseOwn, ""},
      {"missing", dir_ / "missing.gdi", true, cd.digest, 0, "Cannot read this image",
       "missing.gdi: file not found" + kChooseOwn, ""},
      {"folder", dir_ / "folder.gdi", true, cd.digest, 0, "Cannot read this image",
       "folder.gdi: file not found" + kChooseOwn, ""},
      {"pipe", dir_ / "pipe.gdi", true, cd.digest, 0, "Cannot read this image", "pipe.gdi: file not found" + kChooseOwn,
       ""},
      {"unknown kind", dir_ / "disc.img", true, cd.digest, 0, "Cannot read this image",
       "disc.img: unsupported disc image type: .img" + kChooseOwn, ""},
  };
  // The chd path is empty when no such image was made, and the row is then left out rather than
  // failed.
  if (!cd.chd.empty()) cases.push_back({"verified chd", cd.chd, true, cd.digest, 1, "", "", ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu_ = make_menu();
    // Puts the previous disc back in memory and on disk, as an accepted row before this one has
    // replaced it in both.
    keep_previous();
    menu_->config_loaded = c.config_loaded;
    menu_->game_config.title = "Skimrace";
    menu_->game_config.sha1_1st_read = c.expected;
    const std::string path = c.image.string();
    const std::string printed = choose(path);
    if (c.status != 0) {
      EXPECT_EQ(printed, "launcher: disc loaded: " + path + "\n");
      EXPECT_FALSE(menu_->modal_open);
      EXPECT_EQ(menu_->focus_request, "l-start");
      EXPECT_EQ(menu_->disc_check.status, c.status);
      EXPECT_EQ(menu_->disc_check.path, path);
      // The digest is recorded in the status 2 rows too, where it was compared with nothing.
      EXPECT_EQ(menu_->disc_check.sha1, cd.digest);
      EXPECT_EQ(settings_.get("disc", ""), path);
      EXPECT_EQ(saved_disc(settings_file_), path);
      EXPECT_FALSE(menu_->choosing_disc);
      EXPECT_TRUE(menu_->dirty);
    } else {
      expect_refused(printed, c.title);
      EXPECT_EQ(menu_->modal.text, c.text);
      EXPECT_EQ(menu_->modal.detail, c.detail);
      EXPECT_EQ(saved_disc(settings_file_), kPrevious);
    }
  }
}

// A usable image whose path holds a line break: stored, it would come back
// as another path, or as none.
TEST_F(ChooseDisc, APathTheSettingsFileCannotHoldIsRefused) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  const TestCd in_odd_folder = make_cd(dir_ / "new\nline", true);
  const TestCd plain = make_cd(dir_ / "plain", true);
  // Copied into the same folder because the sheet names its image without a path and finds it
  // beside itself.
  fs::copy_file(plain.cue, dir_ / "plain" / "disc\r.cue");
  struct Case {
    fs::path image;
    std::string name;
  };
  // The modal names the file without its folder: in the first row the break is in the folder and
  // the name shown is plain disc.cue, in the second the break shows up in the name itself.
  for (const Case& c : {Case{in_odd_folder.cue, "disc.cue"}, Case{dir_ / "plain" / "disc\r.cue", "disc\r.cue"}}) {
    SCOPED_TRACE(c.name);
    // No digest is given, so a readable image yields 2. The refusal that follows can then come
    // only from the path.
    ASSERT_EQ(probe_disc_image(c.image.string(), "").status, 2) << "the image itself is usable";
    menu_ = make_menu();
    keep_previous();
    // One digest serves both rows; an image that did not match it would be refused under the title
    // for a wrong release instead.
    expect_digest(plain.digest);
    expect_refused(choose(c.image.string()), kCannotKeep);
    EXPECT_EQ(menu_->modal.text, c.name +
                                     ": its path holds a line break, which the settings file cannot keep. Rename "
                                     "the file or its folder and choose it again.");
    EXPECT_EQ(menu_->modal.detail, "");
    EXPECT_EQ(saved_disc(settings_file_), kPrevious);
  }
}

// The disc would be forgotten at the next start while the launcher offered
// to start it now: it is refused like a path the file cannot hold.
TEST_F(ChooseDisc, ASettingsFileThatCannotBeWrittenKeepsThePreviousDisc) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  const TestCd cd = make_cd(dir_ / "discs", true);
  keep_previous();
  // A directory that is not empty can be neither opened for writing nor replaced by a rename.
  // Unlike missing write permission, this also stops a test run as root. The file has to go first,
  // as no directory can be made over it.
  fs::remove(settings_file_);
  fs::create_directories(settings_file_ / "in the way");
  expect_digest(cd.digest);
  testing::internal::CaptureStderr();
  const std::string printed = choose(cd.cue.string());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: could not write " + settings_file_.string() + "\n");
  // The new disc must also be gone from memory: expect_refused finds the previous one in settings_
  // although the save failed after the image itself had passed.
  expect_refused(printed, kCannotKeep);
  EXPECT_EQ(menu_->modal.text, "The settings file " + settings_file_.string() +
                                   " could not be written, so disc.cue would not be remembered. Check that its "
                                   "folder can be written and choose the disc again.");
  EXPECT_TRUE(fs::is_directory(settings_file_));
}

}  // namespace
}  // namespace vantrel::frontend::test
