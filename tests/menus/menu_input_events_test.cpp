// SDL events into the menu: the keys and pad buttons with menu meanings,
// what reaches the page, what is consumed, the stick's thresholds, held
// directions repeating and the rest of the per-pass update.
#include <future>
#include <limits>
#include <stdexcept>

#include "menu_input_support.h"

namespace vantrel::frontend::test {
namespace {

// Hand-made SDL events go into the menu's handle(), and each test then reads the result from the
// focused element, the menu's own fields and the string of hooks called. The return value is
// checked as well, since it tells the host whether the menu consumed the event. States such as an
// open panel or modal are set straight on the fields, so a test starts from them without walking
// there. Time is the fixture's counter, which stands still until a test advances it, and what
// depends on time or on a background task shows after update().
TEST_F(MenuTest, EscapeAndBackspaceGoBackOncePerPressNotPerRepeat) {
  make_menu();
  menu->panel_open = true;
  focus("l-start");
  EXPECT_TRUE(menu->handle(key_down(SDLK_ESCAPE, SDL_KMOD_NONE, true)));
  EXPECT_TRUE(menu->panel_open) << "a key repeat does nothing";
  // Backspace closes the panel, so the Escape after it finds the bare launcher page and takes the
  // other branch of going back.
  EXPECT_TRUE(menu->handle(key_down(SDLK_BACKSPACE)));
  EXPECT_FALSE(menu->panel_open);
  EXPECT_TRUE(menu->handle(key_down(SDLK_ESCAPE)));
  EXPECT_EQ(focused(), "l-quit") << "on the launcher page back means Quit";
  // Going back on the launcher page moves the focus to Quit without running it; leaving still
  // takes an activation.
  EXPECT_EQ(calls, "");
}

TEST_F(MenuTest, AltReturnIsLeftToTheHostAndReturnActivatesTheFocusedElement) {
  make_menu();
  // With a start possible, an empty call list after Alt+Return means the key was passed over, not
  // that the start was refused.
  can_start();
  focus("l-start");
  EXPECT_FALSE(menu->handle(key_down(SDLK_RETURN, SDL_KMOD_LALT)));
  EXPECT_FALSE(menu->handle(key_down(SDLK_RETURN, SDL_KMOD_RALT)));
  EXPECT_EQ(calls, "");
  EXPECT_TRUE(menu->handle(key_down(SDLK_RETURN)));
  EXPECT_EQ(calls, "start_game ");
}

// Tabs run from 0 to 4 and wrap both ways: Q on 0 gives 4, then E on 4 gives 0.
TEST_F(MenuTest, QAndEStepTheTabsWrappingButNotBehindTheModalOrWithoutThePanel) {
  make_menu();
  EXPECT_TRUE(menu->handle(key_down(SDLK_Q)));
  EXPECT_EQ(menu->tab, 0) << "no panel";
  menu->panel_open = true;
  focus("tab-general");
  menu->handle(key_down(SDLK_Q));
  EXPECT_EQ(menu->tab, 4);
  EXPECT_EQ(menu->focus_request, "tab-mods") << "focus on the strip stays on the strip";
  EXPECT_TRUE(menu->dirty);
  menu->handle(key_down(SDLK_E));
  EXPECT_EQ(menu->tab, 0);
  focus("o-fit-crop");
  // The steps on the strip left an id here. It is emptied so that the check below shows whether
  // this step asked for one.
  menu->focus_request.clear();
  menu->handle(key_down(SDLK_E));
  EXPECT_EQ(menu->tab, 1);
  EXPECT_EQ(menu->focus_request, "");
  EXPECT_TRUE(menu->focus_default) << "from the rows the new tab's first row takes it";
  menu->modal_open = true;
  // The focus sits on a modal button so that the checks cover both the tab number and the focus.
  focus("modal-cancel");
  menu->handle(key_down(SDLK_E));
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER));
  EXPECT_EQ(menu->tab, 1);
  EXPECT_EQ(focused(), "modal-cancel");
}

