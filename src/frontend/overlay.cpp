/*
 * Runs the overlay's documents on a thread of their own and lays their newest picture over the
 * game's frames. The game thread queues input and names the picture it wants; the overlay thread
 * wakes, feeds the events to the OverlayUi, lays out, renders and publishes a finished picture,
 * which the game thread takes once it fits the wanted mode. Requests, events and finished pictures
 * cross under one mutex, while the open and editor flags are atomics. Work that belongs on the
 * game thread goes the other way as posted tasks, which run when the game thread next calls in.
 */
#include "frontend/overlay.h"

#include <SDL3/SDL_keycode.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "frontend/composite_over.h"
#include "render/png/png.h"

namespace vantrel::frontend {
namespace {

// At this length queue() drops the new event and keeps the older ones, so a stalled overlay thread
// cannot make the queue grow without end.
constexpr size_t kMaxQueuedEvents = 512;
// The longest sleep while the overlay is open or a script is under way, so that update() and
// script steps go on without any input.
constexpr auto kOpenWakeInterval = std::chrono::milliseconds(15);
constexpr uint64_t kProfileIntervalMs = 2000;

uint64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool is_key_press(const SDL_Event& event, SDL_Keycode key) {
  // Repeats are left out so that a held key counts as one press.
  return event.type == SDL_EVENT_KEY_DOWN && event.key.key == key && !event.key.repeat;
}

// F1 opens the HUD editor, F2 opens it as a list; 0 for any other event.
int editor_key(const SDL_Event& event) {
  if (is_key_press(event, SDLK_F1)) return 1;
  if (is_key_press(event, SDLK_F2)) return 2;
  return 0;
}

}  // namespace

OverlayScript parse_overlay_script(const std::string& text) {
  OverlayScript script;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    // Empty steps are dropped. "@120,a,b" gives the steps "a" and "b" and start frame 120, while a
    // lone "@" stays an ordinary step.
    if (comma > start) script.steps.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (!script.steps.empty() && script.steps[0].size() > 1 && script.steps[0][0] == '@') {
    // Digits only: a sign or a space is no frame number. Too many digits
    // give a frame that never comes.
    uint64_t frame = 0;
    for (size_t i = 1; i < script.steps[0].size() && std::isdigit(static_cast<unsigned char>(script.steps[0][i])); ++i) {
      const uint64_t digit = static_cast<uint64_t>(script.steps[0][i] - '0');
      // Tested before multiplying, so the number cannot wrap round to an early frame; once at the
      // maximum it stays there.
      frame = frame > (UINT64_MAX - digit) / 10 ? UINT64_MAX : frame * 10 + digit;
    }
    script.start_frame = frame;
    script.steps.erase(script.steps.begin());
  }
  return script;
}

// The methods are grouped by the thread that calls them, and the fields by the thread that owns
// them. A field that starts to be used from the other side has to move under mutex_ or become
// atomic.
class Overlay::Impl final : public OverlayControl {
 public:
  Impl(const Config& config, std::unique_ptr<OverlayUi> ui, Services services)
      : config_(config), services_(std::move(services)), ui_(std::move(ui)) {
    // The environment is read before the thread starts, because run() uses the script and the
    // profiling flag from its first pass.
    profiling_ = std::getenv("VANTREL_OVERLAY_PROFILE") != nullptr;
    if (const char* keys = std::getenv("VANTREL_OVERLAY_KEYS")) script_ = parse_overlay_script(keys);
    script_.say_times = profiling_;
    auto body = [this] { run(); };
    thread_ = services_.start_thread ? services_.start_thread(body) : std::thread(body);
  }

