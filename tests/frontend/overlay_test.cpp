// The overlay's thread and hand-offs, with documents of our own that record
// what the overlay thread asks of them.

#include "frontend/overlay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "render/png/png.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

using namespace std::chrono_literals;

// Premultiplied, half covered: (R 0x10, G 0x20, B 0x40) at alpha 0x80.
constexpr uint32_t kDrawn = 0x8040'2010;

// What the documents saw, shared with the test.
struct Record {
  // Guards the fields that both threads touch while the overlay runs. The settings init_ok,
  // has_editor and screenshot are read without it, so a test has to fill them in before
  // Fixture::start.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> handled;  // event types, in order
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;  // every thread that called the documents
  uint64_t renders = 0;
  bool destroyed = false;
  // Set as soon as init is entered, before the hold, so a test can take non-null to mean that the
  // overlay thread is inside init.
  OverlayControl* control = nullptr;

  // Set up by the test before the overlay opens.
  bool init_ok = true;
  bool has_editor = true;
  std::string screenshot;  // requested when the menu opens
  DrawMode laid_out;       // the last layout's mode
  std::string bindings;    // the bindings file the overlay gave when the menu opened
  bool hold_init = false;  // init waits until released

  // Takes the mutex itself. A std::mutex cannot be locked twice by one thread, so FakeUi closes
  // its own locked blocks before it calls this.
  void note(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  // The predicate runs with the mutex held: it may read the fields directly but must not call
  // note, called or renders, which lock again. It is checked at once, after each notify and a last
  // time at the five second limit, and that last value is returned.
  template <typename Pred>
  bool wait_for(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return pred(); });
  }
  // Notifies under the same mutex that init waits on, so the change cannot slip in between init's
  // check of hold_init and its sleep.
  void release_init() {
    std::lock_guard lock(mutex);
    hold_init = false;
    changed.notify_all();
  }
};

