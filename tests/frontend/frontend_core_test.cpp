// The frontend's work at the host's calling points, with a port of the
// test's own.

#include "frontend/frontend_core.h"

#include <gtest/gtest.h>

#include <map>

#include "display_list_builder.h"
#include "engine/system.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

using korvo::test::TempFolder;

// Accepts each aspect as asked. Having this hook at all is what makes the port capable of a wide
// picture.
float no_change(korvo::System&, float aspect) { return aspect; }

PortDescriptor test_port() {
  PortDescriptor port{};
  port.id = "test";
  port.title = "Test";
  port.set_aspect = no_change;
  port.max_aspect = 32.0f / 9.0f;
  port.hud_fix = {1, 2, 1000.0f, 600.0f, 1, 0.6f};
  return port;
}

// Documents that never draw anything.
class QuietUi final : public OverlayUi {
 public:
  // Reports success, so when the overlay fails to start in the last test, the cause is the thread
  // and not the documents.
  bool init(OverlayControl&) override { return true; }
  bool has_editor() const override { return true; }
  void open_menu() override {}
  void open_editor(bool) override {}
  bool handle(const SDL_Event&, bool) override { return false; }
  void layout(const DrawMode&) override {}
  bool update(bool) override { return false; }
  void render(OverlayImage&) override {}
  void run_script_step(OverlayScript&, uint64_t) override {}
};

struct CoreTest : testing::Test {
  TempFolder dir;
  std::map<std::string, std::string> env;
  PortDescriptor port = test_port();
  Settings settings;
  // Declared after env, settings and port because members are built in that order and the core is
  // handed all three. The lookup reads env when it is called, so a test can fill the map after
  // construction; a name that is absent gives null.
  FrontendCore core{settings, &port, [this](const char* name) -> const char* {
                      auto it = env.find(name);
                      return it == env.end() ? nullptr : it->second.c_str();
                    }};
  korvo::System system;

  // Ties the settings to a file in the temporary folder, the one that stop saves to. Its existence
  // afterwards shows whether a save took place.
  void SetUp() override { settings.load(dir / "settings.ini"); }

  // A list with one HUD sprite (a near piece at 10..50) and one bilinear
  // texel-for-pixel quad.
  test::ListBuilder frame() {
    test::ListBuilder b;
    // Added first, so vertices[0] is this sprite's top left corner, and its x of 10 shows in the
    // tests whether the HUD pass moved it.
    b.rect(10, 10, 50, 30, 2000);
    // The quad covers 64 by 32 pixels. The size codes in tsp say the same of the texture: 8 << 3 =
    // 64 texels across and 8 << 2 = 32 down, with bit 13 choosing bilinear filtering. That match
    // is what the sharp pass counts.
    b.rect(100, 100, 164, 132, 3, test::kPcwSprite | test::kPcwTextured, 0, korvo::pvr::kListOpaque, 0, 0, 1, 1,
           1u << 13 | 3u << 3 | 2u);
    return b;
  }
};

TEST_F(CoreTest, AFourThirdsPictureWithTheEditorOpenPublishesButMovesNothing) {
  core.start(system);
  // Snapshots are published only on request, so this has to come before the display list is handed
  // over.
  core.overlay_config().want_snapshot(true);
  test::ListBuilder b = frame();
  core.on_display_list(b.dl);
  EXPECT_EQ(b.dl.vertices[0].x, 10);
  EXPECT_EQ(core.hud_fix_count, 0u);
  EXPECT_EQ(core.sharp_2d_count, 1u);
  hud::Snapshot snapshot;
  ASSERT_TRUE(core.overlay_config().take_snapshot(snapshot));
  EXPECT_EQ(snapshot.serial, 1u);
  EXPECT_EQ(snapshot.aspect, kFourThirds);
  ASSERT_EQ(snapshot.boxes.size(), 2u);  // the far quad as a candidate, then the element
  EXPECT_EQ(snapshot.boxes[0].in_hud, 0);

  // The editor cycles the element from the snapshot; the task runs on the
  // game thread and the next snapshot shows the player's entry.
  core.overlay_config().edit_box(snapshot.boxes[1], hud::Edit::cycle);
  EXPECT_EQ(core.hud.message, "element set to center");
  // The passes change vertices in place, so each frame gets a newly built list instead of the one
  // already processed.
  test::ListBuilder next = frame();
  core.on_display_list(next.dl);
  ASSERT_TRUE(core.overlay_config().take_snapshot(snapshot));
  EXPECT_EQ(snapshot.serial, 2u);
  EXPECT_EQ(snapshot.player_overrides, 1u);
  EXPECT_EQ(snapshot.unsaved, 1);
  EXPECT_EQ(snapshot.message, "element set to center");
  EXPECT_EQ(snapshot.boxes.at(1).override_index, 0);
}

TEST_F(CoreTest, AWidePictureIsCorrectedWithoutSnapshots) {
  // Set directly, which spares the test the 16 frames the tracker would need to commit a new
  // window shape.
  core.aspect.picture_aspect = kSixteenNinths;
  core.start(system);
  test::ListBuilder b = frame();
  core.on_display_list(b.dl);
  // The correction factor is (4/3) / (16/9) = 0.75, and the sprite keeps to the left edge, so its
  // x goes from 10 to 10 x 0.75 = 7.5.
  EXPECT_FLOAT_EQ(b.dl.vertices[0].x, 7.5f);
  EXPECT_EQ(core.hud_fix_count, 1u);
  hud::Snapshot snapshot;
  EXPECT_FALSE(core.overlay_config().take_snapshot(snapshot));
}

