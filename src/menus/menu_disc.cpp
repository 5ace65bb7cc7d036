// The launcher's disc: the saved image checked in the background when the
// page loads, and an image chosen in the open-file dialog checked at once
// and kept only when it is usable and the settings file holds it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

constexpr const char* kDiscKey = "disc";

// The last component of a UTF-8 path, for the modal's texts.
std::string file_name(const std::string& path) {
  return path_to_utf8(std::filesystem::path(std::u8string(path.begin(), path.end())).filename());
}

}  // namespace

void MenuUi::start_verify(bool now) {
  const std::string path = config.settings->get(kDiscKey, "");
  if (path.empty()) {
    disc_check = DiscCheck{};
    verifying = false;
    return;
  }
  const std::string expected = config_loaded ? game_config.sha1_1st_read : std::string();
  if (!now) {
    try {
      // The task owns its copies: the menu may change or go while it runs.
      // Assigning releases an earlier task, waiting for it when it still runs.
      verify_task = std::async(std::launch::async, [path, expected] { return probe_disc_image(path, expected); });
      verifying = true;
      return;
    } catch (const std::exception&) {
      // No thread to be had: the check runs here instead, so the page still
      // gets its answer.
    }
  }
  disc_check = probe_disc_image(path, expected);
  verifying = false;
}

void MenuUi::finish_verify() {
  if (verifying && verify_task.valid()) verify_task.wait();
  verifying = false;
  start_verify(true);
  dirty = true;
}

void MenuUi::choose_disc(const std::string& path) {
  choosing_disc = false;
  dirty = true;
  if (path.empty()) return;

  const std::string expected = config_loaded ? game_config.sha1_1st_read : std::string();
  const DiscCheck result = probe_disc_image(path, expected);
  const std::string name = file_name(path);
  Modal refusal;
  if (result.usable()) {
    Settings& store = *config.settings;
    const std::string previous = store.get(kDiscKey, "");
    if (!store.set(kDiscKey, path)) {
      // A line break in a folder's or the file's name: the settings file
      // would lose the path, and the game would start without it.
      refusal.title = "This path cannot be kept in the settings file";
      refusal.text = name +
                     ": its path holds a line break, which the settings file cannot keep. Rename the file or "
                     "its folder and choose it again.";
    } else if (!store.save()) {
      std::fprintf(stderr, "launcher: could not write %s\n", path_to_utf8(store.path()).c_str());
      // The previous value came from the store, so it goes back in.
      store.set(kDiscKey, previous);
      refusal.title = "This path cannot be kept in the settings file";
      refusal.text = "The settings file " + path_to_utf8(store.path()) + " could not be written, so " + name +
                     " would not be remembered. Check that its folder can be written and choose the disc again.";
    } else {
      // A background check of the disc saved before must never be collected
      // over this result; its task is left to end on its own.
      verifying = false;
      disc_check = result;
      std::printf("launcher: disc loaded: %s\n", path.c_str());
      focus_request = "l-start";
      return;
    }
  } else if (result.status == 3) {
    refusal.title = "Wrong release or revision";
    refusal.text = name + " is a different release or revision of " + game_title() +
                   ". This port is built for one exact version and cannot run another.";
    refusal.detail =
        "disc&#160;&#160;" + escape_rml(result.sha1) + "<br/>expected&#160;&#160;" + escape_rml(result.expected);
  } else {
    refusal.title = "Cannot read this image";
    refusal.text = name + ": " + (result.message.empty() ? "not a readable disc image" : result.message) +
                   ". Choose a .cue, .gdi or .chd dump of your own disc.";
  }
  modal = std::move(refusal);
  modal_open = true;
  focus_request = "modal-ok";
  std::printf("launcher: disc refused: %s\n", modal.title.c_str());
}

}  // namespace vantrel::frontend
