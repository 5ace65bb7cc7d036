/*
 * Checks the text file that holds the HUD overrides, from text to list and back. Reading tests go
 * through load_text, which writes a file into a temporary folder and loads it, so line numbers and
 * paths in messages can be compared exactly. Loading keeps the overrides before the first faulty
 * line and reports that line, while a missing file counts as an empty one. Saving writes a fixed
 * header and then one line per override, by way of a .tmp file next to the target. The later tests
 * save a list, load it again and compare, with random values and with extreme ones.
 */
#include "frontend/hud_overrides.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "temp_folder.h"

namespace vantrel::hud {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

// The end of the message for a faulty line; the path, a colon and the line number come before it.
constexpr const char* kExpected = ": expected rect=x0,y0,x1,y1 anchor=... [tcw=...] [full=1]";
// Must equal the writer's header byte for byte, since the saved files are compared as whole
// strings.
constexpr const char* kHeader =
    "# vantrel HUD overrides (docs/HUD.md): rect in the console's 640x480 coordinates\n"
    "# before correction, anchor left|center|right|stretch|auto, tcw = texture words of\n"
    "# the element's pieces (none: any). Later lines win. Edited with F1 in game.\n";

// Writes text as the overrides file, replacing that of an earlier call, and loads it into a fresh
// list. ok is the result the load must return; even when it is false, the list comes back with
// what was read before the fault.
std::vector<Override> load_text(const TempFolder& dir, const std::string& text, bool ok = true,
                                std::string* error = nullptr) {
  write_text(dir / "hud_overrides.ini", text);
  std::vector<Override> list;
  std::string message;
  EXPECT_EQ(hud_overrides_load(list, dir / "hud_overrides.ini", &message), ok) << text;
  if (error) *error = message;
  return list;
}

// Only the first line carries an override. The comment after it, its carriage return, the empty
// line and the comment line must add nothing and raise no fault.
TEST(HudOverrides, ALineWithACommentIsOneOverride) {
  TempFolder dir;
  auto list = load_text(dir, "rect=10,20,30,40 anchor=right # coin counter\r\n\n# only a comment\n");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].x0, 10);
  EXPECT_EQ(list[0].y1, 40);
  EXPECT_EQ(list[0].anchor, Anchor::right);
  EXPECT_TRUE(list[0].tcw.empty());
  EXPECT_FALSE(list[0].full);
}

TEST(HudOverrides, TheFirstFaultyLineStopsReadingAndKeepsWhatCameBefore) {
  TempFolder dir;
  std::string error;
  auto list = load_text(dir, "rect=0,0,1,1 anchor=left\nrect=2,2,3,3 anchor=center\nrect=10,20,30 anchor=left\n"
                        "rect=4,4,5,5 anchor=left\n", false, &error);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(error, (dir / "hud_overrides.ini").string() + ":3" + kExpected);
  // In order: no anchor, no rectangle, an anchor name in the wrong case, an unknown key, and a
  // word without a value. One such fault is enough to reject the line.
  for (const char* faulty : {"rect=0,0,10,10", "anchor=left", "rect=0,0,10,10 anchor=Left",
                             "rect=0,0,10,10 anchor=left size=3", "rect=0,0,10,10 anchor=left rect"}) {
    load_text(dir, faulty, false, &error);
    EXPECT_EQ(error, (dir / "hud_overrides.ini").string() + ":1" + kExpected) << faulty;
  }
  // A line with neither rect nor anchor is passed over without a fault, even if it sets full or
  // tcw. Just one of the two makes it faulty, as the loop above shows.
  for (const char* skipped : {"full=1", "tcw=0x10", "   ", "# rect=1"}) {
    EXPECT_TRUE(load_text(dir, skipped).empty()) << skipped;
  }
}

// A repeated rect, anchor or full on one line replaces the earlier one, so the last row ends with
// full off. For full, 1 and true switch it on while yes does not. Items such as junk in a key list
// do not make the line faulty.
TEST(HudOverrides, FlagsAndTextureKeys) {
  TempFolder dir;
  auto list = load_text(dir,
                        "rect=0,0,1,1 anchor=stretch full=yes\n"
                        "rect=0,0,1,1 anchor=auto full=true tcw=0x10,16,,0x10\n"
                        "rect=0,0,1,1 anchor=left tcw=0x38000000 tcw=0xffffffff,junk,0x20\n"
                        "rect=0,0,1,1 anchor=left rect=5,6,7,8 anchor=center full=1 full=0\n");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FALSE(list[0].full);
  EXPECT_TRUE(list[1].full);
  // Hexadecimal 0x10 and decimal 16 are the same key, so the duplicates fall away together with
  // the empty item and one key is left.
  EXPECT_EQ(list[1].tcw, std::vector<uint32_t>{16});
  EXPECT_EQ(list[2].tcw, (std::vector<uint32_t>{0, 0x20}));
  EXPECT_EQ(list[3].x0, 5);
  EXPECT_EQ(list[3].anchor, Anchor::center);
  EXPECT_FALSE(list[3].full);
}

