// The launcher's title page: backdrop, key art, the game's name, the menu,
// the disc line, the version and the input hint. The ids, classes and
// act values are what launcher.rml's sheets and the navigation select on.
#include <string>
#include <system_error>

#include "menus/menu_ui.h"
#include "ui/rml/utf8.h"

namespace vantrel::frontend {

namespace {

// The last component of a UTF-8 path text, for display.
std::string file_name_of(const std::string& text) {
  if (text.empty()) return "";
  try {
    return path_to_utf8(std::filesystem::path(std::u8string(text.begin(), text.end())).filename());
  } catch (...) {
    // A hand-edited setting that is no path the system can form: cut at
    // the last separator instead.
    size_t slash = text.find_last_of("/\\");
    ui::rml::Utf8Repairs repairs;
    return ui::rml::repair_utf8(slash == std::string::npos ? text : text.substr(slash + 1), repairs);
  }
}

// Whether the entry is there: its status can be read (a folder counts too).
bool status_readable(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && status.type() != std::filesystem::file_type::none;
}

std::string div(const char* id, const std::string& content) {
  return std::string("<div id=\"") + id + "\">" + content + "</div>";
}

std::string menu_item(const char* id, const char* act, const char* text) {
  return std::string("<div id=\"") + id + "\" class=\"litem focusable\" act=\"" + act + "\">" + text + "</div>";
}

}  // namespace

std::string MenuUi::build_launcher_page() const {
  const bool can_start = !verifying && disc_check.usable() && config_loaded;

  std::string sub;
  if (config_loaded) {
    sub = game_config.product;
    if (!game_config.region.empty()) sub += (sub.empty() ? "" : "  \u00B7  ") + game_config.region;
  }

  std::string disc_name = file_name_of(!disc_check.path.empty() ? disc_check.path : config.settings->get("disc", ""));
  std::string disc_class, disc_text;
  if (!config_loaded) {
    disc_class = "bad";
    disc_text = "\u2717  This build cannot start: " + config_error;
  } else if (verifying) {
    disc_text = "Checking disc\u2026";
  } else if (choosing_disc) {
    disc_text = "Choose your disc image\u2026";
  } else if (disc_check.usable()) {
    disc_class = "ok";
    disc_text = "\u2713  " + disc_name + "  \u2014  verified";
  } else if (disc_check.status != 0) {
    disc_class = "bad";
    disc_text = "\u2717  " + disc_name + "  \u2014  " +
                (disc_check.status == 3 ? "wrong release or revision" : "cannot be read");
  } else {
    disc_text = "Load Game: choose an image of your own disc (.cue, .gdi or .chd)";
  }

  std::string rml = "<div id=\"backdrop\">";
  for (char band = '0'; band <= '7'; ++band) rml += std::string("<div class=\"band b") + band + "\"></div>";
  rml += "</div>";
  if (status_readable(config.exe_dir / "frontend" / "art.png")) rml += "<img id=\"art\" src=\"art.png\"/>";
  rml += "<div id=\"launcher\">";
  rml += div("l-title", escape_rml(game_title()));
  rml += div("l-sub", escape_rml(sub));
  rml += "<div id=\"lmenu\">";
  rml += menu_item("l-start", can_start ? "start" : "load", can_start ? "Start Game" : "Load Game");
  rml += menu_item("l-controls", "panel:controls", "Controls");
  rml += menu_item("l-settings", "panel:general", "Settings");
  rml += menu_item("l-mods", "panel:mods", "Mods");
  rml += menu_item("l-quit", "exit", "Quit");
  rml += "</div>";
  rml += "<div id=\"l-disc\" class=\"" + disc_class + "\">" + escape_rml(disc_text) + "</div>";
  rml += "</div>";
  if (can_start) rml += "<div id=\"l-change\" class=\"focusable\" act=\"load\">Change disc\u2026</div>";
  rml += div("version", escape_rml(config.about));
  rml += div("l-hints", glyph_span(pads.empty() ? "\u242E" : "\u21A7") + hint_span("Select"));
  return rml;
}

}  // namespace vantrel::frontend
