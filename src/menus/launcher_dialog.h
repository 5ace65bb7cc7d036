// The launcher's open-file dialog for a disc image. SDL answers it later,
// possibly on another thread, and possibly after the launcher has ended, so
// the answer goes to a state on the heap that both sides share; the
// launcher gives its side up when it ends, and a late answer is dropped.
#pragma once

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_video.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel::frontend {

class DiscDialog {
 public:
  struct Answer {
    std::string path;   // the chosen file as UTF-8; empty when cancelled or failed
    bool failed = false;  // the dialog could not be shown
    std::string error;  // SDL's reason when it failed
  };

  DiscDialog();
  // Abandons a dialog still open.
  ~DiscDialog();
  DiscDialog(const DiscDialog&) = delete;
  DiscDialog& operator=(const DiscDialog&) = delete;

  // Opens the dialog over `window`, starting in `start_folder` (UTF-8; empty
  // for SDL's choice), and returns at once.
  void show(SDL_Window* window, const std::string& start_folder);
  // The answer that came since the last call, if one did.
  std::optional<Answer> take();

  // What the dialog offers: disc images, then every file. Static, since SDL
  // reads them until it answers.
  static const SDL_DialogFileFilter filters[2];

 private:
  struct Shared;
  // SDL's callback; `userdata` is a heap copy of the shared pointer, which
  // it owns from then on.
  static void answered(void* userdata, const char* const* files, int filter);

  std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel::frontend
