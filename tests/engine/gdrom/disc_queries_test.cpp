// Track lookup, user data, table of contents and the boot file, on discs held in memory.

#include <gtest/gtest.h>

#include <functional>

#include <array>

#include "disc_fixture.h"
#include "engine/gdrom/disc.h"

namespace korvo::gdrom {
namespace {

using fixture::Bytes;
using fixture::MemoryDisc;
using fixture::pattern;

using Toc = std::array<uint32_t, kTocWords>;

// The disc has tracks but no stored sectors; tests that read data add them afterwards.
MemoryDisc disc_with(std::vector<Track> tracks, uint32_t disc_type) {
    MemoryDisc disc;
    disc.tracks = std::move(tracks);
    disc.disc_type = disc_type;
    return disc;
}

// Words not listed hold 0xFFFFFFFF.
Toc toc_with(const std::map<size_t, uint32_t>& words) {
    Toc toc;
    toc.fill(0xFFFFFFFF);
    for (const auto& [index, value] : words) toc[index] = value;
    return toc;
}

Toc toc_of(const Disc& disc, uint32_t area) {
    Toc toc;
    // Zero differs from the 0xFFFFFFFF that toc_with expects in unused words, so a word that toc()
    // fails to write shows up as a mismatch.
    toc.fill(0);
    disc.toc(area, toc);
    return toc;
}

// Fields are number, start LBA, sector count, sector size and whether it is data. Track 3 alone
// lies in the high-density area.
const std::vector<Track> kGdTracks = {
    {1, 0, 11702, 2352, true},
    {2, 11702, 1000, 2352, false},
    {3, 45000, 500000, 2352, true},
};

TEST(DiscQueries, TableOfContentsOfEachAreaAndLayout) {
    const MemoryDisc gd = disc_with(kGdTracks, kDiscTypeGdRom);
    // The top byte is 0x41 for data and 0x01 for audio, and the rest of a track's word is its
    // frame address: track 2 at 11702 + 150 = 11852 = 0x2E4C. Words 99 and 100 carry the first and
    // last track numbers. Word 101 is the end, 12702 + 150 = 0x3234, marked 0x41 even after an
    // audio track.
    EXPECT_EQ(toc_of(gd, 0), toc_with({{0, 0x41000096},
                                       {1, 0x01002E4C},
                                       {99, 0x41010000},
                                       {100, 0x01020000},
                                       {101, 0x41003234}}));
    // Track 3 keeps its slot at index 2 though it is the first track of this area. The end is
    // 45000 + 500000 + 150 = 0x8517E.
    EXPECT_EQ(toc_of(gd, 1), toc_with({{2, 0x4100B05E}, {99, 0x41030000}, {100, 0x41030000}, {101, 0x4108517E}}));

    const MemoryDisc cd = disc_with({{1, 0, 1000, 2048, true}, {2, 1000, 500, 2352, false}}, kDiscTypeCd);
    EXPECT_EQ(toc_of(cd, 0), toc_with({{0, 0x41000096},
                                       {1, 0x0100047E},
                                       {99, 0x41010000},
                                       {100, 0x01020000},
                                       {101, 0x41000672}}));
    // A CD has no second area, so each word stays 0xFFFFFFFF; the same goes for a GD-ROM without a
    // high-density track and for a disc without tracks.
    EXPECT_EQ(toc_of(cd, 1), toc_with({}));

    const MemoryDisc two_track_gd = disc_with({kGdTracks[0], kGdTracks[1]}, kDiscTypeGdRom);
    EXPECT_EQ(toc_of(two_track_gd, 1), toc_with({}));
    EXPECT_EQ(toc_of(disc_with({}, kDiscTypeCd), 0), toc_with({}));
}

TEST(DiscQueries, TableOfContentsStopsAtItsLastEntry) {
    // A disc built past the sheets' limit must not write past the table.
    std::vector<Track> tracks;
    for (uint32_t n = 1; n <= 120; ++n) tracks.push_back({n, n * 10, 10, 2048, true});
    const MemoryDisc many = disc_with(tracks, kDiscTypeCd);
    const Toc toc = toc_of(many, 0);
    // Word 98 is the last track slot and holds track 99, at LBA 990. Words 100 and 101 still
    // describe track 120 (0x78), which ends at 1200 + 10 = 1210.
    EXPECT_EQ(toc[98], 0x41000000u | (99 * 10 + 150));
    EXPECT_EQ(toc[99], 0x41010000u);
    EXPECT_EQ(toc[100], 0x41780000u);
    EXPECT_EQ(toc[101], 0x41000000u | (1210 + 150));
}

TEST(DiscQueries, BootTrackAndEnd) {
    // The temporary disc lives only until the end of this statement, so the track number is read
    // within the same expression.
    EXPECT_EQ(disc_with(kGdTracks, kDiscTypeGdRom).boot_track()->number, 3u);
    const MemoryDisc cd = disc_with({{1, 0, 100, 2048, true}, {2, 100, 50, 2352, false}}, kDiscTypeCd);
    EXPECT_EQ(cd.boot_track()->number, 1u);
    EXPECT_EQ(cd.end_lba(), 150u);
    const MemoryDisc audio = disc_with({{1, 0, 100, 2352, false}}, kDiscTypeCd);
    EXPECT_EQ(audio.boot_track(), nullptr);
    // The end is that of the highest-numbered track, wherever it lies.
    EXPECT_EQ(disc_with({{1, 500, 100, 2048, true}, {2, 0, 10, 2048, true}}, kDiscTypeCd).end_lba(), 10u);
    EXPECT_EQ(disc_with({}, kDiscTypeCd).end_lba(), 0u);
}

TEST(DiscQueries, UserDataFollowsTheSectorFormat) {
    MemoryDisc disc = disc_with({{1, 0, 1, 2048, true}, {2, 1, 1, 2336, true}, {3, 2, 1, 2352, true},
                                 {4, 3, 1, 2340, true}},
                                kDiscTypeCd);
    const Bytes raw = pattern(2352, 9);
    // Each track stores the same 2352 bytes, so a difference in the result can come only from the
    // sector format. read_sector cuts them to the track's sector size.
    for (uint32_t lba = 0; lba < 4; ++lba) disc.sectors[lba] = raw;
    std::array<uint8_t, kUserDataBytes> data{};
    // User data starts at once in a 2048-byte sector, after an 8-byte subheader in a 2336-byte
    // one, and after 12 sync and 4 header bytes in a 2352-byte one.
    for (auto [lba, offset] : {std::pair{0u, 0}, {1u, 8}, {2u, 16}}) {
        ASSERT_TRUE(disc.read_user_data(lba, data)) << lba;
        EXPECT_EQ(Bytes(data.begin(), data.end()), Bytes(raw.begin() + offset, raw.begin() + offset + 2048)) << lba;
    }
    EXPECT_FALSE(disc.read_user_data(3, data));  // no served sector size
    EXPECT_FALSE(disc.read_user_data(4, data));  // no track
}

// A CD-layout disc with IP.BIN at LBA 0 and a file system counting from 0.
class BootFileTest : public ::testing::Test {
protected:
    // Replaces the whole disc, so a test may call it again to undo damage. The descriptor is at
    // 16, the root directory at 20, DATA at 21, and files at 30, 35 and 40. It does not reset
    // `out` or `used`.
    void SetUp() override {
        disc = disc_with({{1, 0, 100, 2048, true}}, kDiscTypeCd);
        set_boot_name(std::string("1ST_READ.BIN    "));
        disc.sectors[16] = fixture::volume_descriptor(20, 2048);
        disc.sectors[20] = fixture::directory_sector(20, 20,
                                                     {{"1ST_READ.BIN;1", 30, 5000, false},
                                                      {"DATA", 21, 2048, true},
                                                      {"HUGE.BIN;1", 40, 0x1000001, false}});
        disc.sectors[21] = fixture::directory_sector(21, 20, {{"FILE.BIN;1", 35, 10, false}});
        disc.put_user_data(30, boot_file);
        disc.put_user_data(35, pattern(10, 3));
        // HUGE.BIN claims 0x1000001 bytes, one more than 16 MB, but has only this sector stored,
        // so its size has to be refused before its data is read.
        disc.put_user_data(40, pattern(2048, 4));
    }

