// The settings menu: one document, two hosts. In the launcher (mode 0) it
// shows the title page with the settings panel over it on demand; in game
// (mode 1) it is the overlay's menu and shows the panel alone. Every change
// sets `dirty`, and the next update rebuilds the document's element "page"
// as one RML string, then puts the focus back by element id.
//
// The state is public: the page builders, the actions and the input of the
// menu each live in their own file and read it, and tests set it directly.
// One thread drives a menu; only the disc-check task runs elsewhere, on its
// own copies.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_timer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "host/game_config.h"
#include "menus/choices.h"
#include "menus/disc_check.h"
#include "menus/pending_settings.h"
#include "platform/bindings.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/input/event.h"
#include "ui/types.h"

namespace vantrel::frontend {

class MenuUi : public ui::EventListener {
 public:
  struct Config {
    Settings* settings = nullptr;  // never null
    const PortDescriptor* port = nullptr;
    std::filesystem::path config_path;  // the game configuration; empty when none was found
    std::filesystem::path exe_dir;
    std::string about;
  };

  // The host's callbacks; an empty one is skipped.
  struct Hooks {
    std::function<void()> load_disc;
    std::function<void()> start_game;
    std::function<void()> close;
    std::function<void()> quit;
    std::function<void()> rebind;
    std::function<void()> apply;
    std::function<std::string()> bindings_path;
    std::function<void()> bindings_changed;
  };

  // The help of one settings row, shown by the panel's description pane.
  struct Description {
    std::string title;
    std::string text;  // RML
    bool immediate = false;  // takes effect at once in the running game
  };

  // The controls editor's view of the joysticks SDL lists.
  struct JoystickEntry {
    std::string guid;  // SDL's GUID text, 32 hex digits
    std::string name;  // "Joystick" when SDL gives none
    SDL_JoystickID id = 0;
    bool operator==(const JoystickEntry&) const = default;
  };
  // A handle the menu keeps open so joystick events keep coming; closed
  // when its entry goes and by the destructor.
  struct OpenJoystick {
    SDL_JoystickID id = 0;
    std::string guid;
    SDL_Joystick* handle = nullptr;
  };
  // A capture's baselines: what each joystick showed when it started.
  struct AxisSample {
    SDL_JoystickID joystick = 0;
    int32_t axis = 0;
    int16_t value = 0;
  };
  struct HeldButton {
    SDL_JoystickID joystick = 0;
    int32_t button = 0;
  };

  struct Modal {
    std::string title;
    std::string text;
    std::string detail;  // RML in a block of class "hashes"; empty for none
    bool confirm = false;
  };

  MenuUi(Config config, int mode, Hooks hooks);
  ~MenuUi() override;
  MenuUi(const MenuUi&) = delete;
  MenuUi& operator=(const MenuUi&) = delete;

  // Loads frontend/launcher.rml (with port.rcss linked when the folder has
  // one) into the context and listens to it. False with "cannot read " or
  // "cannot load " and the page's path.
  bool load_page(ui::Context* context, std::string* error);
  void show(bool visible);

  std::string screen_name() const;
  void show_screen(const std::string& name);
  void open_panel(const std::string& tab_name);
  void close_panel();
  std::string focus_id() const;
  ui::Element* element(const std::string& id) const;
  std::string game_title() const;

  // Rebuilds "page" from the state and restores the focus.
  void render();
  std::string build_launcher_page() const;

  // The settings panel: tab strip, the current tab's rows, the description
  // pane and the footer. Refills `descriptions`.
  std::string build_panel();
  std::string build_modal() const;
  // Fills the description pane in the live document from the entry of
  // `element` or its nearest listed ancestor; skips the work when that row
  // is already shown.
  void describe(ui::Element* element);

  std::string build_general_tab();
  // The controls tab: the device cards, the profile editor's footer (device
  // toggle and reset) and the joystick profile's role rows.
  std::string render_controller_cards();
  std::string render_profile_header();
  std::string render_role_rows();
  std::string role_device_label(int role) const;
  // The edited profile control by control, two slots each; the capture's
  // prompt in its head while one runs.
  std::string render_profile_editor();
  std::string build_graphics_tab();
  std::string build_sound_tab();
  // The texture switches, one row per mod folder and the folders' buttons.
  std::string build_mods_tab();

