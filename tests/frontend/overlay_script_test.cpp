// The overlay's script: its text, and its runner against a fake set of
// documents with a clock the test sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/overlay_script.h"

namespace vantrel::frontend {
namespace {

// Only a leading field that starts with @ can set the frame; a later one, as in esc,@5, is an
// ordinary step. Digits are read up to the first other character, so @12x gives 12, and a number
// too large for 64 bits ends at UINT64_MAX. Empty fields vanish, while a lone @ is kept as a step.
TEST(OverlayScriptText, StepsAndTheStartFrame) {
  const struct {
    const char* text;
    uint64_t start;
    std::vector<std::string> steps;
  } cases[] = {
      {"@300,esc,wait,shot:a.png,esc", 300, {"esc", "wait", "shot:a.png", "esc"}},
      {",,esc,,", 0, {"esc"}},
      {"@300", 300, {}},
      {"@", 0, {"@"}},
      {"@-5,esc", 0, {"esc"}},  // a sign is no digit
      {"@ 7,esc", 0, {"esc"}},  // nor is a space
      {"@12x,esc", 12, {"esc"}},
      {"@99999999999999999999999,esc", UINT64_MAX, {"esc"}},
      {"esc,@5", 0, {"esc", "@5"}},
      {" esc", 0, {" esc"}},  // no trimming
  };
  for (const auto& c : cases) {
    const OverlayScript script = parse_overlay_script(c.text);
    EXPECT_EQ(script.start_frame, c.start) << c.text;
    EXPECT_EQ(script.steps, c.steps) << c.text;
  }
}

// Documents with a menu, an editor and a laid-out picture: 640x480 image
// shown at (100, 0) as 1280x960 window pixels, two pixels a point, the
// context 4 pixels into the image.
class FakeDocuments final : public ScriptTarget {
 public:
  // An image pixel is 1280 / 640 = 2 window pixels, and two window pixels make one point, so a
  // distance in image pixels is the same number in points. Only the offsets differ: image x
  // becomes (100 + (x + 4) * 2) / 2.
  FakeDocuments() {
    layout_.image_width = 640;
    layout_.image_height = 480;
    layout_.crop_x = 4;
    layout_.picture_x = 100;
    layout_.picture_width = 1280;
    layout_.picture_height = 960;
    // Left, top, width and height, hence the centre (10 + 100 / 2, 20 + 40 / 2) = (60, 40).
    boxes["start"] = {10, 20, 100, 40};
  }
  bool overlay_open() const override { return open; }
  bool screenshot_pending() const override { return shot_pending; }
  bool menu_state(std::string& screen, std::string& focus) const override {
    screen = "settings/video";
    focus = "apply";
    return true;
  }
  bool editor_shown() const override { return editor; }
  void select(const std::string& id, const std::string& value) override { selected.push_back(id + "=" + value); }
  // Returns false for an unknown id and leaves box as it was, which is how a click on nowhere
  // finds no target.
  bool element_box(const std::string& id, ElementBox& box) const override {
    auto found = boxes.find(id);
    if (found == boxes.end()) return false;
    box = found->second;
    return true;
  }
  const OverlayLayout& layout() const override { return layout_; }
  uint32_t window_id() const override { return 7; }
  float pixel_density() const override { return 2; }
  // Stays pending until the test clears the flag, as nothing here writes a picture. That lets a
  // test hold the script back for as long as it likes.
  void request_screenshot(const std::string& path) override {
    shot_pending = true;
    shots.push_back(path);
  }
  // Events are only recorded and have no effect on the fake: an esc step does not close it, so
  // each test sets open by hand.
  void push(const SDL_Event& event) override { pushed.push_back(event); }
  void close() override {
    open = false;
    ++closes;
  }

