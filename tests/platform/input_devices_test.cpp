/*
 * Runs InputDevices against SDL virtual devices, a hand-made keyboard array and a clock that the
 * tests advance themselves. apply_bindings resolves a profile into lookup tables; each poll then
 * takes the events, key states and time of one frame and updates what pressed, control_value and
 * the menu-key queries report. A change to a device or key therefore shows after the next frame().
 * Capturing a new binding is a separate exchange: begin_capture arms it, a later poll fills it and
 * take_capture collects it once.
 */
#include "platform/input_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/virtual_pads.h"

namespace korvo::render::vk {
namespace {

// One frame at 60 Hz in nanoseconds. The ramp expectations below write the same step as
// 0.016666667 seconds.
constexpr uint64_t kFrameNs = 16'666'667;
constexpr int kA = static_cast<int>(Control::a);
constexpr int kDpadUp = static_cast<int>(Control::dpad_up);
constexpr int kLTrigger = static_cast<int>(Control::ltrigger);
constexpr int kRTrigger = static_cast<int>(Control::rtrigger);
constexpr int kStickLeft = static_cast<int>(Control::stick_left);
constexpr int kStickRight = static_cast<int>(Control::stick_right);

// Key events feed captures and window shortcuts. Whether a key counts as held comes from the keys
// array instead, so a test for held controls sets that array and sends no event.
SDL_Event key_down(SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.scancode = scancode;
  e.key.key = key;
  e.key.mod = mod;
  e.key.repeat = repeat;
  e.key.down = true;
  return e;
}

SDL_Event of_type(SDL_EventType type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

class Input : public ::testing::Test {
 protected:
  // InputDevices is created once SDL is running, and TearDown goes in the opposite order: input
  // first, then the virtual devices, with SDL_Quit last, since nothing may use an SDL handle after
  // it.
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    input = std::make_unique<InputDevices>();
  }
  void TearDown() override {
    input.reset();
    devices.clear();
    SDL_Quit();
  }

  // The unique_ptr keeps each device at a fixed address, so the returned reference stays valid
  // when later additions make the vector grow. SDL uses id 0 for an invalid device, so that check
  // catches a failed attach.
  VirtualDevice& add(VirtualDevice device) {
    EXPECT_NE(device.id, 0u) << SDL_GetError();
    devices.push_back(std::make_unique<VirtualDevice>(std::move(device)));
    return *devices.back();
  }

  // One host frame: SDL's queued events, then `extra`, then the devices.
  EventOutcome frame(const std::vector<SDL_Event>& extra = {}, uint64_t step_ns = kFrameNs) {
    // Time moves by a chosen step and not by the real clock, which makes ramp values exact and
    // lets a test simulate a stall.
    now += step_ns;
    std::vector<SDL_Event> events = drain_sdl_events();
    events.insert(events.end(), extra.begin(), extra.end());
    return input->poll(events, filter, keys.data(), static_cast<int>(keys.size()), now);
  }

  BindingProfile profile_with(void (*edit)(BindingProfile&)) {
    BindingProfile p = default_bindings();
    edit(p);
    return p;
  }

  std::array<bool, SDL_SCANCODE_COUNT> keys{};
  uint64_t now = 1'000'000'000;
  EventFilter filter;
  // Kept in the order of add(), which the tests rely on when they index it.
  std::vector<std::unique_ptr<VirtualDevice>> devices;
  std::unique_ptr<InputDevices> input;
};

TEST_F(Input, PortsFollowGamepadsInSdlOrderAndPortZeroAlsoTheKeyboard) {
  input->apply_bindings(default_bindings());
  keys[SDL_SCANCODE_Z] = true;
  frame();
  EXPECT_TRUE(input->pressed(0, kA));
  for (unsigned port = 1; port < 4; ++port) EXPECT_FALSE(input->pressed(port, kA)) << port;

  // Z would keep port 0 pressed and spoil the check that a pad drives its own port alone.
  keys[SDL_SCANCODE_Z] = false;
  for (uint16_t product = 1; product <= 3; ++product) add(VirtualDevice::gamepad(product));
  frame();  // hot-plug events re-open the devices
  ASSERT_EQ(input->gamepads.size(), 3u);
  for (int pad = 0; pad < 3; ++pad) {
    devices[pad]->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    frame();
    // Checks all four ports for each pad, so a press that leaks to a neighbouring port fails as
    // well.
    for (int port = 0; port < 4; ++port) EXPECT_EQ(input->pressed(port, kA), port == pad) << pad << " " << port;
    // No poll follows directly; the release is picked up by the frame() of the next round,
    // together with the next pad's press.
    devices[pad]->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  }
  EXPECT_TRUE(input->joystick_list.empty());
}

TEST_F(Input, AGamepadFillingARoleLeavesThePortsAndIsListedAsAJoystick) {
  add(VirtualDevice::gamepad(1));
  VirtualDevice& second = add(VirtualDevice::gamepad(2, "Second Pad"));
  add(VirtualDevice::gamepad(3));
  BindingProfile p = default_bindings();
  // A role is tied to a device by its GUID. The different product numbers keep the three pads'
  // GUIDs apart, so just the second one is taken.
  p.wheel_device = second.guid();
  p.joystick.primary[kA] = {BindingKind::jbutton, "wheel:0", 1};
  input->apply_bindings(p);
  frame();
  ASSERT_EQ(input->gamepads.size(), 2u);
  ASSERT_EQ(input->joystick_list.size(), 1u);
  EXPECT_EQ(input->joystick_list[0].guid, second.guid());
  EXPECT_EQ(input->joystick_list[0].name, "SECOND PAD");

  // The third pad now drives port 1; the role pad only port 0's jbutton.
  devices[2]->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  frame();
  EXPECT_TRUE(input->pressed(1, kA));
  devices[2]->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  // Addressed by raw joystick button number, matching "wheel:0". It must reach port 0 through the
  // role and not press port 1, where it would have been as an ordinary pad.
  second.button(0, true);
  frame();
  EXPECT_TRUE(input->pressed(0, kA));
  EXPECT_FALSE(input->pressed(1, kA));
}

TEST_F(Input, StickValuesThroughTheDeadZone) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  struct Case {
    int deadzone;
    int16_t raw;
    int control;  // stick_left reads the negative side, stick_right the positive
    float want;
  };
  // Expected value is (|raw| / 32767 - d) / (1 - d), limited to 0..1, with d the dead zone as a
  // fraction. For 19660 at 20% that is (0.6 - 0.2) / 0.8 = 0.5, so travel starts from 0 at the
  // edge of the dead zone instead of jumping to 0.2. -32768 gives slightly more than 1 and needs
  // the upper limit.
  const Case cases[] = {
      {20, 6553, kStickRight, 0.0f},       // 20% deflection: inside the dead zone
      {20, 32767, kStickRight, 1.0f},
      {20, 19660, kStickRight, 0.5f},      // 60%
      {20, -19660, kStickLeft, 0.5f},
      {20, -32768, kStickLeft, 1.0f},      // one past full scale still reads 1
      {20, -32768, kStickRight, 0.0f},
      {0, 16384, kStickRight, 0.5f},
      {0, 1, kStickRight, 1.0f / 32767},
      {0, 0, kStickRight, 0.0f},
      {90, 32767, kStickRight, 1.0f},
      {90, 29490, kStickRight, 0.0f},      // 90%
  };
  for (const Case& c : cases) {
    BindingProfile p = default_bindings();
    p.deadzone = c.deadzone;
    input->apply_bindings(p);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, c.raw);
    frame();
    EXPECT_NEAR(input->control_value(0, c.control), c.want, 1e-4) << c.deadzone << " " << c.raw;
    // A stick direction counts as pressed as soon as it leaves the dead zone; there is no second,
    // higher threshold.
    EXPECT_EQ(input->pressed(0, c.control), c.want > 0) << c.deadzone << " " << c.raw;
  }
}

