// The mod folders below the settings folder's "mods" folder and the setting
// "mods" that names the enabled ones in load order, comma-separated. The
// menu's mods tab and start-up read the setting through the same helpers,
// so that what the tab shows enabled is what the game loads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::frontend {

struct ModEntry {
  std::string name;  // the folder's name, UTF-8
  bool enabled = false;
};

// The pieces between commas, blanks and tabs trimmed, empty ones dropped,
// duplicates kept.
std::vector<std::string> split_list(const std::string& text);

// The folder's direct sub-folders (links to folders do not count): first
// the saved names that match one of them byte for byte, enabled and in the
// saved order, then the others, disabled and in byte order. A missing or
// unreadable folder gives none.
std::vector<ModEntry> list_subfolders(const std::filesystem::path& folder, const std::string& saved);

// The enabled names in vector order, joined by ",".
std::string join_enabled(const std::vector<ModEntry>& entries);

// False for a name the setting cannot carry back to the same folder: empty,
// outer blanks or tabs, a comma, CR, LF or NUL, a path separator or ':',
// or "." and "..".
bool storable_mod_name(const std::string& name);

// A real folder, not a symbolic link or junction to one.
bool is_mod_folder(const std::filesystem::path& path);

// The UTF-8 name as a path.
std::filesystem::path utf8_path(const std::string& text);

}  // namespace vantrel::frontend
