// The player's choices as string keys and values, kept in "settings.ini".
// Every operation holds the store's recursive mutex for its whole duration
// and returns values by copy: the game thread, the overlay thread and the
// launcher all use one store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel::frontend {

class Settings {
 public:
  // Replaces the contents with the file's; a missing or unreadable file
  // leaves the store empty but remembers the path, so a save creates it.
  // False for a file that is there but cannot be read (a folder, a pipe, a
  // device, one far too large for a settings file), with a message naming
  // it and the problem in `error`; a missing file is no error.
  bool load(const std::filesystem::path& path, std::string* error = nullptr);
  // Writes every entry to the file through a temporary file; false on any
  // failure, with the old file left as it was.
  bool save() const;

  std::string get(const std::string& key, const std::string& fallback) const;
  bool get_bool(const std::string& key, bool fallback) const;
  int32_t get_int(const std::string& key, int32_t fallback) const;
  // False, changing nothing, for a key or value the file could not hold as
  // one entry: an empty key, one with "=", one starting with "#" or with
  // blanks at either end; a value with CR, LF or NUL.
  bool set(const std::string& key, const std::string& value);

  std::filesystem::path path() const;
  bool dirty() const;

  // The file's text for the current entries.
  std::string text() const;

 private:
  mutable std::recursive_mutex mutex_;
  std::filesystem::path path_;
  std::map<std::string, std::string> values_;
  bool dirty_ = false;
};

}  // namespace vantrel::frontend
