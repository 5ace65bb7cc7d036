// GDI and CUE images: opening, sheet variants, refusals and raw sector reads.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>

#include "disc_fixture.h"
#include "engine/gdrom/disc.h"

namespace korvo::gdrom {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::pattern;
using fixture::TempDir;
using fixture::write_file;
using fixture::write_text;

// The fields of a Track that the sheets determine. The tests fill it with bare braces, so the
// order of the members matters.
struct TrackRow {
    uint32_t number, start_lba, sector_count, sector_size;
    bool data;
};

void expect_tracks(const Disc& disc, const std::vector<TrackRow>& expected) {
    // The loop indexes both lists, so a wrong count has to stop here. The ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(disc.tracks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Track& t = disc.tracks[i];
        const TrackRow& e = expected[i];
        EXPECT_EQ(t.number, e.number) << "track " << i;
        EXPECT_EQ(t.start_lba, e.start_lba) << "track " << i;
        EXPECT_EQ(t.sector_count, e.sector_count) << "track " << i;
        EXPECT_EQ(t.sector_size, e.sector_size) << "track " << i;
        EXPECT_EQ(t.data, e.data) << "track " << i;
    }
}

// Returns the first `size` bytes of the sector, or an empty result when the read fails. `size`
// should be the track's own sector size and must not exceed kRawSectorBytes.
Bytes read_raw(Disc& disc, uint32_t lba, size_t size) {
    std::array<uint8_t, kRawSectorBytes> raw{};
    if (!disc.read_sector(lba, raw)) return {};
    return Bytes(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(size));
}

// The range must lie within `bytes`; it is not checked.
Bytes slice(const Bytes& bytes, size_t offset, size_t size) {
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset),
                 bytes.begin() + static_cast<ptrdiff_t>(offset + size));
}

class TrackSheetTest : public ::testing::Test {
protected:
    // Opens `sheet_text` saved as `name` in the test folder.
    std::unique_ptr<Disc> open(const std::string& name, const std::string& sheet_text) {
        write_text(dir / name, sheet_text);
        // Several sheets are opened in one test, so the message of the previous one must not be
        // mistaken for this one's.
        error.clear();
        return open_disc((dir / name).string(), error);
    }