TEST_F(Input, RoleJoystickAxesWholeAndDirectional) {
  VirtualDevice& wheel = add(VirtualDevice::joystick(10, "Wheel"));
  VirtualDevice& pedals = add(VirtualDevice::joystick(11, "Pedals"));
  BindingProfile p = default_bindings();
  p.wheel_device = wheel.guid();
  p.pedals_device = pedals.guid();
  // Direction -1 reads the negative half and goes through the dead zone; direction 0 on the pedal
  // below reads the full travel.
  p.joystick.primary[kStickLeft] = {BindingKind::jaxis, "wheel:0", -1};
  p.joystick.primary[kRTrigger] = {BindingKind::jaxis, "pedals:2", 0};
  p.trigger_ramp = false;
  input->apply_bindings(p);
  frame();
  ASSERT_EQ(input->joystick_list.size(), 2u);

  struct Case {
    int16_t raw;
    float want;
  };
  // The whole axis ignores the dead zone: its rest is one end of the travel.
  for (const Case& c : {Case{-32768, 0.0f}, Case{0, 0.5f}, Case{32767, 1.0f}, Case{-32767, 1.0f / 65535}}) {
    // The whole axis maps as (raw + 32768) / 65535: raw 0 is half pressed, and -32767, one step
    // from rest, already gives 1 / 65535. A dead zone here would swallow the start of the pedal.
    pedals.axis(2, c.raw);
    frame();
    EXPECT_NEAR(input->control_value(0, kRTrigger), c.want, 1e-4) << c.raw;
  }
  for (const Case& c : {Case{-32768, 1.0f}, Case{-19660, 0.5f}, Case{-6000, 0.0f}, Case{32767, 0.0f}}) {
    // The default dead zone of 20 applies: -6000 is about 18% and reads 0, -19660 is 60% and reads
    // 0.5, and the positive end gives nothing to a control bound to the negative half.
    wheel.axis(0, c.raw);
    frame();
    EXPECT_NEAR(input->control_value(0, kStickLeft), c.want, 1e-4) << c.raw;
  }
  // Other ports never read the role joysticks.
  EXPECT_FALSE(input->pressed(1, kStickLeft));
}

