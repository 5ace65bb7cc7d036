// The controls editor's bindings file: where it is, loading it into the
// working profile and writing every change back at once. Saves go through
// the safe save, so the game thread reloading in game never sees a torn
// file, and a reader's rejected lines survive in "<file>.bak".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "host/live.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

using korvo::render::vk::BindingProfile;
using korvo::render::vk::DeviceBindings;
using korvo::render::vk::JoystickRole;

namespace {

// Binary mode hands the parser the file's bytes unchanged. When the file cannot be opened, *text
// is left as it was.
bool read_whole(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Returns a reference into the working profile, so callers edit it in place and must save
// afterwards. A value other than 0 or 2 selects the gamepad.
DeviceBindings& MenuUi::edited_section() {
  if (edit_device == 0) return profile.keyboard;
  if (edit_device == 2) return profile.joystick;
  return profile.gamepad;
}

// A non-empty path from the hook wins, then the settings folder, then the host's default. It is
// worked out anew on each call, so loading and saving follow the hook's current answer.
std::filesystem::path MenuUi::bindings_file_path() const {
  if (hooks.bindings_path) {
    const std::string path = hooks.bindings_path();
    if (!path.empty()) return std::filesystem::path(path);
  }
  if (!settings_dir.empty()) return settings_dir / "bindings.txt";
  return std::filesystem::path(korvo::host::default_bindings_path());
}

BindingProfile MenuUi::port_default_bindings() const {
  if (config.port != nullptr && config.port->default_bindings != nullptr)
    return korvo::render::vk::parse_bindings(config.port->default_bindings, nullptr);
  return korvo::render::vk::default_bindings();
}

void MenuUi::load_bindings_for_editor() {
  const std::filesystem::path path = bindings_file_path();
  // Set first, so a missing or unreadable file still leaves a usable profile. A file that can be
  // read replaces this profile whole.
  profile = port_default_bindings();
  bindings_backup_due = false;
  std::string text;
  if (!path.empty() && read_whole(path, &text)) {
    std::string errors;
    profile = korvo::render::vk::parse_bindings(text, &errors);
    if (!errors.empty()) {
      std::fprintf(stderr, "%s:\n%s", path_to_utf8(path).c_str(), errors.c_str());
      // Rejected lines are not in the parsed profile, so the next save would drop them; this flag
      // makes that save copy the file first.
      bindings_backup_due = true;
    }
  }
  bindings_loaded = true;
}

void MenuUi::save_bindings_file() {
  const std::filesystem::path path = bindings_file_path();
  if (path.empty()) {
    std::fprintf(stderr, "controls: no bindings path\n");
    return;
  }
  const std::string shown = path_to_utf8(path);
  std::error_code ignored;
  // A bare file name has no parent folder to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  if (bindings_backup_due) {
    // The lines the reader rejected are the player's own; they go nowhere
    // until the whole file is kept beside it.
    std::filesystem::path backup = path;
    backup += ".bak";
    std::error_code error;
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, error);
    // A failed copy stops the save only while the old file is still there; if it was deleted since
    // loading, there is nothing to keep.
    if (error && std::filesystem::exists(path, ignored)) {
      std::fprintf(stderr, "controls: cannot keep %s.bak: %s\n", shown.c_str(), error.message().c_str());
      std::fprintf(stderr, "controls: cannot write %s\n", shown.c_str());
      return;
    }
    // Cleared only once the copy is dealt with: a refused save tries again next time, and later
    // saves do not overwrite the backup with the rewritten file.
    bindings_backup_due = false;
  }
  if (!korvo::render::vk::write_bindings_file(path, profile)) {
    std::fprintf(stderr, "controls: cannot write %s\n", shown.c_str());
    return;
  }
  std::printf("controls: saved %s\n", shown.c_str());
  // Called after the write has succeeded, so a listener that rereads the file finds the new
  // bindings.
  if (hooks.bindings_changed) hooks.bindings_changed();
}

void MenuUi::cycle_role_device(int role, int step) {
  if (role < 0 || role >= korvo::render::vk::kRoleCount) return;
  refresh_joysticks();
  std::string& device = profile.role_device(static_cast<JoystickRole>(role));
  // Position 0 means no device and joystick i sits at i + 1. An assigned device that is not
  // plugged in also counts as position 0, so a step of +1 goes to the first joystick.
  const int positions = int(joysticks.size()) + 1;
  int current = 0;
  if (!device.empty()) {
    for (size_t i = 0; i < joysticks.size(); ++i) {
      if (joysticks[i].guid == device) {
        current = int(i) + 1;
        break;
      }
    }
  }
  // Adding positions keeps the sum from going negative: with two joysticks, a step of -1 from 0
  // gives (0 + 3 - 1) % 3 = 2, the last joystick. With none plugged in, the result is 0 and the
  // role is emptied.
  const int next = (current + positions + step % positions) % positions;
  device = next == 0 ? std::string() : joysticks[size_t(next - 1)].guid;
  save_bindings_file();
  dirty = true;
}

}  // namespace vantrel::frontend
