/*
 * Owns the UI layer, its one context, the menu and the HUD editor, and links them to the overlay
 * through the control given to init. Events and draw modes come in through handle and layout,
 * update says whether a redraw is due, and render hands over the pixels. The layout, pixel density
 * and last pointer position are shared state: layout refreshes the first two, and to_context reads
 * them for each event. Work meant for the game thread leaves as posted tasks. The same object is
 * the target the script runner acts on.
 */
#include "frontend/overlay_ui.h"

#include <SDL3/SDL_events.h>

#include <cstdio>
#include <utility>

#include "frontend/fonts.h"
#include "host/extension.h"
#include "ui/ui.h"

namespace vantrel::frontend {
namespace {

// Only a starting size; layout replaces it with the size of the visible part.
constexpr ui::Vector2i kContextSize{1280, 720};

// A task for the game thread that runs a host hook when the host has it;
// the slot is looked up when the task runs.
template <typename Slot>
std::function<void()> host_task(Slot slot) {
  // Captures just the member pointer, so the task depends on neither this object nor the hook's
  // value at posting time.
  return [slot] {
    const auto& hook = korvo::host::host_hooks().*slot;
    if (hook) hook();
  };
}

}  // namespace

OverlayDocuments::OverlayDocuments(Overlay::Config config, LoadEditorPage load_editor_page)
    : config_(std::move(config)), load_editor_page_(std::move(load_editor_page)) {
  // An empty loader means the editor's own load_page; a caller can pass another to replace that
  // step.
  if (!load_editor_page_) {
    load_editor_page_ = [](HudEditor& editor, ui::Context* context, std::string* error) {
      return editor.load_page(context, error);
    };
  }
}

// The documents go before the layer they were loaded into. Shutdown runs in the body because the
// file, system and render interfaces are members, destroyed only after it.
OverlayDocuments::~OverlayDocuments() {
  editor_.reset();
  menu_.reset();
  if (layer_started_) ui::shutdown();
}

bool OverlayDocuments::fail(const std::string& reason) {
  std::fprintf(stderr, "overlay: %s\n", reason.c_str());
  return false;
}

bool OverlayDocuments::init(OverlayControl& control) {
  // Set before anything can fail or call back, since the hooks below reach the overlay through it.
  control_ = &control;
  ui::set_file_interface(&files_);
  ui::set_system_interface(&system_);
  ui::set_render_interface(&renderer_);
  if (!ui::initialise()) return fail("cannot start the user-interface layer");
  // Set at once, so that a failure further down still leads to ui::shutdown in the destructor.
  layer_started_ = true;

  std::string error;
  if (!load_fonts(config_.exe_dir, error)) return fail(error);
  context_ = ui::create_context("overlay", kContextSize);
  if (context_ == nullptr) return fail("cannot create the context \"overlay\"");

  MenuUi::Config menu_config;
  menu_config.settings = config_.settings;
  menu_config.port = config_.port;
  menu_config.config_path = config_.config_path;
  menu_config.exe_dir = config_.exe_dir;
  menu_config.about = config_.about;
  MenuUi::Hooks hooks;
  hooks.close = [this] { close(); };
  hooks.quit = [this] {
    std::printf("overlay: exit game\n");
    control_->post(host_task(&korvo::host::HostHooks::quit));
  };
  // Closes the overlay before posting, so the close request precedes the binding screen's task.
  hooks.rebind = [this] {
    std::printf("overlay: opening the binding screen\n");
    close();
    control_->post(host_task(&korvo::host::HostHooks::open_bindings_screen));
  };
  hooks.apply = [this] {
    // The callback is copied into the task, which therefore never reads config_ from the game
    // thread.
    control_->post([apply = config_.apply_settings] {
      if (apply) apply();
    });
  };
  hooks.bindings_path = [this] { return control_->bindings_path(); };
  hooks.bindings_changed = [this] { control_->post(host_task(&korvo::host::HostHooks::reload_bindings)); };
  menu_ = std::make_unique<MenuUi>(menu_config, 1, std::move(hooks));
  // Without a menu init fails, whereas a failed editor page below is only printed and leaves the
  // menu usable.
  if (!menu_->load_page(context_, &error)) {
    menu_.reset();
    return fail(error);
  }

  editor_ = std::make_unique<HudEditor>(
      config_, [this](HudEditor::Task task) { control_->post(std::move(task)); }, [this] { close(); });
  if (!load_editor_page_(*editor_, context_, &error)) {
    fail(error);
    editor_.reset();
  }
  return true;
}

void OverlayDocuments::close() {
  if (editor_shown_) {
    // Cleared before the editor is told to close, so a nested call to close skips this branch. The
    // menu is shown again because open_editor hid it.
    editor_shown_ = false;
    if (editor_) editor_->close();
    if (menu_) menu_->show(true);
  }
  if (control_) control_->close();
}

void OverlayDocuments::open_menu() {
  if (!menu_) return;
  // Devices may have come and gone while the game ran.
  menu_->refresh_pads();
  menu_->refresh_joysticks();
  menu_->open_panel("");
}

void OverlayDocuments::open_editor(bool list) {
  // Checked before the menu is hidden, so a missing editor leaves the menu showing.
  if (!editor_) return;
  if (menu_) menu_->show(false);
  editor_shown_ = true;
  editor_->open(list);
}

bool OverlayDocuments::to_context(float x, float y, float& cx, float& cy) const {
  return window_to_context(layout_, pixel_density_, x, y, cx, cy);
}

bool OverlayDocuments::handle(const SDL_Event& event, bool editor) {
  // Kept in window coordinates, not context ones, so that layout can map the same resting place
  // again after the geometry changes.
  if (event.type == SDL_EVENT_MOUSE_MOTION) pointer_ = Pointer{true, event.motion.x, event.motion.y};
  if (editor) {
    if (editor_) {
      editor_->handle(event, [this](float x, float y, float& cx, float& cy) { return to_context(x, y, cx, cy); });
    }
    return false;
  }
  if (menu_) {
    menu_->handle(event, [this](float x, float y, float* cx, float* cy) { return to_context(x, y, *cx, *cy); });
  }
  return false;
}

void OverlayDocuments::layout(const DrawMode& mode) {
  if (context_ == nullptr) return;
  const OverlayLayout before = layout_;
  const float density_before = pixel_density_;
  if (mode.composite) {
    // A window without a size returns before density, window id or context are touched, so they
    // stay consistent with the layout still held.
    if (!composite_layout(mode, layout_)) return;
  } else {
    layout_ = own_image_layout(mode);
  }
  pixel_density_ = mode.pixel_density;
  window_id_ = mode.window_id;
  context_->set_dimensions({static_cast<int>(layout_.context_width), static_cast<int>(layout_.context_height)});
  context_->set_density_independent_pixel_ratio(layout_.dp_ratio);
  if (!editor_) return;
  if (mode.composite) {
    // The frame's origin in context coordinates: with crop_x 420 the frame starts at -420, left of
    // the visible part.
    editor_->set_viewport(-static_cast<float>(layout_.crop_x), -static_cast<float>(layout_.crop_y),
                          static_cast<float>(layout_.image_width), static_cast<float>(layout_.image_height));
  } else {
    editor_->set_picture_size(static_cast<float>(layout_.image_width), static_cast<float>(layout_.image_height));
  }
  // The pointer rests where it was in the window, so over another point of
  // a context laid out anew: what it hovers (and an editor's drag) follows.
  if (pointer_.known && !(before == layout_ && density_before == pixel_density_)) {
    // Goes straight to handle rather than through SDL's queue, so the documents see it before
    // layout returns. It stores the same pointer position again, which changes nothing.
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = window_id_;
    motion.motion.x = pointer_.x;
    motion.motion.y = pointer_.y;
    handle(motion, editor_shown());
  }
}

bool OverlayDocuments::update(bool editor) {
  // Set by request_screenshot, so that a still page reports a change as well.
  bool changed = std::exchange(script_changed_, false);
  if (editor && editor_) {
    editor_->update();
    // The exchange stands left of the || so that the flag is cleared even when changed is already
    // true; swapped, it would linger and cause another redraw.
    changed = std::exchange(editor_->changed, false) || changed;
  } else if (menu_) {
    menu_->update();
    changed = std::exchange(menu_->redraw, false) || changed;
  }
  return changed;
}

void OverlayDocuments::render(OverlayImage& out) {
  if (context_ == nullptr) return;
  context_->update();
  renderer_.begin_frame(layout_.context_width, layout_.context_height);
  context_->render();
  // The target is drawn afresh each time, so its storage can change hands.
  out.pixels.swap(renderer_.target);
  out.width = static_cast<uint32_t>(renderer_.width);
  out.height = static_cast<uint32_t>(renderer_.height);
  // The crop places the context's pixels within the full frame; for an image of its own it is 0.
  out.x = layout_.crop_x;
  out.y = layout_.crop_y;
}

void OverlayDocuments::run_script_step(OverlayScript& script, uint64_t now_ms) {
  // Qualified because this member's name hides the free function.
  frontend::run_script_step(script, now_ms, *this);
}

bool OverlayDocuments::overlay_open() const { return control_ != nullptr && control_->is_open(); }

bool OverlayDocuments::screenshot_pending() const { return control_ != nullptr && control_->screenshot_pending(); }

// Answers from the menu even while the editor is showing; the runner's select, click and drag
// steps need a true result there too.
bool OverlayDocuments::menu_state(std::string& screen, std::string& focus) const {
  if (!menu_) return false;
  screen = menu_->screen_name();
  focus = menu_->focus_id();
  return true;
}

void OverlayDocuments::select(const std::string& id, const std::string& value) {
  if (editor_) editor_->select(id, value);
}

bool OverlayDocuments::element_box(const std::string& id, ElementBox& box) const {
  ui::Element* element = nullptr;
  if (editor_shown()) {
    if (editor_->document == nullptr) return false;
    element = editor_->document->element_by_id(id);
  } else if (menu_) {
    element = menu_->element(id);
  }
  if (element == nullptr) return false;
  // Context pixels without the crop, which the script runner adds before mapping to the window.
  const ui::Vector2f offset = element->absolute_offset(), size = element->border_box_size();
  box = {offset.x, offset.y, size.x, size.y};
  return true;
}

void OverlayDocuments::request_screenshot(const std::string& utf8_path) {
  if (control_ == nullptr) return;
  control_->request_screenshot(utf8_path);
  script_changed_ = true;
}

void OverlayDocuments::push(const SDL_Event& event) {
  // SDL_PushEvent takes a non-const pointer and copies the event into its queue, so a local copy
  // is enough.
  SDL_Event copy = event;
  SDL_PushEvent(&copy);
}

}  // namespace vantrel::frontend
