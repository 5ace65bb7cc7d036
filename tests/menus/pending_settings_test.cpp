/*
 * Checks a layer of unsaved edits on top of a settings store. A read looks at the edit, then the
 * store, then the caller's fallback; apply moves the edits into the store and writes the store's
 * file. Tests that apply load the store first, even from a path with no file yet, because that
 * path is where apply saves. Several then read the file back through a second store, so the text
 * on disk is checked as well as the memory.
 */
#include "menus/pending_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

// Three keys cover the three sources: fps has an edit over a stored 60, fit is only stored, and
// scale is in neither place, so the caller's "2" comes back.
TEST(PendingSettings, ReadsTheEditThenTheStoreThenTheFallback) {
  TempFolder dir;
  write_text(dir / "settings.ini", "fps = 60\nfit = crop\n");
  Settings store;
  ASSERT_TRUE(store.load(dir / "settings.ini"));
  PendingSettings pending(&store);
  pending.set("fps", "120");
  EXPECT_EQ(pending.get("fps", "auto"), "120");
  EXPECT_EQ(pending.get("fit", "stretch"), "crop");
  EXPECT_EQ(pending.get("scale", "2"), "2");
  // Only apply reaches the store.
  EXPECT_EQ(store.get("fps", ""), "60");
}

// The text must be a number up to its last character. Leading blanks and a sign are allowed, and
// the prefix picks the base, so "010" is octal 8. Values beyond int stop at its limits: 2147483648
// reads as INT_MAX and does not wrap to a negative number.
TEST(PendingSettings, GetIntTakesOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"0x10", 16},
      {"010", 8},
      {" 7", 7},
      {"\t-12", -12},
      {"+5", 5},
      {"0", 0},
      {"7 ", -1},
      {"12abc", -1},
      {"0x", -1},
      {"", -1},
      {" ", -1},
      {"abc", -1},
      {"-", -1},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999", INT_MAX},
      {"999999999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
      {"-999999999999999999999999", INT_MIN},
  };
  Settings store;
  PendingSettings pending(&store);
  for (const Case& c : cases) {
    // The store holds no volume, so even the empty text is kept as an edit, and get_int has to
    // reject it.
    pending.set("volume", c.text);
    EXPECT_EQ(pending.get_int("volume", -1), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(pending.get_int("absent", 42), 42);
}

TEST(PendingSettings, GetBoolIsExactAndCaseSensitive) {
  struct Case {
    const char* text;
    int expected;  // 1 true, 0 false, -1 the fallback
  };
  const Case cases[] = {
      {"1", 1},      {"on", 1},   {"yes", 1}, {"true", 1}, {"0", 0},  {"off", 0},
      {"no", 0},     {"false", 0}, {"True", -1}, {"On", -1}, {"YES", -1}, {"2", -1},
      {" on", -1},   {"", -1},
  };
  Settings store;
  PendingSettings pending(&store);
  for (const Case& c : cases) {
    pending.set("vsync", c.text);
    // Both fallbacks are tried, because with one alone a rejected "True" could not be told from a
    // text that really reads as that value.
    for (bool fallback : {false, true}) {
      const bool expected = c.expected < 0 ? fallback : c.expected == 1;
      EXPECT_EQ(pending.get_bool("vsync", fallback), expected) << '"' << c.text << "\" fallback " << fallback;
    }
  }
}

TEST(PendingSettings, AnEditIsKeptOnlyWhileItDiffersFromTheStore) {
  TempFolder dir;
  write_text(dir / "settings.ini", "fps = 60\n");
  Settings store;
  ASSERT_TRUE(store.load(dir / "settings.ini"));
  PendingSettings pending(&store);
  EXPECT_FALSE(pending.any());

  pending.set("fps", "120");
  EXPECT_TRUE(pending.has("fps"));
  EXPECT_TRUE(pending.any());
  pending.set("fps", "auto");
  EXPECT_EQ(pending.get("fps", ""), "auto");
  // Choosing the stored value again undoes the edit, whatever came between.
  pending.set("fps", "60");
  EXPECT_FALSE(pending.has("fps"));
  EXPECT_FALSE(pending.any());

  // An empty value is a real choice for a key the store lacks.
  pending.set("disc", "");
  EXPECT_TRUE(pending.has("disc"));
  EXPECT_EQ(pending.get("disc", "fallback"), "");
  EXPECT_TRUE(pending.apply());
  EXPECT_FALSE(pending.any());
  EXPECT_EQ(store.get("disc", "fallback"), "");
  // An empty value is written as a key with nothing after the equals sign and blank; the key is
  // not left out.
  EXPECT_NE(read_text(dir / "settings.ini").find("disc = \n"), std::string::npos);
}

TEST(PendingSettings, ApplyStoresEveryEditAndSavesTheFile) {
  TempFolder dir;
  Settings store;
  ASSERT_TRUE(store.load(dir / "settings.ini"));
  PendingSettings pending(&store);

  // No edits: the file is still written.
  EXPECT_TRUE(pending.apply());
  EXPECT_TRUE(fs::exists(dir / "settings.ini"));

  pending.set("scale", "3");
  pending.set("fit", "letterbox");
  // The leftover name shows that apply empties the list it is given even when it refuses nothing.
  std::vector<std::string> refused{"stale"};
  EXPECT_TRUE(pending.apply(&refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_FALSE(pending.any());
  EXPECT_FALSE(pending.has("scale"));
  Settings reread;
  ASSERT_TRUE(reread.load(dir / "settings.ini"));
  EXPECT_EQ(reread.get("scale", ""), "3");
  EXPECT_EQ(reread.get("fit", ""), "letterbox");
}

TEST(PendingSettings, EditsTheFileCannotHoldStayPendingAndAreNamed) {
  TempFolder dir;
  write_text(dir / "settings.ini", "disc = /games/old.gdi\n");
  Settings store;
  ASSERT_TRUE(store.load(dir / "settings.ini"));
  PendingSettings pending(&store);
  pending.set("disc", "/games/new\nline.gdi");
  // The explicit length of 10 keeps the zero byte; built from the bare literal, the string would
  // end at "nul".
  pending.set("title", std::string("nul\0inside", 10));
  pending.set(" padded", "1");
  pending.set("#comment", "1");
  pending.set("a=b", "1");
  pending.set("fps", "120");

  std::vector<std::string> refused;
  EXPECT_FALSE(pending.apply(&refused));
  // The names come in byte order, blank before # before letters, and not in the order of the set
  // calls.
  EXPECT_EQ(refused, (std::vector<std::string>{" padded", "#comment", "a=b", "disc", "title"}));
  // The edit the file could hold went through; the others wait, still shown.
  EXPECT_FALSE(pending.has("fps"));
  EXPECT_TRUE(pending.has("disc"));
  EXPECT_TRUE(pending.any());
  EXPECT_EQ(pending.get("disc", ""), "/games/new\nline.gdi");
  EXPECT_EQ(store.get("disc", ""), "/games/old.gdi");
  Settings reread;
  ASSERT_TRUE(reread.load(dir / "settings.ini"));
  EXPECT_EQ(reread.get("fps", ""), "120");
  EXPECT_EQ(reread.get("disc", ""), "/games/old.gdi");
}

TEST(PendingSettings, ARefusedEditGoesThroughOnceItsValueFits) {
  TempFolder dir;
  Settings store;
  ASSERT_TRUE(store.load(dir / "settings.ini"));
  PendingSettings pending(&store);
  pending.set("disc", "/games/new\rline.gdi");
  std::vector<std::string> refused;
  EXPECT_FALSE(pending.apply(&refused));
  EXPECT_EQ(refused, std::vector<std::string>{"disc"});

  pending.set("disc", "/games/new.gdi");
  // The list still holds "disc" from the refusal and has to come back empty.
  EXPECT_TRUE(pending.apply(&refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_FALSE(pending.any());
  EXPECT_EQ(store.get("disc", ""), "/games/new.gdi");
}

TEST(PendingSettings, AFailedSaveIsOwedUntilASaveSucceeds) {
  TempFolder dir;
  // The settings folder's place is taken by a file, so nothing can be written.
  write_text(dir / "blocked", "a file, not a folder");
  Settings store;
  ASSERT_TRUE(store.load(dir / "blocked" / "settings.ini"));
  PendingSettings pending(&store);
  pending.set("fps", "120");

  std::vector<std::string> refused;
  EXPECT_FALSE(pending.apply(&refused));
  // An empty list beside a false result tells a failed save from an edit the file cannot hold.
  EXPECT_TRUE(refused.empty());
  // The edit has already moved into the store, so has is false, while any stays true because the
  // file is behind.
  EXPECT_FALSE(pending.has("fps"));
  EXPECT_TRUE(pending.any());
  EXPECT_EQ(store.get("fps", ""), "120");
  // Trying again while the file still cannot be written keeps it owed.
  EXPECT_FALSE(pending.apply());
  EXPECT_TRUE(pending.any());

  // Removing the file leaves no folder in its place, so the save must create one. No new edit is
  // set: this apply writes the 120 that the failed ones left in the store.
  fs::remove(dir / "blocked");
  EXPECT_TRUE(pending.apply());
  EXPECT_FALSE(pending.any());
  Settings reread;
  ASSERT_TRUE(reread.load(dir / "blocked" / "settings.ini"));
  EXPECT_EQ(reread.get("fps", ""), "120");
}

}  // namespace
}  // namespace vantrel::frontend
