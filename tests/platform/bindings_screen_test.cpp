/*
 * Checks the screen on which controls are rebound, from key presses down to drawn pixels. The
 * fixture passes key state and events to the input side, then lets the screen take one step per
 * frame; tests compare the profile the screen edited with the one the input side uses. Other tests
 * call the screen's row, column and capture methods directly. The drawing tests do not start SDL:
 * they draw over a filled pixel buffer and look at single pixels, a stored picture or the computed
 * layout. The page is set before open, which picks the starting row from it.
 */
#include "platform/bindings_screen.h"

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/bindings_screen_input.h"
#include "platform/input_devices.h"
#include "render/png/png.h"

namespace korvo::render::vk {
namespace {

// Controls as plain ints, for indexing the primary and second columns of a page's bindings.
constexpr int kA = static_cast<int>(Control::a);
constexpr int kDpadUp = static_cast<int>(Control::dpad_up);
constexpr int kDpadLeft = static_cast<int>(Control::dpad_left);
constexpr int kStickUp = static_cast<int>(Control::stick_up);
constexpr int kStickDown = static_cast<int>(Control::stick_down);
constexpr int kStickLeft = static_cast<int>(Control::stick_left);

// Handed to the screen as list entries, so no device has to be plugged in. Both identifiers begin
// with the same eight digits, so a label shortened to those cannot tell them apart.
const JoystickInfo kWheel{"03000000091200000a00000000000000", "RACE WHEEL"};
const JoystickInfo kPedals{"03000000091200000b00000000000000", "PEDAL SET"};

// The screen driven the way the host drives it, by menu keys pressed on the
// keyboard and key presses the window captures.
class Screen : public ::testing::Test {
 protected:
  // SDL has to be up before the input side is made. If the assertion fails, gtest skips the test
  // body but still calls TearDown.
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    input = std::make_unique<InputDevices>();
    input->apply_bindings(default_bindings());
  }
  void TearDown() override {
    // Reset by hand so that its destructor runs while SDL is still up; the member itself would
    // outlive SDL_Quit.
    input.reset();
    SDL_Quit();
  }

  void frame(const std::vector<SDL_Event>& events = {}) {
    // One sixtieth of a second in nanoseconds.
    now += 16'666'667;
    // Polling comes before the screen's step. The Return that starts a capture has therefore been
    // used as a menu key by the time capturing begins, and the next key press is the one that gets
    // bound.
    input->poll(events, {}, keys.data(), static_cast<int>(keys.size()), now);
    ScreenFrame f = drive_bindings_screen(screen, *input);
    // Kept once true: run plays a release frame after the press that closes, and that frame's
    // result would otherwise replace it.
    closed = closed || f.close;
  }

  // Runs a sequence of space-separated steps: a menu key ("up", "down",
  // "left", "right", "return", "z", "escape") pressed and released, or
  // "key:NAME", a key press alone, as a capture sees it.
  void run(const std::string& steps) {
    // Steps are split at blanks, so a key whose SDL name contains a blank cannot be written as a
    // step.
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
      if (step.rfind("key:", 0) == 0) {
        SDL_Scancode sc = SDL_GetScancodeFromName(step.c_str() + 4);
        ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << step;
        // Only the event is sent. The key state stays up, so there is no held menu key to react to
        // and no release frame to play.
        frame({key_down(sc)});
        continue;
      }
      SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
      if (step == "up") sc = SDL_SCANCODE_UP;
      if (step == "down") sc = SDL_SCANCODE_DOWN;
      if (step == "left") sc = SDL_SCANCODE_LEFT;
      if (step == "right") sc = SDL_SCANCODE_RIGHT;
      if (step == "return") sc = SDL_SCANCODE_RETURN;
      if (step == "z") sc = SDL_SCANCODE_Z;
      if (step == "escape") sc = SDL_SCANCODE_ESCAPE;
      ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << step;
      // Held for one frame together with its event, then up for the next, so that "up up" counts
      // as two presses.
      keys[sc] = true;
      frame({key_down(sc)});
      keys[sc] = false;
      frame();
    }
  }