// Shares the record with the test through a shared_ptr, because the overlay owns and destroys this
// object while the test still wants to read what it saw.
class FakeUi final : public OverlayUi {
 public:
  explicit FakeUi(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  // Leaves a mark in the record, which outlives this object, so a test can tell that the overlay
  // let go of its documents.
  ~FakeUi() override {
    std::lock_guard lock(record_->mutex);
    record_->destroyed = true;
  }
  // Publishes the control first, then waits for as long as hold_init is set. The wait has no time
  // limit, so a test that holds init has to call release_init before it destroys the overlay.
  bool init(OverlayControl& control) override {
    {
      std::unique_lock lock(record_->mutex);
      record_->control = &control;
      record_->changed.notify_all();
      record_->changed.wait(lock, [&] { return !record_->hold_init; });
    }
    // Noted only after the hold, so "init" in the calls means that the wait is over, not merely
    // that init was entered.
    record_->note("init");
    return record_->init_ok;
  }
  bool has_editor() const override { return record_->has_editor; }
  void open_menu() override {
    {
      std::lock_guard lock(record_->mutex);
      // Stored before "menu" is noted, so a test that has seen that call finds the path already
      // filled in.
      record_->bindings = record_->control->bindings_path();
    }
    record_->note("menu");
    // Asked for outside the mutex and while the menu is still opening, so the request is in place
    // before this thread goes on to draw a picture.
    if (!record_->screenshot.empty()) record_->control->request_screenshot(record_->screenshot);
  }
  void open_editor(bool list) override { record_->note(list ? "editor list" : "editor"); }
  bool handle(const SDL_Event& event, bool editor) override {
    {
      std::lock_guard lock(record_->mutex);
      // Recorded before note, whose notify then wakes a test that waits for the length of this
      // list.
      record_->handled.push_back(event.type);
    }
    record_->note(editor ? "handle editor" : "handle menu");
    // Releasing Q plays the part of a menu that closes itself: the close comes from the documents
    // on the overlay thread, not from the test.
    if (event.type == SDL_EVENT_KEY_UP && event.key.key == SDLK_Q) record_->control->close();
    return true;
  }
  void layout(const DrawMode& mode) override {
    // The private copy needs no lock since only render reads it, on the same thread. The record's
    // copy below is the one for the test.
    mode_ = mode;
    {
      std::lock_guard lock(record_->mutex);
      record_->laid_out = mode;
    }
    // The size goes into the text so that a test can count the layouts of one mode, for example
    // "layout 64x48".
    record_->note("layout " + std::to_string(mode.width) + "x" + std::to_string(mode.height));
  }
  // Never reports a change, so no redraw in these tests is owed to the documents updating
  // themselves.
  bool update(bool) override { return false; }
  // An image of its own covers the window; a picture for compositing is
  // half the frame's size, one pixel in from the top left corner.
  void render(OverlayImage& out) override {
    // A composite mode of 100x50 gives a 50x25 picture at (1, 1), covering columns 1 to 50 and
    // rows 1 to 25. Pixel 0 stays uncovered, and index width + 1 is the first covered one.
    const uint32_t shrink = mode_.composite ? 2 : 1;
    out.width = mode_.width / shrink;
    out.height = mode_.height / shrink;
    out.x = out.y = mode_.composite ? 1 : 0;
    out.pixels.assign(size_t{out.width} * out.height, kDrawn);
    std::lock_guard lock(record_->mutex);
    ++record_->renders;
    // Written here directly because the mutex is already held and note would lock it again.
    // Renders therefore do not show up in calls.
    record_->threads.push_back(std::this_thread::get_id());
    record_->changed.notify_all();
  }
  void run_script_step(OverlayScript&, uint64_t) override {}

 private:
  std::shared_ptr<Record> record_;
  DrawMode mode_;
};

// The event starts zeroed, so what is not set here, the window id included, reads as 0.
SDL_Event key(SDL_EventType type, SDL_Keycode code, bool repeat = false, SDL_Keymod mod = SDL_KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.key = code;
  e.key.repeat = repeat;
  e.key.mod = mod;
  return e;
}

SDL_Event of_type(SDL_EventType type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

SDL_Event pad_button(SDL_GamepadButton button) {
  SDL_Event e{};
  e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  e.gbutton.button = static_cast<uint8_t>(button);
  return e;
}

// Polls until the condition holds, for at most five seconds.
template <typename Pred>
bool eventually(Pred pred) {
  // For state that does not notify the record, such as the overlay's own. The time is looked at
  // only after a failed check, so the condition is tried at least once.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The overlay is declared after the record and so is destroyed first. Tests still reset it by hand
// where they capture output or read the record after its end.
struct Fixture {
  std::shared_ptr<Record> record = std::make_shared<Record>();
  std::unique_ptr<Overlay> overlay;
  // Separate from construction so that a test can set up the record before the overlay and its
  // thread exist.
  void start(Overlay::Services services = {}) {
    overlay = std::make_unique<Overlay>(Overlay::Config{}, std::make_unique<FakeUi>(record), std::move(services));
  }
  // Searches the whole history, so a call made before the wait began counts too. It cannot tell a
  // second call of the same name from the first.
  bool called(const std::string& call) {
    return record->wait_for([&] { return std::find(record->calls.begin(), record->calls.end(), call) != record->calls.end(); });
  }
  // Asks for a picture until the overlay thread has drawn one for the mode.
  const uint32_t* image_when_drawn(uint32_t width, uint32_t height) {
    const uint32_t* pixels = nullptr;
    // Each try passes the wanted size again, which is how the overlay learns what to draw. After
    // five seconds without a picture the result is null.
    eventually([&] { return (pixels = overlay->image(width, height, nullptr)) != nullptr; });
    return pixels;
  }
  // Composites into a fresh black frame until the overlay shows in it.
  std::vector<uint32_t> composited(uint32_t width, uint32_t height, uint32_t window_width, uint32_t window_height) {
    std::vector<uint32_t> frame;
    eventually([&] {
      // Filled anew for each try, so the returned frame has been blended over once at most.
      frame.assign(size_t{width} * height, 0xFF00'0000);
      overlay->composite(frame.data(), width, height, window_width, window_height);
      // Index width + 1 is the pixel at (1, 1), the first one that FakeUi's compositing picture
      // covers. After a timeout the frame comes back black and the caller's own checks fail.
      return frame[width + 1] != 0xFF00'0000;
    });
    return frame;
  }
  uint64_t renders() {
    std::lock_guard lock(record->mutex);
    return record->renders;
  }
};

// A start frame counts only as the first item and only with a number: "@300" gives 300, while a
// bare "@" or a later "@5" stays an ordinary step. Empty items are dropped.
TEST(OverlayScript, ParsesStepsAndTheStartFrame) {
  const struct {
    const char* text;
    uint64_t start;
    std::vector<std::string> steps;
  } cases[] = {
      {"@300,esc,wait,shot:a.png", 300, {"esc", "wait", "shot:a.png"}},
      {"@,esc", 0, {"@", "esc"}},
      {",,esc", 0, {"esc"}},
      {"", 0, {}},
      {"esc,@5", 0, {"esc", "@5"}},
  };
  for (const auto& c : cases) {
    OverlayScript script = parse_overlay_script(c.text);
    EXPECT_EQ(script.start_frame, c.start) << c.text;
    EXPECT_EQ(script.steps, c.steps) << c.text;
  }
}

TEST(Overlay, EventFilterWhileClosed) {
  const struct {
    const char* what;
    SDL_Event event;
    bool consumed;
    const char* opens;  // the documents' call that follows, or null
  } cases[] = {
      {"Escape", key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), true, "menu"},
      {"a repeated Escape", key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, true), false, nullptr},
      {"Escape released", key(SDL_EVENT_KEY_UP, SDLK_ESCAPE), false, nullptr},
      {"pad Back", pad_button(SDL_GAMEPAD_BUTTON_BACK), true, "menu"},
      {"pad Start", pad_button(SDL_GAMEPAD_BUTTON_START), false, nullptr},
      {"F1", key(SDL_EVENT_KEY_DOWN, SDLK_F1), true, "editor"},
      {"F2", key(SDL_EVENT_KEY_DOWN, SDLK_F2), true, "editor list"},
      {"a letter", key(SDL_EVENT_KEY_DOWN, SDLK_A), false, nullptr},
      {"mouse motion", of_type(SDL_EVENT_MOUSE_MOTION), false, nullptr},
  };
  for (const auto& c : cases) {
    // A new overlay for each case, since an event that opens it would put the next case in the
    // open state.
    Fixture f;
    f.start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.overlay->handle_event(&c.event), c.consumed) << c.what;
    // The overlay counts as active as soon as handle_event returns. The documents' call follows
    // later on the other thread, which is why it is waited for.
    EXPECT_EQ(f.overlay->active(), c.opens != nullptr) << c.what;
    if (c.opens) {
      EXPECT_TRUE(f.called(c.opens)) << c.what;
    }
    // Destroyed before the capture ends, so that nothing the overlay prints on its way out escapes
    // the capture.
    f.overlay.reset();
    testing::internal::GetCapturedStdout();
  }
  Fixture f;
  f.start();
  EXPECT_FALSE(f.overlay->handle_event(nullptr));
}

// Consumed and queued are separate answers: consumed keeps the event from the game, queued passes
// it to the documents. A pad being plugged in goes to both, Alt+Enter and a resize only to the
// game.
TEST(Overlay, EventFilterWhileOpen) {
  const struct {
    const char* what;
    SDL_Event event;
    bool consumed, queued;
  } cases[] = {
      {"Alt+Enter", key(SDL_EVENT_KEY_DOWN, SDLK_RETURN, false, SDL_KMOD_LALT), false, false},
      {"Enter", key(SDL_EVENT_KEY_DOWN, SDLK_RETURN), true, true},
      {"Escape again", key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), true, true},
      {"key up", key(SDL_EVENT_KEY_UP, SDLK_A), true, true},
      {"text", of_type(SDL_EVENT_TEXT_INPUT), true, true},
      {"mouse wheel", of_type(SDL_EVENT_MOUSE_WHEEL), true, true},
      {"pad axis", of_type(SDL_EVENT_GAMEPAD_AXIS_MOTION), true, true},
      {"pad plugged in", of_type(SDL_EVENT_GAMEPAD_ADDED), false, true},
      {"pad removed", of_type(SDL_EVENT_GAMEPAD_REMOVED), false, true},
      // A binding capture reads joysticks; the game keeps reading them too.
      {"joystick axis", of_type(SDL_EVENT_JOYSTICK_AXIS_MOTION), false, true},
      {"joystick button down", of_type(SDL_EVENT_JOYSTICK_BUTTON_DOWN), false, true},
      {"joystick button up", of_type(SDL_EVENT_JOYSTICK_BUTTON_UP), false, true},
      {"joystick plugged in", of_type(SDL_EVENT_JOYSTICK_ADDED), false, true},
      {"joystick removed", of_type(SDL_EVENT_JOYSTICK_REMOVED), false, true},
      // The menu drops its hover; the game may want to know too.
      {"pointer left the window", of_type(SDL_EVENT_WINDOW_MOUSE_LEAVE), false, true},
      {"window resized", of_type(SDL_EVENT_WINDOW_RESIZED), false, false},
  };
  Fixture f;
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  ASSERT_TRUE(f.overlay->handle_event(&escape));
  ASSERT_TRUE(f.called("menu"));
  // The Escape that opened the overlay is not in this list: it is consumed but not handed to the
  // documents. The second Escape is, and does not close the overlay by itself.
  std::vector<uint32_t> want;
  for (const auto& c : cases) {
    EXPECT_EQ(f.overlay->handle_event(&c.event), c.consumed) << c.what;
    if (c.queued) want.push_back(c.event.type);
  }
  // Waiting for the size alone lets the comparison below show which event was lost, added or out
  // of order.
  EXPECT_TRUE(f.record->wait_for([&] { return f.record->handled.size() >= want.size(); }));
  {
    std::lock_guard lock(f.record->mutex);
    EXPECT_EQ(f.record->handled, want);
  }
  f.overlay.reset();
  // The exact text also shows that none of the events closed the overlay or opened it a second
  // time.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "overlay: opened by Escape\noverlay: open\n");
}