  bool open = true, editor = false, shot_pending = false;
  int closes = 0;
  std::map<std::string, ElementBox> boxes;
  std::vector<std::string> selected, shots;
  std::vector<SDL_Event> pushed;
  OverlayLayout layout_;
};

// A script already under way whose first step is due at now. The default matches the 1000 that the
// tests pass as their first clock value.
OverlayScript running(const char* text, uint64_t now = 1000) {
  OverlayScript script = parse_overlay_script(text);
  script.running = true;
  script.next_step_ms = now;
  return script;
}

// A pushed event in short: its type and what matters of it.
std::string describe(const SDL_Event& e) {
  // Numbers are printed with %g, so 114.0 reads as 114 in the expected strings. The window id
  // appears for motion events only.
  char text[96];
  switch (e.type) {
    case SDL_EVENT_MOUSE_MOTION:
      std::snprintf(text, sizeof text, "motion %u %g,%g", e.motion.windowID, e.motion.x, e.motion.y);
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      std::snprintf(text, sizeof text, "button %d %s", e.button.button, e.button.down ? "down" : "up");
      break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      std::snprintf(text, sizeof text, "key %s %s", SDL_GetKeyName(e.key.key), e.key.down ? "down" : "up");
      break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      std::snprintf(text, sizeof text, "pad %d %s", e.gbutton.button, e.gbutton.down ? "down" : "up");
      break;
    default:
      std::snprintf(text, sizeof text, "type %u", e.type);
  }
  return text;
}

std::vector<std::string> pushed(const FakeDocuments& documents) {
  std::vector<std::string> out;
  for (const SDL_Event& event : documents.pushed) out.push_back(describe(event));
  return out;
}

// Each row runs one step against fresh documents. A step that cannot be carried out, for a closed
// overlay, an unknown element or a malformed argument, pushes nothing but is still used up. Keys
// are the exception to the open check: esc is sent to a closed overlay as well.
TEST(OverlayScriptRunner, EachStepDoesWhatItSays) {
  const struct {
    const char* step;
    bool open, editor;
    std::vector<std::string> events;
    std::vector<std::string> selected;
    // Expected standard output, or null where the row leaves it unchecked. A closed overlay shows
    // as dashes for screen and focus.
    const char* log;
  } cases[] = {
      {"esc", false, false, {"key Escape down", "key Escape up"}, {}, "overlay: script esc (screen -, focus -)\n"},
      {"pad:a", true, false, {"pad 0 down", "pad 0 up"}, {},
       "overlay: script pad:a (screen settings/video, focus apply)\n"},
      {"wait", true, false, {}, {}, "overlay: script wait (screen settings/video, focus apply)\n"},
      // The centre (60, 40) of the box, 4 pixels into the image, to window points.
      {"click:start", true, false, {"motion 7 114,40", "button 1 down", "button 1 up"}, {}, nullptr},
      {"click:start", false, false, {}, {}, "overlay: script click:start (screen -, focus -)\n"},
      {"click:nowhere", true, false, {}, {}, nullptr},
      // 20 pixels into the box, then moved by (5, -10) image pixels.
      {"drag:start:5:-10", true, false, {"motion 7 84,40", "button 1 down", "motion 7 89,30", "button 1 up"}, {},
       nullptr},
      {"drag:start:5", true, false, {"motion 7 84,40", "button 1 down", "motion 7 89,40", "button 1 up"}, {},
       nullptr},
      {"drag:start:x:4", true, false, {"motion 7 84,40", "button 1 down", "motion 7 84,40", "button 1 up"}, {},
       nullptr},
      {"drag:start", true, false, {}, {}, nullptr},
      {"drag:start:nan:0", true, false, {}, {}, nullptr},
      {"drag:start:0:inf", true, false, {}, {}, nullptr},
      {"drag:start:1e30:0", true, false, {}, {}, nullptr},
      {"drag:start:0:1e999", true, false, {}, {}, nullptr},
      {"select:sel-0:center", true, true, {}, {"sel-0=center"}, nullptr},
      {"select:sel-0:", true, true, {}, {"sel-0="}, nullptr},
      {"select:sel-0:center", true, false, {}, {}, nullptr},  // the menu, not the editor
      {"select:sel-0:center", false, true, {}, {}, nullptr},
      {"select:sel-0", true, true, {}, {}, nullptr},
  };
  // In the drag rows the press lands at ((10 + 20 + 4) * 2 + 100) / 2 = 84, and the release 5
  // further at 89. A missing second offset counts as 0. With x as the first offset neither is
  // applied, so the 4 is not used. Offsets that are not finite or far too large cancel the whole
  // drag, so no button is left pressed.
  for (const auto& c : cases) {
    FakeDocuments documents;
    documents.open = c.open;
    documents.editor = c.editor;
    OverlayScript script = running(c.step);
    testing::internal::CaptureStdout();
    run_script_step(script, 1000, documents);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pushed(documents), c.events) << c.step;
    EXPECT_EQ(documents.selected, c.selected) << c.step;
    if (c.log) {
      EXPECT_EQ(log, c.log) << c.step;
    }
    // Holds for the rows without effect too: a step that fails must not be tried again, or the
    // script would never end.
    EXPECT_FALSE(script.steps_left()) << c.step;
  }
}

TEST(OverlayScriptRunner, ClickBeforeTheFirstLayoutDoesNothing) {
  FakeDocuments documents;
  // The element's box is still known, but with an image and picture of size zero there is no scale
  // to turn its centre into a window point.
  documents.layout_ = {};
  OverlayScript script = running("click:start");
  testing::internal::CaptureStdout();
  run_script_step(script, 1000, documents);
  // Ends the capture. GoogleTest allows one capture of a stream at a time, so it has to be closed
  // even where the text is not used.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(documents.pushed.empty());
}

TEST(OverlayScriptRunner, FarPointsAreClampedToAMillion) {
  FakeDocuments documents;
  // The centre would land near (64 / 640) * 1e30 / 2 = 5e28 points, far beyond the limit.
  documents.layout_.picture_width = 1e30f;
  OverlayScript script = running("click:start");
  testing::internal::CaptureStdout();
  run_script_step(script, 1000, documents);
  testing::internal::GetCapturedStdout();
  // Stops here if nothing was pushed, since the next line reads the first event.
  ASSERT_FALSE(documents.pushed.empty());
  EXPECT_EQ(documents.pushed[0].motion.x, 1e6f);
}

TEST(OverlayScriptRunner, AnUnknownStepIsReportedAndDropped) {
  FakeDocuments documents;
  OverlayScript script = running("f9,esc");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_script_step(script, 1000, documents);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "overlay: unknown script step f9\n");
  // 150 ms later the next step is due. The unknown one used up its turn without stopping the
  // script, so esc still runs.
  run_script_step(script, 1150, documents);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pushed(documents), (std::vector<std::string>{"key Escape down", "key Escape up"}));
}

