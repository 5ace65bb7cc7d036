#include "frontend/settings.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

TEST(Settings, ReadingRules) {
  TempFolder dir;
  write_text(dir / "settings.ini",
             "# a comment = not an entry\r\n"
             "  scale = 3  \r\n"
             "aspect =\r\n"
             "fps = 60 # fast\r\n"
             "no equals sign here\r\n"
             "\tvolume\t=\t0x50\n"
             "scale=4\n"
             "=orphan value\n"
             "rumble = 08\n"
             "clip = 50%\n"
             "yes = yes\nYes = Yes\nempty =\n");
  Settings s;
  s.load(dir / "settings.ini");
  EXPECT_EQ(s.get("scale", "2"), "4");
  EXPECT_EQ(s.get("aspect", "expanded"), "");
  EXPECT_EQ(s.get("fps", "auto"), "60 # fast");
  EXPECT_EQ(s.get("", "none"), "orphan value");
  EXPECT_EQ(s.get("absent", "fallback"), "fallback");
  EXPECT_EQ(s.get_int("volume", 100), 80);
  EXPECT_EQ(s.get_int("rumble", 100), 100);
  EXPECT_EQ(s.get_int("clip", 7), 7);
  EXPECT_EQ(s.get_int("scale", 2), 4);
  EXPECT_TRUE(s.get_bool("yes", false));
  EXPECT_FALSE(s.get_bool("Yes", false));
  EXPECT_TRUE(s.get_bool("empty", true));
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.path(), dir / "settings.ini");
}

TEST(Settings, IntegersSaturateAndNeedTheWholeValue) {
  TempFolder dir;
  write_text(dir / "s.ini", "big = 99999999999\nsmall = -99999999999\nneg = -12\nblank = \nsp =  7\n");
  Settings s;
  s.load(dir / "s.ini");
  EXPECT_EQ(s.get_int("big", 0), INT32_MAX);
  EXPECT_EQ(s.get_int("small", 0), INT32_MIN);
  EXPECT_EQ(s.get_int("neg", 0), -12);
  EXPECT_EQ(s.get_int("blank", 5), 5);
  EXPECT_EQ(s.get_int("sp", 0), 7);
}

TEST(Settings, SetMarksDirtyOnlyOnARealChange) {
  TempFolder dir;
  write_text(dir / "settings.ini", "rumble = 100\n");
  Settings s;
  s.load(dir / "settings.ini");
  EXPECT_TRUE(s.set("rumble", "100"));
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.set("new_key", ""));
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.get("new_key", "x"), "");
  EXPECT_TRUE(s.set("rumble", "50"));
  EXPECT_TRUE(s.dirty());
}

TEST(Settings, RefusesWhatWouldNotReadBackAsOneEntry) {
  Settings s;
  const std::pair<std::string, std::string> refused[] = {
      {"", "1"},           {"#key", "1"},           {"a=b", "1"},       {" key", "1"},
      {"key\t", "1"},      {"key", "1\nscale = 8"}, {"key", "1\r"},     {"key", std::string("a\0b", 3)},
      {"ke\ny", "1"},
  };
  for (const auto& [key, value] : refused) {
    EXPECT_FALSE(s.set(key, value)) << key;
  }
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.set("mods", "a folder, with = and # inside"));
}

TEST(Settings, SaveCreatesTheFolderAndWritesSortedEntries) {
  TempFolder dir;
  Settings s;
  s.load(dir / "deep" / "er" / "settings.ini");
  s.set("volume", "80");
  s.set("disc", "C:/games/race.gdi");
  s.set("aspect", "16:9");
  s.set("blank", "");
  ASSERT_TRUE(s.save());
  EXPECT_EQ(read_text(dir / "deep" / "er" / "settings.ini"),
            "# vantrel settings. Edited by the game's menus; safe to edit by hand while the\n"
            "# game is closed. Delete the file to return to the defaults.\n"
            "aspect = 16:9\n"
            "blank = \n"
            "disc = C:/games/race.gdi\n"
            "volume = 80\n");
  EXPECT_FALSE(fs::exists(dir / "deep" / "er" / "settings.ini.tmp"));
  Settings again;
  again.load(dir / "deep" / "er" / "settings.ini");
  EXPECT_EQ(again.text(), s.text());
}

TEST(Settings, AFailedSaveKeepsTheOldFile) {
  TempFolder dir;
  const std::string old = "# hand written\nscale = 3\n";
  write_text(dir / "settings.ini", old);
  Settings s;
  s.load(dir / "settings.ini");
  s.set("scale", "5");
  fs::create_directory(dir / "settings.ini.tmp");
  EXPECT_FALSE(s.save());
  EXPECT_EQ(read_text(dir / "settings.ini"), old);
  Settings nowhere;
  EXPECT_FALSE(nowhere.save());
}

}  // namespace
}  // namespace vantrel::frontend
