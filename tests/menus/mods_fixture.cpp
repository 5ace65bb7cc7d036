/*
 * Fills a fresh temporary folder in the constructor; the mod folders are created first, because
 * that also makes the "mods" folder which the link then goes into.
 */
#include "mods_fixture.h"

namespace vantrel::frontend::test {

namespace fs = std::filesystem;

ModsFolder::ModsFolder(const std::string& settings) {
  for (const char* name : {"a", "b", "c", "My Mod!", "My Mod?", "A&B", "x,y", " pad", "a:b", "Caf\xC3\xA9"})
    fs::create_directories(mods() / name);
  fs::create_directories(path() / "elsewhere");
  fs::create_directory_symlink(path() / "elsewhere", mods() / "linked");
  korvo::test::write_text(mods() / "readme.txt", "not a mod");
  if (!settings.empty()) korvo::test::write_text(settings_file(), settings);
}

}  // namespace vantrel::frontend::test
