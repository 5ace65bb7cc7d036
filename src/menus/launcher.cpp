#include "menus/launcher.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/fonts.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "frontend/utf8_file_interface.h"
#include "frontend/window_icon.h"
#include "menus/launcher_dialog.h"
#include "menus/menu_ui.h"
#include "menus/script_key.h"
#include "render/png/png.h"
#include "ui/context.h"
#include "ui/sdl/sdl_render.h"
#include "ui/sdl/sdl_system.h"
#include "ui/ui.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

// The page is laid out for a height of 720 pixels and scales with the
// window's.
constexpr float kDesignHeight = 720.0f;
// A script waits before its first step for the window to settle, between
// steps for the page to follow, and after its last for the effects to show.
constexpr uint64_t kFirstStepMs = 700;
constexpr uint64_t kStepMs = 150;
constexpr uint64_t kLastStepMs = 1500;
// The longest wait for an event: the loop still turns about once a frame.
constexpr int32_t kWaitMs = 16;

constexpr int kStart = 0;
constexpr int kQuit = 1;
constexpr int kFailed = 2;

std::string sdl_error(const char* what) { return std::string(what) + SDL_GetError(); }

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The layer's messages worth a player's attention (warnings and worse) on
// standard error; the rest is dropped.
class LauncherSystem final : public ui::sdl::SystemInterface {
 public:
  using ui::sdl::SystemInterface::SystemInterface;
  ~LauncherSystem() override = default;

  bool LogMessage(ui::LogType type, const std::string& message) override {
    if (static_cast<int>(type) <= static_cast<int>(ui::LogType::warning)) {
      std::fprintf(stderr, "launcher: %s\n", message.c_str());
    }
    return true;
  }
};

// One run of the launcher: its window, the UI layer and the menu, made by
// open() and released by the destructor, in reverse, for whatever was made.
class Launcher {
 public:
  explicit Launcher(const LauncherOptions& options) : options(&options) {}
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  bool open(std::string* error, bool hidden);
  int screenshot_run(std::string* error);
  int interactive_loop();

 private:
  void handle(SDL_Event& event);
  bool screenshot(const fs::path& file, std::string* error);
  void take_dialog_answer();
  void run_script_step();
  void click(const std::string& id);
  void draw();
  MenuUi::Hooks hooks();
  void open_dialog();
  void start_game();
  void take_draft();

  const LauncherOptions* options;
  std::unique_ptr<MenuUi> menu;
  // Outlives the launcher when SDL answers late; see launcher_dialog.h.
  DiscDialog dialog;
  std::vector<SDL_Gamepad*> gamepads;
  std::vector<std::string> script;
  uint64_t next_step_at = 0;
  bool done = false;
  int outcome = kQuit;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool video_ready = false;
  bool gamepad_ready = false;
  bool rml_ready = false;
  std::unique_ptr<Utf8FileInterface> file_interface;
  std::unique_ptr<LauncherSystem> system_interface;
  std::unique_ptr<ui::sdl::RenderInterface> render_interface;
  ui::Context* context = nullptr;
};

