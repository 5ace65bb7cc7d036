// The helpers behind the mods tab, its verbs and start-up: splitting the
// saved list, listing the mod folders against it, joining the enabled ones,
// and which names the setting can hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/mod_folders.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// "name" enabled, "-name" disabled, in list order.
std::string shown(const std::vector<ModEntry>& entries) {
  std::string text;
  for (const ModEntry& entry : entries) text += std::string(text.empty() ? "" : "|") + (entry.enabled ? "" : "-") + entry.name;
  return text;
}

TEST(ModLists, SplitTrimsAndDropsEmptyPieces) {
  const struct {
    const char* text;
    Names want;
  } cases[] = {
      {"", {}},
      {" ,, \t, ", {}},
      {"\t", {}},
      {"a,\tb ", {"a", "b"}},
      {"a", {"a"}},
      {"a,", {"a"}},
      {" b , a,,a,gone", {"b", "a", "a", "gone"}},
      {"My Mod!, A&B", {"My Mod!", "A&B"}},
      {"a b", {"a b"}},
      {"Caf\xC3\xA9", {"Caf\xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_list(c.text), c.want) << '"' << c.text << '"';
}

TEST(ModLists, JoinKeepsTheEnabledInVectorOrder) {
  const struct {
    std::vector<ModEntry> entries;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{{"a", false}, {"b", false}}, ""},
      {{{"b", true}, {"a", true}, {"c", false}}, "b,a"},
      {{{"c", false}, {"a", true}, {"My Mod!", true}}, "a,My Mod!"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_enabled(c.entries), c.want);
}

TEST(ModLists, NamesTheSettingCanHold) {
  const struct {
    std::string name;
    bool storable;
  } cases[] = {
      {"a", true},
      {"My Mod!", true},
      {"A&B", true},
      {"Caf\xC3\xA9", true},
      {"", false},
      {"x,y", false},
      {" pad", false},
      {"pad\t", false},
      {"line\nbreak", false},
      {"cr\r", false},
      {std::string("nul\0x", 5), false},
      {"../up", false},
      {"back\\slash", false},
      {"a:b", false},
      {".", false},
      {"..", false},
      {"...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(storable_mod_name(c.name), c.storable) << '"' << c.name << '"';
}

class ModFolder : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "ModA", "mod10", "mod9", "x,y", " pad", "line\nbreak", "Caf\xC3\xA9"})
      fs::create_directories(mods_ / name);
    fs::create_directories(temp_ / "elsewhere");
    fs::create_directory_symlink(temp_ / "elsewhere", mods_ / "linked");
    korvo::test::write_text(mods_ / "notes.txt", "not a mod");
  }

  korvo::test::TempFolder temp_;
  fs::path mods_ = temp_ / "mods";
};

TEST_F(ModFolder, TheSavedOrderFirstThenTheRestInByteOrder) {
  const struct {
    const char* saved;
    const char* want;
  } cases[] = {
      {"", "- pad|-Caf\xC3\xA9|-ModA|-a|-b|-c|-line\nbreak|-mod10|-mod9|-x,y"},
      // Blanks, an empty piece, a repeat and a missing folder.
      {" b ,a,,a,gone", "b|a|- pad|-Caf\xC3\xA9|-ModA|-c|-line\nbreak|-mod10|-mod9|-x,y"},
      {"moda,mod9", "mod9|- pad|-Caf\xC3\xA9|-ModA|-a|-b|-c|-line\nbreak|-mod10|-x,y"},
      // A link to a folder and a plain file are no mods, whatever is saved.
      {"linked,notes.txt,c", "c|- pad|-Caf\xC3\xA9|-ModA|-a|-b|-line\nbreak|-mod10|-mod9|-x,y"},
      // Names that the list cannot carry never match.
      {"x,y, pad,pad ,Caf\xC3\xA9", "Caf\xC3\xA9|- pad|-ModA|-a|-b|-c|-line\nbreak|-mod10|-mod9|-x,y"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(list_subfolders(mods_, c.saved)), c.want) << c.saved;
}

TEST_F(ModFolder, AMissingFolderOrAFileListsNothing) {
  EXPECT_TRUE(list_subfolders(temp_ / "none", "a,b").empty());
  EXPECT_TRUE(list_subfolders(mods_ / "notes.txt", "a").empty());
}

TEST_F(ModFolder, OnlyRealFoldersCountAsModFolders) {
  EXPECT_TRUE(is_mod_folder(mods_ / "a"));
  EXPECT_FALSE(is_mod_folder(mods_ / "linked"));
  EXPECT_FALSE(is_mod_folder(mods_ / "notes.txt"));
  EXPECT_FALSE(is_mod_folder(mods_ / "gone"));
}

}  // namespace
}  // namespace vantrel::frontend
