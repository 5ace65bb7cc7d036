// Binding capture: which input of which device ends a capture and what it
// stores, from constructed SDL events and from SDL's virtual joysticks in
// process, both through the event path and through the per-update poll.
#include <SDL3/SDL.h>

#include <string>

#include "controls_support.h"
#include "menus/binding_store.h"
#include "platform/input_devices.h"

namespace vantrel::frontend::test {
namespace {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;
using korvo::render::vk::DeviceBindings;
using korvo::render::vk::parse_bindings;

// The value must fit a signed 16-bit integer, since the cast would change anything larger. The
// event is handed straight to the menu and does not move the axis that SDL reports for the device.
SDL_Event joystick_axis(SDL_JoystickID id, int axis, int value) {
  SDL_Event event{};
  event.type = SDL_EVENT_JOYSTICK_AXIS_MOTION;
  event.jaxis.which = id;
  event.jaxis.axis = static_cast<Uint8>(axis);
  event.jaxis.value = static_cast<Sint16>(value);
  return event;
}

SDL_Event joystick_button(SDL_JoystickID id, int button) {
  SDL_Event event{};
  event.type = SDL_EVENT_JOYSTICK_BUTTON_DOWN;
  event.jbutton.which = id;
  event.jbutton.button = static_cast<Uint8>(button);
  event.jbutton.down = true;
  return event;
}

// The gamepad's id stays zero, so the tests that use this do not depend on which pad sent the
// event.
SDL_Event pad_axis(SDL_GamepadAxis axis, int value) {
  SDL_Event event{};
  event.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
  event.gaxis.axis = static_cast<Uint8>(axis);
  event.gaxis.value = static_cast<Sint16>(value);
  return event;
}

// Sets the keycode and the scancode together, as a real key press would carry both.
SDL_Event key_with_scancode(SDL_Keycode key, SDL_Scancode scancode, bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = key;
  event.key.scancode = scancode;
  event.key.repeat = repeat;
  event.key.down = true;
  return event;
}

// Each test gets a fresh menu, already inside the binding editor, plus helpers to plug in virtual
// joysticks and move their controls. Tests choose the profile through `edit_device`: 0 is the
// keyboard, 1 the controller and 2 the joystick.
class CaptureTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The joystick subsystem has to run before any virtual device can be attached. A fatal failure
    // here makes GoogleTest skip the test body, though TearDown still runs.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
    make_controls_menu();
    menu->load_bindings_for_editor();
    // The editor state is set directly instead of by navigating there, so these tests do not
    // depend on the menu's own path to it.
    menu->panel_open = true;
    menu->tab = 1;
    menu->profile_open = 1;
  }
  // The order matters: the menu holds joystick handles of its own, so it is destroyed while the
  // devices are still attached and SDL's subsystem is still running. Detaching comes next, and the
  // subsystem goes last before the base class cleans up.
  void TearDown() override {
    for (SDL_Joystick* handle : handles) SDL_CloseJoystick(handle);
    menu.reset();
    for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
    ControlsTest::TearDown();
  }

  // A virtual joystick that is not a gamepad; `vendor` tells their GUIDs apart.
  SDL_JoystickID attach(const char* name, Uint16 vendor, int axes = 2, int buttons = 4) {
    SDL_VirtualJoystickDesc desc;
    // Zeroes the descriptor and fills in its version field, which SDL needs to accept the
    // structure.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.vendor_id = vendor;
    desc.product_id = 1;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.name = name;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_NE(id, 0u) << SDL_GetError();
    attached.push_back(id);
    // The test keeps its own open handle: SDL_GetJoystickFromID finds a joystick only while it is
    // open, and `handle_of` relies on that.
    handles.push_back(SDL_OpenJoystick(id));
    return id;
  }
  SDL_Joystick* handle_of(SDL_JoystickID id) { return SDL_GetJoystickFromID(id); }
  void set_axis(SDL_JoystickID id, int axis, int value) {
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(handle_of(id), axis, static_cast<Sint16>(value)));
    // SDL applies a virtual axis value at the next joystick update, so without this call a poll
    // would still read the old position.
    SDL_UpdateJoysticks();
  }
  void set_button(SDL_JoystickID id, int button, bool down) {
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(handle_of(id), button, down));
    SDL_UpdateJoysticks();
  }
  // The profile stores a role's device as this GUID string, so tests assign a role by copying it
  // into `wheel_device` and its siblings.
  std::string guid_of(SDL_JoystickID id) { return korvo::render::vk::InputDevices::joystick_guid(id); }

  // Runs `step` with standard output kept, and returns it.
  template <typename Step>
  std::string printed(Step step) {
    // GoogleTest allows one stdout capture at a time, so calls to this helper must not be nested.
    testing::internal::CaptureStdout();
    step();
    return testing::internal::GetCapturedStdout();
  }

  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick*> handles;
};