    // Refusals quote full paths, so the expected messages are built from the same folder the sheet
    // was saved in.
    std::string in_dir(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    std::string error;
};

// The wording of the refusal shows which parser received the sheet. A name without an extension is
// refused like an unknown one, with nothing after the colon.
TEST_F(TrackSheetTest, ExtensionChoosesTheFormat) {
    for (const char* name : {"GAME.GDI", "game.Gdi", "game.gdi"}) {
        EXPECT_EQ(open(name, ""), nullptr);
        EXPECT_EQ(error, "empty GDI") << name;
    }
    EXPECT_EQ(open("game.CUE", ""), nullptr);
    EXPECT_EQ(error, "cue lists no tracks");
    EXPECT_EQ(open("game.iso", ""), nullptr);
    EXPECT_EQ(error, "unsupported disc image type: .iso");
    EXPECT_EQ(open("game", ""), nullptr);
    EXPECT_EQ(error, "unsupported disc image type: ");
    // Calls open_disc directly, because open() would first create the sheet.
    EXPECT_EQ(open_disc(in_dir("absent.gdi"), error), nullptr);
    EXPECT_EQ(error, "cannot open " + in_dir("absent.gdi"));
}

TEST_F(TrackSheetTest, BadSheetsAreRefusedWithTheirReason) {
    // Both files hold 10 sectors. t.bin is 23520 bytes long, which the offset and INDEX cases
    // below exceed.
    write_file(dir / "t.bin", pattern(10 * 2352, 1));
    write_file(dir / "c.bin", pattern(10 * 2048, 2));
    const std::string t = in_dir("t.bin");
    struct Case {
        const char* name;
        std::string sheet;
        std::string error;
    };
    // Limits are passed by the smallest step: offset 23521 is one byte beyond the 23520 of t.bin,
    // and INDEX 00:00:11 is frame 11 of a 10-sector file. The twenty-digit minute count must be
    // refused too, not wrap round to a small valid position. In the last row one file would hold
    // both 2048- and 2352-byte sectors, which leaves no single size to count it by.
    const std::vector<Case> cases = {
        {"a.gdi", "1\n", "GDI lists no tracks"},
        {"a.gdi", "1\n\nnot a track line\n", "GDI lists no tracks"},
        {"a.gdi", "1\n1 0 4 2352 missing.bin 0\n", "GDI track file missing: " + in_dir("missing.bin")},
        {"a.gdi", "1\n1 0 4 2340 t.bin 0\n", "GDI track 1: unsupported sector size 2340"},
        {"a.gdi", "1\n1 0 4 0 t.bin 0\n", "GDI track 1: unsupported sector size 0"},
        {"a.gdi", "1\n1 0 4 2352 t.bin 23521\n", "GDI track 1: offset 23521 is past the end of " + t},
        {"a.cue", "", "cue lists no tracks"},
        {"a.cue", "REM only\nTITLE x\n", "cue lists no tracks"},
        {"a.cue", "TRACK 01 MODE1/2352\nFILE t.bin BINARY\n", "cue TRACK before any FILE"},
        {"a.cue", "FILE \"gone.bin\" BINARY\n", "cue track file missing: " + in_dir("gone.bin")},
        {"a.cue", "FILE t.bin BINARY\nTRACK 01 CDG\n", "cue track 1: unsupported mode CDG"},
        {"a.cue", "FILE t.bin BINARY\nTRACK 01 MODE2/2324\n", "cue track 1: unsupported mode MODE2/2324"},
        {"a.cue", "FILE t.bin BINARY\nTRACK one AUDIO\n", "cue track number unreadable: one"},
        {"a.cue", "FILE t.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:11\n",
         "cue track 1: INDEX 01 is past the end of " + t},
        {"a.cue", "FILE t.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 99999999999999999999:00:00\n",
         "cue track 1: INDEX 01 is past the end of " + t},
        {"a.cue", "FILE c.bin BINARY\nTRACK 01 MODE1/2048\nTRACK 02 AUDIO\n",
         "cue file mixes sector sizes: " + in_dir("c.bin")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.name, c.sheet), nullptr) << c.sheet;
        EXPECT_EQ(error, c.error) << c.sheet;
    }
}

// A sheet without line breaks is read line by line, so a huge one would be
// held whole in memory: it is refused by its size before it is read.
TEST_F(TrackSheetTest, HugeSheetsAreRefusedUnread) {
    for (const char* name : {"huge.gdi", "huge.cue"}) {
        { std::ofstream(dir / name); }
        // 2^36 = 68719476736 bytes, the number the message must quote. The file is a hole, so
        // making it is quick.
        std::filesystem::resize_file(dir / name, uint64_t{1} << 36);  // sparse
        EXPECT_EQ(open_disc(in_dir(name), error), nullptr) << name;
        EXPECT_EQ(error, "track sheet too large (68719476736 bytes)") << name;
    }
}

TEST_F(TrackSheetTest, GdiLinesInTheirVariousForms) {
    // Track lengths come from the files, less the offset: (4 - 1) sectors here, (6 * 2048 - 4096)
    // / 2048 = 4 for "word" and all 8 for t3.bin, which has no offset.
    write_file(dir / "name with blank.bin", pattern(4 * 2352, 1));
    write_file(dir / "word", pattern(6 * 2048, 2));
    write_file(dir / "t3.bin", pattern(8 * 2336, 3));
    // Out of order, CRLF line ends, a quoted name with a blank, an unquoted
    // name followed by its offset and a stray word, a missing offset.
    auto disc = open("game.gdi",
                     "3\r\n"
                     "3 45000 4 2336 t3.bin\r\n"
                     "1 0 4 2352 \"name with blank.bin\" 2352\r\n"
                     "\r\n"
                     "2 600 0 2048 word 4096 extra\r\n");
    ASSERT_NE(disc, nullptr) << error;
    // The tracks come out sorted by number although the sheet starts with 3. The third field of a
    // line makes a track data (4) or audio (0).
    expect_tracks(*disc, {{1, 0, 3, 2352, true}, {2, 600, 4, 2048, false}, {3, 45000, 8, 2336, true}});
    EXPECT_EQ(disc->disc_type, kDiscTypeGdRom);
    EXPECT_EQ(disc->path, in_dir("game.gdi"));

    auto cd = open("cd.gdi", "1\n1 0 4 2048 word\n");
    ASSERT_NE(cd, nullptr) << error;
    // A single track at 0 makes a CD, whereas the sheet above, with a track at 45000, made a
    // GD-ROM.
    EXPECT_EQ(cd->disc_type, kDiscTypeCd);
}

