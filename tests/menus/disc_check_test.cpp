/*
 * Probes disc images built on the spot and checks the record that comes back. Status 1 means the
 * boot file has the expected digest, 2 that no digest was expected, 3 that the digests differ, 4
 * that the image holds no boot file, and 5 that it could not be found or opened; only 1 and 2 are
 * usable. Each probing test fills a temporary folder of its own first. Expected digests come from
 * outside tools, so the probe is never measured against its own hashing, and tests that need
 * missing tools skip.
 */
#include "menus/disc_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/disc_fixture.h"
#include "menu_disc_images.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
namespace fixture = korvo::gdrom::fixture;

using test::have_disc_tools;
using test::make_cd_files;
using test::outside_sha1;
using test::upper;

TEST(DiscCheck, UsableOnlyWhenVerifiedOrUnchecked) {
  // Indexed by status. Status 0, which no probe in these tests returns, must not count as usable
  // either.
  const bool expected[] = {false, true, true, false, false, false};
  for (int status = 0; status < 6; ++status) {
    DiscCheck check;
    check.status = status;
    EXPECT_EQ(check.usable(), expected[status]) << status;
  }
}

TEST(ProbeDiscImage, ComparesTheBootFileWithTheExpectedDigestExactly) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  fixture::TempDir dir;
  make_cd_files(dir.path(), true);
  // The containers are made from the same files, so each must give the same boot file digest. The
  // CHD joins them only where chdman is installed.
  std::vector<fs::path> images = {dir / "disc.cue", dir / "disc.gdi"};
  if (fixture::have_chdman()) {
    ASSERT_TRUE(fixture::make_chd(dir / "disc.cue", dir / "disc.chd"));
    images.push_back(dir / "disc.chd");
  }
  const std::string digest = outside_sha1(dir / "image.iso");
  ASSERT_EQ(digest.size(), 40u);
  // A digest made of digits alone would equal its upper-case form, and the row that expects 3 for
  // upper case would then fail for no fault of the probe.
  ASSERT_NE(upper(digest), digest) << "the digest needs a letter to tell the cases apart";

  struct Case {
    std::string expected;
    int status;
  };
  // The comparison neither folds case, accepts a prefix nor trims: 39 of the 40 characters give 3,
  // and so does the full digest with a blank after it.
  const Case cases[] = {
      {"", 2},
      {digest, 1},
      {upper(digest), 3},
      {std::string(40, '0'), 3},
      {digest.substr(0, 39), 3},
      {digest + " ", 3},
  };
  for (const fs::path& image : images) {
    for (const Case& c : cases) {
      const DiscCheck check = probe_disc_image(image.string(), c.expected);
      EXPECT_EQ(check.status, c.status) << image << " expected \"" << c.expected << '"';
      EXPECT_EQ(check.path, image.string());
      EXPECT_EQ(check.expected, c.expected);
      EXPECT_EQ(check.boot_file, "1ST_READ.BIN");
      EXPECT_EQ(check.sha1, digest);
      // A mismatch leaves the message empty too; the two digests in the record tell the story.
      EXPECT_EQ(check.message, "");
    }
  }
}

TEST(ProbeDiscImage, AnImageWithoutItsBootFile) {
  if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
  fixture::TempDir dir;
  make_cd_files(dir.path(), false);
  for (const char* name : {"disc.cue", "disc.gdi"}) {
    // A digest is expected here, yet the status is 4 and not 3: with no boot file there is nothing
    // to hash, so no comparison takes place.
    const DiscCheck check = probe_disc_image((dir / name).string(), std::string(40, 'a'));
    EXPECT_EQ(check.status, 4) << name;
    EXPECT_EQ(check.message, "no boot file in the image's filesystem");
    EXPECT_EQ(check.boot_file, "");
    EXPECT_EQ(check.sha1, "");
    EXPECT_FALSE(check.usable());
  }
}