// The first event that names a window gives that window its icon, once,
// whether the overlay is open or closed and whether the event is consumed.
TEST(Overlay, TheFirstEventNamingAWindowSetsItsIconOnce) {
  std::vector<uint32_t> asked;  // window ids of the events offered
  Overlay::Services services;
  // Returning true means that the icon is set and ends the asking. False for id 0 keeps the
  // question open for the next event.
  services.set_window_icon = [&asked](const SDL_Event& event) {
    asked.push_back(event.window.windowID);
    return event.window.windowID != 0;
  };
  Fixture f;
  f.start(std::move(services));
  SDL_Event shown = of_type(SDL_EVENT_WINDOW_SHOWN);
  shown.window.windowID = 3;
  SDL_Event other = shown;
  other.window.windowID = 4;
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  const SDL_Event quit = of_type(SDL_EVENT_QUIT);  // names no window
  EXPECT_FALSE(f.overlay->handle_event(&quit));
  EXPECT_FALSE(f.overlay->handle_event(&shown));
  EXPECT_FALSE(f.overlay->handle_event(&other));
  EXPECT_TRUE(f.overlay->handle_event(&escape));
  // The quit event is offered with id 0 and refused, then window 3 is accepted. Window 4 and the
  // Escape are no longer offered.
  EXPECT_EQ(asked, (std::vector<uint32_t>{0, 3}));
  f.overlay.reset();
  testing::internal::GetCapturedStdout();
}