bool Launcher::open(std::string* error, bool hidden) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    *error = sdl_error("SDL video: ");
    return false;
  }
  video_ready = true;
  // Without gamepads the launcher is still driven by keyboard and mouse.
  gamepad_ready = SDL_InitSubSystem(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK);

  const char* title = options->port && options->port->title ? options->port->title : "vantrel";
  const SDL_WindowFlags flags = hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  window = SDL_CreateWindow(title, options->width, options->height, flags);
  if (!window) {
    *error = sdl_error("SDL window: ");
    return false;
  }
  set_window_icon(window);
  SDL_SetWindowMinimumSize(window, 640, 360);

  renderer = SDL_CreateRenderer(window, nullptr);
  if (!renderer) {
    *error = sdl_error("SDL renderer: ");
    return false;
  }
  SDL_SetRenderVSync(renderer, 1);

  file_interface = std::make_unique<Utf8FileInterface>();
  system_interface = std::make_unique<LauncherSystem>(window);
  render_interface = std::make_unique<ui::sdl::RenderInterface>(renderer);
  ui::set_file_interface(file_interface.get());
  ui::set_system_interface(system_interface.get());
  ui::set_render_interface(render_interface.get());
  // It fails only while another host has the layer running.
  if (!ui::initialise()) {
    *error = "UI layer already in use";
    return false;
  }
  rml_ready = true;

  if (!load_fonts(options->exe_dir, *error)) return false;

  ui::Vector2i size{options->width, options->height};
  if (!hidden) SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
  context = ui::create_context("launcher", size);
  if (!context) {
    *error = "UI context";
    return false;
  }
  context->set_density_independent_pixel_ratio(static_cast<float>(size.y) / kDesignHeight);

  MenuUi::Config config;
  config.settings = options->settings;
  config.port = options->port;
  config.config_path = options->config_path;
  config.exe_dir = options->exe_dir;
  config.about = options->about;
  menu = std::make_unique<MenuUi>(config, 0, hooks());
  if (!menu->load_page(context, error)) return false;
  menu->show_screen(options->screen);
  return true;
}