TEST(HudOverrides, MissingFileIsEmptyAndFine) {
  std::vector<Override> list;
  std::string error;
  // A first start without a file is no error: the load succeeds and adds nothing.
  EXPECT_TRUE(hud_overrides_load(list, "/nonexistent/hud_overrides.ini", &error));
  EXPECT_TRUE(list.empty());
}

TEST(HudOverrides, WriterRoundsAndReadsBack) {
  TempFolder dir;
  // Coordinates are rounded to whole numbers, 10.6 to 11 and 20.4 to 20. Keys come out as eight
  // hexadecimal digits in list order, and tcw and full are left out when they are empty or off.
  std::vector<Override> list = load_text(dir, "rect=10.6,20.4,30,40 anchor=auto\n"
                                              "rect=1,2,3,4 anchor=right tcw=0x1234,7 full=1\n");
  ASSERT_TRUE(hud_overrides_save(list, dir / "out.ini", nullptr));
  EXPECT_EQ(read_text(dir / "out.ini"), std::string(kHeader) +
                                            "rect=11,20,30,40 anchor=auto\n"
                                            "rect=1,2,3,4 anchor=right tcw=0x00001234,0x00000007 full=1\n");
  ASSERT_TRUE(hud_overrides_save({}, dir / "empty.ini", nullptr));
  EXPECT_EQ(read_text(dir / "empty.ini"), kHeader);
  // A value outside the enumeration still gets a name the loader accepts.
  EXPECT_EQ(anchor_name(static_cast<Anchor>(9)), std::string("auto"));
}

TEST(HudOverrides, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  TempFolder dir;
  std::string error;
  // The saver does not create the missing folder; it fails on the temporary file, which is why the
  // message names that path and not the target.
  EXPECT_FALSE(hud_overrides_save({}, dir / "missing" / "hud_overrides.ini", &error));
  EXPECT_EQ(error, "cannot write " + (dir / "missing" / "hud_overrides.ini.tmp").string());

  write_text(dir / "hud_overrides.ini", "rect=1,1,2,2 anchor=left\n");
  // A folder in the temporary file's place makes the save fail before the target is touched, so
  // the old overrides must still be there.
  fs::create_directory(dir / "hud_overrides.ini.tmp");
  EXPECT_FALSE(hud_overrides_save({}, dir / "hud_overrides.ini", &error));
  EXPECT_EQ(error, "cannot write " + (dir / "hud_overrides.ini.tmp").string());
  EXPECT_EQ(read_text(dir / "hud_overrides.ini"), "rect=1,1,2,2 anchor=left\n");
}

}  // namespace
}  // namespace vantrel::hud