TEST_F(CaptureTest, BindOutsideTheFifteenControlsNeverStartsACapture) {
  // The action reads as `bind:<control>` with an optional `:<slot>`. The last row is one more than
  // a 32-bit int can hold, so it must be refused rather than wrap into the valid range 0 to 14.
  for (const char* action : {"bind:15", "bind:-1", "bind:99:1", "bind:2147483648"}) {
    menu->act(action, nullptr);
    EXPECT_FALSE(menu->capturing) << action;
  }
  menu->act("bind:14:1", nullptr);
  EXPECT_TRUE(menu->capturing);
  EXPECT_EQ(menu->capture_control, 14);
  EXPECT_EQ(menu->capture_slot, 1);
  // A state set by hand past the table ends without touching the profile.
  const korvo::render::vk::BindingProfile before = menu->profile;
  // Bypasses the range check that `act` makes, so that `capture_event` has to guard the table
  // index itself.
  menu->capture_control = 15;
  menu->edit_device = 0;
  const std::string out = printed([&] { menu->capture_event(key_with_scancode(SDLK_K, SDL_SCANCODE_K)); });
  EXPECT_EQ(out, "controls: capture cancelled\n");
  EXPECT_FALSE(menu->capturing);
  EXPECT_EQ(menu->profile, before);
}

// One row feeds one event to a fresh capture. `consumed` is the value `capture_event` returns, and
// `printed` is the expected output up to any message about saving.
struct EventCase {
  const char* what;
  int device;  // edit_device
  SDL_Event event;
  bool consumed;
  bool still_capturing;
  const char* printed;
};

TEST_F(CaptureTest, EachEventEndsTheCaptureOnlyForItsOwnProfile) {
  // A press meant for another profile is swallowed and the capture goes on, while Escape and the
  // pad's back button cancel it in the profiles tried here. A pad axis binds from a magnitude of
  // 16384: -16383 is ignored and -16384 stores `righty-`. A mouse button cancels but is left
  // unconsumed, and a window event passes through without ending anything.
  const EventCase cases[] = {
      {"key repeat", 0, key_with_scancode(SDLK_K, SDL_SCANCODE_K, true), true, true, ""},
      {"key", 0, key_with_scancode(SDLK_K, SDL_SCANCODE_K), true, false, "controls: keyboard B slot 1 = key:K\n"},
      {"key, controller profile", 1, key_with_scancode(SDLK_K, SDL_SCANCODE_K), true, true, ""},
      {"escape, keyboard", 0, key_with_scancode(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), true, false,
       "controls: capture cancelled\n"},
      {"escape, joystick", 2, key_with_scancode(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), true, false,
       "controls: capture cancelled\n"},
      {"back button, keyboard", 0, pad_button(SDL_GAMEPAD_BUTTON_BACK), true, false,
       "controls: capture cancelled\n"},
      {"pad button", 1, pad_button(SDL_GAMEPAD_BUTTON_NORTH), true, false,
       "controls: controller B slot 1 = button:y\n"},
      {"pad button, keyboard profile", 0, pad_button(SDL_GAMEPAD_BUTTON_NORTH), true, true, ""},
      {"pad axis 16383", 1, pad_axis(SDL_GAMEPAD_AXIS_RIGHTY, -16383), true, true, ""},
      {"pad axis -16384", 1, pad_axis(SDL_GAMEPAD_AXIS_RIGHTY, -16384), true, false,
       "controls: controller B slot 1 = axis:righty-\n"},
      {"pad axis, joystick profile", 2, pad_axis(SDL_GAMEPAD_AXIS_RIGHTY, 32767), true, true, ""},
      {"joystick axis, keyboard profile", 0, joystick_axis(1, 0, 32767), true, true, ""},
      {"key up", 0, key_up(SDLK_K), true, true, ""},
      {"mouse button", 0, of_type(SDL_EVENT_MOUSE_BUTTON_DOWN), false, false,
       "controls: capture cancelled\n"},
      {"window event", 0, of_type(SDL_EVENT_WINDOW_RESIZED), false, true, ""},
  };
  for (const EventCase& c : cases) {
    menu->load_bindings_for_editor();
    menu->edit_device = c.device;
    menu->act("bind:1", nullptr);
    ASSERT_TRUE(menu->capturing) << c.what;
    // Emptied so that the focus check below sees a request made by this row and not one left by
    // the row before.
    menu->focus_request.clear();
    bool consumed = false;
    const std::string out = printed([&] { consumed = menu->capture_event(c.event); });
    EXPECT_EQ(consumed, c.consumed) << c.what;
    EXPECT_EQ(menu->capturing, c.still_capturing) << c.what;
    // If no save message was printed, `find` returns npos and the whole output is compared, so the
    // rows with an empty string also catch unexpected messages.
    EXPECT_EQ(out.substr(0, out.find("controls: saved")), c.printed) << c.what;
    // Whether bound or cancelled, the focus goes back to the slot.
    if (!c.still_capturing) {
      // The slot number in the focus id counts from 0, while the printed message counts from 1:
      // `s-b-0` is the place reported as "B slot 1".
      EXPECT_EQ(menu->focus_request, "s-b-0") << c.what;
    }
  }
}