Launcher::~Launcher() {
  // The menu first: it waits for its disc check, and its document goes with
  // the layer.
  menu.reset();
  if (rml_ready) ui::shutdown();
  render_interface.reset();
  system_interface.reset();
  file_interface.reset();
  for (SDL_Gamepad* pad : gamepads) SDL_CloseGamepad(pad);
  gamepads.clear();
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  // Exactly what open() started, so the host's own use of SDL is left as
  // it was.
  if (gamepad_ready) SDL_QuitSubSystem(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK);
  if (video_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

MenuUi::Hooks Launcher::hooks() {
  MenuUi::Hooks hooks;
  hooks.load_disc = [this] { open_dialog(); };
  hooks.start_game = [this] { start_game(); };
  hooks.quit = [this] {
    outcome = kQuit;
    done = true;
  };
  // The file the game will read: the launcher's edits must reach it.
  hooks.bindings_path = [this] { return path_to_utf8(options->bindings_path); };
  return hooks;
}

void Launcher::open_dialog() {
  const std::string disc = options->settings->get("disc", "");
  dialog.show(window, disc.empty() ? std::string() : path_to_utf8(utf8_path(disc).parent_path()));
}

// Edits the player made but did not apply are applied first (and logged),
// so Start never drops them unseen; the game reads the saved settings.
void Launcher::start_game() {
  menu->apply();
  std::printf("launcher: start game\n");
  outcome = kStart;
  done = true;
}

void Launcher::handle(SDL_Event& event) {
  switch (event.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      outcome = kQuit;
      done = true;
      return;
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      // A minimised window may report a side of 0, which would shrink
      // every length of the page to nothing.
      if (event.window.data1 > 0 && event.window.data2 > 0) {
        context->set_dimensions({event.window.data1, event.window.data2});
        context->set_density_independent_pixel_ratio(static_cast<float>(event.window.data2) / kDesignHeight);
      }
      return;
    case SDL_EVENT_GAMEPAD_ADDED:
      if (SDL_Gamepad* pad = SDL_OpenGamepad(event.gdevice.which)) gamepads.push_back(pad);
      break;
    case SDL_EVENT_GAMEPAD_REMOVED: {
      const auto gone = std::find_if(gamepads.begin(), gamepads.end(), [&](SDL_Gamepad* pad) {
        return SDL_GetGamepadID(pad) == event.gdevice.which;
      });
      if (gone != gamepads.end()) {
        SDL_CloseGamepad(*gone);
        gamepads.erase(gone);
      }
      break;
    }
    default:
      break;
  }
  // Window coordinates to the context's pixels.
  menu->handle(event, [this](float x, float y, float* cx, float* cy) {
    const float density = SDL_GetWindowPixelDensity(window);
    *cx = x * density;
    *cy = y * density;
    return true;
  });
}

void Launcher::take_dialog_answer() {
  const std::optional<DiscDialog::Answer> answer = dialog.take();
  if (!answer) return;
  if (answer->failed) {
    menu->choosing_disc = false;
    menu->dirty = true;
    // Not a cancel: without a dialog the player could never pick a disc,
    // and would not learn why.
    std::fprintf(stderr, "launcher: cannot show the file dialog: %s\n", answer->error.c_str());
    menu->modal = {"Cannot open the file dialog", answer->error, "", false};
    menu->modal_open = true;
    menu->focus_request = "modal-ok";
    return;
  }
  // Also a cancel (an empty path): the menu stops waiting for the dialog.
  menu->choose_disc(answer->path);
  std::fflush(stdout);
}

void Launcher::click(const std::string& id) {
  const ui::Element* element = menu->element(id);
  if (!element) return;
  const ui::Vector2f offset = element->absolute_offset();
  const ui::Vector2f size = element->border_box_size();
  const float density = std::max(SDL_GetWindowPixelDensity(window), 0.1f);
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  event.motion.windowID = SDL_GetWindowID(window);
  event.motion.x = (offset.x + size.x * 0.5f) / density;
  event.motion.y = (offset.y + size.y * 0.5f) / density;
  handle(event);
  // The button events carry no position: the click lands where the motion
  // put the pointer.
  event = SDL_Event{};
  event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  event.button.windowID = SDL_GetWindowID(window);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = true;
  handle(event);
  if (done) return;
  event.type = SDL_EVENT_MOUSE_BUTTON_UP;
  event.button.down = false;
  handle(event);
}

void Launcher::run_script_step() {
  if (done || menu->dirty || (script.empty() && next_step_at == 0) || SDL_GetTicks() < next_step_at) return;
  if (script.empty()) {
    std::printf("launcher: script finished without an outcome; quitting\n");
    outcome = kQuit;
    done = true;
    return;
  }
  const std::string step = script.front();
  script.erase(script.begin());
  next_step_at = SDL_GetTicks() + (script.empty() ? kLastStepMs : kStepMs);
  if (step.starts_with("shot:")) {
    if (std::string error; !screenshot(utf8_path(step.substr(5)), &error)) {
      std::fprintf(stderr, "launcher: %s\n", error.c_str());
    }
  } else if (step.starts_with("click:")) {
    click(step.substr(6));
  } else if (SDL_Event event; parse_script_key(step, event)) {
    handle(event);
    SDL_Event release = script_key_release(event);
    if (!done) handle(release);
  }
  menu->update();
  std::printf("launcher: key %-12s -> %s, focus %s\n", step.c_str(), menu->screen_name().c_str(),
              menu->focus_id().c_str());
  std::fflush(stdout);
}

void Launcher::draw() {
  context->update();
  render_interface->begin_frame();
  context->render();
  render_interface->end_frame();
  SDL_RenderPresent(renderer);
}

// Edits the page starts with as if the player had made them, for pictures
// and scripts of a panel with unapplied changes.
void Launcher::take_draft() {
  for (const std::string& piece : split(std::getenv("VANTREL_LAUNCHER_DRAFT"), ';')) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    menu->pending.set(piece.substr(0, eq), piece.substr(eq + 1));
    menu->dirty = true;
  }
}

int Launcher::interactive_loop() {
  take_draft();
  script = split(std::getenv("VANTREL_LAUNCHER_KEYS"), ',');
  if (!script.empty()) next_step_at = SDL_GetTicks() + kFirstStepMs;
  // The page is built before any input is taken: keys pressed as the window
  // appears would otherwise act on an empty page and be lost.
  menu->update();
  bool presented = false;
  while (!done) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kWaitMs)) {
      handle(event);
      while (!done && SDL_PollEvent(&event)) handle(event);
    }
    take_dialog_answer();
    menu->update();
    run_script_step();
    if (done) break;
    draw();
    if (!presented && options->first_frame) options->first_frame();
    presented = true;
  }
  return outcome;
}