TEST_F(MenuTest, TabStepsTheFocusWithTheEventsOwnShiftButNotOutOfTheModal) {
  make_menu();
  focus("l-controls");
  // The shift comes from the event: SDL's current state knows nothing here.
  menu->handle(key_down(SDLK_TAB, SDL_KMOD_LSHIFT));
  EXPECT_EQ(focused(), "l-start");
  menu->handle(key_down(SDLK_TAB));
  EXPECT_EQ(focused(), "l-controls");
  menu->modal_open = true;
  focus("modal-quit");
  EXPECT_TRUE(menu->handle(key_down(SDLK_TAB)));
  EXPECT_TRUE(menu->handle(key_down(SDLK_TAB, SDL_KMOD_LSHIFT)));
  EXPECT_EQ(focused(), "modal-quit");
}

TEST_F(MenuTest, EventsTheMenuDoesNotUseAreLeftToTheHost) {
  struct ConsumeCase {
    SDL_EventType type;
    bool consumed;
  };
  // These events carry a type and zeros elsewhere, so the axis motion is a left stick at rest.
  // Pads coming and going stay with the host, while a gamepad's own input is consumed even when it
  // changes nothing.
  const ConsumeCase cases[] = {
      {SDL_EVENT_TEXT_INPUT, true},
      {SDL_EVENT_KEY_UP, true},
      {SDL_EVENT_MOUSE_WHEEL, true},
      {SDL_EVENT_GAMEPAD_AXIS_MOTION, true},
      {SDL_EVENT_GAMEPAD_BUTTON_UP, true},
      {SDL_EVENT_JOYSTICK_ADDED, false},
      {SDL_EVENT_JOYSTICK_REMOVED, false},
      {SDL_EVENT_GAMEPAD_ADDED, false},
      {SDL_EVENT_GAMEPAD_REMOVED, false},
      {SDL_EVENT_WINDOW_RESIZED, false},
      {SDL_EVENT_JOYSTICK_AXIS_MOTION, false},
      {SDL_EVENT_QUIT, false},
  };
  make_menu();
  for (const ConsumeCase& c : cases) EXPECT_EQ(menu->handle(of_type(c.type)), c.consumed) << c.type;
  // Without a context the menu takes nothing, not even keys and buttons it would otherwise act on.
  menu->context = nullptr;
  EXPECT_FALSE(menu->handle(key_down(SDLK_ESCAPE)));
  EXPECT_FALSE(menu->handle(pad_button(SDL_GAMEPAD_BUTTON_SOUTH)));
}

