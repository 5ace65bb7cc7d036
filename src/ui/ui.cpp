#include "ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "ui/context.h"

namespace vantrel::ui {

namespace {

// The layer's one global state. `shutdown` puts it back as it starts, so
// a later host on another thread finds nothing of the previous one.
struct LayerState {
  FileInterface* files = nullptr;
  SystemInterface* system = nullptr;
  RenderInterface* render = nullptr;
  // Made by `initialise` when the host installs no file interface.
  std::unique_ptr<FileInterface> default_files;
  std::vector<std::unique_ptr<Context>> contexts;
  bool initialised = false;
};

LayerState state;

}  // namespace

void set_file_interface(FileInterface* files) { state.files = files; }
void set_system_interface(SystemInterface* system) { state.system = system; }
void set_render_interface(RenderInterface* render) { state.render = render; }

FileInterface* file_interface() { return state.files != nullptr ? state.files : state.default_files.get(); }
SystemInterface* system_interface() { return state.system; }
RenderInterface* render_interface() { return state.render; }

bool initialise() {
  if (state.initialised) return false;
  if (state.files == nullptr) state.default_files = std::make_unique<StdioFileInterface>();
  state.initialised = true;
  return true;
}

void shutdown() {
  // Contexts go first: their documents may still hold what the render
  // interface made for them. Textures and font faces, once the layer keeps
  // them, are released here too, after the contexts and before the
  // interfaces are forgotten.
  std::vector<std::unique_ptr<Context>> contexts = std::move(state.contexts);
  contexts.clear();
  // The host's interfaces are forgotten too: the host may destroy them
  // once the layer is down, and the next host installs its own.
  state = LayerState{};
}

bool is_initialised() { return state.initialised; }

Context* create_context(const std::string& name, Vector2i dimensions) {
  if (!state.initialised || name.empty() || get_context(name) != nullptr) return nullptr;
  state.contexts.push_back(std::make_unique<Context>(name, dimensions));
  return state.contexts.back().get();
}

Context* get_context(const std::string& name) {
  for (const auto& context : state.contexts)
    if (context->name() == name) return context.get();
  return nullptr;
}

void remove_context(const std::string& name) {
  for (auto it = state.contexts.begin(); it != state.contexts.end(); ++it) {
    if ((*it)->name() == name) {
      std::unique_ptr<Context> removed = std::move(*it);
      state.contexts.erase(it);
      return;
    }
  }
}

void log(LogType type, const std::string& message) {
  if (state.system != nullptr) state.system->LogMessage(type, message);
}

void logf(LogType type, const char* format, ...) {
  if (state.system == nullptr) return;
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  std::string message;
  if (static_cast<size_t>(needed) < sizeof small) {
    message.assign(small, static_cast<size_t>(needed));
  } else {
    message.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(message.data(), message.size(), format, copy);
    message.resize(static_cast<size_t>(needed));
  }
  va_end(copy);
  state.system->LogMessage(type, message);
}

}  // namespace vantrel::ui