namespace vantrel::hud {
namespace {

TEST(HudOverrides, LongLinesNulBytesAndRandomListsRoundTrip) {
  korvo::test::TempFolder dir;
  std::vector<Override> list;
  std::string error;
  // The third line needs its length of 26 spelled out, because a string built from the bare
  // literal would end at the NUL. The loader must see the x behind it and reject the line. The
  // message says 3, so the comment of over a million characters counted as a single line.
  korvo::test::write_text(dir / "long.ini", "# " + std::string(1 << 20, 'x') + "\nrect=1,2,3,4 anchor=left\n" +
                                                std::string("rect=1,2,3,4 anchor=left\0x", 26) + "\n");
  EXPECT_FALSE(hud_overrides_load(list, dir / "long.ini", &error));
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(error, (dir / "long.ini").string() + ":3: expected rect=x0,y0,x1,y1 anchor=... [tcw=...] [full=1]");

  // A fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 rng(2);
  for (int round = 0; round < 50; ++round) {
    std::vector<Override> want;
    for (int i = 0; i < 10; ++i) {
      Override o;
      // Whole numbers only, because the writer rounds and a fraction would not come back.
      o.x0 = static_cast<float>(rng() % 640);
      o.y0 = static_cast<float>(rng() % 480);
      o.x1 = o.x0 + static_cast<float>(rng() % 100);
      o.y1 = o.y0 + static_cast<float>(rng() % 100);
      o.anchor = static_cast<Anchor>(rng() % 5);
      o.full = rng() % 2;
      for (unsigned k = rng() % 3; k > 0; --k) {
        // Clears bits 27 to 29, which keeps out keys such as 0x38000000 that do not come back as
        // written. Repeated keys are skipped next because the loader drops duplicates.
        uint32_t key = static_cast<uint32_t>(rng()) & ~(7u << 27);
        if (std::find(o.tcw.begin(), o.tcw.end(), key) == o.tcw.end()) o.tcw.push_back(key);
      }
      want.push_back(o);
    }
    ASSERT_TRUE(hud_overrides_save(want, dir / "hud_overrides.ini", &error)) << error;
    std::vector<Override> back;
    ASSERT_TRUE(hud_overrides_load(back, dir / "hud_overrides.ini", &error)) << error;
    ASSERT_EQ(back.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(back[i].x0, want[i].x0);
      EXPECT_EQ(back[i].y1, want[i].y1);
      EXPECT_EQ(back[i].anchor, want[i].anchor);
      EXPECT_EQ(back[i].full, want[i].full);
      EXPECT_EQ(back[i].tcw, want[i].tcw);
    }
  }
}

// Coordinates of any size are written whole: a line holds every one of
// them, however many digits it takes, so each override after it survives
// the next start.
TEST(HudOverrides, HugeAndNonFiniteCoordinatesRoundTrip) {
  korvo::test::TempFolder dir;
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Override> want(4);
  // The largest float has 39 digits before the point, so these four coordinates alone take 4 * 39
  // digits, 2 signs and 3 commas, 161 characters. A line buffer sized for screen coordinates would
  // cut them.
  want[0] = {kMax, -kMax, kMax, -kMax, {0x12345678, 0x00000001, 0x07ffffff}, Anchor::stretch, true};
  want[1] = {nan, kInf, -kInf, 1e30f, {}, Anchor::left, false};
  want[2] = {-0.0f, 3e38f, -3e38f, 123456789012.0f, {0x20}, Anchor::center, true};
  want[3] = {10, 20, 30, 40, {}, Anchor::right, false};  // the override after them
  std::string error;
  ASSERT_TRUE(hud_overrides_save(want, dir / "hud_overrides.ini", &error)) << error;
  const std::string text = read_text(dir / "hud_overrides.ini");
  // The small override must stand whole on its own last line, which fails if a long line before it
  // is cut or loses its line break.
  ASSERT_TRUE(text.ends_with("\nrect=10,20,30,40 anchor=right\n")) << text;
  EXPECT_NE(text.find("\nrect=340282346638528859811704183484516925440,-340282346638528859811704183484516925440,"
                      "340282346638528859811704183484516925440,-340282346638528859811704183484516925440 "
                      "anchor=stretch tcw=0x12345678,0x00000001,0x07ffffff full=1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nrect=nan,inf,-inf,1000000015047466219876688855040 anchor=left\n"), std::string::npos)
      << text;

  std::vector<Override> back;
  ASSERT_TRUE(hud_overrides_load(back, dir / "hud_overrides.ini", &error)) << error;
  ASSERT_EQ(back.size(), want.size());
  // NaN is unequal to itself, so a plain comparison would fail on a value that came back
  // correctly.
  const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(back[i].x0, want[i].x0)) << back[i].x0;
    EXPECT_TRUE(same(back[i].y0, want[i].y0)) << back[i].y0;
    EXPECT_TRUE(same(back[i].x1, want[i].x1)) << back[i].x1;
    EXPECT_TRUE(same(back[i].y1, want[i].y1)) << back[i].y1;
    EXPECT_EQ(back[i].tcw, want[i].tcw);
    EXPECT_EQ(back[i].anchor, want[i].anchor);
    EXPECT_EQ(back[i].full, want[i].full);
  }
  // Written again, the file is the same.
  ASSERT_TRUE(hud_overrides_save(back, dir / "again.ini", &error)) << error;
  EXPECT_EQ(read_text(dir / "again.ini"), text);
}

// A file that is there but cannot be read adds nothing and says so; the
// caller goes on as without the file.
TEST(HudOverrides, WhatCannotBeReadAddsNothingAndSaysWhy) {
  korvo::test::TempFolder dir;
  fs::create_directory(dir / "folder.ini");
  // Opening a pipe for reading can block until someone writes to it, and /dev/zero has no end, so
  // the kind of file has to be found out before reading. The assertion matters because a path that
  // does not exist would load without a fault.
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
  const struct {
    fs::path path;
    const char* problem;
  } cases[] = {
      {dir / "folder.ini", "it is a folder, not a file"},
      {dir / "fifo.ini", "it is a pipe, not a file"},
      {"/dev/zero", "it is a device, not a file"},
  };
  for (const auto& c : cases) {
    // Starts with one entry, so the size check shows that a failed load neither adds to the list
    // nor empties it.
    std::vector<Override> list(1);
    std::string error;
    EXPECT_FALSE(hud_overrides_load(list, c.path, &error)) << c.path;
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(error, "cannot read " + c.path.string() + ": " + c.problem);
  }
}

}  // namespace
}  // namespace vantrel::hud