TEST_F(CaptureTest, TheMenuOffersACaptureItsEventsFirst) {
  menu->edit_device = 0;
  menu->act("bind:2", nullptr);
  // Escape ends the capture, not the editor or the panel.
  const SDL_Event escape = key_with_scancode(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  // Goes through `handle`, not `capture_event`, to prove that a running capture sees the key
  // before the menu's own navigation does.
  const std::string out = printed([&] { EXPECT_TRUE(menu->handle(escape)); });
  EXPECT_EQ(out, "controls: capture cancelled\n");
  EXPECT_FALSE(menu->capturing);
  EXPECT_TRUE(menu->panel_open);
  EXPECT_EQ(menu->profile_open, 1);
  EXPECT_EQ(menu->focus_request, "s-x-0");
  // Without a capture the same key goes back out of the editor.
  menu->handle(escape);
  EXPECT_EQ(menu->profile_open, 0);
  // A joystick plugged in while the menu shows is listed at once.
  attach("Late Wheel", 0x4444);
  SDL_Event added{};
  added.type = SDL_EVENT_JOYSTICK_ADDED;
  added.jdevice.which = attached.back();
  // The event refreshes the joystick list but is reported as not consumed, so the caller can still
  // act on it.
  EXPECT_FALSE(menu->handle(added));
  ASSERT_EQ(menu->joysticks.size(), 1u);
  EXPECT_EQ(menu->joysticks[0].name, "Late Wheel");
}

TEST_F(CaptureTest, ABindingDrivesOneSlotOnlyAndAxisDirectionsCountApart) {
  DeviceBindings section;
  section.primary[0] = {BindingKind::key, "K", 1};
  section.second[5] = {BindingKind::axis, "leftx", -1};
  // Arguments are control, slot index and binding. K already drives control 0, so giving it to
  // control 2 must clear the old place; otherwise one key would drive two controls.
  assign_binding(section, 2, 1, {BindingKind::key, "K", 1});
  EXPECT_EQ(section.primary[0], Binding{});
  EXPECT_EQ(section.second[2], (Binding{BindingKind::key, "K", 1}));
  // The opposite direction of the same stick axis is a separate input, so `leftx-` on control 5
  // survives.
  assign_binding(section, 6, 0, {BindingKind::axis, "leftx", 1});
  EXPECT_EQ(section.second[5], (Binding{BindingKind::axis, "leftx", -1}));
  // A whole joystick axis differs from both of its halves.
  assign_binding(section, 9, 0, {BindingKind::jaxis, "pedals:1", 0});
  assign_binding(section, 10, 0, {BindingKind::jaxis, "pedals:1", 1});
  EXPECT_EQ(section.primary[9], (Binding{BindingKind::jaxis, "pedals:1", 0}));
  // Steering from the wheel, turned either way, takes the whole axis.
  for (int direction : {-1, 1}) {
    DeviceBindings wheel;
    // Controls 13 and 14 form the steering pair. Whichever way the wheel was turned, 13 receives
    // the negative half and 14 the positive half, in the same slot, and the other slot stays
    // empty.
    assign_binding(wheel, 13, 1, {BindingKind::jaxis, "wheel:0", direction});
    EXPECT_EQ(wheel.second[13], (Binding{BindingKind::jaxis, "wheel:0", -1})) << direction;
    EXPECT_EQ(wheel.second[14], (Binding{BindingKind::jaxis, "wheel:0", 1})) << direction;
    EXPECT_EQ(wheel.primary[13], korvo::render::vk::Binding{}) << direction;
  }
  // Any other control keeps only the half that was turned.
  DeviceBindings gas;
  assign_binding(gas, 10, 0, {BindingKind::jaxis, "wheel:0", -1});
  EXPECT_EQ(gas.primary[10], (Binding{BindingKind::jaxis, "wheel:0", -1}));
  EXPECT_EQ(gas.primary[14], Binding{});
  // Out of the table: nothing is written anywhere.
  DeviceBindings untouched;
  assign_binding(untouched, 15, 0, {BindingKind::key, "K", 1});
  assign_binding(untouched, -1, 1, {BindingKind::key, "K", 1});
  EXPECT_EQ(untouched, DeviceBindings{});
}

// A pedal resting fully released, as many read, and a wheel at its centre.
TEST_F(CaptureTest, JoystickAxesCountFromWhereTheyStoodWhenTheCaptureBegan) {
  const SDL_JoystickID wheel = attach("Test Wheel", 0x1234);
  const SDL_JoystickID pedals = attach("Test Pedals", 0x2345);
  // The pedal must be at its end stop before `bind` runs, because the capture takes the position
  // at its start as the point of rest.
  set_axis(pedals, 1, -32768);
  menu->profile.wheel_device = guid_of(wheel);
  menu->profile.pedals_device = guid_of(pedals);
  // Distinct GUIDs matter here: with equal ones both devices would match the wheel role and the
  // pedal rows could not store `pedals`.
  ASSERT_NE(guid_of(wheel), guid_of(pedals));
  menu->edit_device = 2;

  struct AxisCase {
    SDL_JoystickID joystick;
    int axis;
    int value;
    const char* stored;  // "" when the capture goes on
  };
  // An axis binds once it has moved 12000 from rest: the pedal goes from -32768 to -20768 to bind,
  // and -20769 is still too little. An absolute threshold would instead take the resting pedal for
  // a press. The pedal that started at its end stop stores the whole axis with no sign, while the
  // wheel that started at the centre stores the half it was turned to.
  const AxisCase cases[] = {
      {pedals, 1, -32768 + 700, ""},     // jitter at rest
      {pedals, 1, -32768 + 11999, ""},
      {pedals, 1, -32768 + 12000, "jaxis:pedals:1"},
      {wheel, 0, -11999, ""},
      {wheel, 0, -12000, "jaxis:wheel:0-"},
      {wheel, 0, 12000, "jaxis:wheel:0+"},
  };
  for (const AxisCase& c : cases) {
    // Each row runs through both routes and must end the same way. The event route leaves the
    // virtual axis at rest and passes the value in the event; the poll route moves the axis and
    // lets `update` read it.
    for (bool through_poll : {false, true}) {
      menu->act("bind:9:1", nullptr);  // brake, second slot
      ASSERT_TRUE(menu->capturing);
      const std::string out = printed([&] {
        if (through_poll) {
          set_axis(c.joystick, c.axis, c.value);
          menu->update();
        } else {
          EXPECT_TRUE(menu->capture_event(joystick_axis(c.joystick, c.axis, c.value)));
        }
      });
      const std::string what = std::to_string(c.value) + (through_poll ? " poll" : " event");
      EXPECT_EQ(menu->capturing, *c.stored == '\0') << what;
      if (*c.stored != '\0') {
        EXPECT_EQ(menu->profile.joystick.second[9].text(), c.stored) << what;
        // `rfind` with position 0 tests for a prefix, since further lines may follow the binding
        // message.
        EXPECT_EQ(out.rfind("controls: joystick Brake slot 2 = " + std::string(c.stored) + "\n", 0), 0u) << out;
      }
      // Rows below the threshold leave the capture running, so it is dropped by hand. The axis
      // then returns to rest before the next `bind` records its starting position.
      menu->capturing = false;
      set_axis(c.joystick, c.axis, c.joystick == pedals ? -32768 : 0);
    }
  }
}

// The message names the half that was turned, `wheel:0+`, although slot 13 ends up with the
// negative half and 14 with the positive one.
TEST_F(CaptureTest, SteeringFromTheWheelStoresBothHalvesAndLogsTheTurnedOne) {
  const SDL_JoystickID wheel = attach("Test Wheel", 0x1234);
  menu->profile.wheel_device = guid_of(wheel);
  menu->profile.pedals_device = guid_of(wheel);  // the wheel role wins
  menu->edit_device = 2;
  menu->act("bind:13", nullptr);
  const std::string out = printed([&] { menu->capture_event(joystick_axis(wheel, 0, 20000)); });
  EXPECT_EQ(out.rfind("controls: joystick Steering slot 1 = jaxis:wheel:0+\n", 0), 0u) << out;
  EXPECT_EQ(menu->profile.joystick.primary[13].text(), "jaxis:wheel:0-");
  EXPECT_EQ(menu->profile.joystick.primary[14].text(), "jaxis:wheel:0+");
  // Reading the file back gives the same profile, which shows that a finished capture is saved at
  // once, without a separate step.
  EXPECT_EQ(parse_bindings(read_file(file), nullptr), menu->profile);
  EXPECT_GE(reloads, 1);
}

TEST_F(CaptureTest, ButtonsHeldBeforeTheCaptureDoNotBindUntilPressedAgain) {
  const SDL_JoystickID wheel = attach("Test Wheel", 0x1234);
  menu->profile.wheel_device = guid_of(wheel);
  menu->edit_device = 2;
  // The button goes down before `bind`, so the capture starts with it already held and must not
  // take that as a press.
  set_button(wheel, 2, true);
  menu->act("bind:0:1", nullptr);
  printed([&] { menu->update(); });
  EXPECT_TRUE(menu->capturing);
  set_button(wheel, 2, false);
  // This update lets the poll see the button released; the press that follows is then a new one
  // and binds.
  printed([&] { menu->update(); });
  EXPECT_TRUE(menu->capturing);
  set_button(wheel, 2, true);
  printed([&] { menu->update(); });
  EXPECT_FALSE(menu->capturing);
  EXPECT_EQ(menu->profile.joystick.second[0].text(), "jbutton:wheel:2");
}

TEST_F(CaptureTest, AJoystickWithoutARoleCancelsWithAMessage) {
  const SDL_JoystickID stray = attach("Stray Stick", 0x3456);
  menu->edit_device = 2;
  // Sets the test clock, which makes the message's end predictable: 1000 + 2500 ms = 3500.
  now = 1000;
  const korvo::render::vk::BindingProfile before = menu->profile;
  // Both an axis and a button are tried, as either one from a device without a role has to end the
  // capture. The profile comparison after the loop confirms that neither left a binding behind.
  for (const SDL_Event& event : {joystick_axis(stray, 0, 32767), joystick_button(stray, 0)}) {
    menu->act("bind:4", nullptr);
    const std::string out = printed([&] { EXPECT_TRUE(menu->capture_event(event)); });
    EXPECT_EQ(out, "controls: capture cancelled\n");
    EXPECT_FALSE(menu->capturing);
    EXPECT_EQ(menu->message, "Assign this device as WHEEL / PEDALS / HANDBRAKE first");
    EXPECT_EQ(menu->message_until, 3500u);
    EXPECT_EQ(menu->focus_request, "s-start-0");
  }
  EXPECT_EQ(menu->profile, before);
}

TEST_F(CaptureTest, RolesCycleThroughPluggedInJoysticksAndNone) {
  menu->edit_device = 2;
  printed([&] { menu->act("ctl-role:0", nullptr); });
  EXPECT_EQ(menu->profile.wheel_device, "");  // none plugged in: stays none
  const SDL_JoystickID first = attach("First", 0x1111);
  const SDL_JoystickID second = attach("Second", 0x2222);
  std::vector<std::string> seen;
  // Three steps make a full round from none: first joystick, second joystick, then none again.
  // Roles 0, 1 and 2 are the wheel, the pedals and the handbrake.
  for (int step = 0; step < 3; ++step) {
    printed([&] { menu->act("ctl-role:1", nullptr); });
    seen.push_back(menu->profile.pedals_device);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{guid_of(first), guid_of(second), ""}));
  EXPECT_EQ(menu->focus_request, "s-role-1");
  menu->profile.handbrake_device = "00000000000000000000000000000000";  // unplugged
  // A stored device that is not plugged in has no place in the cycle, so the step goes to the
  // first joystick, and the new choice is written to the file.
  printed([&] { menu->act("ctl-role:2", nullptr); });
  EXPECT_EQ(menu->profile.handbrake_device, guid_of(first));
  EXPECT_EQ(parse_bindings(read_file(file), nullptr).handbrake_device, guid_of(first));
  printed([&] { menu->act("ctl-role:3", nullptr); });  // no such role
  EXPECT_EQ(menu->focus_request, "s-role-3");
}