TEST_F(Input, TriggerRampRisesOverAboutNineFramesAndStallsAreCapped) {
  input->apply_bindings(default_bindings());
  keys[SDL_SCANCODE_Q] = true;
  frame();
  EXPECT_EQ(input->control_value(0, kLTrigger), 0.0f);  // no time has passed yet
  EXPECT_FALSE(input->pressed(0, kLTrigger));
  int frames = 0;
  // The bound of 20 ends the loop if the ramp never reaches 1, so a broken ramp fails the test
  // instead of hanging it.
  while (input->control_value(0, kLTrigger) < 1.0f && frames < 20) {
    float before = input->control_value(0, kLTrigger);
    frame();
    ++frames;
    // A full ramp takes 0.15 s, so a frame adds about 0.111 and nine frames add up to 1. The min
    // covers the last step, which is cut to what is left.
    EXPECT_NEAR(input->control_value(0, kLTrigger) - before, std::min(1.0f - before, 0.016666667f / 0.15f), 1e-4);
  }
  EXPECT_EQ(frames, 9);

  // Released, then held again after a long stall: one poll brings it to 1.
  keys[SDL_SCANCODE_Q] = false;
  // Release has no ramp: the value drops to 0 in a single poll.
  frame();
  EXPECT_EQ(input->control_value(0, kLTrigger), 0.0f);
  keys[SDL_SCANCODE_Q] = true;
  // Five seconds is over thirty times the ramp's length, yet the value must stop at exactly 1.
  frame({}, 5'000'000'000ull);
  EXPECT_EQ(input->control_value(0, kLTrigger), 1.0f);

  // A clock that stepped back gives no time rather than a full step.
  keys[SDL_SCANCODE_Q] = false;
  frame();
  keys[SDL_SCANCODE_Q] = true;
  // frame() adds one step again, so this poll is one frame earlier than the last. The times are
  // unsigned, and a plain subtraction would wrap to a huge step and fill the ramp at once.
  now -= 2 * kFrameNs;
  frame();
  EXPECT_EQ(input->control_value(0, kLTrigger), 0.0f);

  BindingProfile off = default_bindings();
  off.trigger_ramp = false;
  input->apply_bindings(off);
  frame();
  // With the ramp off, a held key gives full travel immediately, and applying the new profile is
  // enough to switch over while the key is down.
  EXPECT_EQ(input->control_value(0, kLTrigger), 1.0f);
}

TEST_F(Input, TriggerReadsTheLargerOfItsRampAndItsAxis) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  input->apply_bindings(default_bindings());
  BindingProfile p = default_bindings();
  // Half deflection on leftx gives the trigger a steady 0.5 through the default dead zone, a fixed
  // level for the key's ramp to overtake.
  p.gamepad.primary[kLTrigger] = {BindingKind::axis, "leftx", 1};
  input->apply_bindings(p);
  keys[SDL_SCANCODE_Q] = true;
  pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 19660);
  frame();
  frame();
  EXPECT_NEAR(input->control_value(0, kLTrigger), 0.5f, 1e-4);  // ramp 0.11 < axis 0.5
  for (int i = 0; i < 6; ++i) frame();
  // Eight polls have run, but the first had no earlier time to measure from, so the ramp has seven
  // steps: 7 x 0.111 = 0.78, now above the axis.
  EXPECT_NEAR(input->control_value(0, kLTrigger), 7 * 0.016666667f / 0.15f, 1e-3);
}