  ~Impl() override {
    {
      // Set under the mutex: otherwise the thread could test stop_, miss the change and then go to
      // sleep after the notification had passed.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();  // from the overlay thread itself this throws
    // Destroyed after the join, when the overlay thread can no longer be inside it, and while the
    // members it may reach through OverlayControl still exist.
    ui_.reset();
  }

  // --- game thread ---

  bool handle_event(const SDL_Event& event) {
    if (!icon_set_ && services_.set_window_icon && services_.set_window_icon(event)) icon_set_ = true;
    // Followed while closed as well, so that the window's id and density are already known when
    // the overlay opens.
    note_window(event);
    // The result tells the host whether the event is held back from the game. While closed, just
    // the opening keys and the pad's Back button are.
    if (!open_) {
      const int editor = editor_key(event);
      const bool menu = is_key_press(event, SDLK_ESCAPE) ||
                        (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_BACK);
      if (!editor && !menu) return false;
      if (editor) {
        std::printf("overlay: HUD editor opened by %s\n", editor == 2 ? "F2 (list)" : "F1");
      } else {
        std::printf("overlay: opened by %s\n", event.type == SDL_EVENT_KEY_DOWN ? "Escape" : "a pad's Select/Back");
      }
      // Open at once, so that the events that follow are held back from the game.
      open_ = true;
      current_ = {};
      // Published pictures are numbered from 1, so 0 means that the game thread has taken none
      // since this opening.
      current_serial_ = 0;
      current_mode_ = {};
      // Asked for before locking, so the host's callback does not run with mutex_ held.
      std::string bindings = services_.bindings_path ? services_.bindings_path() : std::string();
      {
        std::lock_guard lock(mutex_);
        bindings_path_.swap(bindings);
        if (editor) {
          editor_request_ = true;
          list_ = editor == 2;
        } else {
          menu_request_ = true;
        }
        // Events left over from an earlier opening must not reach the new page. The key that opens
        // the overlay is not queued either.
        std::deque<SDL_Event>().swap(events_);
        wake_pending_ = true;
      }
      wake_.notify_one();
      return true;
    }
    switch (event.type) {
      case SDL_EVENT_KEY_DOWN:
        // Alt+Enter stays the host's fullscreen toggle.
        if (event.key.key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT)) return false;
        queue(event);
        return true;
      case SDL_EVENT_KEY_UP:
      case SDL_EVENT_TEXT_INPUT:
      case SDL_EVENT_MOUSE_MOTION:
      case SDL_EVENT_MOUSE_BUTTON_DOWN:
      case SDL_EVENT_MOUSE_BUTTON_UP:
      case SDL_EVENT_MOUSE_WHEEL:
      case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      case SDL_EVENT_GAMEPAD_BUTTON_UP:
        queue(event);
        return true;
      case SDL_EVENT_GAMEPAD_ADDED:
      case SDL_EVENT_GAMEPAD_REMOVED:
      // The pointer left the window: the page drops its hover.
      case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      // The menu captures joystick bindings, while the game's own input
      // reads the joysticks too.
      case SDL_EVENT_JOYSTICK_AXIS_MOTION:
      case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
      case SDL_EVENT_JOYSTICK_BUTTON_UP:
      case SDL_EVENT_JOYSTICK_ADDED:
      case SDL_EVENT_JOYSTICK_REMOVED:
        queue(event);  // the host keeps track of pads too
        return false;
      default:
        return false;
    }
  }

  bool active() const { return open_; }

  void on_frame(uint64_t frame) {
    run_tasks();
    bool start = false;
    {
      std::lock_guard lock(mutex_);
      frame_ = frame;
      // Equality gives one wake-up at the start frame itself; work() compares with >=, so a frame
      // the thread did not see does not lose the start.
      start = script_.has_steps() && frame == script_.start_frame;
      if (start) wake_pending_ = true;
    }
    if (start) wake_.notify_one();
  }

  void run_tasks() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Moved out so that the tasks run without the lock: a task may then call post() itself, and
      // what it posts waits for the next call.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  const uint32_t* image(uint32_t width, uint32_t height, bool* changed) {
    if (changed) *changed = false;
    run_tasks();
    if (width == 0 || height == 0 || !open_) return nullptr;
    {
      std::lock_guard lock(mutex_);
      if (screenshot_pending_) return nullptr;  // only composite writes it
    }
    const DrawMode mode = draw_mode(width, height, width, height, false);
    own_image_asked_ = true;
    const bool swapped = request_draw(mode);
    if (changed) *changed = swapped;
    // Null until a picture of exactly this mode and size is there, even if one for another mode is
    // held. The pointer leads into current_, so it holds until the next picture is taken or the
    // overlay is opened again.
    if (current_mode_ == mode && current_.pixels.size() == size_t{width} * height) return current_.pixels.data();
    return nullptr;
  }

