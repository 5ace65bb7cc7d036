// The menu's life cycle and its document: construction from the host's
// configuration, loading "launcher.rml" with the port's sheet, and the
// small lookups every other part of the menu uses.
#include "menus/menu_ui.h"

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "ui/ui.h"

namespace vantrel::frontend {

namespace {

constexpr const char* listened_bubbling[] = {"click", "keydown"};
// These listen in the capture phase, the two above in the bubbling phase. Adding and removing must
// pass the same flag for a type, so both loops in the destructor mirror those in load_page.
constexpr const char* listened_capturing[] = {"focus", "mouseover"};

// Any entry counts, even a dangling link; a failing query counts as none.
bool has_entry(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, where status would follow it and miss a dangling one.
  std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace

// Members initialise in declaration order, so config is already filled when pending takes its
// settings pointer; config_in has been moved from by then.
MenuUi::MenuUi(Config config_in, int mode_in, Hooks hooks_in)
    : config(std::move(config_in)), mode(mode_in), hooks(std::move(hooks_in)), pending(config.settings) {
  settings_dir = config.settings->path().parent_path();
  if (config.config_path.empty()) {
    config_error = "the game's configuration file was not found next to the executable";
  } else {
    std::string error;
    // A failed load does not stop construction: the reason stays in config_error, and game_title
    // skips the configuration's title.
    config_loaded = korvo::host::load_game_config(config.config_path, game_config, error);
    if (!config_loaded) config_error = error;
  }
  // In game the panel is the whole menu, so it starts open; the launcher opens it on demand.
  panel_open = mode == 1;
}

MenuUi::~MenuUi() {
  // wait needs a future with shared state, hence the valid check.
  if (verifying && verify_task.valid()) verify_task.wait();
  for (OpenJoystick& joystick : open_joysticks)
    if (joystick.handle != nullptr) SDL_CloseJoystick(joystick.handle);
  // The document would otherwise keep pointers to a destroyed listener.
  if (document != nullptr) {
    for (const char* type : listened_bubbling) document->remove_event_listener(type, this, false);
    for (const char* type : listened_capturing) document->remove_event_listener(type, this, true);
  }
}

bool MenuUi::load_page(ui::Context* context_in, std::string* error) {
  context = context_in;
  const std::filesystem::path folder = config.exe_dir / "frontend";
  const std::filesystem::path page_file = folder / "launcher.rml";

  std::string text;
  ui::FileInterface* files = ui::file_interface();
  // An empty page counts as unreadable, like a missing one.
  if (files == nullptr || !files->load_file(path_to_url(page_file), text) || text.empty()) {
    if (error != nullptr) *error = "cannot read " + path_to_utf8(page_file);
    return false;
  }

  // The port's sheet comes last among the sheets, so its rules win ties.
  constexpr std::string_view head_end = "</head>";
  size_t head = text.find(head_end);
  if (has_entry(folder / "port.rcss") && text.size() > 6 && head != std::string::npos)
    text.insert(head, "<link type=\"text/rcss\" href=\"port.rcss\"/>\n");

  // A null context ends in the same "cannot load" error as a page that fails to load.
  document = context == nullptr ? nullptr : context->load_document_from_memory(text, path_to_url(page_file));
  if (document == nullptr) {
    if (error != nullptr) *error = "cannot load " + path_to_utf8(page_file);
    return false;
  }
  document->set_class("ingame", mode == 1);
  for (const char* type : listened_bubbling) document->add_event_listener(type, this, false);
  for (const char* type : listened_capturing) document->add_event_listener(type, this, true);
  // Nothing takes the focus yet: dirty, set below, makes the next update call render, which fills
  // the page and picks the element.
  document->show(ui::ModalFlag::none, ui::FocusFlag::none);
  if (mode == 0) start_verify(false);
  refresh_pads();
  refresh_joysticks();
  dirty = true;
  return true;
}

void MenuUi::show(bool visible) {
  if (document == nullptr) return;
  if (visible)
    document->show(ui::ModalFlag::none, ui::FocusFlag::auto_focus);
  else
    document->hide();
  // Only visibility changed, so a redraw is enough and the page is not rebuilt.
  redraw = true;
}

// Empty also when the focused element has no id; close_panel then falls back to "l-start".
std::string MenuUi::focus_id() const {
  if (context == nullptr) return "";
  ui::Element* focused = context->focus_element();
  return focused == nullptr ? "" : focused->id();
}

ui::Element* MenuUi::element(const std::string& id) const {
  return document == nullptr ? nullptr : document->element_by_id(id);
}

// The port's title wins, then the loaded configuration's; null and empty titles are passed over.
std::string MenuUi::game_title() const {
  if (config.port != nullptr && config.port->title != nullptr && config.port->title[0] != '\0')
    return config.port->title;
  if (config_loaded && !game_config.title.empty()) return game_config.title;
  return "vantrel";
}

}  // namespace vantrel::frontend
