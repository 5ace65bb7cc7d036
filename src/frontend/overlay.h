// The in-game overlay: the settings menu and the HUD editor drawn over the
// running game by a thread of their own. The game thread hands it window
// events, says what size of picture it wants, takes the finished picture
// and runs the tasks the overlay posts for it. The documents themselves sit
// behind OverlayUi, which only the overlay thread calls.
#pragma once

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/hud_edits.h"
#include "frontend/hud_fix.h"

namespace vantrel::frontend {

class Settings;
struct PortDescriptor;

// What the game thread wants drawn.
struct DrawMode {
  uint32_t width = 0, height = 0;                // the frame or image in pixels
  uint32_t window_width = 0, window_height = 0;  // the window
  bool composite = false;  // blended into the game's frame rather than an image of its own
  // The presenter's placement of the frame in the window (0 inside, 1 fill,
  // other values stretch) and its aspect (0 or less: the frame's own), read
  // on the game thread so the overlay thread never touches them.
  uint8_t fit = 0;
  float aspect = 0;
  // The window the events come from and its pixels per window point, taken
  // from the window's own events: SDL answers these only on the main thread.
  uint32_t window_id = 0;
  float pixel_density = 1;
  bool operator==(const DrawMode&) const = default;
};

// A picture the documents drew: premultiplied RGBA and its place in the frame.
struct OverlayImage {
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  uint32_t x = 0, y = 0;
};

// The steps of a scripted overlay session (VANTREL_OVERLAY_KEYS), which the
// documents carry out one at a time once the start frame has come.
struct OverlayScript {
  std::vector<std::string> steps;
  uint64_t start_frame = 0;
  size_t next = 0;  // the next step to run
  uint64_t next_step_ms = 0, last_step_ms = 0;
  bool running = false;
  uint64_t started_ms = 0;
  // After the last step: whether an overlay left open is still to be closed.
  bool watching_close = false;
  bool say_times = false;  // each step also logs when it was taken (VANTREL_OVERLAY_PROFILE)

  bool has_steps() const { return !steps.empty(); }
  bool steps_left() const { return next < steps.size(); }
};

// Splits the variable's value at commas, skipping empty items; a first item
// "@" and digits sets the start frame instead of being a step (the digits up
// to the first other character; none give 0).
OverlayScript parse_overlay_script(const std::string& text);

// What the documents may ask of the overlay, from the overlay thread.
class OverlayControl {
 public:
  virtual ~OverlayControl() = default;
  // Queues a task for the game thread.
  virtual void post(std::function<void()> task) = 0;
  // Closes the menu and the editor.
  virtual void close() = 0;
  // The next composite writes the blended frame to this PNG file.
  virtual void request_screenshot(const std::string& utf8_path) = 0;
  // Whether a requested screenshot is still to be written.
  virtual bool screenshot_pending() = 0;
  // Whether the menu or the editor is open.
  virtual bool is_open() = 0;
  // The host's bindings file, as the game thread read it when the overlay
  // last opened; empty when the host names none.
  virtual std::string bindings_path() = 0;
};

// The overlay's documents: the settings menu and the HUD editor with their
// layout and rasteriser. Called on the overlay thread only.
class OverlayUi {
 public:
  virtual ~OverlayUi() = default;
  // Sets the documents up the first time the overlay opens. False (after
  // printing why) when the menu cannot be shown; that is final for the run.
  virtual bool init(OverlayControl& control) = 0;
  // Whether the HUD editor's page loaded.
  virtual bool has_editor() const = 0;
  virtual void open_menu() = 0;
  // Hides the menu and shows the editor, as a list when `list` is set.
  virtual void open_editor(bool list) = 0;
  // One window event for the editor or the menu; true when it changed the menu.
  virtual bool handle(const SDL_Event& event, bool editor) = 0;
  // Sizes the documents for a new draw mode.
  virtual void layout(const DrawMode& mode) = 0;
  // Lets the showing document update itself; true when it changed.
  virtual bool update(bool editor) = 0;
  virtual void render(OverlayImage& out) = 0;
  // Runs the script's next step when one is due.
  virtual void run_script_step(OverlayScript& script, uint64_t now_ms) = 0;
};

class Overlay {
 public:
  struct Config {
    Settings* settings = nullptr;
    const PortDescriptor* port = nullptr;
    std::filesystem::path config_path;
    std::filesystem::path exe_dir;  // where the "frontend" folder lies
    std::string about;
    // The frontend core's hooks for the documents (each may be empty).
    std::function<void()> apply_settings;
    std::function<void(bool)> want_snapshot;
    std::function<bool(hud::Snapshot&)> take_snapshot;
    std::function<void(const hud::Box&, hud::Edit)> edit_box;
    std::function<void()> save_overrides;
    std::function<void(bool)> set_pause;
    std::function<void(const hud::Box&, const std::string&)> set_anchor;
  };

  // What the overlay needs of its surroundings besides the configuration.
  struct Services {
    std::function<void()> quit;  // ends the run; called when the menu cannot be set up
    // Starts the overlay thread; std::thread unless replaced. Throws
    // std::system_error when no thread can be started.
    std::function<std::thread(std::function<void()>)> start_thread;
    // Sets the icon of the window the event names; false when it names none.
    // Called on each event until one names a window, then never again.
    std::function<bool(const SDL_Event&)> set_window_icon;
    // The host's bindings file; read on the game thread each time the
    // overlay opens, since the host fills its hooks after the overlay starts.
    std::function<std::string()> bindings_path;
    // Fills a draw mode's fit and aspect; called on the game thread.
    std::function<void(DrawMode&)> placement;
  };

  // Starts the overlay thread; throws std::system_error when it cannot.
  Overlay(const Config& config, std::unique_ptr<OverlayUi> ui, Services services = {});
  // Wakes the thread, stops and joins it, then drops the documents.
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // The game thread's operations.
  bool handle_event(const SDL_Event* event);  // true: the game must not see it
  bool active() const;
  void on_frame(uint64_t frame);
  void run_tasks();
  const uint32_t* image(uint32_t width, uint32_t height, bool* changed);
  void composite(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t window_width, uint32_t window_height);

  // Any thread: queues a task for the game thread.
  void post(std::function<void()> task);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Builds the overlay, or prints "overlay: cannot start its thread" and gives
// null when its thread cannot be started: the run goes on without it.
std::unique_ptr<Overlay> start_overlay(const Overlay::Config& config, std::unique_ptr<OverlayUi> ui,
                                       Overlay::Services services = {});

}  // namespace vantrel::frontend
