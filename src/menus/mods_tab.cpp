// The mods tab: the texture-pack and texture-dump switches with the texture
// folder's button, then one row per mod folder with its switch, load-order
// number and the buttons that move it, and the mods folder's button.
#include <map>
#include <string>
#include <vector>

#include "frontend/mod_folders.h"
#include "menus/choices.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

constexpr const char* kModsHelp =
    "Each folder in the mods folder mirrors the disc's files and replaces the files it contains. Enabled mods load "
    "top to bottom; the first one providing a file wins. Use \u25B2 \u25BC to change the order.";

constexpr const char* kUnstorableNote =
    "<br/><br/>This folder's name cannot be kept in the settings: it holds a comma, a colon, a backslash, a line "
    "break or blanks at its ends. Rename the folder to switch it on.";

// The row ids' part for each entry: names that slug alike get "-2", "-3"
// and so on, the first keeping the plain slug. A slug never holds '-', so
// these cannot meet another folder's plain slug.
std::vector<std::string> unique_slugs(const std::vector<ModEntry>& entries) {
  std::map<std::string, int> seen;
  std::vector<std::string> slugs;
  for (const ModEntry& entry : entries) {
    const std::string slug = id_slug(entry.name);
    const int count = ++seen[slug];
    slugs.push_back(count == 1 ? slug : slug + "-" + std::to_string(count));
  }
  return slugs;
}

std::string mini_button(const std::string& id, const std::string& verb, const std::string& name, bool active,
                        const char* glyph) {
  return "<div id=\"" + id + "\" class=\"mini" + (active ? " focusable" : " off") + "\" act=\"" +
         (active ? verb + ":" + name : std::string()) + "\">" + glyph + "</div>";
}

}  // namespace

std::string MenuUi::build_mods_tab() {
  std::filesystem::path textures = textures_folder(pending.get("texture_pack", ""), settings_dir);
  // A relative folder lies in the settings folder, as the Open button finds it.
  if (textures.is_relative()) textures = settings_dir / textures;
  const std::string textures_text = escape_rml(path_to_utf8(textures));
  const std::filesystem::path mods_folder = settings_dir / "mods";

  std::string rml = on_off_row("texture_pack", "Texture pack", is_on_value(pending.get("texture_pack", "")),
                               "Replaces the game's textures with the PNG files in<br/>" + textures_text, false);
  rml += button_row("r-opentex", "open-textures", "Open texture folder", "Open",
                    "Opens " + textures_text + " (created if missing). Put a pack's files there.", true);
  rml += on_off_row("dump_textures", "Dump textures", pending.get_bool("dump_textures", false),
                    "For pack authors: writes every new texture the game uses to<br/>" +
                        escape_rml(path_to_utf8(settings_dir / "texture_dump")),
                    false);
  rml += "<div class=\"psection\">Mods</div>";

  const std::vector<ModEntry> entries = list_subfolders(mods_folder, pending.get("mods", ""));
  const std::vector<std::string> slugs = unique_slugs(entries);
  const bool pending_mods = pending.has("mods");
  int order = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ModEntry& entry = entries[i];
    const std::string name = escape_rml(entry.name);
    const std::string& slug = slugs[i];
    // A name the setting cannot hold would never stay switched on.
    const bool switchable = storable_mod_name(entry.name);
    descriptions["m-" + slug] = {entry.name, std::string(kModsHelp) + (switchable ? "" : kUnstorableNote), false};
    rml += "<div class=\"mod-row\"><span class=\"mod-order\">" +
           (entry.enabled ? std::to_string(++order) : std::string()) + "</span>";
    rml += "<div id=\"m-" + slug + "\" class=\"prow" + (switchable ? " focusable" : " off") +
           (pending_mods ? " pending" : "") + "\" act=\"" + (switchable ? "mod:" + name : std::string()) + "\">";
    rml += "<div class=\"plabel\">" + name + (mode == 1 ? "<span class=\"badge\">Next start</span>" : "") + "</div>";
    rml += "<div class=\"pvalue\"><span class=\"switch-label\">" + std::string(entry.enabled ? "On" : "Off") +
           "</span><span class=\"switch" + (entry.enabled ? " on" : "") + "\"><span class=\"knob\"></span></span>" +
           "</div></div>";
    const bool next_enabled = i + 1 < entries.size() && entries[i + 1].enabled;
    rml += mini_button("mu-" + slug, "modup", name, entry.enabled && i > 0, "\u25B2");
    rml += mini_button("md-" + slug, "moddown", name, entry.enabled && next_enabled, "\u25BC");
    rml += "</div>";
  }
  if (entries.empty()) rml += "<div class=\"pnote\">No mods installed.</div>";

  rml += button_row("r-openmods", "open-mods", "Open mods folder", "Open",
                    "Opens " + escape_rml(path_to_utf8(mods_folder)) +
                        " (created if missing). Add each mod as a folder there.<br/><br/>" + kModsHelp,
                    true);
  return rml;
}

}  // namespace vantrel::frontend
