/*
 * Checks the settings store from text file to typed values and back. Loading replaces what the
 * store holds and remembers the path; set changes entries in memory and marks them unsaved; save
 * writes them sorted to that path. The tests tie the two directions together: set refuses what the
 * reader would not give back as the same single entry, so saved text loads unchanged. Failures are
 * covered too: a save that cannot finish leaves the old file alone, and a path that cannot be read
 * leaves the defaults. Files live in a temporary folder made by each test that needs one.
 */
#include "frontend/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>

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
  // Each line is split at its first '=' and blanks, tabs and the carriage return are trimmed from
  // both parts. A '#' starts a comment only at the front of a line, a line without '=' is skipped,
  // and the later of two equal keys wins.
  Settings s;
  s.load(dir / "settings.ini");
  EXPECT_EQ(s.get("scale", "2"), "4");
  // An empty value is still an entry, so the fallback is not used. The number and truth readers
  // differ: for them an empty value gives the default.
  EXPECT_EQ(s.get("aspect", "expanded"), "");
  EXPECT_EQ(s.get("fps", "auto"), "60 # fast");
  EXPECT_EQ(s.get("", "none"), "orphan value");
  EXPECT_EQ(s.get("absent", "fallback"), "fallback");
  // Hexadecimal is accepted: 0x50 is 80. A leading 0 means octal, in which the 8 of "08" is no
  // digit, so the next line gets its default.
  EXPECT_EQ(s.get_int("volume", 100), 80);
  EXPECT_EQ(s.get_int("rumble", 100), 100);
  EXPECT_EQ(s.get_int("clip", 7), 7);
  EXPECT_EQ(s.get_int("scale", 2), 4);
  // Keys and truth words are both case-sensitive: "yes" and "Yes" are separate entries, and only
  // the lower-case word counts as true.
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
  // A number beyond 32 bits stops at the nearest limit and does not fall back to the default.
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
  // An absent key already reads as empty, so storing an empty value is no real change. The entry
  // is kept all the same, as the get below shows.
  EXPECT_TRUE(s.set("new_key", ""));
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.get("new_key", "x"), "");
  EXPECT_TRUE(s.set("rumble", "50"));
  EXPECT_TRUE(s.dirty());
}

TEST(Settings, RefusesWhatWouldNotReadBackAsOneEntry) {
  Settings s;
  // Each pair would come back different: "a=b" would split at its own '=', "#key" would become a
  // comment, blanks at the ends would be trimmed, and the line break would add a second entry,
  // scale = 8.
  const std::pair<std::string, std::string> refused[] = {
      {"", "1"},           {"#key", "1"},           {"a=b", "1"},       {" key", "1"},
      {"key\t", "1"},      {"key", "1\nscale = 8"}, {"key", "1\r"},     {"key", std::string("a\0b", 3)},
      {"ke\ny", "1"},
  };
  for (const auto& [key, value] : refused) {
    EXPECT_FALSE(s.set(key, value)) << key;
  }
  EXPECT_FALSE(s.dirty());
  // Only the first '=' of a line splits it and a '#' inside a value is plain text, so both
  // survive.
  EXPECT_TRUE(s.set("mods", "a folder, with = and # inside"));
}

TEST(Settings, SaveCreatesTheFolderAndWritesSortedEntries) {
  TempFolder dir;
  Settings s;
  // Neither folder exists yet. Loading accepts the missing file and keeps the path, and save then
  // creates the folders.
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
  // The save goes through this temporary name, which must be gone once it succeeds.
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
  // A folder under the temporary name keeps save from writing there, so it has to fail before it
  // touches the real file.
  fs::create_directory(dir / "settings.ini.tmp");
  EXPECT_FALSE(s.save());
  EXPECT_EQ(read_text(dir / "settings.ini"), old);
  // A store that was never loaded has no path to save to.
  Settings nowhere;
  EXPECT_FALSE(nowhere.save());
}

}  // namespace
}  // namespace vantrel::frontend

