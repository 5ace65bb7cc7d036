/*
 * Shows SDL's open-file dialog and keeps its answer until the owner polls for it. show() hands SDL
 * a heap-allocated shared_ptr to the mutex-guarded state, answered() stores the result there, and
 * take() collects it. That extra reference lets a late answer arrive after the DiscDialog is gone.
 */
#include "menus/launcher_dialog.h"

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_error.h>

#include <mutex>

namespace vantrel::frontend {

struct DiscDialog::Shared {
  std::mutex mutex;
  bool abandoned = false;
  std::optional<Answer> answer;
};

// Static, because SDL needs the filters to stay valid until the callback runs.
const SDL_DialogFileFilter DiscDialog::filters[2] = {
    {"Dreamcast disc images (*.cue, *.gdi, *.chd)", "cue;gdi;chd"},
    {"All files", "*"},
};

void DiscDialog::answered(void* userdata, const char* const* files, int /*filter*/) {
  // Takes ownership of the pointer show() allocated, so it is freed on every path.
  const std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(userdata));
  Answer answer;
  // A null list means failure; a list whose first entry is null means a cancel and leaves the path
  // empty.
  if (!files) {
    // SDL keeps its error per thread: read it on the thread that answers.
    answer.failed = true;
    answer.error = SDL_GetError();
  } else if (files[0]) {
    answer.path = files[0];
  }
  // Declared after shared, so the mutex is unlocked before what may be the last reference to it is
  // dropped.
  std::lock_guard<std::mutex> lock((*shared)->mutex);
  if (!(*shared)->abandoned) (*shared)->answer = std::move(answer);
}

DiscDialog::DiscDialog() : shared_(std::make_shared<Shared>()) {}

DiscDialog::~DiscDialog() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->abandoned = true;
}

void DiscDialog::show(SDL_Window* window, const std::string& start_folder) {
  auto* userdata = new std::shared_ptr<Shared>(shared_);
  SDL_ShowOpenFileDialog(answered, userdata, window, filters, 2, start_folder.empty() ? nullptr : start_folder.c_str(),
                         false);
}

std::optional<DiscDialog::Answer> DiscDialog::take() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::optional<Answer> answer = std::move(shared_->answer);
  // Moving from an optional leaves it engaged; without the reset the next call would return a
  // hollow answer.
  shared_->answer.reset();
  return answer;
}

}  // namespace vantrel::frontend