TEST_F(CaptureTest, GamepadsAreListedByTheirNames) {
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  // The gamepad type with the full standard counts of axes and buttons lets SDL map the device as
  // a gamepad, which the assertion below confirms.
  desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
  desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
  desc.name = "Test Pad";
  const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  ASSERT_NE(id, 0u) << SDL_GetError();
  // Recorded so that TearDown detaches it; the test opens no handle of its own, so there is none
  // to add to `handles`.
  attached.push_back(id);
  ASSERT_TRUE(SDL_IsGamepad(id));
  // Cleared first, so that a true value at the end can be traced to the added event.
  menu->dirty = false;
  SDL_Event added{};
  added.type = SDL_EVENT_GAMEPAD_ADDED;
  added.gdevice.which = id;
  EXPECT_FALSE(menu->handle(added));  // the host opens its own
  EXPECT_EQ(menu->pads, (std::vector<std::string>{"Test Pad"}));
  EXPECT_TRUE(menu->dirty);
}

TEST_F(CaptureTest, OpenJoysticksStayOpenAcrossRefreshesAndCloseWhenUnplugged) {
  const SDL_JoystickID first = attach("First", 0x1111);
  const SDL_JoystickID second = attach("Second", 0x2222);
  menu->refresh_joysticks();
  ASSERT_EQ(menu->open_joysticks.size(), 2u);
  SDL_Joystick* kept = menu->open_joysticks[0].handle;
  menu->dirty = false;
  // A second refresh with the same devices must keep the open handle and must not request a redraw
  // through `dirty`.
  menu->refresh_joysticks();
  EXPECT_FALSE(menu->dirty);
  EXPECT_EQ(menu->open_joysticks[0].handle, kept);
  EXPECT_EQ(menu->joysticks[1].name, "Second");
  EXPECT_EQ(menu->joysticks[1].guid, guid_of(second));

  // The test's own handle on the second one goes first, so the menu's is the last.
  SDL_CloseJoystick(handles[1]);
  // Both lists drop the second joystick, or TearDown would close and detach it a second time.
  handles.pop_back();
  SDL_DetachVirtualJoystick(second);
  attached.pop_back();
  // The refresh notices that the device has gone, drops its entry and marks the menu dirty, while
  // the first joystick keeps its handle.
  menu->refresh_joysticks();
  EXPECT_TRUE(menu->dirty);
  ASSERT_EQ(menu->joysticks.size(), 1u);
  EXPECT_EQ(menu->joysticks[0].id, first);
  EXPECT_EQ(menu->open_joysticks[0].handle, kept);
}

}  // namespace
}  // namespace vantrel::frontend::test