TEST_F(MenuTest, ThePointerGoesThroughTheHostsMapAndADeclinedPointStaysPut) {
  make_menu();
  // A host whose window is half the context's size, declining negative points.
  const MenuUi::PointerMap half = [](float x, float y, float* cx, float* cy) {
    if (x < 0 || y < 0) return false;
    *cx = x * 2;
    *cy = y * 2;
    return true;
  };
  // SDL_Event is a union, but button.button shares its bytes with motion.state and not with the
  // coordinates, so one helper can fill in both for motion and button events.
  auto send = [&](SDL_EventType type, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.motion.x = x;
    event.motion.y = y;
    event.button.button = SDL_BUTTON_LEFT;
    return menu->handle(event, half);
  };
  EXPECT_TRUE(send(SDL_EVENT_MOUSE_MOTION, 575, 167));  // l-quit at 1150, 334
  EXPECT_TRUE(send(SDL_EVENT_MOUSE_MOTION, -5, 5));     // declined, still consumed
  // The map would accept 0, 0 as the context's corner, yet the click runs l-quit: a button event's
  // own point does not move the pointer.
  EXPECT_TRUE(send(SDL_EVENT_MOUSE_BUTTON_DOWN, 0, 0));
  EXPECT_TRUE(send(SDL_EVENT_MOUSE_BUTTON_UP, 0, 0));
  EXPECT_EQ(calls, "quit ");
  EXPECT_TRUE(menu->redraw);
  // Points no context could hold are clamped before they become ints.
  for (float far : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(send(SDL_EVENT_MOUSE_MOTION, far, far));
  SDL_Event other{};
  other.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  other.button.button = 4;  // no button of the layer's
  EXPECT_TRUE(menu->handle(other));
}

// The launcher hands the window's leave event on as it comes: the item
// under the pointer stops looking hovered, the next update does not hover
// it again, and the host still sees the event.
TEST_F(MenuTest, ThePointerLeavingTheWindowEndsHover) {
  make_menu();
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.x = 1150;  // over l-quit
  motion.motion.y = 334;
  menu->handle(motion);
  ui::Element* quit = menu->element("l-quit");
  ASSERT_NE(quit, nullptr);
  ASSERT_TRUE(quit->is_hovered());
  // The motion may have asked for a redraw already; after this reset, a true value comes from the
  // leave event.
  menu->redraw = false;
  SDL_Event leave{};
  leave.type = SDL_EVENT_WINDOW_MOUSE_LEAVE;
  EXPECT_FALSE(menu->handle(leave));
  EXPECT_FALSE(quit->is_hovered());
  EXPECT_EQ(context->hover_element(), nullptr);
  EXPECT_TRUE(menu->redraw);
  context->update();
  EXPECT_FALSE(quit->is_hovered());
}

TEST_F(MenuTest, TheWheelScrollsDownForAPullAndTheOtherWayWhenFlipped) {
  make_menu(0, R"(<rml><head><style>body { display: block; }
#scroller { display: block; width: 300px; height: 100px; overflow-y: auto; }
#content { display: block; height: 2000px; }</style></head>
<body><div id="scroller"><div id="content"></div></div></body></rml>)");
  // The wheel acts on what lies under the pointer, so the pointer is first put over the scroller.
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.x = 50;
  motion.motion.y = 50;
  menu->handle(motion);
  // 2000 px of content in a 100 px box can scroll from 0 to 1900, so starting each turn at 500
  // leaves room both ways. The second update applies the scroll before it is read.
  auto wheel = [&](float y, SDL_MouseWheelDirection direction) {
    by_id("scroller")->set_scroll_top(500);
    context->update();
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_WHEEL;
    event.wheel.y = y;
    event.wheel.direction = direction;
    EXPECT_TRUE(menu->handle(event));
    context->update();
    return by_id("scroller")->scroll_top();
  };
  EXPECT_GT(wheel(-1, SDL_MOUSEWHEEL_NORMAL), 500);
  EXPECT_LT(wheel(1, SDL_MOUSEWHEEL_NORMAL), 500);
  EXPECT_LT(wheel(-1, SDL_MOUSEWHEEL_FLIPPED), 500);
  EXPECT_GT(wheel(1, SDL_MOUSEWHEEL_FLIPPED), 500);
}

TEST_F(MenuTest, PadButtonsActivateGoBackStepTabsAndMoveTheFocus) {
  make_menu();
  focus("l-quit");
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_SOUTH));
  EXPECT_EQ(calls, "quit ") << "south activates the focused item";
  menu->panel_open = true;
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_EAST));
  EXPECT_FALSE(menu->panel_open);
  // East has just closed the panel, and the shoulders step tabs only while it is open.
  menu->panel_open = true;
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER));
  EXPECT_EQ(menu->tab, 4);
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER));
  EXPECT_EQ(menu->tab, 0);
  focus("l-start");
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN));
  EXPECT_EQ(focused(), "l-controls");
  EXPECT_EQ(menu->held_key, ui::KeyId::down);
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_NORTH, false));
  EXPECT_EQ(menu->held_key, ui::KeyId::unknown) << "any release stops the repeat";
  calls.clear();
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_BACK));
  EXPECT_EQ(calls, "") << "in the launcher back does nothing";
}