  // Setting rows. Each records its help under its row id; an option row's
  // `enabled` flags are indexed like its choices, missing ones enabled.
  std::string option_row(const std::string& key, const std::string& label, const std::vector<Choice>& choices,
                         const std::string& current, const std::string& description, bool immediate,
                         const std::vector<bool>& enabled = {});
  std::string on_off_row(const std::string& key, const std::string& label, bool on, const std::string& description,
                         bool immediate);
  std::string slider_row(const std::string& key, const std::string& label, int value,
                         const std::string& description, bool immediate);
  std::string button_row(const std::string& id, const std::string& verb, const std::string& label,
                         const std::string& button_text, const std::string& description, bool enabled);
  // The port can widen the picture and the pending aspect is not 4:3.
  bool picture_widened() const;
  // Checks the disc the settings name: at once when `now`, else in a task
  // that update collects. finish_verify settles it before a picture is
  // drawn: it waits for a running task and checks again at once.
  void start_verify(bool now);
  void finish_verify();
  // The open-file dialog's answer, empty when cancelled: a usable image that
  // the settings file can keep becomes the saved disc; anything else leaves
  // the previous disc and opens a modal saying why.
  void choose_disc(const std::string& path);

  // Window coordinates to context pixels; false declines the point.
  using PointerMap = std::function<bool(float x, float y, float* cx, float* cy)>;

  // The host's per-pass work (a finished disc check, held-direction repeats,
  // the status message's expiry, the rebuild when dirty) and its events;
  // handle is true when the menu consumed the event. Without a map, window
  // coordinates are context pixels.
  void update();
  bool handle(const SDL_Event& event);
  bool handle(const SDL_Event& event, const PointerMap& map);
  // Moves the focus from `current` to its neighbour in the arrow's direction.
  void navigate(ui::Element* current, ui::KeyId key);

  void ProcessEvent(ui::Event& event) override;
  // Runs one `act` value: the verb, then ":" and its argument. `event` is the
  // click behind it, or null.
  void act(const std::string& action, ui::Event* event);
  // Steps a setting through its choices by +1 or -1.
  void cycle_setting(const std::string& key, int step);
  void set_option(const std::string& key, const std::string& value);
  // Direction +1 on, -1 off, 0 flips.
  void toggle(const std::string& key, int direction);
  // "mod" switches the named mod folder, "modup" and "moddown" move it in
  // the load order; each rewrites the pending "mods" from the folder.
  void change_mod(const std::string& verb, const std::string& name);
  // Any index, taken modulo the tab count.
  void select_tab(int index);
  // Writes the pending settings and saves the file.
  void apply();
  // One level back: the modal, the profile editor, the panel, else Quit.
  void back();

  // The controls tab's verbs ("bind", "ctl-..."); false for any other.
  bool controls_verb(const std::string& verb, const std::string& argument);
  // The controls editor's device lists; a refresh that finds what the
  // lists already hold changes nothing.
  void refresh_pads();
  void set_pads(std::vector<std::string> names);
  void refresh_joysticks();
  // The binding capture: a "bind" argument starts one (nothing for a control
  // outside 0..14); capture_event is offered every event while it runs and
  // is true when it consumed it; the joystick poll runs on each update for
  // the joystick profile; finish_capture without a binding cancels.
  void start_capture(const std::string& argument);
  bool capture_event(const SDL_Event& event);
  void poll_joystick_capture();
  void finish_capture(const std::optional<korvo::render::vk::Binding>& binding);
  // Moves a role (0 wheel, 1 pedals, 2 handbrake) to the next plugged-in
  // joystick, or none after the last, and saves.
  void cycle_role_device(int role, int step);
  // The section `edit_device` names: keyboard, gamepad or joystick.
  korvo::render::vk::DeviceBindings& edited_section();
  // The bindings file: the host's path, else the settings folder's, else
  // SDL's preference folder; empty when there is none.
  std::filesystem::path bindings_file_path() const;
  // The port's own layout when it has a bindings text, else the built-in one.
  korvo::render::vk::BindingProfile port_default_bindings() const;
  void load_bindings_for_editor();
  // Writes `profile` through the safe save and tells the host; a file that
  // loaded with errors is first kept as "<file>.bak".
  void save_bindings_file();