// What only the game thread may learn reaches the documents with the draw
// mode: the presenter's placement, and the window's id and density from its
// own events; the host's bindings file is read when the overlay opens.
TEST(Overlay, TheGameThreadHandsOverPlacementWindowAndBindingsFile) {
  Overlay::Services services;
  services.placement = [](DrawMode& mode) {
    mode.fit = 1;
    mode.aspect = 1.5f;
  };
  int bindings_reads = 0;
  services.bindings_path = [&bindings_reads] {
    ++bindings_reads;
    return std::string("/host/bindings.txt");
  };
  Fixture f;
  f.start(std::move(services));
  SDL_Event resized = of_type(SDL_EVENT_WINDOW_RESIZED);
  resized.window.windowID = 7;
  // 640 points wide here and 1280 pixels wide in the next event make the density of 2 expected
  // below.
  resized.window.data1 = 640;
  SDL_Event pixels = of_type(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED);
  pixels.window.windowID = 7;
  pixels.window.data1 = 1280;
  EXPECT_FALSE(f.overlay->handle_event(&resized));
  EXPECT_FALSE(f.overlay->handle_event(&pixels));
  // The two window events came while the overlay was closed, and must not have caused a read.
  EXPECT_EQ(bindings_reads, 0);
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  ASSERT_TRUE(f.overlay->handle_event(&escape));
  // Already read when handle_event returns, so the read happened on the calling thread and not
  // later on the overlay's.
  EXPECT_EQ(bindings_reads, 1);
  // Called for its wait: once the picture shows in the frame, the layout that recorded the mode
  // has surely run.
  f.composited(8, 8, 1280, 720);
  {
    std::lock_guard lock(f.record->mutex);
    EXPECT_EQ(f.record->bindings, "/host/bindings.txt");
    EXPECT_EQ(f.record->laid_out.fit, 1);
    EXPECT_EQ(f.record->laid_out.aspect, 1.5f);
    EXPECT_EQ(f.record->laid_out.window_id, 7u);
    EXPECT_EQ(f.record->laid_out.pixel_density, 2.0f);
  }
  f.overlay.reset();
  testing::internal::GetCapturedStdout();
}