  static SDL_Event key_down(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.key = SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false);
    e.key.down = true;
    return e;
  }

  // Held keys indexed by scancode, the shape of SDL's own keyboard state; run changes it and frame
  // passes it on.
  std::array<bool, SDL_SCANCODE_COUNT> keys{};
  uint64_t now = 1'000'000'000;
  std::unique_ptr<InputDevices> input;
  BindingsScreen screen;
  bool closed = false;
};

// start and want are each applied to fresh defaults. A change made by start that should survive
// must be repeated in want, and one that the steps undo is left out of it.
struct EditCase {
  const char* what;
  int page;
  std::function<void(BindingProfile&)> start;  // edits of the defaults before opening
  const char* steps;
  std::function<void(BindingProfile&)> want;   // edits of the defaults expected after
};

TEST_F(Screen, MenuKeySequencesEditTheProfile) {
  auto none = [](BindingProfile&) {};
  // Steps begin on the first control row: 3 on pages 0 and 1, 6 on page 2, which has three role
  // rows more. "up up" thus reaches the dead zone, which moves by 5 from a default of 20. Going up
  // past row 0 wraps to the end, where reset is the last row but one: 3 - 5 = -2 gives row 18 of
  // 20.
  const EditCase cases[] = {
      {"dead zone up a step", 0, none, "up up right", [](BindingProfile& p) { p.deadzone = 25; }},
      {"dead zone floors at 0", 0, [](BindingProfile& p) { p.deadzone = 5; }, "up up left left",
       [](BindingProfile& p) { p.deadzone = 0; }},
      {"dead zone tops at 90", 1, [](BindingProfile& p) { p.deadzone = 90; }, "up up right",
       [](BindingProfile& p) { p.deadzone = 90; }},
      {"dead zone on the joystick page", 2, none, "up up left", [](BindingProfile& p) { p.deadzone = 15; }},
      {"trigger ramp by Return and back by Left", 0, none, "up return",
       [](BindingProfile& p) { p.trigger_ramp = false; }},
      {"trigger ramp toggled twice", 0, none, "up return left", [](BindingProfile&) {}},
      {"a key bound clears its duplicates in both columns", 0,
       [](BindingProfile& p) { p.keyboard.second[kA] = {BindingKind::key, "Left", 1}; },
       "return key:Left",
       [](BindingProfile& p) {
         // By default D-PAD LEFT and STICK LEFT both hold Left, and start put it in A's second
         // column too. Binding it to A's first column empties all three; the second column is not
         // named here because empty is its default.
         p.keyboard.primary[kA] = {BindingKind::key, "Left", 1};
         p.keyboard.primary[kDpadLeft] = {};
         p.keyboard.primary[kStickLeft] = {};
       }},
      {"Up on D-PAD UP clears STICK UP", 0, none, "down down down down down return key:Up",
       [](BindingProfile& p) { p.keyboard.primary[kStickUp] = {}; }},
      {"Escape during a capture keeps the binding", 0, none, "return key:Escape", [](BindingProfile&) {}},
      {"Z starts a capture too", 0, none, "z key:Space",
       [](BindingProfile& p) { p.keyboard.primary[kA] = {BindingKind::key, "Space", 1}; }},
      {"reset restores the gamepad page only", 1,
       [](BindingProfile& p) {
         p.gamepad.primary[kA] = {BindingKind::button, "x", 1};
         p.gamepad.second[kA] = {BindingKind::button, "y", 1};
         p.keyboard.primary[kA] = {BindingKind::key, "Space", 1};
         p.deadzone = 35;
         p.trigger_ramp = false;
       },
       "up up up up up return",
       [](BindingProfile& p) {
         // No gamepad entry appears, so both of A's columns must be back at their defaults. The
         // other three edits are repeated because the reset must leave them alone.
         p.keyboard.primary[kA] = {BindingKind::key, "Space", 1};
         p.deadzone = 35;
         p.trigger_ramp = false;
       }},
      {"reset on the joystick page drops the roles", 2,
       [](BindingProfile& p) {
         // The wheel role and both joystick columns are missing from the expected profile, so the
         // reset has to undo them, while the emptied keyboard binding has to stay empty.
         p.wheel_device = "03000000091200000a00000000000000";
         p.joystick.primary[kA] = {BindingKind::jbutton, "wheel:1", 1};
         p.joystick.second[kA] = {BindingKind::jbutton, "wheel:2", 1};
         p.keyboard.primary[kA] = {};
       },
       "up up up up up up up up return", [](BindingProfile& p) { p.keyboard.primary[kA] = {}; }},
      {"capture while a row other than a control's is picked is ignored", 0, none, "up key:Q",
       [](BindingProfile&) {}},
  };
  for (const EditCase& c : cases) {
    BindingProfile start = default_bindings();
    c.start(start);
    BindingProfile want = default_bindings();
    c.want(want);
    // Screen and input each hold a profile of their own and are shared by the whole table. Both
    // get the start profile, or a case that edits nothing would find the previous case's bindings
    // on the input side.
    input->apply_bindings(start);
    screen.page = c.page;
    screen.open(start);
    run(c.steps);
    EXPECT_EQ(screen.profile, want) << c.what;
    // The screen is still open at this point, so an edit has to reach the input side at once and
    // not on closing.
    EXPECT_EQ(format_bindings(input->profile), format_bindings(want)) << c.what << ": the window plays the edits";
    EXPECT_TRUE(screen.open_flag) << c.what;
    // Each side has its own capturing flag, and the end of a capture must lower both.
    EXPECT_FALSE(screen.capturing) << c.what;
    EXPECT_FALSE(input->capturing) << c.what;
  }
}