TEST_F(Input, HotPlugRestartsEveryRampAndHeldControlsStayHeld) {
  input->apply_bindings(default_bindings());
  keys[SDL_SCANCODE_Q] = true;
  keys[SDL_SCANCODE_UP] = true;
  for (int i = 0; i < 6; ++i) frame();
  // Five steps have been added by now, about 0.56. The check makes sure that the restart below is
  // visible as a drop.
  ASSERT_GT(input->control_value(0, kLTrigger), 0.5f);
  add(VirtualDevice::gamepad(1));
  frame();
  // The poll that sees the new pad restarts the ramp and also adds its own step, so the value is
  // one step and not 0.
  EXPECT_NEAR(input->control_value(0, kLTrigger), 0.016666667f / 0.15f, 1e-4);
  EXPECT_TRUE(input->pressed(0, kDpadUp));
  EXPECT_EQ(input->gamepads.size(), 1u);

  // A capture in progress survives a hot-plug.
  input->begin_capture();
  add(VirtualDevice::gamepad(2));
  frame();
  EXPECT_EQ(input->gamepads.size(), 2u);
  EXPECT_TRUE(input->capturing);
}

// Repeated attach and detach must leave neither a stale gamepad entry nor a stuck button.
TEST_F(Input, PadAttachedAndRemovedEveryFrame) {
  input->apply_bindings(default_bindings());
  for (int i = 0; i < 40; ++i) {
    VirtualDevice pad = VirtualDevice::gamepad(static_cast<uint16_t>(1 + i % 3));
    // The button is down before the pad is first polled and still down when it is detached, so the
    // final check shows that a vanished pad does not keep its controls held.
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    frame();
    EXPECT_EQ(input->gamepads.size(), 1u);
    // Starts a rumble that is meant to be outlasted by nothing: the pad is detached right after
    // it, so closing must cope with a pad that has just been told to rumble.
    input->rumble(0, 1.0f, 10, 1.0f);
    pad.detach();
    frame();
    EXPECT_TRUE(input->gamepads.empty());
    EXPECT_FALSE(input->pressed(0, kA));
  }
}

struct CaptureCase {
  const char* what;
  int16_t raw;
  bool captured;
  Binding want;
};

TEST_F(Input, GamepadAxisCapturesOnlyPastTheThreshold) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  input->apply_bindings(default_bindings());
  frame();
  // Captures need |raw| above 20000, so 20000 itself is not enough on either side. The recorded
  // direction is the sign of the motion. -32768 is included because it has no positive counterpart
  // in 16 bits.
  const CaptureCase cases[] = {
      {"at the threshold", 20000, false, {}},
      {"one past", 20001, true, {BindingKind::axis, "leftx", 1}},
      {"negative at the threshold", -20000, false, {}},
      {"negative one past", -20001, true, {BindingKind::axis, "leftx", -1}},
      {"full negative", -32768, true, {BindingKind::axis, "leftx", -1}},
  };
  for (const CaptureCase& c : cases) {
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    // Drains the recentring motion before the capture is armed, so c.raw is the only motion it can
    // see.
    frame();
    input->begin_capture();
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, c.raw);
    frame();
    Binding got;
    // Starts as true so that the check below proves take_capture wrote false.
    bool cancelled = true;
    EXPECT_EQ(input->take_capture(got, cancelled), c.captured) << c.what;
    // Motion that is too small leaves the capture armed; a successful one disarms it during the
    // poll, before take_capture is called.
    EXPECT_EQ(input->capturing, !c.captured) << c.what;
    if (c.captured) {
      EXPECT_EQ(got, c.want) << c.what;
      EXPECT_FALSE(cancelled);
      EXPECT_FALSE(input->take_capture(got, cancelled)) << "a capture is taken once";
    }
    // Disarms the cases that captured nothing, which would otherwise carry over into the next one.
    input->cancel_capture();
  }
}