// The host asks for an image of its own each frame and composites while it
// has none: that composite must not turn the wanted mode around, or the
// two modes take turns and neither picture settles.
TEST(Overlay, ACompositeWhileTheOwnImageIsNotReadyKeepsTheWantedMode) {
  Fixture f;
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  ASSERT_TRUE(f.overlay->handle_event(&escape));
  // Half the size of the window's own image, so that a layout made for the composite would be
  // noted under another name.
  std::vector<uint32_t> frame(size_t{32} * 24, 0xFF00'0000);
  int frames = 0;
  EXPECT_TRUE(eventually([&] {
    ++frames;
    if (f.overlay->image(64, 48, nullptr) != nullptr) return true;
    f.overlay->composite(frame.data(), 32, 24, 64, 48);
    return false;
  }));
  // A few more frames: the picture stays, and nothing is laid out again.
  for (int i = 0; i < 20; ++i) {
    EXPECT_NE(f.overlay->image(64, 48, nullptr), nullptr);
    std::this_thread::sleep_for(2ms);
  }
  {
    std::lock_guard lock(f.record->mutex);
    // Exactly one layout for the image's size and none for the frame's: had the composites changed
    // the wanted mode, both names would turn up.
    EXPECT_EQ(std::count(f.record->calls.begin(), f.record->calls.end(), "layout 64x48"), 1);
    EXPECT_EQ(std::count(f.record->calls.begin(), f.record->calls.end(), "layout 32x24"), 0);
  }
  f.overlay.reset();
  testing::internal::GetCapturedStdout();
}

TEST(Overlay, F1WhileTheMenuShowsSwitchesToTheEditor) {
  Fixture f;
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), f1 = key(SDL_EVENT_KEY_DOWN, SDLK_F1);
  const SDL_Event up = key(SDL_EVENT_KEY_UP, SDLK_A);
  f.overlay->handle_event(&escape);
  // Waits until the menu is really open, so that F1 tests the switch and not an opening that is
  // still under way.
  ASSERT_TRUE(f.called("menu"));
  f.overlay->handle_event(&f1);
  ASSERT_TRUE(f.called("editor"));
  f.overlay->handle_event(&up);
  // The key goes to whichever page shows: after the switch the overlay passes it with the editor
  // flag set.
  EXPECT_TRUE(f.called("handle editor"));
  f.overlay.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "overlay: opened by Escape\noverlay: open\noverlay: HUD editor open\n");
}

// Two outcomes of set-up: when init fails the overlay closes and asks the host to quit, while a
// missing editor only closes what F1 opened.
TEST(Overlay, AFailedSetUpClosesAndQuitsOrDropsTheEditor) {
  {
    Fixture f;
    f.record->init_ok = false;
    bool quit = false;
    Overlay::Services services;
    services.quit = [&] { quit = true; };
    f.start(services);
    testing::internal::CaptureStdout();
    const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
    f.overlay->handle_event(&escape);
    ASSERT_TRUE(f.called("init"));
    EXPECT_TRUE(eventually([&] {
      // The quit arrives as a posted task, so it runs here on the test's thread, and the plain
      // bool needs no lock.
      f.overlay->run_tasks();
      return quit;
    }));
    EXPECT_FALSE(f.overlay->active());
    f.overlay.reset();
    testing::internal::GetCapturedStdout();
  }
  {
    Fixture f;
    f.record->has_editor = false;
    f.start();
    testing::internal::CaptureStdout();
    const SDL_Event f1 = key(SDL_EVENT_KEY_DOWN, SDLK_F1);
    // Still consumed, because whether there is an editor is known only after init has run on the
    // overlay thread. The closing follows later, hence the polling below.
    EXPECT_TRUE(f.overlay->handle_event(&f1));
    ASSERT_TRUE(f.called("init"));
    EXPECT_TRUE(eventually([&] { return !f.overlay->active(); }));
    f.overlay.reset();
    testing::internal::GetCapturedStdout();
  }
}