  void composite(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t window_width, uint32_t window_height) {
    run_tasks();
    if (width == 0 || height == 0 || !pixels || !open_) return;
    const DrawMode mode = draw_mode(width, height, window_width, window_height, true);
    // A host that asked for an image of its own this frame composites only
    // until that image is ready: asking for a blended one too would switch
    // the wanted mode back and forth every frame, so that neither is ever
    // drawn for long and every frame is laid out and drawn again.
    if (!std::exchange(own_image_asked_, false)) request_draw(mode);
    // After a resize nothing is blended until a picture for the new mode has been taken; the old
    // one is not stretched to fit.
    if (!(current_mode_ == mode) || current_.pixels.empty()) return;
    // Checked against the picture's own size, as it may cover just a part of the frame, placed at
    // x and y. The size_t keeps the product from overflowing 32 bits.
    if (current_.pixels.size() < size_t{current_.width} * current_.height) return;
    composite_over(pixels, width, height, current_.pixels.data(), current_.width, current_.height, current_.x,
                   current_.y);
    std::string path;
    {
      std::lock_guard lock(mutex_);
      if (!screenshot_pending_) return;
      // The frame already carries the overlay here, so the file shows both. An empty path writes
      // nothing but still completes the request.
      path.swap(screenshot_path_);
    }
    if (!path.empty()) {
      const std::filesystem::path file(std::u8string(path.begin(), path.end()));
      if (korvo::png::write_file(file, pixels, width, height)) {
        std::printf("overlay: wrote %s (%ux%u)\n", path.c_str(), width, height);
      } else {
        std::fprintf(stderr, "overlay: cannot write %s\n", path.c_str());
      }
    }
    // Only now: a script waits for the file and its line before its next step.
    std::lock_guard lock(mutex_);
    screenshot_pending_ = false;
  }