TEST_F(Input, CapturesOfButtonsAndRoleJoysticks) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  VirtualDevice& wheel = add(VirtualDevice::joystick(10));
  VirtualDevice& pedals = add(VirtualDevice::joystick(11));
  VirtualDevice& loose = add(VirtualDevice::joystick(12));  // fills no role
  BindingProfile p = default_bindings();
  p.wheel_device = wheel.guid();
  p.pedals_device = pedals.guid();
  input->apply_bindings(p);
  frame();

  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and reach the devices by position: 0
    // is the pad, 1 the wheel, 2 the pedals.
    void (*act)(std::vector<std::unique_ptr<VirtualDevice>>&);
    Binding want;
  };
  // The role decides how an axis is recorded. A wheel turns both ways from its centre, so its
  // captures keep the sign; a pedal rests at one end, so either end of its travel gives direction
  // 0, the whole axis.
  const Case cases[] = {
      {"pad button", [](auto& d) { d[0]->button(SDL_GAMEPAD_BUTTON_EAST, true); }, {BindingKind::button, "b", 1}},
      {"wheel left", [](auto& d) { d[1]->axis(0, -30000); }, {BindingKind::jaxis, "wheel:0", -1}},
      {"wheel right", [](auto& d) { d[1]->axis(1, 20001); }, {BindingKind::jaxis, "wheel:1", 1}},
      {"pedal pressed", [](auto& d) { d[2]->axis(2, 32767); }, {BindingKind::jaxis, "pedals:2", 0}},
      {"pedal released", [](auto& d) { d[2]->axis(1, -32768); }, {BindingKind::jaxis, "pedals:1", 0}},
      {"pedal button", [](auto& d) { d[2]->button(3, true); }, {BindingKind::jbutton, "pedals:3", 1}},
  };
  for (const Case& c : cases) {
    // Brings each device back to rest, and the poll below consumes those events before the capture
    // is armed.
    for (auto& d : devices) {
      for (int i = 0; i < 3; ++i) d->axis(i, 0);
      for (int i = 0; i < 4; ++i) d->button(i, false);
    }
    frame();
    input->begin_capture();
    // A joystick that fills no role, and small motion, leave it armed.
    loose.axis(0, 32767);
    loose.button(1, true);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 1000);
    frame();
    // Stops here if the noise was captured, since the case's own input would then be ignored and
    // the later messages would mislead.
    ASSERT_TRUE(input->capturing) << c.what;
    c.act(devices);
    frame();
    Binding got;
    bool cancelled = true;
    ASSERT_TRUE(input->take_capture(got, cancelled)) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_FALSE(cancelled) << c.what;
    loose.axis(0, 0);
    loose.button(1, false);
  }
}

