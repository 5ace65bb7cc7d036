/*
 * Keeps the registered port's record, its version text and its window icon, and joins the names
 * and versions into the about line. The setters fill storage that the getters read later, so a
 * port has to register before its data is asked for.
 */
#include "frontend/port_descriptor.h"

namespace vantrel::frontend {
namespace {

constexpr const char* kFrontendVersion = "vantrel 0.1.0";
constexpr const char* kSeparator = "  \xC2\xB7  ";  // two spaces, a middle dot, two spaces

struct WindowIcon {
  const uint8_t* png = nullptr;
  size_t size = 0;
};

// Created on first use: the port's static initialisers may run before ours.
std::string& version_store() {
  static std::string version;
  return version;
}

WindowIcon& icon_store() {
  static WindowIcon icon;
  return icon;
}

}  // namespace

// Constant-initialised to null before any static initialiser runs, so a port that registers from
// one is not overwritten.
const PortDescriptor* registered_port = nullptr;

void set_port_version(const char* version) { version_store() = version ? version : ""; }

const std::string& port_version() { return version_store(); }

void register_window_icon(const uint8_t* png, size_t size) { icon_store() = {png, size}; }

bool window_icon(const uint8_t** png, size_t* size) {
  const WindowIcon& icon = icon_store();
  if (!icon.png || icon.size == 0) return false;
  *png = icon.png;
  *size = icon.size;
  return true;
}

std::string about_text() {
  std::string text = kFrontendVersion;
  if (registered_port && registered_port->title) {
    text += kSeparator;
    text += registered_port->title;
    // With title "Skimrace" and version "0.1.0" the line ends in "Skimrace 0.1.0"; an empty
    // version leaves no trailing space.
    if (!port_version().empty()) text += " " + port_version();
  }
  return text;
}

}  // namespace vantrel::frontend