// Steps are 150 ms apart, and a wait step simply uses up one such turn. After a screenshot step
// the script also stays put until the picture has been written, however long that takes.
TEST(OverlayScriptRunner, StepsWaitTheirTurnAndForTheScreenshot) {
  FakeDocuments documents;
  OverlayScript script = running("esc,wait,shot:a.png,esc");
  script.running = false;
  testing::internal::CaptureStdout();
  run_script_step(script, 1000, documents);  // not started
  EXPECT_EQ(script.next, 0u);
  script.running = true;
  const struct {
    uint64_t now;
    size_t next;  // steps taken after the call
  } turns[] = {{1000, 1}, {1100, 1}, {1149, 1}, {1150, 2}, {1300, 3}, {1450, 3}, {1500, 3}, {1600, 4}};
  for (const auto& t : turns) {
    if (t.now == 1600) documents.shot_pending = false;  // the composite wrote it
    run_script_step(script, t.now, documents);
    EXPECT_EQ(script.next, t.next) << t.now;
  }
  EXPECT_EQ(documents.shots, std::vector<std::string>{"a.png"});
  EXPECT_EQ(script.last_step_ms, 1600u);
  testing::internal::GetCapturedStdout();
}

TEST(OverlayScriptRunner, ClosesOnlyAnOverlayItLeftOpen) {
  FakeDocuments documents;
  OverlayScript script = running("f1");
  testing::internal::CaptureStdout();
  run_script_step(script, 1000, documents);
  // Exactly 5000 ms after the last step the overlay is still left open; one millisecond more and
  // the script closes it, so that the game goes on.
  run_script_step(script, 6000, documents);
  EXPECT_EQ(documents.closes, 0);
  run_script_step(script, 6001, documents);
  EXPECT_EQ(documents.closes, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "overlay: script f1 (screen settings/video, focus apply)\n"
            "overlay: script finished with the menu open; resuming\n");
  // Opened by hand afterwards: it stays.
  documents.open = true;
  // The script closes at most once. Long after its end, an overlay opened by the player is no
  // longer its concern.
  run_script_step(script, 20000, documents);
  EXPECT_EQ(documents.closes, 1);

  // A script that closed the overlay itself leaves one opened by hand later alone.
  FakeDocuments closed;
  // Set by hand because the fake does not react to the Escape key that the step pushes.
  closed.open = false;
  OverlayScript ends_closed = running("esc");
  testing::internal::CaptureStdout();
  run_script_step(ends_closed, 1000, closed);
  // This call finds the overlay closed with no steps left. At 7000 the 5000 ms are long over and
  // the overlay is open again, yet it must not be closed, since the script did not leave it open.
  run_script_step(ends_closed, 1150, closed);
  closed.open = true;
  run_script_step(ends_closed, 7000, closed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(closed.closes, 0);
}

}  // namespace
}  // namespace vantrel::frontend
