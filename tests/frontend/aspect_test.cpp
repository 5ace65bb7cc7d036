// The picture aspect followed frame by frame, with a port of the test's own.

#include "frontend/aspect.h"

#include <gtest/gtest.h>

#include "engine/system.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"

namespace vantrel::frontend {
namespace {

// What the test port's hooks saw and say.
struct PortLog {
  std::vector<float> set_aspect;
  int applied = 0;
  bool allowed = true;
};
// The hooks take no context argument, so they reach the running test's log through this pointer.
// It is set only between SetUp and TearDown; a hook called outside an AspectTest would dereference
// null.
PortLog* port_log = nullptr;

float record_aspect(korvo::System&, float aspect) {
  port_log->set_aspect.push_back(aspect);
  // Handing the request back unchanged means the port accepts whatever the tracker asks for.
  return aspect;
}
bool allowed(korvo::System&) { return port_log->allowed; }
void apply(korvo::System&, Settings*) { ++port_log->applied; }

PortDescriptor test_port() {
  PortDescriptor port{};
  port.title = "Test";
  port.set_aspect = record_aspect;
  port.render_aspect = 1;
  // About 3.556, the ceiling that a window of 5.0 is cut down to in TargetAspect.
  port.max_aspect = 32.0f / 9.0f;
  port.widescreen_allowed = allowed;
  port.apply_settings = apply;
  return port;
}

class AspectTest : public testing::Test {
 protected:
  void SetUp() override { port_log = &log; }
  void TearDown() override { port_log = nullptr; }

  // Runs frames with the window at `window`; the render-aspect hook's calls
  // go to `rendered`.
  void frames(int count, float window, float fixed = 0) {
    // The tracker keeps its state between calls, so frames(15, w) followed by frames(1, w) is one
    // run of 16 frames.
    for (int i = 0; i < count; ++i) {
      tracker.frame(system, &port, settings, fixed, [&] { return window; }, [&](float a) { rendered.push_back(a); });
    }
  }