// An axis binding includes its direction. By default STICK DOWN is lefty +1 and STICK UP is lefty
// -1, so giving lefty +1 to A takes it from STICK DOWN and leaves STICK UP as it was.
TEST_F(Screen, GamepadAxisCaptureClearsOnlyTheSameDirection) {
  screen.page = BindingsScreen::kGamepadPage;
  screen.open(default_bindings());
  screen.activate();  // row 3, control A
  ASSERT_TRUE(screen.capturing);
  screen.apply_capture({BindingKind::axis, "lefty", 1}, false);
  EXPECT_EQ(screen.profile.gamepad.primary[kA], (Binding{BindingKind::axis, "lefty", 1}));
  EXPECT_EQ(screen.profile.gamepad.primary[kStickDown].kind, BindingKind::none);
  EXPECT_EQ(screen.profile.gamepad.primary[kStickUp], (Binding{BindingKind::axis, "lefty", -1}));
  EXPECT_TRUE(screen.changed);
}

TEST_F(Screen, JoystickPageStoresTheChosenSlot) {
  screen.page = BindingsScreen::kJoystickPage;
  BindingProfile p = default_bindings();
  p.joystick.primary[kDpadUp] = {BindingKind::jbutton, "wheel:4", 1};
  screen.open(p);
  EXPECT_EQ(screen.row, 6);
  // On a control row adjust picks the column, 0 for primary and 1 for second; on a role row the
  // same call changes the device.
  screen.adjust(+1);
  EXPECT_EQ(screen.slot, 1);
  screen.activate();
  screen.apply_capture({BindingKind::jbutton, "wheel:4", 1}, false);
  EXPECT_EQ(screen.profile.joystick.second[kA], (Binding{BindingKind::jbutton, "wheel:4", 1}));
  // Duplicates are cleared across controls and columns: wheel:4 leaves D-PAD UP's first column for
  // A's second.
  EXPECT_EQ(screen.profile.joystick.primary[kDpadUp].kind, BindingKind::none);
  screen.adjust(-1);
  EXPECT_EQ(screen.slot, 0);
  screen.activate();
  screen.apply_capture({BindingKind::jaxis, "pedals:2", 0}, false);
  EXPECT_EQ(screen.profile.joystick.primary[kA], (Binding{BindingKind::jaxis, "pedals:2", 0}));
  EXPECT_EQ(screen.profile.joystick.second[kA], (Binding{BindingKind::jbutton, "wheel:4", 1}));
}