  // --- any thread ---

  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    // Does not run the task, even when called on the game thread; it waits there for the next
    // run_tasks(), which on_frame(), image() and composite() call too.
    tasks_.push_back(std::move(task));
  }

  // --- overlay thread (through OverlayControl) ---

  void close() override {
    editor_ = false;
    // The exchange prints the line once per opening, however often close() is called.
    if (open_.exchange(false)) std::printf("overlay: closed\n");
  }

  void request_screenshot(const std::string& utf8_path) override {
    std::lock_guard lock(mutex_);
    screenshot_pending_ = true;
    screenshot_path_ = utf8_path;
  }

  std::string bindings_path() override {
    // Returned as a copy made under the lock, since the game thread replaces the string at each
    // opening.
    std::lock_guard lock(mutex_);
    return bindings_path_;
  }

  bool screenshot_pending() override {
    std::lock_guard lock(mutex_);
    return screenshot_pending_;
  }

  bool is_open() override { return open_; }

 private:
  // The window's id and density as its events tell them: the mouse names
  // its window, and the two size events give its size in points and in
  // pixels.
  void note_window(const SDL_Event& event) {
    switch (event.type) {
      case SDL_EVENT_MOUSE_MOTION:
        if (event.motion.windowID != 0) window_id_ = event.motion.windowID;
        break;
      case SDL_EVENT_WINDOW_RESIZED:
        window_id_ = event.window.windowID;
        window_points_ = event.window.data1;
        break;
      case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        window_id_ = event.window.windowID;
        window_pixels_ = event.window.data1;
        break;
      default:
        return;
    }
    // Both sizes must have been seen, and until then the density stays 1. A window 1280 points and
    // 2560 pixels wide gives 2.
    if (window_points_ > 0 && window_pixels_ > 0)
      pixel_density_ = static_cast<float>(window_pixels_) / static_cast<float>(window_points_);
  }

  DrawMode draw_mode(uint32_t width, uint32_t height, uint32_t window_width, uint32_t window_height,
                     bool composite) const {
    DrawMode mode{width, height, window_width, window_height, composite};
    if (services_.placement) services_.placement(mode);
    // Filled in after the placement call, so that the values from the window's events stand
    // whatever placement does.
    mode.window_id = window_id_;
    mode.pixel_density = pixel_density_;
    return mode;
  }

  void queue(const SDL_Event& event) {
    {
      std::lock_guard lock(mutex_);
      if (events_.size() >= kMaxQueuedEvents) return;  // dropped until the thread catches up
      events_.push_back(event);
      wake_pending_ = true;
    }
    wake_.notify_one();
  }

  // Stores the wanted mode and takes the newest finished picture when it
  // was drawn for exactly that mode; true when it took one.
  bool request_draw(const DrawMode& mode) {
    bool changed_mode = false, swapped = false;
    {
      std::lock_guard lock(mutex_);
      // A new mode needs a new layout, so the thread is woken; asking for the same mode again,
      // frame after frame, does not wake it.
      changed_mode = !(wanted_ == mode);
      wanted_ = mode;
      if (changed_mode) wake_pending_ = true;
      // A picture drawn for 1280x720 is left alone when 1920x1080 is wanted by now. The serial
      // keeps the same picture from being taken twice.
      if (finished_serial_ != current_serial_ && finished_mode_ == mode) {
        // Swapping the buffers avoids copying a whole picture on the game thread. finished_ is
        // left with the old pixels, but its serial now equals current_serial_, so they are not
        // taken back.
        std::swap(finished_.pixels, current_.pixels);
        current_.width = finished_.width;
        current_.height = finished_.height;
        current_.x = finished_.x;
        current_.y = finished_.y;
        current_mode_ = finished_mode_;
        current_serial_ = finished_serial_;
        swapped = true;
      }
    }
    if (changed_mode) wake_.notify_one();
    return swapped;
  }

  void run() {
    // Held while the loop looks at the shared fields and released for the UI work, so the game
    // thread does not wait for a layout or a render. Everything work() needs from them is copied
    // out first.
    std::unique_lock lock(mutex_);
    while (!stop_) {
      // A signal given while the thread was busy is not lost: wake_pending_
      // remembers it.
      if (!wake_pending_) {
        // With nothing open and no script to run, the thread sleeps until it is signalled and
        // costs the game nothing.
        if (open_ || script_.steps_left() || script_.running) {
          wake_.wait_for(lock, kOpenWakeInterval);
        } else {
          wake_.wait(lock);
        }
        if (stop_) break;
      }
      wake_pending_ = false;
      std::deque<SDL_Event> events;
      events.swap(events_);
      const bool menu = menu_request_, editor = editor_request_;
      menu_request_ = editor_request_ = false;
      const DrawMode mode = wanted_;
      const uint64_t frame = frame_;
      lock.unlock();
      if (editor) open_editor(list_);
      work(events, mode, frame, menu);
      lock.lock();
    }
  }

  bool init() {
    // The UI is set up at the first opening, on this thread. The result is remembered, so a failed
    // init() is not tried again.
    if (ui_initialised_) return !init_failed_;
    ui_initialised_ = true;
    init_failed_ = !ui_->init(*this);
    return !init_failed_;
  }

  void forget_layout() {
    // Makes the next pass lay out again even if the mode is unchanged, since another document is
    // now on show.
    laid_out_ = false;
    dirty_ = true;
  }

  void open_editor(bool list) {
    if (!init() || !ui_->has_editor()) {
      // handle_event() has already opened the overlay; closing it here lets input through to the
      // game again.
      open_ = false;
      editor_ = false;
      return;
    }
    open_ = true;
    editor_ = true;
    ui_->open_editor(list);
    forget_layout();
    std::printf("overlay: HUD editor open\n");
  }

  void open_menu() {
    if (!init()) {
      open_ = false;
      // Posted rather than called, so that quit runs on the game thread.
      if (services_.quit) post(services_.quit);
      return;
    }
    forget_layout();
    ui_->open_menu();
    std::printf("overlay: open\n");
  }

  void work(const std::deque<SDL_Event>& events, const DrawMode& mode, uint64_t frame, bool menu) {
    // Before the events, so that those queued behind the opening key find the menu there.
    if (menu) open_menu();

    // Frame 0 means that on_frame() has not reported a frame yet, so a script with start frame 0
    // begins at the first one after it.
    if (!script_.running && script_.has_steps() && frame != 0 && frame >= script_.start_frame) {
      script_.running = true;
      script_.started_ms = now_ms();
      std::printf("overlay: script starts at frame %llu\n", static_cast<unsigned long long>(frame));
    }
    if (script_.has_steps()) ui_->run_script_step(script_, now_ms());

    const bool ready = ui_initialised_ && !init_failed_;
    if (open_ && ready) {
      for (const SDL_Event& event : events) {
        // Handling an event may close the overlay; the rest of the batch is then dropped.
        if (!open_) break;
        if (editor_) {
          ui_->handle(event, true);
        } else if (int key = editor_key(event)) {
          // From the menu, F1 and F2 switch to the editor. The editor itself receives these keys
          // as ordinary events.
          open_editor(key == 2);
        } else if (ui_->handle(event, false)) {
          dirty_ = true;
        }
      }
    }

    // The size stays 0 until the game thread has asked for a picture.
    if (mode.width != 0 && mode.height != 0 && ready && !(laid_out_ && mode == laid_out_mode_)) {
      ui_->layout(mode);
      laid_out_mode_ = mode;
      laid_out_ = true;
      dirty_ = true;
    }

    // Called before dirty_ is looked at, so update() runs on each pass of a ready UI even when a
    // redraw is already due.
    const bool changed = ready && ui_->update(editor_);
    if (!ready || !(dirty_ || changed)) return;
    const uint64_t began = now_ns();
    // Rendered into this thread's own buffer, so the lock is needed just for the copy below.
    ui_->render(drawn_);
    dirty_ = false;
    {
      std::lock_guard lock(mutex_);
      finished_.pixels = drawn_.pixels;
      finished_.width = drawn_.width;
      finished_.height = drawn_.height;
      finished_.x = drawn_.x;
      finished_.y = drawn_.y;
      // The mode this picture was drawn for, not wanted_, which may have changed during the
      // render; request_draw() relies on it to reject an outdated picture.
      finished_mode_ = mode;
      ++finished_serial_;
    }
    ++renders_;
    render_ns_ += now_ns() - began;
    if (profiling_) {
      const uint64_t now = now_ms();
      if (now - last_profile_ms_ > kProfileIntervalMs) {
        // An average since the last report. renders_ was raised just above, so the division is
        // never by zero.
        std::printf("overlay: %llu renders, %.2f ms each (on the overlay thread)\n",
                    static_cast<unsigned long long>(renders_), render_ns_ / 1e6 / static_cast<double>(renders_));
        last_profile_ms_ = now;
        renders_ = 0;
        render_ns_ = 0;
      }
    }
  }

  const Config config_;
  const Services services_;

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SDL_Event> events_;
  std::vector<std::function<void()>> tasks_;
  DrawMode wanted_;
  OverlayImage finished_;
  DrawMode finished_mode_;
  uint64_t finished_serial_ = 0;
  bool menu_request_ = false, editor_request_ = false, stop_ = false;
  bool wake_pending_ = false;
  uint64_t frame_ = 0;
  bool screenshot_pending_ = false;
  std::string screenshot_path_;
  std::string bindings_path_;

  // Read and written by both threads.
  std::atomic<bool> open_{false}, editor_{false}, list_{false}, icon_set_{false};

  // The game thread's own: the window as its events describe it, and its picture.
  uint32_t window_id_ = 0;
  int32_t window_points_ = 0, window_pixels_ = 0;
  float pixel_density_ = 1;
  bool own_image_asked_ = false;  // since the last composite
  OverlayImage current_;
  DrawMode current_mode_;
  uint64_t current_serial_ = 0;

  // The overlay thread's own state.
  std::unique_ptr<OverlayUi> ui_;
  bool init_failed_ = false, ui_initialised_ = false;
  OverlayImage drawn_;
  DrawMode laid_out_mode_;
  bool laid_out_ = false, dirty_ = true;
  bool profiling_ = false;
  uint64_t last_profile_ms_ = 0, renders_ = 0, render_ns_ = 0;
  OverlayScript script_;

  std::thread thread_;  // last: starts once everything it uses exists
};