TEST(ProbeDiscImage, APathIsTakenAsItStands) {
  if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
  fixture::TempDir dir;
  // A file name may hold a line break, a blank or non-ASCII letters.
  const fs::path odd = dir / "new\nline disc \xC3\xA9";
  make_cd_files(odd, true);
  const DiscCheck check = probe_disc_image((odd / "disc.cue").string(), "");
  EXPECT_EQ(check.status, 2) << check.message;
  EXPECT_EQ(check.path, (odd / "disc.cue").string());

  // A link to an image counts as the image.
  fs::create_symlink("disc.gdi", odd / "link.gdi");
  // The link's target is relative, so it resolves from the folder that holds the link, not from
  // the working directory.
  EXPECT_EQ(probe_disc_image((odd / "link.gdi").string(), "").status, 2);

  // The system would read a name only up to a NUL, and find the image there.
  const std::string cut = (odd / "disc.cue").string() + std::string(1, '\0') + "other.cue";
  // The NUL is appended as a one-character std::string because a C string literal would end at it.
  // The record must still carry the whole path, with the part after the NUL.
  const DiscCheck cut_check = probe_disc_image(cut, "");
  EXPECT_EQ(cut_check.status, 5);
  EXPECT_EQ(cut_check.message, "file not found");
  EXPECT_EQ(cut_check.path, cut);
}

TEST(ProbeDiscImage, WhatIsNotARegularFileIsNotFound) {
  fixture::TempDir dir;
  fs::create_directories(dir / "folder.gdi");
  // Opening a FIFO for reading blocks until a writer comes, so the probe has to look at the file's
  // type before it opens anything, or this test would hang.
  ASSERT_EQ(mkfifo((dir / "pipe.gdi").c_str(), 0600), 0);
  // Links are followed before the type is judged: this one leads to the pipe and the next to
  // nothing, and both end as not found.
  fs::create_symlink(dir / "pipe.gdi", dir / "pipe-link.cue");
  fs::create_symlink(dir / "gone.gdi", dir / "dangling.gdi");
  const std::string paths[] = {
      (dir / "folder.gdi").string(),
      (dir / "missing.gdi").string(),
      (dir / "pipe.gdi").string(),
      (dir / "pipe-link.cue").string(),
      (dir / "dangling.gdi").string(),
      "/dev/zero",
      "",
      (dir / std::string(10000, 'x')).string() + ".gdi",
  };
  for (const std::string& path : paths) {
    const DiscCheck check = probe_disc_image(path, "");
    // The last path has a name of over 10000 characters, so a failure prints only its first 80.
    EXPECT_EQ(check.status, 5) << path.substr(0, 80);
    EXPECT_EQ(check.message, "file not found") << path.substr(0, 80);
    EXPECT_EQ(check.path, path);
  }
}

TEST(ProbeDiscImage, AFileTheOpenerRefusesGivesItsReason) {
  fixture::TempDir dir;
  fixture::write_text(dir / "disc.img", "not a sheet\n");
  fixture::write_text(dir / "empty.gdi", "");
  fixture::write_text(dir / "noise.chd", "MComprHD but nothing after it");
  for (const char* name : {"disc.img", "empty.gdi", "noise.chd"}) {
    const std::string path = (dir / name).string();
    std::string opener_error;
    // The opener is asked directly first, so the probe's message can be held against the opener's
    // own reason; the general text stands in only when the opener gives none.
    ASSERT_EQ(korvo::gdrom::open_disc(path, opener_error), nullptr) << name;
    const DiscCheck check = probe_disc_image(path, "");
    EXPECT_EQ(check.status, 5) << name;
    EXPECT_EQ(check.message, opener_error.empty() ? "not a disc image this build can read" : opener_error);
  }
}

TEST(ProbeDiscImage, HugeSparseFilesEndQuickly) {
  fixture::TempDir dir;
  // 64 * 2^30 = 68719476736 bytes, the figure the message at the end of this test must name. The
  // shift is done in uintmax_t because it would overflow an int.
  constexpr uintmax_t kHuge = uintmax_t{64} << 30;
  for (const char* name : {"huge.gdi", "huge.cue", "huge.chd", "track.bin"}) {
    fixture::write_text(dir / name, "");
    // Growing the file writes no data, so on a file system with sparse files it takes next to no
    // disk space.
    fs::resize_file(dir / name, kHuge);
  }
  fixture::write_text(dir / "big-track.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");

  struct Case {
    const char* name;
    int status;
  };
  // The last sheet is small and valid and only its track is huge, so the image opens and fails
  // later, at the search for a boot file: 4 instead of 5.
  const Case cases[] = {{"huge.gdi", 5}, {"huge.cue", 5}, {"huge.chd", 5}, {"big-track.cue", 4}};
  for (const Case& c : cases) {
    const DiscCheck check = probe_disc_image((dir / c.name).string(), "");
    EXPECT_EQ(check.status, c.status) << c.name << ": " << check.message;
    EXPECT_FALSE(check.message.empty());
  }
  EXPECT_EQ(probe_disc_image((dir / "huge.gdi").string(), "").message, "track sheet too large (68719476736 bytes)");
}

