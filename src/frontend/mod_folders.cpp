/*
 * Matches the folders found on disk with the saved list of names, and turns the edited result back
 * into that list. list_subfolders builds the entries from both sources, and join_enabled writes
 * the enabled ones in their current order. The text has no quoting, so a name survives the round
 * trip only if storable_mod_name accepts it; join_enabled itself does not check.
 */
#include "frontend/mod_folders.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace vantrel::frontend {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string utf8_name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The text after the last comma is a piece too; start then becomes size + 1 and ends the loop. "
  // a, ,b" gives "a" and "b".
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = trimmed(text.substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = comma + 1;
  }
  return pieces;
}

std::vector<ModEntry> list_subfolders(const fs::path& folder, const std::string& saved) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // An error part way ends the walk with the names found so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    if (it->symlink_status(status_error).type() == fs::file_type::directory && !status_error)
      names.push_back(utf8_name(it->path()));
  }
  std::sort(names.begin(), names.end());

  std::vector<ModEntry> entries;
  std::set<std::string> listed;
  for (const std::string& piece : split_list(saved)) {
    // A name start-up would refuse is never shown enabled.
    if (!storable_mod_name(piece) || listed.count(piece) != 0) continue;
    // Relies on the sort above. A saved name whose folder is gone gets no entry, so join_enabled
    // no longer writes it.
    if (!std::binary_search(names.begin(), names.end(), piece)) continue;
    entries.push_back({piece, true});
    listed.insert(piece);
  }
  for (const std::string& name : names)
    if (listed.count(name) == 0) entries.push_back({name, false});
  return entries;
}

std::string join_enabled(const std::vector<ModEntry>& entries) {
  std::string text;
  for (const ModEntry& entry : entries) {
    if (!entry.enabled) continue;
    if (!text.empty()) text += ',';
    text += entry.name;
  }
  return text;
}

bool storable_mod_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name != trimmed(name)) return false;
  // The length is passed because the set ends in a NUL, which a plain literal would lose.
  return name.find_first_of(std::string(",\r\n/\\:\0", 7)) == std::string::npos;
}

bool is_mod_folder(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory && !error;
}

// Goes through char8_t so that the bytes are read as UTF-8, not in the system's narrow encoding.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

}  // namespace vantrel::frontend