TEST_F(Screen, RowsWrapAndPagesTurn) {
  screen.open(default_bindings());
  EXPECT_EQ(screen.row, 3);
  // 3 - 4 = -1 wraps round to the last row.
  run("up up up up");
  EXPECT_EQ(screen.row, 19);  // CLOSE
  run("down");
  EXPECT_EQ(screen.row, 0);   // DEVICE
  // On the DEVICE row left and right turn the page, here from the first page round to the last,
  // and the row stays put.
  run("left");
  EXPECT_EQ(screen.page, BindingsScreen::kJoystickPage);
  EXPECT_EQ(screen.row, 0);
  run("up");
  EXPECT_EQ(screen.row, 22);
  run("return");
  EXPECT_TRUE(closed);
  screen.open(default_bindings());
  EXPECT_EQ(screen.row, 6) << "reopening starts on the first control row of the kept page";
  run("escape");
  // closed is still true from the CLOSE row, so the screen's own flag has to show this second
  // closing.
  EXPECT_FALSE(screen.open_flag);
}

TEST_F(Screen, EscapeClosesOnlyWhenNotCapturing) {
  screen.open(default_bindings());
  run("return");
  ASSERT_TRUE(screen.capturing);
  ASSERT_TRUE(input->capturing);
  // run holds the key down as well as sending its event, so this also shows that the press which
  // cancels a capture is not read again as the menu's close.
  run("escape");  // the window takes it as a cancelled capture
  EXPECT_TRUE(screen.open_flag);
  EXPECT_FALSE(screen.capturing);
  EXPECT_FALSE(closed);
  run("escape");
  EXPECT_FALSE(screen.open_flag);
  EXPECT_TRUE(closed);
}

TEST_F(Screen, RoleRowsCycleThroughTheConnectedJoysticks) {
  screen.page = BindingsScreen::kJoystickPage;
  screen.open(default_bindings());
  screen.set_joysticks({kWheel, kPedals});
  screen.row = 1;
  // The choices form a ring of "no device" followed by the list in order. Three steps forward give
  // the wheel, the pedals and none; one step back from none gives the last entry, the pedals.
  const char* want[] = {kWheel.guid.c_str(), kPedals.guid.c_str(), "", kPedals.guid.c_str()};
  const int deltas[] = {+1, +1, +1, -1};
  for (int i = 0; i < 4; ++i) {
    screen.adjust(deltas[i]);
    EXPECT_EQ(screen.profile.wheel_device, want[i]) << i;
  }
  screen.row = 2;  // two roles may name the same joystick
  screen.adjust(-1);
  EXPECT_EQ(screen.profile.pedals_device, kPedals.guid);
  EXPECT_EQ(screen.profile.wheel_device, kPedals.guid);
  // A role naming an unplugged joystick starts from "no device".
  screen.profile.handbrake_device = "ffffffffffffffffffffffffffffffff";
  screen.row = 3;
  screen.adjust(+1);
  EXPECT_EQ(screen.profile.handbrake_device, kWheel.guid);
}