    // Writes the name field at 0x60, where ip_bin puts it too, and leaves the rest of the boot
    // sector zero.
    void set_boot_name(const std::string& field) {
        Bytes sector(kUserDataBytes, 0);
        std::copy(field.begin(), field.end(), sector.begin() + 0x60);
        disc.sectors[0] = sector;
    }

    MemoryDisc disc;
    const Bytes boot_file = pattern(5000, 2);
    std::vector<uint8_t> out;
    std::string used = "untouched";
};

TEST_F(BootFileTest, TheBootSectorNamesTheFile) {
    // An empty name means the one in the boot sector. Its trailing blanks and the directory's ";1"
    // version are both absent from the name reported.
    ASSERT_TRUE(disc.read_boot_file("", out, &used));
    EXPECT_EQ(out, boot_file);
    EXPECT_EQ(used, "1ST_READ.BIN");

    // A zero-padded, lower-case field must find the same file. The explicit length keeps the four
    // trailing zeros in the string.
    set_boot_name(std::string("1st_read.bin\0\0\0\0", 16));
    out.clear();
    ASSERT_TRUE(disc.read_boot_file("", out));
    EXPECT_EQ(out, boot_file);
}

TEST_F(BootFileTest, NamesGivenAreLookedUpWithTheirFolder) {
    ASSERT_TRUE(disc.read_boot_file("data/file.bin", out, &used));
    EXPECT_EQ(out, pattern(10, 3));
    // The name reported has the disc's spelling, not the caller's.
    EXPECT_EQ(used, "DATA/FILE.BIN");
    used = "untouched";
    // FILE.BIN exists only inside DATA, so a bare name must not be searched for in subfolders.
    EXPECT_FALSE(disc.read_boot_file("FILE.BIN", out, &used));
    EXPECT_FALSE(disc.read_boot_file("DATA", out, &used));  // a directory
    EXPECT_EQ(used, "untouched");
}

TEST_F(BootFileTest, FailuresSayWhatIsWrong) {
    struct Case {
        const char* name;
        // Breaks one thing on a freshly built disc before the read. The LBA 32 case removes the
        // last of the boot file's three sectors (30 to 32), so the message must name the sector
        // that failed, not the file's start.
        std::function<void(MemoryDisc&)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"HUGE.BIN", [](MemoryDisc&) {}, "boot file HUGE.BIN is 16777217 bytes, more than the 16 MB of main RAM"},
        {"NONE.BIN", [](MemoryDisc&) {}, "no boot file NONE.BIN in the image's filesystem"},
        {"", [](MemoryDisc& d) { d.sectors.erase(32); }, "cannot read boot file 1ST_READ.BIN at LBA 32"},
        {"", [](MemoryDisc& d) { d.sectors.erase(16); },
         "cannot list the file system: cannot read the volume descriptor at LBA 16"},
        {"", [](MemoryDisc& d) { d.sectors.erase(0); }, "cannot read the boot sector at LBA 0"},
        {"", [](MemoryDisc& d) { d.tracks[0].data = false; }, "no data track"},
    };
    for (const Case& c : cases) {
        // Damage would otherwise carry over from one case to the next and change which error comes
        // first.
        SetUp();
        c.damage(disc);
        std::string error;
        EXPECT_FALSE(disc.read_boot_file(c.name, out, &used, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Unlike the test above, the damage here adds up from step to step, and `used` is never reset, so
// the one check at the end covers all four calls.
TEST_F(BootFileTest, FailuresLeaveTheUsedNameAlone) {
    // Larger than main RAM.
    EXPECT_FALSE(disc.read_boot_file("HUGE.BIN", out, &used));
    // A missing file sector.
    disc.sectors.erase(32);
    EXPECT_FALSE(disc.read_boot_file("", out, &used));
    // A boot track that holds no sector.
    disc.tracks[0].sector_count = 0;
    EXPECT_FALSE(disc.read_boot_file("", out, &used));
    // No data track.
    disc.tracks[0] = {1, 0, 100, 2048, false};
    // The new track has its 100 sectors back, so the missing data flag is what sets it apart from
    // the fixture's track.
    EXPECT_FALSE(disc.read_boot_file("1ST_READ.BIN", out, &used));
    EXPECT_EQ(used, "untouched");
}

}  // namespace
}  // namespace korvo::gdrom