TEST_F(TrackSheetTest, CueCommandsInAnyCaseAndTheHighDensityArea) {
    write_file(dir / "a.bin", pattern(100 * 2352, 1));
    write_file(dir / "b.bin", pattern(50 * 2352, 2));
    write_file(dir / "c.bin", pattern(20 * 2352, 3));
    auto disc = open("game.cue",
                     "index 01 00:00:05\n"  // before any TRACK: ignored
                     "file \"a.bin\" binary\n"
                     "  track 01 mode1/2352\n"
                     "    index 01 00:00:00\n"
                     "rem high-density area\n"  // not the exact case: ignored
                     "FILE b.bin BINARY\n"
                     "  TRACK 02 AUDIO\n"
                     "    INDEX 00 00:02:00\n"
                     "    INDEX 01 00:00:04\n"
                     "REM HIGH-DENSITY AREA\n"
                     "FILE c.bin BINARY\n"
                     "  TRACK 03 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n");
    ASSERT_NE(disc, nullptr) << error;
    // b.bin follows the 100 sectors of a.bin, and INDEX 01 moves its track 4 frames further, to
    // 104, leaving 46 of its 50 sectors. INDEX 00 points beyond the file but plays no part. Had
    // the lower-case remark counted, track 2 would already be in the area at 45000, where only
    // track 3 belongs.
    expect_tracks(*disc, {{1, 0, 100, 2352, true}, {2, 104, 46, 2352, false}, {3, 45000, 20, 2352, true}});
    EXPECT_EQ(disc->disc_type, kDiscTypeGdRom);
}

TEST_F(TrackSheetTest, CueIndexOneOffsetsTheTrackInItsFile) {
    const Bytes file = pattern(400 * 2352, 7);
    write_file(dir / "audio.bin", file);
    write_file(dir / "first.bin", pattern(10 * 2352, 8));
    auto disc = open("game.cue",
                     "FILE first.bin BINARY\r\n"
                     "  TRACK 01 MODE1/2352\r\n"
                     "FILE audio.bin BINARY\r\n"
                     "  TRACK 02 AUDIO\r\n"
                     "    INDEX 00 00:02:00\r\n"
                     "    INDEX 01 00:04:00\r\n");
    ASSERT_NE(disc, nullptr) << error;
    // INDEX 01 at four seconds is frame 4 * 75 = 300. Track 2 therefore starts at 10 + 300 = 310
    // and keeps the last 100 of the 400 sectors. Track 1 has no INDEX and starts at the beginning
    // of its file.
    expect_tracks(*disc, {{1, 0, 10, 2352, true}, {2, 310, 100, 2352, false}});
    // The start and the file position must shift together: the track's first sector is sector 300
    // of the file.
    EXPECT_EQ(read_raw(*disc, 310, 2352), slice(file, 300 * 2352, 2352));
}

TEST_F(TrackSheetTest, CueFilesAdvanceByTheirOwnSectorSize) {
    // 2048- and 2336-byte files count their own sectors, not 2352-byte ones.
    write_file(dir / "cooked.iso", pattern(10 * 2048, 1));
    write_file(dir / "form.bin", pattern(7 * 2336, 2));
    write_file(dir / "raw.bin", pattern(3 * 2352, 3));
    auto disc = open("game.cue",
                     "FILE cooked.iso BINARY\n  TRACK 1 MODE1/2048\n    INDEX 1 00:00:00\n"
                     "FILE form.bin BINARY\n  TRACK 2 MODE2/2336\n    INDEX 1 00:00:00\n"
                     "FILE raw.bin BINARY\n  TRACK 3 MODE2/2352\n    INDEX 1 00:00:00\n");
    ASSERT_NE(disc, nullptr) << error;
    // Each start is the sum of the sector counts before it: 0, 10, 10 + 7 = 17. Counted in
    // 2352-byte units, the 20480 bytes of cooked.iso would make fewer than 9 sectors and pull the
    // later tracks forward.
    expect_tracks(*disc, {{1, 0, 10, 2048, true}, {2, 10, 7, 2336, true}, {3, 17, 3, 2352, true}});
}