TEST_F(Screen, DeviceLabels) {
  struct Case {
    std::string guid;
    std::vector<JoystickInfo> list;
    std::string want;
  };
  // A connected joystick shows its name, or its full identifier when the name is empty. An absent
  // one is cut after eight bytes, not eight characters: five two-byte letters are 10 bytes, so
  // four of them stay before the ellipsis, while "0300" is short enough to stay whole.
  const Case cases[] = {
      {"", {kWheel}, "--"},
      {kWheel.guid, {kPedals, kWheel}, "RACE WHEEL"},
      {kWheel.guid, {{kWheel.guid, ""}}, kWheel.guid},
      {kWheel.guid, {}, "03000000\xE2\x80\xA6"},
      {"0300", {}, "0300"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", {}, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    screen.profile.pedals_device = c.guid;
    screen.joysticks = c.list;
    EXPECT_EQ(screen.device_label(JoystickRole::pedals), c.want) << c.guid;
  }
}

TEST(BindingsScreenDraw, NothingWhenClosedOrWithoutPicture) {
  BindingsScreen screen;
  std::vector<uint32_t> pixels(64 * 48, 0x12345678u);
  // The screen has not been opened, so not even the dimming of the background may happen.
  screen.draw(pixels.data(), 64, 64, 48, {});
  EXPECT_EQ(pixels, std::vector<uint32_t>(64 * 48, 0x12345678u));
  screen.open(default_bindings());
  // The screen is open now, so it is the null pointer or the zero size alone that stops these
  // three calls.
  screen.draw(nullptr, 64, 64, 48, {});
  screen.draw(pixels.data(), 64, 0, 48, {});
  screen.draw(pixels.data(), 64, 64, 0, {});
  EXPECT_EQ(pixels, std::vector<uint32_t>(64 * 48, 0x12345678u));
  // Tiny and very wide, low pictures clip rather than write outside.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{12, 7}, std::pair{2000, 40}}) {
    // The eight extra pixels are a guard: a write running past the last row would change them.
    std::vector<uint32_t> small(static_cast<size_t>(w) * h + 8, 0xAAAAAAAAu);
    screen.draw(small.data(), w, w, h, {});
    for (size_t i = static_cast<size_t>(w) * h; i < small.size(); ++i) EXPECT_EQ(small[i], 0xAAAAAAAAu);
  }
  // A joystick name of many UTF-8 bytes runs off the panel's left edge.
  std::string name;
  // 200 rounds of a two-byte and a three-byte character make 1000 bytes but only 400 characters.
  for (int i = 0; i < 200; ++i) name += "\xC3\xA9\xE2\x80\xA6";
  screen.page = BindingsScreen::kJoystickPage;
  screen.open(default_bindings());
  // Set after open, which replaces the screen's profile with the one it is given.
  screen.profile.wheel_device = kWheel.guid;
  screen.set_joysticks({{kWheel.guid, name}});
  std::vector<uint32_t> picture(640 * 480 + 8, 0xAAAAAAAAu);
  screen.draw(picture.data(), 640, 640, 480, {});
  for (size_t i = 640 * 480; i < picture.size(); ++i) EXPECT_EQ(picture[i], 0xAAAAAAAAu);
}

// A picture under the panel: colour bars, so the dimming shows.
std::vector<uint32_t> test_picture(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  const uint32_t bars[] = {0xFFFFFFFF, 0xFF00FFFF, 0xFFFFFF00, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFF0000};
  for (int y = 0; y < height; ++y) {
    // The index runs from 0 to 6 across the width: at 640, x = 91 still gives 0, x = 92 gives 1
    // and x = 639 gives 6.
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = bars[x * 7 / width];
  }
  return pixels;
}

struct DrawCase {
  const char* file;
  int page;
  int row;
  bool capturing;
};