TEST_F(Input, KeyCapturesEscapeCancelsAndOnlyTheFirstOfABatchCounts) {
  input->apply_bindings(default_bindings());
  struct Case {
    const char* what;
    std::vector<SDL_Event> batch;
    bool cancelled;
    Binding want;
    bool closes;
  };
  // An armed capture consumes one key press and later events of the same batch get their ordinary
  // meaning, so Escape after Q still closes. Taking Alt+Enter as Return also keeps it from
  // toggling fullscreen. Escape and keys without a name end the capture with an empty binding.
  const Case cases[] = {
      {"a key", {key_down(SDL_SCANCODE_SPACE, SDLK_SPACE)}, false, {BindingKind::key, "Space", 1}, false},
      {"Escape cancels and keeps the window", {key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, true, {}, false},
      {"a key without a name cancels", {key_down(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)}, true, {}, false},
      {"Alt+Enter is captured as Return",
       {key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT)}, false, {BindingKind::key, "Return", 1}, false},
      {"the first key of a batch wins",
       {key_down(SDL_SCANCODE_Q, SDLK_Q), key_down(SDL_SCANCODE_W, SDLK_W)}, false, {BindingKind::key, "Q", 1}, false},
      {"a later Escape in the batch is an ordinary Escape",
       {key_down(SDL_SCANCODE_Q, SDLK_Q), key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, false,
       {BindingKind::key, "Q", 1}, true},
  };
  for (const Case& c : cases) {
    input->begin_capture();
    EventOutcome out = frame(c.batch);
    Binding got;
    bool cancelled = false;
    // take_capture returns true for a cancelled capture too; the flag is what tells the caller to
    // keep the old binding.
    ASSERT_TRUE(input->take_capture(got, cancelled)) << c.what;
    EXPECT_EQ(cancelled, c.cancelled) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(out.close, c.closes) << c.what;
    EXPECT_EQ(out.fullscreen_toggles, 0) << c.what;
  }
}

TEST_F(Input, WhileCapturingTheGameSeesNothing) {
  input->apply_bindings(default_bindings());
  keys[SDL_SCANCODE_Z] = true;
  frame();
  ASSERT_TRUE(input->pressed(0, kA));
  input->begin_capture();
  frame();
  EXPECT_FALSE(input->pressed(0, kA));
  // Capturing clears even the held state, unlike suppress_game_input, which leaves held set and
  // hides it from pressed.
  EXPECT_FALSE(input->held[0][kA]);
  EXPECT_TRUE(input->menu_key_down(MenuKey::z));
  input->cancel_capture();
  frame();
  // Z stayed down throughout, and held state is read afresh on each poll, so no new key press is
  // needed.
  EXPECT_TRUE(input->pressed(0, kA));
}

TEST_F(Input, WindowKeysQuitAndFullscreenChord) {
  input->apply_bindings(default_bindings());
  struct Case {
    const char* what;
    std::vector<SDL_Event> batch;
    bool escape_quits;
    bool closes;
    int toggles;
  };
  // escape_quits governs the Escape key alone: the quit and close-request events close with it set
  // to false. Repeats of Alt+Enter are marked as such and ignored, so three events toggle once;
  // otherwise holding the chord would flip the window back and forth.
  const Case cases[] = {
      {"Escape quits", {key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, true, true, 0},
      {"Escape kept by a screen", {key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, false, false, 0},
      {"quit", {of_type(SDL_EVENT_QUIT)}, false, true, 0},
      {"close request", {of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED)}, false, true, 0},
      {"Alt+Enter held: repeats do not toggle again",
       {key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT),
        key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT, true),
        key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT, true)},
       true, false, 1},
      {"Enter alone", {key_down(SDL_SCANCODE_RETURN, SDLK_RETURN)}, true, false, 0},
  };
  for (const Case& c : cases) {
    input->escape_quits = c.escape_quits;
    EventOutcome out = frame(c.batch);
    EXPECT_EQ(out.close, c.closes) << c.what;
    EXPECT_EQ(out.fullscreen_toggles, c.toggles) << c.what;
  }
}

TEST_F(Input, TheFilterTakesEventsButNeverQuit) {
  input->apply_bindings(default_bindings());
  int offered = 0;
  filter = [&](const SDL_Event&) {
    ++offered;
    return true;
  };
  input->begin_capture();
  EventOutcome out = frame({key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), key_down(SDL_SCANCODE_Q, SDLK_Q),
                            of_type(SDL_EVENT_QUIT)});
  // Quit is not offered to the filter, so a filter that takes everything cannot keep the program
  // open.
  EXPECT_EQ(offered, 2);
  EXPECT_TRUE(out.close);
  // The filter comes before the capture: the taken Escape did not cancel it and Q did not fill it.
  EXPECT_TRUE(input->capturing);
}