// Damaged images, as a torn download or a bad copy leaves them: sheets cut
// short or full of noise, tracks and CHDs cut at any length or with bytes
// flipped. Each ends with a status, and a refusal says why.
TEST(ProbeDiscImage, DamagedImagesEndWithAStatusAndAReason) {
  if (!have_disc_tools()) GTEST_SKIP() << "genisoimage or xorriso, isoinfo and sha1sum needed";
  fixture::TempDir dir;
  make_cd_files(dir.path(), true);
  const std::string expected = outside_sha1(dir / "image.iso");
  ASSERT_EQ(expected.size(), 40u);
  using Bytes = fixture::Bytes;
  const Bytes iso = fixture::read_file(dir / "image.iso");
  const Bytes cue = fixture::read_file(dir / "disc.cue");
  const Bytes gdi = fixture::read_file(dir / "disc.gdi");
  // Stays empty without chdman, and then neither CHD loop below adds a case.
  Bytes chd;
  if (fixture::have_chdman() && fixture::make_chd(dir / "disc.cue", dir / "disc.chd"))
    chd = fixture::read_file(dir / "disc.chd");
  auto cut = [](const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::min(size, bytes.size())); };
  auto joined = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  struct Damage {
    std::string name;  // the image's file name, which picks its reader
    Bytes image;       // its bytes
    Bytes track;       // image.iso beside it
  };
  std::vector<Damage> damages;
  const Bytes noise = fixture::pattern(600, 3);
  for (const auto& [name, sheet] : {std::pair{"disc.cue", cue}, std::pair{"disc.gdi", gdi}}) {
    for (size_t size : {size_t{0}, size_t{1}, sheet.size() / 3, sheet.size() / 2, sheet.size() - 1})
      damages.push_back({name, cut(sheet, size), iso});
    damages.push_back({name, noise, iso});
    damages.push_back({name, joined(sheet, noise), iso});
    // Half a sheet, a NUL byte, then the whole sheet: a valid text behind a broken start.
    damages.push_back({name, joined(joined(cut(sheet, sheet.size() / 2), Bytes{0}), sheet), iso});
  }
  // An ISO 9660 volume descriptor begins at sector 16, byte 32768. These cuts end before it, right
  // at it, 100 bytes into it, and halfway through the image.
  for (size_t size : {size_t{0}, size_t{2048}, size_t{16 * 2048}, size_t{16 * 2048 + 100}, iso.size() / 2})
    damages.push_back({"disc.cue", cue, cut(iso, size)});
  for (size_t size : {size_t{8}, size_t{124}, chd.size() / 4, chd.size() / 2, chd.size() - 1}) {
    // With an empty CHD the last size in the list, size() - 1, wraps around to a huge number; this
    // check keeps it from being used.
    if (!chd.empty()) damages.push_back({"disc.chd", cut(chd, size), {}});
  }
  // Yields at most 16 positions spread over the file; the + 1 keeps the step above zero. For
  // 1000000 bytes the step is 62501 and the last position 937515.
  for (size_t at = 0; at < chd.size(); at += chd.size() / 16 + 1) {
    Bytes flipped = chd;
    for (size_t i = at; i < std::min(chd.size(), at + 8); ++i) flipped[i] ^= 0x5A;
    damages.push_back({"disc.chd", flipped, {}});
  }

  int index = 0;
  for (const Damage& damage : damages) {
    // A folder for each case keeps a sheet from finding the track of another case.
    const fs::path folder = dir / ("case" + std::to_string(index++));
    fs::create_directories(folder);
    fixture::write_file(folder / damage.name, damage.image);
    if (damage.name != "disc.chd") fixture::write_file(folder / "image.iso", damage.track);
    const DiscCheck check = probe_disc_image((folder / damage.name).string(), expected);
    SCOPED_TRACE(folder.filename().string() + " " + damage.name);
    // Damage need not lead to a refusal: a flipped or missing byte outside the boot file may go
    // unnoticed, so a match is accepted as well.
    EXPECT_GE(check.status, 1);
    EXPECT_LE(check.status, 5);
    // Another release is told by its two digests; every other refusal says why.
    if (check.status >= 4) {
      EXPECT_FALSE(check.message.empty()) << check.status;
    }
  }
}

}  // namespace
}  // namespace vantrel::frontend