TEST_F(MenuTest, StartStartsOnlyFromTheLauncherPageWithAUsableDisc) {
  // Mode 0 is the launcher and mode 1 the menu in game; calls is what a single press of Start must
  // add.
  struct StartCase {
    int mode;
    bool panel, modal, usable, verifying;
    const char* calls;
  };
  // The first row meets all conditions, the next four each break one of them, and the last is the
  // menu in game.
  const StartCase cases[] = {
      {0, false, false, true, false, "start_game "},
      {0, true, false, true, false, ""},
      {0, false, true, true, false, ""},
      {0, false, false, false, false, ""},
      {0, false, false, true, true, ""},
      {1, true, false, true, false, ""},
  };
  for (const StartCase& c : cases) {
    make_menu(c.mode);
    can_start();
    menu->panel_open = c.panel;
    menu->modal_open = c.modal;
    menu->verifying = c.verifying;
    // can_start() set the status to 1, a usable disc; 3 is one that cannot be started.
    if (!c.usable) menu->disc_check.status = 3;
    // The call list belongs to the fixture and outlives each menu, so an earlier row's start would
    // otherwise be counted again.
    calls.clear();
    menu->handle(pad_button(SDL_GAMEPAD_BUTTON_START));
    EXPECT_EQ(calls, c.calls) << c.mode << c.panel << c.modal << c.usable << c.verifying;
  }
  // The menu still standing is the last row's, in mode 1, which is what the check on the back
  // button needs.
  calls.clear();
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_BACK));
  EXPECT_EQ(calls, "close ") << "in game back closes the menu";
}

// One stick reading and its outcome: the keys this reading alone produced, and the direction left
// repeating after it.
struct StickStep {
  int axis;
  int16_t value;
  std::vector<int> pressed;  // keys that reached the page
  ui::KeyId held;
};

TEST_F(MenuTest, TheStickPressesPastSixTenthsAndLetsGoBelowThreeTenths) {
  using K = ui::KeyId;
  const int left = static_cast<int>(K::left), right = static_cast<int>(K::right);
  const int up = static_cast<int>(K::up), down = static_cast<int>(K::down);
  // The steps share one menu and depend on their order. A value counts as its share of 32767, so
  // 19661 is just past 0.6 and presses, while 9830 is just under 0.3 and lets go; between the two
  // the direction stays as it was. Y is pushed while X is still fully right, so the newer
  // direction takes over the repeat, and X returning to rest must not end it.
  const StickStep steps[] = {
      {0, 19660, {}, K::unknown},                                    // 0.59999: not yet
      {0, 19661, {right}, K::right},                                 // 0.60003
      {0, 32767, {}, K::right},                                      // held: no second press
      {0, 9831, {}, K::right},                                       // 0.30003: the hysteresis band
      {0, 9830, {}, K::unknown},                                     // 0.29999: at rest
      {0, -32768, {left}, K::left},  {0, 32767, {right}, K::right},  // straight across: at once
      {1, 32767, {down}, K::down},                                   // SDL's Y grows downwards
      {0, 0, {}, K::down},                                           // X at rest leaves Y's repeat alone
      {1, -20000, {up}, K::up},      {1, 100, {}, K::unknown},
      {2, 32767, {}, K::unknown},  // the right stick does not navigate
      {5, 32767, {}, K::unknown},  // nor a trigger
  };
  make_menu();
  // Keys are counted by a capturing listener on the document, so it does not matter whether a
  // press moves the focus.
  focus("stray");
  for (const StickStep& step : steps) {
    keys.keys.clear();
    SDL_Event event{};
    event.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    event.gaxis.axis = static_cast<Uint8>(step.axis);
    event.gaxis.value = step.value;
    EXPECT_TRUE(menu->handle(event));
    EXPECT_EQ(keys.keys, step.pressed) << step.axis << " " << step.value;
    EXPECT_EQ(menu->held_key, step.held) << step.axis << " " << step.value;
  }
}