TEST_F(Input, MenuKeysFromKeyboardAndEveryPad) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  add(VirtualDevice::gamepad(2));
  input->apply_bindings(default_bindings());
  frame();
  pad.button(SDL_GAMEPAD_BUTTON_EAST, true);
  pad.button(SDL_GAMEPAD_BUTTON_BACK, true);
  frame();
  // One pad button can stand for several menu keys: East gives x, while Back gives both escape and
  // f1.
  EXPECT_TRUE(input->menu_key_pressed(MenuKey::x));
  EXPECT_TRUE(input->menu_key_pressed(MenuKey::escape));
  EXPECT_TRUE(input->menu_key_pressed(MenuKey::f1));
  EXPECT_FALSE(input->menu_key_pressed(MenuKey::z));
  frame();
  // menu_key_down lasts as long as the button is held; menu_key_pressed reports the change from
  // the frame before.
  EXPECT_TRUE(input->menu_key_down(MenuKey::escape));
  EXPECT_FALSE(input->menu_key_pressed(MenuKey::escape)) << "pressed only on the frame it went down";

  // Menu keys keep working while the game's input is suppressed.
  input->suppress_game_input = true;
  keys[SDL_SCANCODE_F10] = true;
  keys[SDL_SCANCODE_Z] = true;
  frame();
  EXPECT_TRUE(input->menu_key_pressed(MenuKey::f10));
  // Suppression does not touch the held state; it is applied when pressed or control_value is
  // asked. Clearing the flag therefore works at once, with no poll in between, as the check after
  // it shows.
  EXPECT_TRUE(input->held[0][kA]);
  EXPECT_FALSE(input->pressed(0, kA));
  EXPECT_EQ(input->control_value(0, kA), 0.0f);
  input->suppress_game_input = false;
  EXPECT_TRUE(input->pressed(0, kA));
  // A port or control past the end reads as released instead of indexing outside the tables.
  EXPECT_FALSE(input->pressed(4, kA));
  EXPECT_EQ(input->control_value(4, kA), 0.0f);
  EXPECT_FALSE(input->pressed(0, kControlCount));

  // Without a keyboard state only the pads count.
  input->poll({}, {}, nullptr, 0, now += kFrameNs);
  EXPECT_FALSE(input->menu_key_down(MenuKey::f10));
  EXPECT_TRUE(input->menu_key_down(MenuKey::f1));
  EXPECT_FALSE(input->pressed(0, kA));
}

TEST_F(Input, UnknownNamesResolveToNothingAndLeaveNoError) {
  BindingProfile p = default_bindings();
  // Covers an unknown key or button, a kind that doesn't fit the device, an empty name, an unknown
  // role, and an axis number that is too large, missing or negative. Each must give an empty
  // entry, not a wrong input or a failure of the whole profile.
  p.keyboard.primary[kA] = {BindingKind::key, "NoSuchKey", 1};
  p.keyboard.second[kA] = {BindingKind::button, "a", 1};  // a kind the keyboard does not use
  p.gamepad.primary[kA] = {BindingKind::button, "nosuchbutton", 1};
  p.gamepad.primary[kStickLeft] = {BindingKind::axis, "", -1};
  p.joystick.primary[kA] = {BindingKind::jbutton, "clutch:1", 1};
  p.joystick.primary[kStickLeft] = {BindingKind::jaxis, "wheel:99999999999999999999", 1};
  p.joystick.second[kStickLeft] = {BindingKind::jaxis, "wheel", 1};
  p.joystick.primary[kStickRight] = {BindingKind::jaxis, "wheel:-1", 1};
  // Leaves an old error in place, so the next check shows that apply_bindings ends with SDL's
  // error cleared, whatever its failed lookups set.
  SDL_SetError("left over");
  input->apply_bindings(p);
  EXPECT_STREQ(SDL_GetError(), "");
  const ResolvedBinding none;
  // The first index selects the primary (0) or second (1) binding, the next one the control.
  EXPECT_EQ(input->keyboard_table[0][kA], none);
  EXPECT_EQ(input->keyboard_table[1][kA], none);
  EXPECT_EQ(input->gamepad_table[0][kA], none);
  EXPECT_EQ(input->gamepad_table[0][kStickLeft], none);
  EXPECT_EQ(input->joystick_table[0][kA], none);
  EXPECT_EQ(input->joystick_table[0][kStickLeft], none);
  EXPECT_EQ(input->joystick_table[1][kStickLeft], none);
  EXPECT_EQ(input->joystick_table[0][kStickRight], none);
  // What resolves, resolves to SDL's codes.
  EXPECT_EQ(input->keyboard_table[0][kDpadUp], (ResolvedBinding{1, SDL_SCANCODE_UP, 1, -1}));
  EXPECT_EQ(input->gamepad_table[0][kStickRight], (ResolvedBinding{3, SDL_GAMEPAD_AXIS_LEFTX, 1, -1}));
  keys[SDL_SCANCODE_Z] = true;
  frame();
  EXPECT_FALSE(input->pressed(0, kA));
}