  PortLog log;
  korvo::System system;
  PortDescriptor port = test_port();
  Settings settings;
  AspectTracker tracker;
  std::vector<float> rendered;
};

TEST_F(AspectTest, ANewWindowShapeCommitsOnThe16thFrameThatSeesIt) {
  frames(15, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kFourThirds);
  EXPECT_TRUE(rendered.empty());
  frames(1, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kSixteenNinths);
  EXPECT_EQ(rendered, std::vector<float>({kSixteenNinths}));
  // The hook is called on each frame, not just at the commit: index 14 is the 15th frame, still
  // 4:3, and index 15 is the commit.
  ASSERT_EQ(log.set_aspect.size(), 16u);
  EXPECT_EQ(log.set_aspect[14], kFourThirds);
  EXPECT_EQ(log.set_aspect[15], kSixteenNinths);
  EXPECT_EQ(log.applied, 16);
  frames(30, kSixteenNinths + 0.004f);  // within 0.005 of the aspect in effect
  EXPECT_EQ(tracker.picture_aspect, kSixteenNinths);
  EXPECT_EQ(tracker.stable_frames, 0u);
}

TEST_F(AspectTest, AWanderingWindowNeverCommits) {
  // The window alternates between about 1.7778 and 1.7803. Each jump of 0.0025 restarts the count,
  // so 100 frames never hold 16 steady ones.
  for (int i = 0; i < 100; ++i) frames(1, kSixteenNinths + (i % 2 ? 0.0025f : 0.0f));
  EXPECT_EQ(tracker.picture_aspect, kFourThirds);
  // Steps of 0.0015 stay inside the band. The first frame still jumps 0.0025 from the last one
  // above, so the count starts afresh and needs all 16 frames. Either of the two values may be the
  // one committed, hence the tolerance.
  for (int i = 0; i < 16; ++i) frames(1, kSixteenNinths + (i % 2 ? 0.0015f : 0.0f));
  EXPECT_NEAR(tracker.picture_aspect, kSixteenNinths, 0.002f) << "inside the band it holds";
}

TEST_F(AspectTest, ThePortsSayTakesEffectOnTheFrameItChanges) {
  frames(16, kSixteenNinths);
  ASSERT_EQ(tracker.picture_aspect, kSixteenNinths);
  log.allowed = false;
  // One frame is enough here: the port's refusal does not wait out the 16 frames that a new window
  // shape needs.
  frames(1, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kFourThirds);
  EXPECT_EQ(log.set_aspect.back(), kFourThirds);
  frames(5, kSixteenNinths);
  log.allowed = true;
  frames(1, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kSixteenNinths);
  EXPECT_EQ(rendered, std::vector<float>({kSixteenNinths, kFourThirds, kSixteenNinths}));
}

TEST_F(AspectTest, TargetAspect) {
  const struct {
    const char* what;
    float window, fixed;
    const char* setting;  // "aspect"
    float want;
  } cases[] = {
      {"fixed 21:9 beats the window", kSixteenNinths, 21.0f / 9.0f, "expanded", 21.0f / 9.0f},
      {"clamped to the port's widest", 5.0f, 0, "expanded", 32.0f / 9.0f},
      {"no window size: 16:9", 0, 0, "expanded", kSixteenNinths},
      {"a tall window: 4:3", 1.0f, 0, "expanded", kFourThirds},
      {"original aspect chosen", kSixteenNinths, 0, "original", kFourThirds},
      {"4:3 chosen", kSixteenNinths, 21.0f / 9.0f, "4:3", kFourThirds},
  };
  for (const auto& c : cases) {
    // A fresh tracker is back at 4:3 with no frames counted, so a case cannot pass on the aspect
    // left by the one before.
    tracker = {};
    settings.set("aspect", c.setting);
    frames(16, c.window, c.fixed);
    EXPECT_EQ(tracker.picture_aspect, c.want) << c.what;
  }
}

TEST_F(AspectTest, APortWithoutHooksOrNoPort) {
  port.set_aspect = nullptr;
  // Twenty frames exceed the 16 a commit needs, so staying at 4:3 comes from the missing hook.
  // Settings are still applied on each frame.
  frames(20, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kFourThirds);
  EXPECT_EQ(log.applied, 20);
  tracker.frame(system, nullptr, settings, 0, {}, {});
  EXPECT_EQ(log.applied, 20);
  port = test_port();
  // A missing permission hook counts as permission, and a render_aspect of 0 keeps the render
  // callback silent although the aspect commits.
  port.widescreen_allowed = nullptr;
  port.render_aspect = 0;
  frames(16, kSixteenNinths);
  EXPECT_EQ(tracker.picture_aspect, kSixteenNinths);
  EXPECT_TRUE(rendered.empty());
}

TEST(WidescreenEnabled, FromTheSettings) {
  // port_log is null in this test, so it relies on widescreen_enabled not calling the port's
  // hooks.
  const PortDescriptor port = test_port();
  const struct {
    const char* aspect;  // null: absent
    const char* widescreen;
    bool want;
  } cases[] = {
      {nullptr, nullptr, true},       {"expanded", nullptr, true}, {"21:9", "false", true},
      {"4:3", nullptr, false},        {"original", "true", false}, {nullptr, "false", false},
      {"", "0", false},               {"", "yes", true},           {nullptr, "maybe", true},
      {nullptr, "", true},
  };
  // A named aspect decides alone: "21:9" wins over widescreen "false", and "original" over "true".
  // With no aspect set, "false" turns widescreen off while an unknown word such as "maybe" leaves
  // it on.
  for (const auto& c : cases) {
    Settings settings;
    if (c.aspect) settings.set("aspect", c.aspect);
    if (c.widescreen) settings.set("widescreen", c.widescreen);
    EXPECT_EQ(widescreen_enabled(&port, settings), c.want)
        << (c.aspect ? c.aspect : "-") << " " << (c.widescreen ? c.widescreen : "-");
  }
  PortDescriptor narrow = port;
  narrow.set_aspect = nullptr;
  EXPECT_FALSE(widescreen_enabled(&narrow, Settings{}));
  EXPECT_FALSE(widescreen_enabled(nullptr, Settings{}));
}

}  // namespace
}  // namespace vantrel::frontend