TEST_F(CoreTest, SwitchesFromTheEnvironmentAndTheSettings) {
  env["VANTREL_NO_HUD_FIX"] = "";
  env["VANTREL_NO_SHARP_2D"] = "1";
  settings.set("hud_layout", "center");
  // With a 4:3 picture the sprite would stay at 10 anyway; only a wide one shows that the switch
  // stopped the correction.
  core.aspect.picture_aspect = kSixteenNinths;
  // The switches are set after the core was constructed, so they take effect by being read here.
  core.start(system);
  EXPECT_FALSE(core.hud_fix);
  EXPECT_FALSE(core.sharp_2d);
  EXPECT_FALSE(core.layout_edges);
  test::ListBuilder b = frame();
  core.on_display_list(b.dl);
  EXPECT_EQ(b.dl.vertices[0].x, 10);
  EXPECT_EQ(core.sharp_2d_count, 0u);
}

TEST_F(CoreTest, WithoutAPortOnlyTheSharpPassRuns) {
  // With no port there is no title to print, so the start line shows "?", and the aspect is
  // reported as original.
  FrontendCore bare(settings, nullptr, [](const char*) -> const char* { return nullptr; });
  testing::internal::CaptureStdout();
  bare.start(system);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "vantrel: ?, settings " + (dir / "settings.ini").string() + ", aspect original\n");
  // The picture is wide, so the sprite staying at x 10 is due to the missing port and not to a 4:3
  // shape.
  bare.aspect.picture_aspect = kSixteenNinths;
  bare.on_frame(system, {}, {});
  EXPECT_EQ(bare.frame_count, 1u);
  test::ListBuilder b = frame();
  bare.on_display_list(b.dl);
  EXPECT_EQ(b.dl.vertices[0].x, 10);
  EXPECT_EQ(bare.sharp_2d_count, 1u);
}

TEST_F(CoreTest, StopSavesTheSettingsWhenTheyChangedDuringTheRun) {
  const struct {
    const char* what;
    bool dirty_at_start, change, save_option, saved;
  } cases[] = {
      {"changed during the run", false, true, false, true},
      {"--set at start only", true, false, false, false},
      {"--set at start and --save-settings", true, false, true, true},
      {"nothing changed", false, false, false, false},
  };
  for (const auto& c : cases) {
    // Each case has a file of its own, so one saved by an earlier case cannot be mistaken for this
    // one's.
    const auto file = dir / (std::string(c.what) + ".ini");
    settings.load(file);
    // Set before start, as an option on the command line would be. Such a change counts as dirty
    // at start and is not written unless save_settings asks for it.
    if (c.dirty_at_start) settings.set("scale", "3");
    FrontendCore run(settings, &port, [](const char*) -> const char* { return nullptr; });
    run.save_settings = c.save_option;
    testing::internal::CaptureStdout();
    run.start(system);
    // The same kind of call after start is a change made during the run, which is enough for stop
    // to save.
    if (c.change) settings.set("volume", "50");
    run.stop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::filesystem::exists(file), c.saved) << c.what;
  }
}

TEST_F(CoreTest, AFailedSaveAtStopIsReported) {
  // A plain file stands where the settings' folder would have to be, so nothing can be created
  // beneath it and the save fails.
  korvo::test::write_text(dir / "plain", "");
  settings.load(dir / "plain" / "settings.ini");
  core.start(system);
  // Without a change during the run stop would not try to save, and there would be no error to
  // report.
  settings.set("volume", "50");
  testing::internal::CaptureStderr();
  core.stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vantrel: cannot save the settings to " + (dir / "plain" / "settings.ini").string() + "\n");
}

TEST_F(CoreTest, ApplyingInGameMakesStopSave) {
  settings.set("scale", "3");  // dirty at start: not saved on its own account
  testing::internal::CaptureStdout();
  core.start(system);
  settings.set("rumble", "40");
  std::vector<std::string> host_saw;  // the host's side sees the settings as applied
  core.apply_to_host = [&](const Settings& applied) { host_saw.push_back(applied.get("rumble", "")); };
  // The host callback runs once, inside this call, and already sees rumble at 40.
  core.overlay_config().apply_settings();
  EXPECT_EQ(host_saw, std::vector<std::string>{"40"});
  core.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  // Searched for rather than compared whole, because the capture also holds the line printed by
  // start.
  EXPECT_NE(out.find("vantrel: applied in game: aspect expanded, hud on/edges, rumble 40%, fullscreen off\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.ini"));
}

TEST_F(CoreTest, TheOverlayUnlessTurnedOffOrItCannotStart) {
  const struct {
    const char* value;  // VANTREL_NO_OVERLAY, null: unset
    bool overlay;
  } cases[] = {{nullptr, true}, {"0", true}, {"", true}, {"1", false}, {"yes", false}};
  for (const auto& c : cases) {
    // Cleared first, so a non-null overlay below can only come from this case's call.
    core.overlay.reset();
    if (c.value) {
      env["VANTREL_NO_OVERLAY"] = c.value;
    } else {
      env.erase("VANTREL_NO_OVERLAY");
    }
    EXPECT_EQ(core.wants_overlay(std::make_unique<QuietUi>()), c.overlay) << (c.value ? c.value : "unset");
    EXPECT_EQ(core.overlay != nullptr, c.overlay);
  }
  // The last case left "yes" behind, which would refuse the overlay before its thread was ever
  // tried.
  env.erase("VANTREL_NO_OVERLAY");
  core.overlay.reset();
  Overlay::Services services;
  // Fails the way std::thread does when the system has no thread to give. The exception must end
  // inside wants_overlay as a false result and a message. The return type is spelled out because a
  // body that only throws would deduce void.
  services.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  testing::internal::CaptureStderr();
  EXPECT_FALSE(core.wants_overlay(std::make_unique<QuietUi>(), services));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "overlay: cannot start its thread\n");
}

}  // namespace
}  // namespace vantrel::frontend