TEST_F(Input, AnUnpluggedRoleJoystickWorksAgainOnceItReturns) {
  BindingProfile p = default_bindings();
  std::string guid;
  {
    // Attached just long enough to learn its GUID; it is gone at the end of the block, and the
    // following frame() consumes its arrival and removal.
    VirtualDevice probe = VirtualDevice::joystick(20);
    guid = probe.guid();
  }
  frame();
  p.handbrake_device = guid;
  p.joystick.primary[kA] = {BindingKind::jbutton, "handbrake:0", 1};
  input->apply_bindings(p);
  frame();
  // A role whose device is absent reads as released and is no error.
  EXPECT_FALSE(input->pressed(0, kA));
  EXPECT_TRUE(input->joystick_list.empty());

  // The same product number yields the GUID stored in the profile, so this counts as the same
  // joystick returning.
  VirtualDevice& handbrake = add(VirtualDevice::joystick(20));
  handbrake.button(0, true);
  frame();
  // The binding works without a second apply_bindings: the poll that sees the joystick arrive
  // matches it to its role.
  EXPECT_TRUE(input->pressed(0, kA));
  EXPECT_EQ(input->profile.handbrake_device, guid);
}

TEST_F(Input, DeviceNamesUpperCaseAsciiOnly) {
  const std::string long_name = std::string(300, 'w') + "x";
  struct Case {
    std::string name;
    std::string want;
  };
  // Bytes of multi-byte UTF-8 characters pass through unchanged, because altering them one at a
  // time would break the text. The 301-character name must not be cut short, and a device without
  // a name gets a fallback.
  const Case cases[] = {
      {"Pedal \xC3\xA9t\xC3\xA9 \xE2\x80\xA6", "PEDAL \xC3\xA9T\xC3\xA9 \xE2\x80\xA6"},
      {long_name, std::string(300, 'W') + "X"},
      {"", "JOYSTICK"},
  };
  uint16_t product = 30;
  for (const Case& c : cases) {
    VirtualDevice stick = VirtualDevice::joystick(product++, c.name.c_str());
    frame();
    ASSERT_EQ(input->joystick_list.size(), 1u);
    EXPECT_EQ(input->joystick_list[0].name, c.want);
    EXPECT_EQ(input->joysticks[0].name, c.want);
    EXPECT_EQ(input->joystick_list[0].guid, stick.guid());
    // A GUID is 16 bytes, which makes 32 hex digits.
    EXPECT_EQ(input->joystick_list[0].guid.size(), 32u);
    // Removed and polled so that the next case again finds exactly one joystick.
    stick.detach();
    frame();
  }
}

TEST_F(Input, RumbleScalesAndClampsTheLevel) {
  VirtualDevice& pad = add(VirtualDevice::gamepad(1));
  input->apply_bindings(default_bindings());
  frame();
  struct Case {
    float strength;
    float scale;
    uint16_t motor;
  };
  // The level is strength times scale, limited to 0..1, times 65535 and rounded down: 0.25 x 65535
  // = 16383.75 gives 16383. NaN must be turned into 0 beforehand, since converting it to an
  // integer is undefined in C++.
  const Case cases[] = {
      {1.0f, 1.0f, 65535},
      {0.5f, 0.5f, 16383},
      {3.0f, 1.0f, 65535},
      {-1.0f, 1.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
  };
  for (const Case& c : cases) {
    input->rumble(0, c.strength, 100, c.scale);
    frame();
    EXPECT_EQ(pad.rumble->low, c.motor) << c.strength << " x " << c.scale;
    EXPECT_EQ(pad.rumble->high, c.motor) << c.strength << " x " << c.scale;
  }
  // The call count shows that a port without a pad, or one out of range, sends nothing to the pad
  // on port 0.
  int calls = pad.rumble->calls;
  input->rumble(1, 1.0f, 100, 1.0f);  // no pad on port 1
  input->rumble(7, 1.0f, 100, 1.0f);
  frame();
  EXPECT_EQ(pad.rumble->calls, calls);
}

}  // namespace
}  // namespace korvo::render::vk