TEST_F(TrackSheetTest, RawSectorsOfEverySectorFormat) {
    const Bytes cooked = pattern(5 * 2048, 1);
    const Bytes form = pattern(5 * 2336, 2);
    // The 4096 bytes in front are not a whole number of sectors, so a read that left out the
    // track's offset would return the wrong bytes.
    const Bytes raw = pattern(4096 + 5 * 2352, 3);
    write_file(dir / "sub" / "cooked.iso", cooked);
    write_file(dir / "form.bin", form);
    TempDir other;  // an absolute name outside the sheet's folder
    write_file(other / "raw.bin", raw);
    auto disc = open("game.gdi",
                     "3\n"
                     "1 0 4 2048 sub/cooked.iso 0\n"
                     "2 5 4 2336 form.bin 0\n"
                     "3 45000 4 2352 \"" + (other / "raw.bin").string() + "\" 4096\n");
    ASSERT_NE(disc, nullptr) << error;
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(read_raw(*disc, i, 2048), slice(cooked, i * 2048, 2048)) << i;
        EXPECT_EQ(read_raw(*disc, 5 + i, 2336), slice(form, i * 2336, 2336)) << i;
        EXPECT_EQ(read_raw(*disc, 45000 + i, 2352), slice(raw, 4096 + i * 2352, 2352)) << i;
    }
    std::array<uint8_t, kRawSectorBytes> buffer{};
    // 10 is the first sector of the gap after track 2, 45005 the first after the last track. The
    // highest possible address must fail as well, not wrap into a track.
    EXPECT_FALSE(disc->read_sector(10, buffer));
    EXPECT_FALSE(disc->read_sector(45005, buffer));
    EXPECT_FALSE(disc->read_sector(0xFFFFFFFF, buffer));
}

TEST_F(TrackSheetTest, ReadsFailOnceATrackFileIsGone) {
    write_file(dir / "a.iso", pattern(4 * 2048, 1));
    write_file(dir / "b.iso", pattern(4 * 2048, 2));
    auto disc = open("game.gdi", "2\n1 0 4 2048 a.iso 0\n2 4 4 2048 b.iso 0\n");
    ASSERT_NE(disc, nullptr) << error;
    std::array<uint8_t, kRawSectorBytes> buffer{};
    // Only the first track's file is read before b.iso is removed. On systems where an open file
    // outlives its removal, the failure below depends on b.iso not being held open since the sheet
    // was loaded.
    ASSERT_TRUE(disc->read_sector(0, buffer));
    fs::remove(dir / "b.iso");
    EXPECT_FALSE(disc->read_sector(4, buffer));
    // Truncated after opening: the sectors past the new end fail.
    fs::resize_file(dir / "a.iso", 2048 + 100);
    // 2148 bytes remain: sector 0 is whole, sector 1 has only 100 bytes and must fail instead of
    // giving a partial sector, and sector 3 is gone entirely.
    EXPECT_TRUE(disc->read_sector(0, buffer));
    EXPECT_FALSE(disc->read_sector(1, buffer));
    EXPECT_FALSE(disc->read_sector(3, buffer));
}

TEST_F(TrackSheetTest, MoreTracksThanTheTableOfContentsHoldsAreRefused) {
    write_file(dir / "t.iso", pattern(2048, 1));
    std::string sheet = "100\n";
    // Every track is one sector long and starts at its own number, so none overlap and the count
    // is the only reason for refusal.
    for (int n = 1; n <= 100; ++n) sheet += std::to_string(n) + " " + std::to_string(n) + " 4 2048 t.iso 0\n";
    EXPECT_EQ(open("many.gdi", sheet), nullptr);
    EXPECT_EQ(error, "disc lists 100 tracks, more than 99");
}

}  // namespace
}  // namespace korvo::gdrom