Overlay::Overlay(const Config& config, std::unique_ptr<OverlayUi> ui, Services services)
    : impl_(std::make_unique<Impl>(config, std::move(ui), std::move(services))) {}

Overlay::~Overlay() = default;

// A null event counts as not handled.
bool Overlay::handle_event(const SDL_Event* event) { return event && impl_->handle_event(*event); }
bool Overlay::active() const { return impl_->active(); }
void Overlay::on_frame(uint64_t frame) { impl_->on_frame(frame); }
void Overlay::run_tasks() { impl_->run_tasks(); }
const uint32_t* Overlay::image(uint32_t width, uint32_t height, bool* changed) {
  return impl_->image(width, height, changed);
}
void Overlay::composite(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t window_width,
                        uint32_t window_height) {
  impl_->composite(pixels, width, height, window_width, window_height);
}
void Overlay::post(std::function<void()> task) { impl_->post(std::move(task)); }

// Returns null when the thread cannot be started, so the caller must be ready to go on without an
// overlay. Other exceptions pass through.
std::unique_ptr<Overlay> start_overlay(const Overlay::Config& config, std::unique_ptr<OverlayUi> ui,
                                       Overlay::Services services) {
  try {
    return std::make_unique<Overlay>(config, std::move(ui), std::move(services));
  } catch (const std::system_error&) {
    std::fprintf(stderr, "overlay: cannot start its thread\n");
    return nullptr;
  }
}

}  // namespace vantrel::frontend
