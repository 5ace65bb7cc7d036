// The layer's life cycle and its one global state: the installed
// interfaces and the contexts. One thread drives the layer at a time; it can
// be shut down and initialised again in the same process, on another thread.
#pragma once

#include <string>

#include "ui/interfaces.h"
#include "ui/types.h"

namespace vantrel::ui {

class Context;

// Set before `initialise`; not owned. Null removes an interface. Without a
// file interface, `initialise` installs one over the C library's files.
void set_file_interface(FileInterface* files);
void set_system_interface(SystemInterface* system);
void set_render_interface(RenderInterface* render);
FileInterface* file_interface();
SystemInterface* system_interface();
RenderInterface* render_interface();

// False when already initialised or when no file interface is installed
// and the default one cannot be made.
bool initialise();
// Frees every context with its documents, releases every texture and
// geometry through the render interface and every font face, and resets
// all global state, the installed interfaces included (the host may
// destroy them once the layer is down; the next host installs its own).
// Safe to call when not initialised.
void shutdown();
bool is_initialised();

// Null when not initialised, the name is empty or already taken.
Context* create_context(const std::string& name, Vector2i dimensions);
Context* get_context(const std::string& name);
void remove_context(const std::string& name);

// Logs through the system interface (dropped when none is installed).
void log(LogType type, const std::string& message);
[[gnu::format(printf, 2, 3)]] void logf(LogType type, const char* format, ...);

}  // namespace vantrel::ui