TEST(BindingsScreenDraw, MatchesTheReviewedPictures) {
  const DrawCase cases[] = {
      {"bindings_screen_keyboard.png", BindingsScreen::kKeyboardPage, 8, false},
      {"bindings_screen_joystick.png", BindingsScreen::kJoystickPage, 7, true},
  };
  const char* data = std::getenv("KORVO_TEST_DATA");
  // Without the variable the test ends here, before a path is built from a null pointer.
  ASSERT_NE(data, nullptr);
  for (const DrawCase& c : cases) {
    BindingProfile p = default_bindings();
    p.wheel_device = kWheel.guid;
    p.pedals_device = "0300000009120000ff00000000000000";  // unplugged: 8 digits and an ellipsis
    p.joystick.primary[kA] = {BindingKind::jaxis, "wheel:0", -1};
    p.joystick.second[kA] = {BindingKind::jbutton, "wheel:5", 1};
    p.joystick.primary[static_cast<int>(Control::rtrigger)] = {BindingKind::jaxis, "pedals:1", 0};
    BindingsScreen screen;
    screen.page = c.page;
    screen.open(p);
    screen.set_joysticks({kWheel});
    // Set after open, which would put the row back on the page's first control. The capturing look
    // is likewise set by hand, with no input side taking part.
    screen.row = c.row;
    screen.capturing = c.capturing;
    std::vector<uint32_t> pixels = test_picture(640, 480);
    screen.draw(pixels.data(), 640, 640, 480, {"KEYBOARD", "GAMEPAD", ""});

    std::filesystem::path file = std::filesystem::path(data) / "data" / c.file;
    // With this variable set the drawn picture replaces the stored one and the comparison is
    // skipped, so such a run says nothing about whether the two match.
    if (std::getenv("KORVO_WRITE_REFERENCE")) {
      ASSERT_TRUE(png::write_file(file, pixels.data(), 640, 480));
      continue;
    }
    png::Image want;
    std::string error;
    ASSERT_TRUE(png::read_file(file, want, &error)) << error;
    // The sizes are asserted first because the loop below indexes the stored picture by the length
    // of the drawn one.
    ASSERT_EQ(want.width, 640u);
    ASSERT_EQ(want.height, 480u);
    size_t differing = 0;
    // Differences are counted, so a changed picture gives one failure that shows how far the
    // change goes.
    for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != want.rgba[i];
    EXPECT_EQ(differing, 0u) << c.file;
  }
}

TEST(BindingsScreenDraw, PanelGeometryAt640x480) {
  BindingsScreen screen;
  screen.open(default_bindings());
  screen.row = 0;
  std::vector<uint32_t> pixels(640 * 480, 0xFF000000u);
  screen.draw(pixels.data(), 640, 640, 480, {});
  // s = 2: the panel is 560 wide from x 40, limited to 456 high from y 12;
  // its header is 30 pixels of orange; the first row's text is 6 s below it
  // and the selected DEVICE row's highlight starts s above its text.
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 640 + x]; };
  // The checks sit on both sides of an edge: x 39 is background and x 40 is panel, while 40 + 560
  // = 600 and 12 + 456 = 468 are outside again.
  EXPECT_EQ(at(39, 100), 0xFF000000u);
  // Red is in the low byte, so EE, 8B, 2D read from the right make the orange.
  EXPECT_EQ(at(40, 12), 0xFF2D8BEEu);
  EXPECT_EQ(at(40, 11), 0xFF000000u);
  EXPECT_EQ(at(40, 41), 0xFF2D8BEEu);
  EXPECT_EQ(at(40, 42), 0xFFFFFFFFu);
  EXPECT_EQ(at(599, 467), 0xFFFFFFFFu);
  EXPECT_EQ(at(600, 467), 0xFF000000u);
  EXPECT_EQ(at(599, 468), 0xFF000000u);
  // The row's text starts at 42 + 6 * 2 = 54, which puts the top of the highlight at 52. It is 18
  // pixels high, so 69 is its last line and 70 is white again.
  EXPECT_EQ(at(48, 52), 0xFF2D8BEEu);  // highlight from (left - 2 s, y - s)
  EXPECT_EQ(at(48, 51), 0xFFFFFFFFu);
  EXPECT_EQ(at(47, 52), 0xFFFFFFFFu);
  EXPECT_EQ(at(48, 69), 0xFF2D8BEEu);
  EXPECT_EQ(at(48, 70), 0xFFFFFFFFu);
}