// The press itself counts as the first key; the repeats are timed from it by the fixture's clock.
TEST_F(MenuTest, AHeldDirectionRepeatsAfter380MsThenEvery95Ms) {
  make_menu();
  focus("stray");
  now = 10'000;
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN));
  std::vector<uint64_t> times{now};
  // The clock moves 1 ms per pass, so a repeat is noted at the very time it falls due: 10000 +
  // 380, then 95 more each time. After 10950 the next would be 11045, past the end.
  for (; now <= 11'000; ++now) {
    const size_t before = keys.keys.size();
    menu->update();
    if (keys.keys.size() > before) times.push_back(now);
  }
  EXPECT_EQ(times, (std::vector<uint64_t>{10'000, 10'380, 10'475, 10'570, 10'665, 10'760, 10'855, 10'950}));
  // The loop notes one time per pass even if two keys came at once; the total of 8 rules that out.
  EXPECT_EQ(keys.count(ui::KeyId::down), 8);
  menu->handle(pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false));
  // These 1000 passes start at 11001 and cross 11045, when the next repeat would have come.
  for (int i = 0; i < 1000; ++i, ++now) menu->update();
  EXPECT_EQ(keys.count(ui::KeyId::down), 8);
}

TEST_F(MenuTest, UpdateCollectsAFinishedDiscCheckOnlyWhenItIsReady) {
  make_menu();
  menu->verifying = true;
  menu->update();  // no task at all: nothing to wait for
  EXPECT_TRUE(menu->verifying);
  std::promise<DiscCheck> result;
  menu->verify_task = result.get_future();
  // The promise has no value yet, so an update that waited for the result would hang here.
  menu->update();
  EXPECT_TRUE(menu->verifying) << "not finished: left alone";
  DiscCheck check;
  check.status = 1;
  check.path = "/discs/game.gdi";
  result.set_value(check);
  menu->update();
  EXPECT_FALSE(menu->verifying);
  EXPECT_EQ(menu->disc_check.status, 1);
  EXPECT_EQ(menu->disc_check.path, "/discs/game.gdi");
  // Taking the result empties the future, so a later update has nothing to collect twice.
  EXPECT_FALSE(menu->verify_task.valid());

  std::promise<DiscCheck> failing;
  menu->verify_task = failing.get_future();
  menu->verifying = true;
  // The exception is stored in the future and comes out when the result is taken. The update turns
  // it into status 5 with the exception's text, and the check still counts as ended.
  failing.set_exception(std::make_exception_ptr(std::runtime_error("out of threads")));
  menu->update();
  EXPECT_FALSE(menu->verifying);
  EXPECT_EQ(menu->disc_check.status, 5);
  EXPECT_EQ(menu->disc_check.message, "out of threads");
}

TEST_F(MenuTest, TheStatusMessageLastsUntilItsTimeAndTimersRunWithoutAPage) {
  make_menu();
  menu->message = "Applied";
  menu->message_until = now + 2500;
  // The message is due to go at 12500: at 12499 it is still there, and at exactly 12500 it is
  // cleared.
  now += 2499;
  menu->update();
  EXPECT_EQ(menu->message, "Applied");
  now += 1;
  menu->update();
  EXPECT_EQ(menu->message, "");
  EXPECT_FALSE(menu->dirty) << "the rebuild ran in the same update";

  menu->context = nullptr;
  menu->held_key = ui::KeyId::down;
  // The repeat is due now, at 12500, with no page to receive the key. It still moves on to 12595,
  // so it does not stay overdue.
  menu->repeat_at = now;
  menu->message = "Applied";
  menu->message_until = now;
  menu->update();
  EXPECT_EQ(menu->repeat_at, now + 95);
  EXPECT_EQ(menu->message, "");
}

}  // namespace
}  // namespace vantrel::frontend::test
