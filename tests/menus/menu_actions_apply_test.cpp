// Applying the pending settings (saved, refused, a failed save retried) and
// going back one level from each place.
#include <filesystem>

#include "menu_input_support.h"

namespace vantrel::frontend::test {
namespace {

using korvo::test::read_text;

// Empty stdout, calls and message together show that apply() returns early when no edit is
// pending, so the host is not told to reload unchanged settings.
TEST_F(MenuTest, ApplyWithNothingPendingSaysAndCallsNothing) {
  make_menu();
  testing::internal::CaptureStdout();
  menu->apply();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(calls, "");
  EXPECT_EQ(menu->message, "");
  EXPECT_FALSE(menu->dirty);
}

// The edit goes in through act() and only waits in pending. The single "apply " in calls shows
// that setting a value does not reach the host by itself.
TEST_F(MenuTest, ApplyWritesTheFileSaysSoForTwoAndAHalfSecondsAndCallsTheHost) {
  make_menu();
  menu->act("set:fit=letterbox", nullptr);
  testing::internal::CaptureStdout();
  menu->act("apply", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "launcher: apply: Applied (" + path_to_utf8(folder / "settings.ini") + ")\n");
  EXPECT_EQ(menu->message, "Applied");
  // The deadline is counted from the fixture's now, so the test needs no real waiting.
  EXPECT_EQ(menu->message_until, now + 2500);
  EXPECT_EQ(calls, "apply ");
  EXPECT_FALSE(menu->pending.any());
  EXPECT_NE(read_text(folder / "settings.ini").find("fit = letterbox"), std::string::npos);
}

// One apply carries a value the file cannot hold and one it can, so the refusal has to be decided
// per key and not for the whole batch.
TEST_F(MenuTest, ARefusedEditStaysPendingAndIsNamed) {
  make_menu();
  menu->pending.set("disc", "/discs/two\nlines.gdi");  // a line break the file cannot hold
  menu->pending.set("fit", "stretch");
  testing::internal::CaptureStdout();
  menu->apply();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(menu->message, "The settings file cannot hold disc");
  EXPECT_EQ(out,
            "launcher: apply: The settings file cannot hold disc (" + path_to_utf8(folder / "settings.ini") + ")\n");
  EXPECT_TRUE(menu->pending.has("disc"));
  EXPECT_TRUE(menu->pending.any()) << "Apply stays offered";
  EXPECT_EQ(settings.get("fit", ""), "stretch") << "the other edit went in";
  EXPECT_EQ(calls, "apply ") << "the host still gets what was stored";
}

// The second apply gets no new edit. The fps = 60 found in the file at the end therefore comes
// from the first, failed one, which pending.any() kept on offer.
TEST_F(MenuTest, AFailedSaveStaysOwedAndTheNextApplySavesIt) {
  make_menu();
  // The safe save writes beside the file first; a folder there stops it.
  std::filesystem::create_directory(folder / "settings.ini.tmp");
  menu->act("set:fps=60", nullptr);
  testing::internal::CaptureStdout();
  menu->apply();
  // The text is dropped here, but the capture must still be ended: googletest allows only one
  // stdout capture at a time, and another starts below.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(menu->message, "Could not write the settings file");
  EXPECT_TRUE(menu->pending.any());
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
  EXPECT_EQ(calls, "apply ");

  std::filesystem::remove(folder / "settings.ini.tmp");
  // With the clock moved on, a deadline of 2500 ms from the first apply would now lie only 1500 ms
  // ahead, so the check below can tell the two apart.
  now += 1000;
  testing::internal::CaptureStdout();
  menu->act("apply", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(menu->message, "Applied");
  EXPECT_EQ(menu->message_until, now + 2500) << "a later apply restarts the time";
  EXPECT_FALSE(menu->pending.any());
  EXPECT_NE(read_text(folder / "settings.ini").find("fps = 60"), std::string::npos);
}

// The first six fields set up the menu before back(). profile_open counts from 1, with 0 for no
// open editor: closing editor 1 asks for focus on c-edit-0.
struct BackCase {
  int mode;
  bool panel, modal, confirm;
  int tab, profile_open;
  const char* state;  // panel, modal, profile editor, focus request, focused element, hooks
};

// The rows fix the order: a modal closes first, then the profile editor on tab 1, then the panel.
// On tab 2 profile_open is left alone and the panel closes. On the bare page the focus moves to
// l-quit, and in mode 1 the panel stays open and the host's close hook is called.
TEST_F(MenuTest, BackLeavesOneLevelAtATime) {
  const BackCase cases[] = {
      {0, true, true, true, 0, 0, "panel modal- profile0 request=p-quit focused=document calls="},
      {0, true, true, false, 0, 0, "panel modal- profile0 request=l-start focused=document calls="},
      {0, false, true, true, 0, 0, "page modal- profile0 request=l-start focused=document calls="},
      {0, true, false, false, 1, 1, "panel modal- profile0 request=c-edit-0 focused=document calls="},
      {0, true, false, false, 2, 1, "page modal- profile1 request=l-start focused=document calls="},
      {0, false, false, false, 0, 0, "page modal- profile0 request= focused=l-quit calls="},
      {1, true, false, false, 0, 0, "panel modal- profile0 request= focused=document calls=close "},
  };
  for (const BackCase& c : cases) {
    make_menu(c.mode);
    menu->panel_open = c.panel;
    menu->modal_open = c.modal;
    menu->modal.confirm = c.confirm;
    menu->tab = c.tab;
    menu->profile_open = c.profile_open;
    // Drops anything recorded before back(), including by the previous row, so the string holds
    // this step's hooks alone.
    calls.clear();
    menu->back();
    const std::string state = std::string(menu->panel_open ? "panel" : "page") +
                              (menu->modal_open ? " modal+" : " modal-") + " profile" +
                              std::to_string(menu->profile_open) + " request=" + menu->focus_request +
                              " focused=" + focused() + " calls=" + calls;
    // A failure prints the row's inputs as digits, 011100 for the first row.
    EXPECT_EQ(state, c.state) << c.mode << c.panel << c.modal << c.confirm << c.tab << c.profile_open;
  }
}

}  // namespace
}  // namespace vantrel::frontend::test