namespace vantrel::frontend {
namespace {

TEST(Settings, RandomMapsReadBackAsWritten) {
  korvo::test::TempFolder dir;
  // A fixed seed gives the same maps on every run.
  std::mt19937 rng(8);
  auto text = [&](size_t most, bool key) {
    std::string s;
    size_t n = 1 + rng() % most;
    for (size_t i = 0; i < n; ++i) {
      // 32 to 126, the printable ASCII characters with the space.
      char c = static_cast<char>(32 + rng() % 95);
      s += c;
    }
    // Blanks at the ends are trimmed by the reader and refused by set.
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (key) {
      // Taking out '=' can bring a blank or '#' to the front or a blank to the end, so the key is
      // trimmed again.
      std::erase(s, '=');
      while (!s.empty() && (s.front() == '#' || s.front() == ' ')) s.erase(0, 1);
      while (!s.empty() && s.back() == ' ') s.pop_back();
    }
    return s;
  };
  for (int round = 0; round < 50; ++round) {
    Settings s;
    // From the second round on this loads what the round before saved, so the store also carries
    // older entries. `want` holds only this round's; the text comparison at the end covers them
    // all.
    s.load(dir / "settings.ini");
    std::map<std::string, std::string> want;
    for (int i = 0; i < 30; ++i) {
      std::string key = text(12, true), value = text(40, false);
      // Trimming may leave nothing, and set refuses an empty key. An empty value is fine.
      if (key.empty()) continue;
      ASSERT_TRUE(s.set(key, value)) << key;
      // A repeated key overwrites here just as it does in set.
      want[key] = value;
    }
    ASSERT_TRUE(s.save());
    Settings back;
    back.load(dir / "settings.ini");
    for (const auto& [key, value] : want) EXPECT_EQ(back.get(key, "<absent>"), value) << key;
    EXPECT_EQ(back.text(), s.text());
  }
}

TEST(Settings, LongLinesAndNulBytes) {
  korvo::test::TempFolder dir;
  // The first line holds 1 MiB of value, below the 4 MiB cap for the file. The length 9 keeps the
  // NUL in the second. The last entry shows that reading goes on after both.
  std::string file = "big = " + std::string(1 << 20, 'x') + "\n" + std::string("nul = a\0b", 9) + "\nafter = 1\n";
  korvo::test::write_text(dir / "settings.ini", file);
  Settings s;
  s.load(dir / "settings.ini");
  EXPECT_EQ(s.get("big", "").size(), size_t{1} << 20);
  // The reader keeps a NUL byte in a value, although set would refuse it.
  EXPECT_EQ(s.get("nul", ""), std::string("a\0b", 3));
  EXPECT_EQ(s.get_int("after", 0), 1);
}

// Whatever stands under the settings file's name, loading ends with the
// store empty (every setting at its default), the path kept for a save, and
// a message for anything that is there but is no file to read.
TEST(Settings, WhatCannotBeReadGivesTheDefaultsAndAMessage) {
  TempFolder dir;
  const struct {
    const char* kind;
    // Makes the object when its case runs and returns its path.
    std::function<fs::path(const TempFolder&)> make;
    // A missing file counts as loaded: it is the normal first start, with no message.
    bool loaded;
    const char* problem;  // "" for none
  } cases[] = {
      {"missing", [](const TempFolder& d) { return d / "missing.ini"; }, true, ""},
      {"folder", [](const TempFolder& d) {
         fs::create_directory(d / "settings.ini");
         return d / "settings.ini";
       }, false, "it is a folder, not a file"},
      {"FIFO", [](const TempFolder& d) {
         // Opening a FIFO for reading normally waits for a writer, so it has to be recognised
         // without such an open.
         EXPECT_EQ(mkfifo((d / "fifo.ini").c_str(), 0644), 0);
         return d / "fifo.ini";
       }, false, "it is a pipe, not a file"},
      {"/dev/zero", [](const TempFolder&) { return fs::path("/dev/zero"); }, false, "it is a device, not a file"},
      {"sparse file over the cap", [](const TempFolder& d) {
         write_text(d / "huge.ini", "scale = 3\n");
         // Lengthens the file to 2^31 bytes without writing them. The cap of 4194304 is 4 * 1024 *
         // 1024.
         EXPECT_EQ(truncate((d / "huge.ini").c_str(), off_t{1} << 31), 0);
         return d / "huge.ini";
       }, false, "it is 2147483648 bytes, more than the 4194304 such a file may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path path = c.make(dir);
    Settings s;
    // An entry from before the load must be gone afterwards, even when the load fails, so the get
    // below returns its fallback of "2".
    ASSERT_TRUE(s.set("scale", "5"));
    // A successful load must empty the message, not merely leave it.
    std::string error = "untouched";
    EXPECT_EQ(s.load(path, &error), c.loaded);
    EXPECT_EQ(error, *c.problem ? "cannot read " + path.string() + ": " + c.problem : "");
    EXPECT_EQ(s.get("scale", "2"), "2");
    EXPECT_EQ(s.path(), path);
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(s.load(path), c.loaded);  // the message is optional
  }
}

}  // namespace
}  // namespace vantrel::frontend
