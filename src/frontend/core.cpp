// The frontend's one object in the host: the extension that the host calls
// at its fixed points. It holds the settings store and the frontend's state
// for the run and forwards to them; what it adds itself is the host's side:
// the presenter's placement and the host's hook table.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_video.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/arguments.h"
#include "frontend/executable_dir.h"
#include "frontend/frontend_core.h"
#include "frontend/host_settings.h"
#include "frontend/make_launcher.h"
#include "frontend/make_overlay_ui.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "frontend/window_icon.h"
#include "host/extension.h"
#include "host/live.h"
#include "render/vk/presenter.h"

namespace vantrel {
namespace {

using frontend::FrontendCore;
using frontend::Settings;

// The one settings store. Defined before Core, so it is destroyed after it.
Settings frontend_settings;

// The whole picture inside the window at the source's own aspect: what the
// run starts with and what applying the settings in game returns to.
void reset_presenter() {
  korvo::render::vk::present_fit = korvo::render::vk::PresentFit::inside;
  korvo::render::vk::present_aspect = 0.0f;
}

class Core final : public korvo::host::Extension {
 public:
  Core() { korvo::host::extensions().push_back(this); }

  const char* name() const override { return "vantrel"; }

  void prepare_arguments(std::vector<std::string>& args) override {
    frontend::ArgumentContext context;
    context.settings = &frontend_settings;
    context.port = frontend::registered_port;
    context.exe_dir = frontend::executable_dir(args.empty() ? std::string() : args[0]);
    context.run_launcher = frontend::make_launcher();
    context.host_bindings_path = [] { return std::filesystem::path(korvo::host::default_bindings_path()); };
    frontend::PreparedArguments prepared = frontend::prepare_arguments(args, context);
    if (prepared.exit_code) {
      std::fflush(stdout);
      std::exit(*prepared.exit_code);
    }
    core().exe_dir = context.exe_dir;
    core().prepared(std::move(prepared));
  }

  int parse_option(int index, int argc, char** argv) override {
    return frontend::parse_frontend_option(index, argc, argv, frontend_settings, core().save_settings);
  }

  void usage(std::FILE* out) override {
    std::ostringstream text;
    frontend::write_frontend_usage(text, frontend_settings.path());
    std::fputs(text.str().c_str(), out);
  }

  void start(korvo::System& system) override {
    reset_presenter();
    core().start(system);
  }

  void on_frame(korvo::System& system) override {
    const korvo::host::HostHooks& hooks = korvo::host::host_hooks();
    core().on_frame(system, hooks.window_aspect, hooks.set_render_aspect);
  }

  void on_display_list(korvo::pvr::DisplayList& list) override { core().on_display_list(list); }

  void stop(korvo::System& /*system*/, const char* /*reason*/) override { core().stop(); }

  static void set_icon_of_windows() {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    if (!windows) return;
    for (int i = 0; i < count; ++i) frontend::set_window_icon(windows[i]);
    SDL_free(windows);
  }

  // The host asks right after it made the game's window, on the main
  // thread, where SDL lets a window's icon be set.
  bool wants_overlay() override {
    set_icon_of_windows();
    frontend::Overlay::Services services;
    services.quit = [] {
      const korvo::host::HostHooks& hooks = korvo::host::host_hooks();
      if (hooks.quit) hooks.quit();
    };
    services.bindings_path = [] {
      const korvo::host::HostHooks& hooks = korvo::host::host_hooks();
      return hooks.bindings_path ? hooks.bindings_path() : std::string();
    };
    services.placement = [](frontend::DrawMode& mode) {
      mode.fit = korvo::render::vk::present_fit;
      mode.aspect = korvo::render::vk::present_aspect;
    };
    return core().wants_overlay(frontend::make_overlay_ui(core().overlay_config()), std::move(services));
  }

  bool handle_event(const SDL_Event* event) override {
    return core().overlay ? core().overlay->handle_event(event) : false;
  }

  bool overlay_active() override { return core().overlay ? core().overlay->active() : false; }

  bool wants_pause() override { return core().snapshots.paused; }

  void tick_paused() override {
    if (core().overlay) core().overlay->run_tasks();
  }

  const uint32_t* overlay_image(uint32_t width, uint32_t height, bool* changed) override {
    if (core().overlay) return core().overlay->image(width, height, changed);
    *changed = false;
    return nullptr;
  }

  void composite_overlay(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t window_width,
                         uint32_t window_height) override {
    if (core().overlay) core().overlay->composite(pixels, width, height, window_width, window_height);
  }

 private:
  // Made on the host's first call: the port registers itself during static
  // initialisation too, in no fixed order with this object.
  FrontendCore& core() {
    if (!core_) {
      core_ = std::make_unique<FrontendCore>(frontend_settings, frontend::registered_port);
      core_->apply_to_host = [](const Settings& settings) {
        reset_presenter();
        frontend::apply_settings_to_host(settings, korvo::host::host_hooks());
      };
    }
    return *core_;
  }

  std::unique_ptr<FrontendCore> core_;
};

Core core_extension;

}  // namespace
}  // namespace vantrel