int Launcher::screenshot_run(std::string* error) {
  take_draft();
  if (const char* pads = std::getenv("VANTREL_LAUNCHER_PADS")) {
    menu->pads = split(pads, ';');
    menu->dirty = true;
  }
  // Settled before any picture, so none shows "Checking disc".
  menu->finish_verify();
  const std::vector<std::string> screens =
      options->screen.empty() ? launcher_screens() : std::vector<std::string>{options->screen};
  const char* focus_env = std::getenv("VANTREL_LAUNCHER_FOCUS");
  const std::string focus = focus_env ? focus_env : "";
  for (const std::string& screen : screens) {
    menu->show_screen(screen);
    menu->update();
    if (ui::Element* element = focus.empty() ? nullptr : menu->element(focus)) {
      element->focus(true);
      context->update();
      element->scroll_into_view();
    }
    const fs::path file = options->screen.empty() ? screenshot_file(options->screenshot, screen) : options->screenshot;
    if (!screenshot(file, error)) return kFailed;
  }
  return kQuit;
}

bool Launcher::screenshot(const fs::path& file, std::string* error) {
  const ui::Vector2i size = context->dimensions();
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, size.x, size.y);
  if (!target) {
    *error = sdl_error("render target: ");
    return false;
  }
  SDL_SetRenderTarget(renderer, target);
  // Three passes, so that what the first layout sets off (scrolling into
  // view, pictures that loaded) has settled.
  for (int pass = 0; pass < 3; ++pass) {
    context->update();
    render_interface->begin_frame();
    context->render();
    render_interface->end_frame();
  }
  SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_DestroyTexture(target);
  if (!read) {
    *error = sdl_error("read pixels: ");
    return false;
  }
  SDL_Surface* converted = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
  SDL_DestroySurface(read);
  if (!converted) {
    *error = sdl_error("convert: ");
    return false;
  }
  const auto width = static_cast<uint32_t>(converted->w), height = static_cast<uint32_t>(converted->h);
  std::vector<uint32_t> pixels(size_t{width} * height);
  for (uint32_t row = 0; row < height; ++row) {
    const auto* line = static_cast<const uint8_t*>(converted->pixels) + size_t{row} * converted->pitch;
    std::memcpy(&pixels[size_t{row} * width], line, size_t{width} * 4);
  }
  SDL_DestroySurface(converted);
  // The target starts undefined where nothing opaque was drawn; a picture
  // is opaque throughout.
  for (uint32_t& pixel : pixels) pixel |= 0xFF00'0000u;
  if (!korvo::png::write_file(file, pixels.data(), width, height)) {
    *error = "cannot write " + path_to_utf8(file);
    return false;
  }
  std::printf("launcher: wrote %s\n", path_to_utf8(file).c_str());
  return true;
}

}  // namespace

std::vector<std::string> split(const char* text, char separator) {
  std::vector<std::string> pieces;
  if (!text) return pieces;
  const std::string whole = text;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find(separator, start);
    if (end == std::string::npos) end = whole.size();
    if (end > start) pieces.push_back(whole.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

fs::path screenshot_file(const fs::path& path, const std::string& screen) {
  std::string name = screen;
  std::replace(name.begin(), name.end(), '/', '-');
  fs::path file = path.stem();
  file += "-" + name;
  file += path.extension();
  return path.parent_path() / file;
}

int run_launcher(const LauncherOptions& options, std::string* error) {
  std::string reason;
  int outcome = kFailed;
  if (!options.settings) {
    reason = "no settings";
  } else {
    Launcher launcher(options);
    const bool shots = !options.screenshot.empty();
    if (launcher.open(&reason, shots)) outcome = shots ? launcher.screenshot_run(&reason) : launcher.interactive_loop();
  }
  if (outcome == kFailed && error) *error = reason;
  return outcome;
}

}  // namespace vantrel::frontend