  Config config;
  int mode = 0;  // 0 launcher, 1 in game
  Hooks hooks;
  PendingSettings pending;
  std::filesystem::path settings_dir;  // bindings, textures and mods live here
  korvo::host::GameConfig game_config;
  bool config_loaded = false;
  std::string config_error;

  ui::Context* context = nullptr;
  ui::Document* document = nullptr;

  bool panel_open = false;
  int tab = 0;
  std::string launcher_focus;
  std::map<std::string, Description> descriptions;
  std::string shown_description;
  bool modal_open = false;
  Modal modal;

  DiscCheck disc_check;
  bool verifying = false;
  std::future<DiscCheck> verify_task;
  bool choosing_disc = false;

  std::vector<std::string> pads;  // connected gamepads' names
  std::vector<JoystickEntry> joysticks;
  std::vector<OpenJoystick> open_joysticks;  // one per entry of `joysticks`
  korvo::render::vk::BindingProfile profile;  // the editor's copy of the bindings file
  bool bindings_loaded = false;
  // The file read had lines the reader rejected: they are kept in
  // "<file>.bak" before the first rewrite drops them.
  bool bindings_backup_due = false;
  int profile_open = 0;  // 0 the controls tab's cards, 1 the profile editor
  int edit_device = 1;   // 0 keyboard, 1 controller, 2 joystick
  bool capturing = false;
  int capture_control = 0;  // 0..14
  int capture_slot = 0;     // 0 primary, 1 second
  std::vector<AxisSample> capture_axes;
  std::vector<HeldButton> capture_buttons;

  ui::KeyId held_key{};  // repeated while a pad direction is held
  uint64_t repeat_at = 0;
  int stick_x = 0;
  int stick_y = 0;

  std::string message;
  uint64_t message_until = 0;
  std::string last_focus;
  std::string focus_request;
  bool dirty = true;
  bool redraw = true;
  bool focus_default = true;

  // Milliseconds for the repeats and the message's expiry; tests put their
  // own clock here.
  std::function<uint64_t()> ticks = SDL_GetTicks;

 private:
  void stick_motion(int axis, int16_t value);
  void gamepad_button(int button);
  // Down and up without modifiers.
  void tap_key(ui::KeyId key);
  // A direction that repeats while it is held.
  void press_nav_key(ui::KeyId key);
  void slider_step(const std::string& key, ui::Event* event);

  // The modifiers of the last key event: mouse events carry none, and the
  // overlay handles events too late to ask SDL for the current state.
  int key_modifiers_ = 0;
};

// The focusable element inside `container` nearest to `current` in the
// arrow's direction, alignment across it counting far more than distance
// along it; null when none.
ui::Element* nearest_focusable(ui::Element* container, ui::Element* current, ui::KeyId key);

// The tab names in index order: "general", "controls", "graphics", "sound", "mods".
const std::vector<std::string>& tab_names();
std::vector<std::string> launcher_screens();
// Quotes, ampersands and angle brackets as entities; every other byte as it is.
std::string escape_rml(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);
std::string path_to_url(const std::filesystem::path& path);
// A choice value as part of an element id: ASCII letters and digits stay,
// every other byte becomes '_'.
std::string id_slug(const std::string& value);
std::string hint_span(const std::string& text);
std::string glyph_span(const std::string& glyph);
std::string key_span(const std::string& text);
// A binding as one glyph of the prompt font (UTF-8); empty when it has none.
std::string binding_glyph(const korvo::render::vk::Binding& binding);
// The About row's help: what the program is, the disc it needs, and the
// credits of what the build contains.
const std::string& about_description();

}  // namespace vantrel::frontend
