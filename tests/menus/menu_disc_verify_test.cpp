// The check of the saved disc: started in a task of its own, collected by
// the update that finds it finished, settled at once by finish_verify, and
// never collected over a disc chosen meanwhile or after the menu is gone.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "menu_disc_support.h"

namespace vantrel::frontend::test {
namespace {

namespace fixture = korvo::gdrom::fixture;

// Updates until the task is collected, at most for a minute.
void update_until_collected(MenuUi& menu) {
  for (int i = 0; i < 6000 && menu.verifying; ++i) {
    menu.update();
    if (menu.verifying) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DiscCheck check_of(int status, const std::string& path) {
  DiscCheck check;
  check.status = status;
  check.path = path;
  return check;
}

// A task the test finishes itself: it stands for a check that is still
// running, and `finished` is set just before its result is.
class HeldCheck {
 public:
  explicit HeldCheck(MenuUi& menu) {
    menu.verifying = true;
    menu.verify_task = promise_.get_future();
  }
  ~HeldCheck() {
    if (thread_.joinable()) thread_.join();
  }
  void finish(DiscCheck result) { promise_.set_value(std::move(result)); }
  // Finishes it from another thread a little later.
  void finish_later(DiscCheck result) {
    thread_ = std::thread([this, result] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      finished = true;
      promise_.set_value(result);
    });
  }
  std::atomic<bool> finished{false};

 private:
  std::promise<DiscCheck> promise_;
  std::thread thread_;
};

using StartVerify = BareMenu;

TEST_F(StartVerify, WithoutASavedDiscNothingIsChecked) {
  for (bool now : {false, true}) {
    menu_->disc_check = check_of(3, "/discs/old.gdi");
    menu_->verifying = true;
    menu_->start_verify(now);
    EXPECT_EQ(menu_->disc_check.status, 0) << now;
    EXPECT_EQ(menu_->disc_check.path, "") << now;
    EXPECT_FALSE(menu_->verifying) << now;
    EXPECT_FALSE(menu_->verify_task.valid()) << now;
  }
}

// The saved disc, not a pending edit, against the configuration's digest
// only when the configuration loaded.
TEST_F(StartVerify, TheBackgroundResultIsCollectedByUpdate) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  const TestCd cd = make_cd(dir_.path(), true);
  ASSERT_EQ(cd.digest.size(), 40u);
  struct Case {
    const char* name;
    bool config_loaded;
    std::string expected;
    int status;
  };
  const Case cases[] = {
      {"verified", true, cd.digest, 1},
      {"no expected digest", true, "", 2},
      {"no configuration", false, std::string(40, '0'), 2},
      {"other release", true, upper(cd.digest), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu_ = make_menu();
    ASSERT_TRUE(settings_.set("disc", cd.cue.string()));
    menu_->pending.set("disc", (dir_ / "elsewhere.gdi").string());
    menu_->config_loaded = c.config_loaded;
    menu_->game_config.sha1_1st_read = c.expected;
    menu_->start_verify(false);
    EXPECT_TRUE(menu_->verifying);
    EXPECT_TRUE(menu_->verify_task.valid());
    menu_->dirty = false;
    menu_->redraw = false;
    update_until_collected(*menu_);
    ASSERT_FALSE(menu_->verifying);
    EXPECT_TRUE(menu_->redraw) << "collecting rebuilds the page";
    EXPECT_EQ(menu_->disc_check.status, c.status);
    EXPECT_EQ(menu_->disc_check.path, cd.cue.string());
    EXPECT_EQ(menu_->disc_check.sha1, cd.digest);
    EXPECT_EQ(menu_->disc_check.expected, c.config_loaded ? c.expected : "");
  }
}

TEST_F(StartVerify, UpdateLeavesAnUnfinishedCheckAlone) {
  menu_->config_loaded = true;
  menu_->disc_check = check_of(2, "/discs/old.gdi");
  HeldCheck held(*menu_);
  for (int i = 0; i < 3; ++i) {
    menu_->dirty = false;
    menu_->redraw = false;
    menu_->update();
    EXPECT_TRUE(menu_->verifying);
    EXPECT_FALSE(menu_->redraw);
    EXPECT_EQ(menu_->disc_check.path, "/discs/old.gdi");
  }
  EXPECT_NE(menu_->build_launcher_page().find(R"(<div id="l-disc" class="">Checking disc…</div>)"), std::string::npos);
  EXPECT_EQ(menu_->build_launcher_page().find("Start Game"), std::string::npos);

  held.finish(check_of(1, "/discs/new.gdi"));
  menu_->update();
  EXPECT_FALSE(menu_->verifying);
  EXPECT_TRUE(menu_->redraw);
  EXPECT_EQ(menu_->disc_check.path, "/discs/new.gdi");
  EXPECT_NE(menu_->build_launcher_page().find(R"(<div id="l-disc" class="ok">✓  new.gdi  —  verified</div>)"),
            std::string::npos);
  EXPECT_NE(menu_->build_launcher_page().find("Start Game"), std::string::npos);
}

// The running task's result is dropped: the disc is checked again at once.
TEST_F(StartVerify, FinishVerifyWaitsAndChecksAgain) {
  ASSERT_TRUE(settings_.set("disc", (dir_ / "missing.gdi").string()));
  menu_->dirty = false;
  {
    HeldCheck held(*menu_);
    held.finish_later(check_of(1, "/discs/stale.gdi"));
    menu_->finish_verify();
    EXPECT_TRUE(held.finished);
  }
  EXPECT_FALSE(menu_->verifying);
  EXPECT_TRUE(menu_->dirty);
  EXPECT_EQ(menu_->disc_check.status, 5);
  EXPECT_EQ(menu_->disc_check.path, (dir_ / "missing.gdi").string());
  EXPECT_EQ(menu_->disc_check.message, "file not found");

  // Without a task it only checks.
  ASSERT_TRUE(settings_.set("disc", ""));
  menu_->finish_verify();
  EXPECT_EQ(menu_->disc_check.status, 0);
  EXPECT_FALSE(menu_->verifying);
}

TEST_F(StartVerify, ADiscChosenMeanwhileIsNeverOverwritten) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  const TestCd cd = make_cd(dir_.path(), true);
  HeldCheck held(*menu_);
  testing::internal::CaptureStdout();
  menu_->choose_disc(cd.gdi.string());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(menu_->verifying);
  held.finish(check_of(5, "/discs/saved-before.gdi"));
  menu_->update();
  EXPECT_EQ(menu_->disc_check.status, 2);
  EXPECT_EQ(menu_->disc_check.path, cd.gdi.string());
}

// A pipe is refused without being opened; a track of 4 GB is read in the
// task, with the menu's updates going on meanwhile.
TEST_F(StartVerify, ImagesThatCouldBlockOrTakeLongDoNotHoldTheMenu) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.gdi").c_str(), 0600), 0);
  fixture::write_text(dir_ / "track.bin", "");
  fs::resize_file(dir_ / "track.bin", uintmax_t{4} << 30);
  fixture::write_text(dir_ / "big.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  struct Case {
    const char* name;
    int status;
  };
  for (const Case& c : {Case{"pipe.gdi", 5}, Case{"big.cue", 4}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(settings_.set("disc", (dir_ / c.name).string()));
    menu_->start_verify(false);
    EXPECT_TRUE(menu_->verifying);
    update_until_collected(*menu_);
    EXPECT_FALSE(menu_->verifying);
    EXPECT_EQ(menu_->disc_check.status, c.status);
  }

  testing::internal::CaptureStdout();
  menu_->choose_disc((dir_ / "pipe.gdi").string());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "launcher: disc refused: Cannot read this image\n");
  EXPECT_EQ(menu_->modal.text, "pipe.gdi: file not found. Choose a .cue, .gdi or .chd dump of your own disc.");
}

TEST_F(StartVerify, TheMenuWaitsForARunningCheckWhenItGoes) {
  {
    HeldCheck held(*menu_);
    held.finish_later(check_of(1, "/discs/late.gdi"));
    menu_.reset();
    EXPECT_TRUE(held.finished);
  }
  // A real task, working on its own copies while the menu and its settings
  // path go away under it.
  fixture::write_text(dir_ / "track.bin", "");
  fs::resize_file(dir_ / "track.bin", uintmax_t{4} << 30);
  fixture::write_text(dir_ / "big.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  menu_ = make_menu();
  ASSERT_TRUE(settings_.set("disc", (dir_ / "big.cue").string()));
  menu_->start_verify(false);
  EXPECT_TRUE(menu_->verifying);
  menu_.reset();
}

}  // namespace
}  // namespace vantrel::frontend::test