// Every page's rows, highlight and all, lie inside the panel between the
// header and the footer at the picture sizes the host shows: the scale gives
// way where the width's scale would not fit the page's rows in the height.
TEST(BindingsScreenDraw, RowsFitThePanelAtEverySize) {
  // The gamepad page shares the keyboard's scale, which in these cases equals width / 320 rounded
  // down. The joystick page has 23 rows instead of 20: at 640 x 480 a scale of 2 would need 23 *
  // 18 = 414 pixels, but 456 - 30 - 18 = 408 lie between header and footer, so the scale drops to
  // 1.
  struct Case {
    int width, height;
    int keyboard_scale, joystick_scale;
  };
  const Case cases[] = {
      {640, 480, 2, 1},   {800, 600, 2, 2},   {1024, 768, 3, 3},  {1280, 960, 4, 3},
      {1600, 1200, 5, 4}, {1920, 1440, 6, 5}, {2560, 1920, 8, 7}, {853, 480, 2, 1},
  };
  for (const Case& c : cases) {
    for (int page = 0; page < BindingsScreen::kPageCount; ++page) {
      const BindingsLayout l = bindings_layout(c.width, c.height, page);
      const std::string where =
          std::to_string(c.width) + "x" + std::to_string(c.height) + " page " + std::to_string(page);
      EXPECT_EQ(l.s, page == BindingsScreen::kJoystickPage ? c.joystick_scale : c.keyboard_scale) << where;
      EXPECT_TRUE(l.rows_fit(c.height)) << where;
      BindingsScreen screen;
      screen.page = page;
      // The row count depends on the page, which is why the page is set just before; the screen
      // need not be open for it.
      ASSERT_EQ(static_cast<int>(l.row_y.size()), screen.row_count()) << where;
      EXPECT_GE(l.px, 0) << where;
      EXPECT_LE(l.px + l.pw, c.width) << where;
      EXPECT_GE(l.py, 0) << where;
      EXPECT_LE(l.py + l.ph, c.height) << where;
      for (size_t r = 0; r < l.row_y.size(); ++r) {
        // A row is measured by its highlight, which starts s above the text and is one line high.
        const int top = l.row_y[r] - l.s, bottom = top + l.lh;
        EXPECT_GE(top, l.py + l.hh) << where << " row " << r << " under the header";
        EXPECT_LE(bottom, l.footer_y) << where << " row " << r << " over the footer";
        // Rows may touch but not overlap. The first has none above it and is held off by the
        // header check alone.
        if (r > 0) {
          EXPECT_GE(top, l.row_y[r - 1] - l.s + l.lh) << where << " row " << r << " over the one above";
        }
      }
      EXPECT_EQ(l.footer_y, l.py + l.ph - l.lh) << where;
    }
  }
}

// As drawn: on the joystick page at 640 x 480 the CLOSE row's highlight sits
// inside the white panel, and the footer's line below it holds only grey text.
TEST(BindingsScreenDraw, TheJoystickPagesLastRowsClearTheFooter) {
  BindingsScreen screen;
  screen.page = BindingsScreen::kJoystickPage;
  screen.open(default_bindings());
  // The last row is CLOSE, number 22 on this page.
  screen.row = screen.row_count() - 1;
  std::vector<uint32_t> pixels(640 * 480, 0xFF000000u);
  screen.draw(pixels.data(), 640, 640, 480, {});
  // Taken from the same size and page as the drawing, so the positions below follow the layout and
  // need no fixed numbers.
  const BindingsLayout l = bindings_layout(640, 480, BindingsScreen::kJoystickPage);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 640 + x]; };
  const int close_top = l.row_y.back() - l.s;
  EXPECT_EQ(at(l.left - 2 * l.s, close_top), 0xFF2D8BEEu);
  // The highlight covers lh lines from close_top, so its last one is at lh - 1.
  EXPECT_EQ(at(l.left - 2 * l.s, close_top + l.lh - 1), 0xFF2D8BEEu);
  EXPECT_LT(close_top + l.lh, l.py + l.ph);
  // Orange from a row reaching too low, or black from a panel ending too early, would show up
  // here. The text's grey is matched exactly, so a blended edge would fail too, and the assertion
  // stops at the first wrong pixel.
  for (int y = l.footer_y; y < l.py + l.ph; ++y) {
    for (int x = l.px; x < l.px + l.pw; ++x) {
      const uint32_t p = at(x, y);
      ASSERT_TRUE(p == 0xFFFFFFFFu || p == 0xFF8A8A8Au) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace korvo::render::vk