TEST(Overlay, TheQueueHoldsAtMost512Events) {
  Fixture f;
  f.record->hold_init = true;  // the overlay thread stays busy opening the menu
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), up = key(SDL_EVENT_KEY_UP, SDLK_A);
  f.overlay->handle_event(&escape);
  // From here on the overlay thread is held inside init and takes nothing off the queue, so the
  // events below pile up.
  ASSERT_TRUE(f.record->wait_for([&] { return f.record->control != nullptr; }));
  // Events that no longer fit are consumed all the same: of the 600, 512 are kept and 88 dropped,
  // and none reaches the game.
  for (int i = 0; i < 600; ++i) EXPECT_TRUE(f.overlay->handle_event(&up));
  f.record->release_init();
  EXPECT_TRUE(f.record->wait_for([&] { return f.record->handled.size() >= 512; }));
  // Gives a 513th event time to arrive, which the wait for at least 512 would not notice.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(f.record->mutex);
    EXPECT_EQ(f.record->handled.size(), 512u);
  }
  f.overlay.reset();
  testing::internal::GetCapturedStdout();
}

TEST(Overlay, TasksRunOnTheGameThreadInTheOrderPosted) {
  Fixture f;
  f.start();
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  // Makes a task that notes its number and its thread. The number is copied, the lists are shared
  // by reference.
  const auto task = [&](int n) {
    return [&, n] {
      ran.push_back(n);
      where.push_back(std::this_thread::get_id());
    };
  };
  std::thread other([&] {
    for (int n = 0; n < 50; ++n) f.overlay->post(task(n));
  });
  // Joined before the next posts, so that 0 to 49 are sure to come before 50 to 99.
  other.join();
  for (int n = 50; n < 100; ++n) f.overlay->post(task(n));
  // A task posted while the tasks run waits for the next call.
  f.overlay->post([&] { f.overlay->post(task(100)); });
  EXPECT_TRUE(ran.empty()) << "nothing runs until the game thread asks";
  f.overlay->run_tasks();
  // 100 and not 101: the last task did run, but what it posted is left for the on_frame call
  // below.
  ASSERT_EQ(ran.size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(ran[n], n);
  for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
  f.overlay->on_frame(1);  // frames run them too
  EXPECT_EQ(ran.back(), 100);
}

TEST(Overlay, ThePictureIsHandedOverOnlyForItsExactMode) {
  Fixture f;
  f.start();
  testing::internal::CaptureStdout();
  // Starts as true to show that the overlay writes false even when it has no picture to give.
  bool changed = true;
  EXPECT_EQ(f.overlay->image(100, 50, &changed), nullptr) << "closed";
  EXPECT_FALSE(changed);
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  f.overlay->handle_event(&escape);
  ASSERT_TRUE(f.called("menu"));

  const uint32_t* pixels = f.image_when_drawn(100, 50);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], kDrawn);
  EXPECT_EQ(pixels[100 * 50 - 1], kDrawn);
  // The same pointer with changed at false tells the host that it can keep what it has already
  // taken over.
  EXPECT_EQ(f.overlay->image(100, 50, &changed), pixels) << "the same picture again";
  EXPECT_FALSE(changed);

  // For compositing the documents draw a 50x25 picture at (1, 1).
  std::vector<uint32_t> frame = f.composited(100, 50, 200, 100);
  // Over black: 0x10, 0x20 and 0x40 come through, made opaque.
  EXPECT_EQ(frame[101], 0xFF40'2010u);
  // The picture starts at (1, 1), so the corner keeps the frame's black.
  EXPECT_EQ(frame[0], 0xFF00'0000u);
  // Row 26, column 51: one past the last covered row, 25, and the last covered column, 50.
  EXPECT_EQ(frame[100 * 26 + 51], 0xFF00'0000u) << "outside the 50x25 picture";
  EXPECT_EQ(f.overlay->image(100, 50, nullptr), nullptr) << "the current picture is for compositing";

  // Another frame size: nothing is blended until the thread drew for it.
  std::vector<uint32_t> other(120 * 60, 0xFF00'0000);
  // The first composite at the new size can only ask for a picture. The one at hand was laid out
  // for 100x50 and would land wrongly in this frame.
  f.overlay->composite(other.data(), 120, 60, 240, 120);
  EXPECT_EQ(other[121], 0xFF00'0000u) << "picture of the old mode not used";
  EXPECT_EQ(f.composited(120, 60, 240, 120)[121], 0xFF40'2010u);
  f.overlay.reset();
  testing::internal::GetCapturedStdout();
}

TEST(Overlay, TheNextCompositeWritesTheRequestedScreenshot) {
  korvo::test::TempFolder dir;
  Fixture f;
  const std::string path = (dir / "shot.png").string();
  f.record->screenshot = path;
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
  f.overlay->handle_event(&escape);
  ASSERT_TRUE(f.called("menu"));
  for (int i = 0; i < 20; ++i) {
    // Without an image of its own the host falls back to compositing, and it is a composite that
    // writes the file.
    EXPECT_EQ(f.overlay->image(8, 4, nullptr), nullptr) << "a screenshot is pending";
    std::this_thread::sleep_for(1ms);
  }
  std::vector<uint32_t> frame(8 * 4, 0xFF80'8080);
  const auto until = std::chrono::steady_clock::now() + 5s;
  // Composites without a picture leave the frame alone. The first one that blends also writes the
  // file and so ends the loop, which is why the frame is blended over only once.
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until) {
    f.overlay->composite(frame.data(), 8, 4, 8, 4);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  korvo::png::Image shot;
  ASSERT_TRUE(korvo::png::read_file(path, shot, nullptr));
  ASSERT_EQ(shot.width, 8u);
  ASSERT_EQ(shot.height, 4u);
  // The file holds the frame as it stands after blending, game image and overlay together, not the
  // overlay's picture alone.
  EXPECT_EQ(shot.rgba, frame);
  // 0x80 under alpha 0x80: (0x80 x 0x7F + 127) / 255 = 64, plus the source.
  EXPECT_EQ(shot.rgba[8 + 1], 0xFF80'6050u);
  EXPECT_EQ(shot.rgba[0], 0xFF80'8080u);
  f.overlay.reset();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("overlay: wrote " + path + " (8x4)\n"), std::string::npos);
}

TEST(Overlay, DestroyingItWakesAndJoinsASleepingThread) {
  Fixture f;
  f.start();
  std::this_thread::sleep_for(20ms);  // closed and without a script: it sleeps without a timeout
  const auto began = std::chrono::steady_clock::now();
  f.overlay.reset();
  // A sleep without a timeout ends only when it is woken, so a missed wake-up would hang in the
  // reset above rather than just exceed this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  std::lock_guard lock(f.record->mutex);
  EXPECT_TRUE(f.record->destroyed);
}

TEST(Overlay, TheDocumentsAreOnlyCalledOnTheOverlayThread) {
  Fixture f;
  f.start();
  testing::internal::CaptureStdout();
  const SDL_Event escape = key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), up = key(SDL_EVENT_KEY_UP, SDLK_Q);
  f.overlay->handle_event(&escape);
  // Makes sure that at least one render is among the recorded calls before the menu closes.
  ASSERT_NE(f.image_when_drawn(64, 32), nullptr);
  f.overlay->handle_event(&up);  // the menu closes itself on it
  EXPECT_TRUE(f.record->wait_for([&] { return !f.overlay->active(); }));
  f.overlay.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "overlay: opened by Escape\noverlay: open\noverlay: closed\n");
  std::lock_guard lock(f.record->mutex);
  // Without an entry the loop below would pass without having checked anything.
  ASSERT_FALSE(f.record->threads.empty());
  for (auto id : f.record->threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    // Being off the test's thread is not enough: each call has to come from one and the same
    // thread.
    EXPECT_EQ(id, f.record->threads[0]);
  }
}

TEST(Overlay, ANoThreadStartLeavesTheRunWithoutAnOverlay) {
  auto record = std::make_shared<Record>();
  Overlay::Services services;
  // Throws what std::thread throws when the system cannot start another one, so the failure can be
  // tested without using up the machine's threads.
  services.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  testing::internal::CaptureStderr();
  auto overlay = start_overlay({}, std::make_unique<FakeUi>(record), services);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "overlay: cannot start its thread\n");
  EXPECT_EQ(overlay, nullptr);
  // The documents were already handed over when the start failed, so they must be freed even
  // though no overlay comes back.
  EXPECT_TRUE(record->destroyed);
  // The same call with the default services succeeds. The overlay it returns is a temporary and is
  // destroyed at the end of this statement.
  EXPECT_NE(start_overlay({}, std::make_unique<FakeUi>(record)), nullptr);
}

}  // namespace
}  // namespace vantrel::frontend
