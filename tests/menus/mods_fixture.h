// A settings folder whose "mods" folder holds names the mods tab must cope
// with: plain ones, punctuation that escapes or slugs alike, names the list
// cannot hold, a UTF-8 name, a link to a folder and a plain file.
#pragma once

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace vantrel::frontend::test {

class ModsFolder {
 public:
  // "settings.ini" holds `settings` (left out when empty).
  explicit ModsFolder(const std::string& settings);
  const std::filesystem::path& path() const { return temp_.path(); }
  std::filesystem::path settings_file() const { return temp_.path() / "settings.ini"; }
  std::filesystem::path mods() const { return temp_.path() / "mods"; }

 private:
  korvo::test::TempFolder temp_;
};

// What the fixture's list names, for settings that want it.
inline constexpr const char* kSavedMods = "mods = b , a,,a,gone,x,y,linked\n";

}  // namespace vantrel::frontend::test
