// Mod folders: replacement files in place or relocated, patched directory
// records, the log, and the raw sectors the replacements are served in.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <tuple>

#include "disc_fixture.h"
#include "engine/gdrom/iso9660.h"
#include "engine/gdrom/mod_disc.h"

namespace korvo::gdrom {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::MemoryDisc;
using fixture::pattern;
using fixture::TempDir;

// Compares paths exactly, case included, and returns the first match or null. The result points
// into `entries`, so it is valid only while that vector lives unchanged.
const IsoEntry* find_entry(const std::vector<IsoEntry>& entries, const std::string& path) {
    for (const IsoEntry& e : entries) {
        if (e.path == path) return &e;
    }
    return nullptr;
}

// A failed read gives an empty result instead of a test failure, so a caller can compare with
// `Bytes{}` to assert that a sector is unreadable. A successful read gives kUserDataBytes bytes.
Bytes user_data(Disc& disc, uint32_t lba) {
    std::array<uint8_t, kUserDataBytes> data{};
    if (!disc.read_user_data(lba, data)) return {};
    return Bytes(data.begin(), data.end());
}

// The GD-ROM image of the fixture, opened from its GDI sheet.
class ModGdImage : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can rely on
    // `base` and `original` being filled.
    void SetUp() override {
        if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
        image = fixture::make_gd_image(dir.path());
        std::string error;
        base = open_disc(image.gdi.string(), error);
        ASSERT_NE(base, nullptr) << error;
        // build() gives `base` away. The raw address is kept so that tests can tell whether they
        // got the same object back or a new one.
        base_raw = base.get();
        ASSERT_TRUE(list_iso9660(*base, base_entries));
        original = *find_entry(base_entries, "DATA/FILE.BIN");
        // The replacement sizes in the tests depend on this length: 12000 bytes take 6 sectors of
        // 2048, so 10000 bytes (5 sectors) fit in the old place and 20000 (10 sectors) do not.
        ASSERT_EQ(original.size, 12000u);
    }

    // Moves `base` into the builder, so it is null afterwards and a test can call this once.
    // Anything needed from the base disc must be copied before the call; the builder's messages
    // end up in `log`.
    std::unique_ptr<Disc> build(const std::vector<std::string>& folders) {
        return build_mod_disc(std::move(base), folders, log);
    }

    std::string mod_folder(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    fixture::GdImage image;
    std::unique_ptr<Disc> base;
    Disc* base_raw = nullptr;
    std::vector<IsoEntry> base_entries;
    IsoEntry original;
    std::string log;
};

// The shorter file keeps the old start sector. What has to change is the length in the directory
// record and the contents of all 6 sectors the old file took.
TEST_F(ModGdImage, ASmallerFileGoesInPlace) {
    const Bytes replacement = pattern(10000, 50);
    fixture::write_file(dir / "mod" / "DATA" / "FILE.BIN", replacement);
    auto disc = build({mod_folder("mod")});
    ASSERT_NE(disc.get(), base_raw);
    EXPECT_EQ(log, "mods: DATA/FILE.BIN <- " + (dir / "mod" / "DATA" / "FILE.BIN").string() +
                       " (10000 bytes, in place)\n");

    std::vector<IsoEntry> entries;
    ASSERT_TRUE(list_iso9660(*disc, entries));
    const IsoEntry* e = find_entry(entries, "DATA/FILE.BIN");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lba, original.lba);
    EXPECT_EQ(e->size, 10000u);
    std::vector<uint8_t> read;
    ASSERT_TRUE(disc->read_boot_file("DATA/FILE.BIN", read));
    EXPECT_EQ(read, replacement);
    // The new data ends in the fifth sector (index 4). The sixth still belongs to the old extent
    // and must read as zeros, not as the tail of the replaced file.
    EXPECT_EQ(user_data(*disc, original.lba + 5), Bytes(kUserDataBytes, 0));
    // The record holds the length both-endian; the extent is unchanged.
    const Bytes record_sector = user_data(*disc, original.record_lba);
    const uint8_t* length = record_sector.data() + original.record_offset + 10;
    // The length field starts at byte 10 of the record, low byte first and then again high byte
    // first: 10000 is 0x2710, giving 10 27 00 00 and 00 00 27 10.
    EXPECT_EQ(Bytes(length, length + 8), (Bytes{0x10, 0x27, 0, 0, 0, 0, 0x27, 0x10}));
    // Other files read from the base disc.
    ASSERT_TRUE(disc->read_boot_file("", read));
    EXPECT_EQ(read, image.files.at("1ST_READ.BIN"));
}

TEST_F(ModGdImage, ALargerFileIsRelocatedAfterTheDisc) {
    const Bytes replacement = pattern(20000, 51);
    fixture::write_file(dir / "mod" / "DATA" / "FILE.BIN", replacement);
    // Copied by value before build() takes the base disc, because the test needs the length the
    // track had before it grew.
    const Track boot = *base->boot_track();
    auto disc = build({mod_folder("mod")});
    EXPECT_EQ(log, "mods: DATA/FILE.BIN <- " + (dir / "mod" / "DATA" / "FILE.BIN").string() +
                       " (20000 bytes, relocated)\n");
    const uint32_t place = boot.start_lba + boot.sector_count;
    // 20000 bytes fill 9.8 sectors, so the track grows by 10 whole ones. Without that growth the
    // new sectors would lie outside every track.
    EXPECT_EQ(disc->boot_track()->sector_count, boot.sector_count + 10);

    std::vector<IsoEntry> entries;
    ASSERT_TRUE(list_iso9660(*disc, entries));
    const IsoEntry* e = find_entry(entries, "DATA/FILE.BIN");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lba, place);
    EXPECT_EQ(e->size, 20000u);
    // The file system records frame addresses: the extent is the place + 150.
    const Bytes record_sector = user_data(*disc, original.record_lba);
    // The extent field starts at byte 2 of the record and, like the length, is stored in both byte
    // orders. A reader may use either half, so both must be patched.
    const uint8_t* extent = record_sector.data() + original.record_offset + 2;
    const uint32_t recorded = place + 150;
    EXPECT_EQ(Bytes(extent, extent + 8),
              (Bytes{uint8_t(recorded), uint8_t(recorded >> 8), uint8_t(recorded >> 16), uint8_t(recorded >> 24),
                     uint8_t(recorded >> 24), uint8_t(recorded >> 16), uint8_t(recorded >> 8), uint8_t(recorded)}));
    std::vector<uint8_t> read;
    // The lookup by name ignores case, and it must follow the patched record to the new place.
    ASSERT_TRUE(disc->read_boot_file("data/file.bin", read));
    EXPECT_EQ(read, replacement);
}

// Folders are searched in the order given. "none" does not exist and is passed over without a log
// line. The copy in "two" differs in case but names the same disc file, so it loses to "one", also
// without a log line.
TEST_F(ModGdImage, TheFirstFolderThatHasAFileWins) {
    const Bytes first = pattern(3000, 52);
    fixture::write_file(dir / "one" / "DATA" / "FILE.BIN", first);
    // Same length as the winner, so only the contents can show which copy was served.
    fixture::write_file(dir / "two" / "data" / "file.bin", pattern(3000, 53));
    fixture::write_file(dir / "two" / "NEW.BIN", pattern(10, 54));
    auto disc = build({mod_folder("none"), mod_folder("one"), mod_folder("two")});
    EXPECT_EQ(log, "mods: DATA/FILE.BIN <- " + (dir / "one" / "DATA" / "FILE.BIN").string() +
                       " (3000 bytes, in place)\n"
                       "mods: ignored NEW.BIN (not on the disc)\n");
    std::vector<uint8_t> read;
    ASSERT_TRUE(disc->read_boot_file("DATA/FILE.BIN", read));
    EXPECT_EQ(read, first);
}

// The log shows the path as the mod folder spells it, not as the disc records it.
TEST_F(ModGdImage, NamesMatchInAnyCase) {
    fixture::write_file(dir / "mod" / "data" / "file.bin", pattern(100, 55));
    auto disc = build({mod_folder("mod")});
    EXPECT_EQ(log, "mods: data/file.bin <- " + (dir / "mod" / "data" / "file.bin").string() +
                       " (100 bytes, in place)\n");
}

// With no file replaced the builder hands back the very object it was given, not a wrapper. An
// empty folder, a plain file in place of a folder and an absent folder add nothing to the log;
// only the unmatched NEW.BIN does.
TEST_F(ModGdImage, NothingReplacedGivesTheBaseDisc) {
    fixture::write_file(dir / "mod" / "NEW.BIN", pattern(10, 56));
    fixture::write_file(dir / "plain-file", pattern(10, 57));
    fs::create_directories(dir / "empty");
    auto disc = build({mod_folder("mod"), mod_folder("empty"), mod_folder("plain-file"), mod_folder("absent")});
    EXPECT_EQ(disc.get(), base_raw);
    EXPECT_EQ(log, "mods: ignored NEW.BIN (not on the disc)\n");
}

// A null base gives null even when folders are listed, and an empty folder list returns the base
// itself. Neither case writes to the log.
TEST(ModDisc, NoBaseOrNoFolders) {
    std::string log;
    EXPECT_EQ(build_mod_disc(nullptr, {"x"}, log), nullptr);
    auto base = std::make_unique<MemoryDisc>();
    Disc* raw = base.get();
    EXPECT_EQ(build_mod_disc(std::move(base), {}, log).get(), raw);
    EXPECT_EQ(log, "");
}

// A hand-made file system whose FILE.BIN has one sector at `file_lba`.
void put_file_system(MemoryDisc& disc, uint32_t track_lba, uint32_t file_lba, bool raw) {
    std::map<uint32_t, Bytes> user;
    // The volume descriptor sits 16 sectors into the track and points at the root directory 4
    // sectors later. `file_lba` must avoid both, or the file's data would overwrite them in the
    // map.
    user[track_lba + 16] = fixture::volume_descriptor(track_lba + 20, 2048);
    user[track_lba + 20] = fixture::directory_sector(track_lba + 20, track_lba + 20, {{"FILE.BIN;1", file_lba, 2048, false}});
    user[file_lba] = pattern(2048, 60);
    // A 2352-byte track needs its sectors stored with sync, header and trailing fields around the
    // user data, while a 2048-byte track stores the user data alone. `raw` must therefore agree
    // with the sector size of the track.
    for (auto& [lba, data] : user) disc.sectors[lba] = raw ? fixture::mode1_raw_sector(lba, data) : data;
}

TEST(ModDisc, ReplacementsAreFramedAsTheirTrackStoresSectors) {
    TempDir dir;
    const Bytes replacement = pattern(100, 61);
    fixture::write_file(dir / "mod" / "FILE.BIN", replacement);

    auto gd = std::make_unique<MemoryDisc>();
    gd->tracks = {{1, 0, 10, 2048, true}, {3, 45000, 100, 2352, true}};
    gd->disc_type = kDiscTypeGdRom;
    put_file_system(*gd, 45000, 45000, true);
    // A sector inside the same track but away from FILE.BIN, to check that reads outside the
    // replacement pass through.
    gd->sectors[45050] = fixture::mode1_raw_sector(45050, pattern(2048, 62));
    std::string log;
    auto disc = build_mod_disc(std::move(gd), {(dir / "mod").string()}, log);
    std::array<uint8_t, kRawSectorBytes> raw{};
    ASSERT_TRUE(disc->read_sector(45000, raw));
    // Sync pattern, then the sector's address in BCD and the mode. 45000 + 150 = 45150 frames, at
    // 75 a second 602 seconds, which is 10:02:00; the last byte is mode 1.
    Bytes expected = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0x02, 0x00, 0x01};
    expected.insert(expected.end(), replacement.begin(), replacement.end());
    // The file's 100 bytes end at byte 116. The rest of the user data is zero, and so are the
    // error detection and correction fields after it, which are not computed for replacements.
    expected.resize(2352, 0);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 2352), expected);
    // Sectors no replacement covers are the base disc's, unchanged.
    ASSERT_TRUE(disc->read_sector(45050, raw));
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 2352), fixture::mode1_raw_sector(45050, pattern(2048, 62)));

    auto cd = std::make_unique<MemoryDisc>();
    cd->tracks = {{1, 0, 100, 2048, true}};
    cd->disc_type = kDiscTypeCd;
    put_file_system(*cd, 0, 30, false);
    disc = build_mod_disc(std::move(cd), {(dir / "mod").string()}, log);
    ASSERT_TRUE(disc->read_sector(30, raw));
    expected = replacement;
    expected.resize(2048, 0);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 2048), expected);
}

TEST(ModDisc, RelocatedFilesGoAfterTheHighestTrack) {
    // The boot track is not the last one: relocated data must not shadow
    // the tracks after it, and the track that ends the disc grows.
    TempDir dir;
    // 5000 bytes need 3 sectors and the recorded file has 1, which forces the relocation.
    const Bytes replacement = pattern(5000, 63);
    fixture::write_file(dir / "mod" / "FILE.BIN", replacement);
    auto gd = std::make_unique<MemoryDisc>();
    gd->tracks = {{1, 0, 10, 2048, true},
                  {2, 10, 10, 2352, false},
                  {3, 45000, 100, 2048, true},
                  {4, 45100, 100, 2352, false},
                  {5, 45200, 100, 2048, true}};
    gd->disc_type = kDiscTypeGdRom;
    put_file_system(*gd, 45000, 45030, false);
    // This is the first sector after the boot track, exactly where data placed straight behind
    // that track would land.
    gd->sectors[45100] = pattern(2352, 64);
    std::string log;
    auto disc = build_mod_disc(std::move(gd), {(dir / "mod").string()}, log);
    EXPECT_EQ(disc->tracks[2].sector_count, 100u);
    EXPECT_EQ(disc->tracks[3].sector_count, 100u);
    // Only the last track grows, by the 3 relocated sectors. The file then starts at 45200 + 100 =
    // 45300.
    EXPECT_EQ(disc->tracks[4].sector_count, 103u);
    std::vector<IsoEntry> entries;
    ASSERT_TRUE(list_iso9660(*disc, entries));
    EXPECT_EQ(entries.at(0).lba, 45300u);
    std::vector<uint8_t> read;
    ASSERT_TRUE(disc->read_boot_file("FILE.BIN", read));
    EXPECT_EQ(read, replacement);
    std::array<uint8_t, kRawSectorBytes> raw{};
    ASSERT_TRUE(disc->read_sector(45100, raw));
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 2352), pattern(2352, 64));
}

TEST(ModDisc, FilesTooLargeForTheRecordAreSkipped) {
    TempDir dir;
    fs::create_directories(dir / "mod");
    {
        std::ofstream big(dir / "mod" / "FILE.BIN");
    }
    // Exactly 2^32 bytes, the smallest length that a 32-bit size field cannot hold.
    fs::resize_file(dir / "mod" / "FILE.BIN", uint64_t{1} << 32);  // sparse
    auto cd = std::make_unique<MemoryDisc>();
    cd->tracks = {{1, 0, 100, 2048, true}};
    cd->disc_type = kDiscTypeCd;
    put_file_system(*cd, 0, 30, false);
    Disc* raw = cd.get();
    std::string log;
    auto disc = build_mod_disc(std::move(cd), {(dir / "mod").string()}, log);
    // The skipped file was the only candidate, so nothing is replaced and the base disc itself
    // comes back.
    EXPECT_EQ(disc.get(), raw);
    EXPECT_EQ(log, "mods: skipped FILE.BIN (4 GB or larger)\n");
}

// A file system of one root directory at 20 on a 2048-byte CD track of
// `track_sectors`, listing `files` (extent, recorded size).
std::unique_ptr<MemoryDisc> cd_with_files(uint32_t track_sectors, const std::vector<fixture::DirEntry>& files) {
    auto cd = std::make_unique<MemoryDisc>();
    // The track length is only declared. The disc holds just the descriptor and the directory, so
    // a file sector that no replacement covers fails to read.
    cd->tracks = {{1, 0, track_sectors, 2048, true}};
    cd->disc_type = kDiscTypeCd;
    cd->sectors[16] = fixture::volume_descriptor(20, 2048);
    cd->sectors[20] = fixture::directory_sector(20, 20, files);
    return cd;
}

TEST(ModDisc, NearlyFourGigabyteFileIsOneExtent) {
    TempDir dir;
    constexpr uint64_t kSize = 0xFFFFF000;  // 2,097,151 sectors, a sector short of 4 GB
    const fs::path file = dir / "mod" / "FILE.BIN";
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        out.write("HEAD", 4);
        // Seeking past the end leaves a hole between the two marks, so on file systems with sparse
        // files the test takes up little real space.
        out.seekp(static_cast<std::streamoff>(kSize - 4));
        out.write("TAIL", 4);
    }
    // The track is declared long enough to contain the whole file, and the recorded size equals
    // the new one, so the file stays at 30.
    auto cd = cd_with_files(0x7FFFFFFF, {{"FILE.BIN;1", 30, 0xFFFFF000, false}});
    std::string log;
    auto disc = build_mod_disc(std::move(cd), {(dir / "mod").string()}, log);
    auto* mod = dynamic_cast<ModDisc*>(disc.get());
    ASSERT_NE(mod, nullptr) << log;
    EXPECT_EQ(mod->mod_extents.size(), 1u);
    // 0xFFFFF000 / 2048 = 2,097,150 sectors, so the last one is 2,097,179. The size is a whole
    // number of sectors, which puts TAIL at the very end of it.
    const uint32_t last = 30 + static_cast<uint32_t>(kSize / kUserDataBytes) - 1;
    Bytes first = user_data(*disc, 30);
    ASSERT_EQ(first.size(), kUserDataBytes);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "HEAD");
    Bytes end = user_data(*disc, last);
    ASSERT_EQ(end.size(), kUserDataBytes);
    EXPECT_EQ(std::string(end.end() - 4, end.end()), "TAIL");
    EXPECT_EQ(user_data(*disc, last + 1), Bytes{});  // past the file: the base disc has nothing there
}

TEST(ModDisc, ALaterFileTakesOverTheSectorsItSharesWithAnEarlierOne) {
    // Two records whose extents overlap: B.BIN lies inside A.BIN, C.BIN
    // starts inside it and runs on. The files are placed in name order.
    TempDir dir;
    const Bytes a = pattern(3 * 2048, 70), b = pattern(2048, 71), c = pattern(2 * 2048, 72);
    fixture::write_file(dir / "mod" / "A.BIN", a);
    fixture::write_file(dir / "mod" / "B.BIN", b);
    fixture::write_file(dir / "mod" / "C.BIN", c);
    // A.BIN takes 30 to 32, B.BIN 31, C.BIN 32 and 33. Each sector belongs to the file placed last
    // on it, so A.BIN keeps only sector 30.
    auto cd = cd_with_files(100, {{"A.BIN;1", 30, 3 * 2048, false},
                                  {"B.BIN;1", 31, 2048, false},
                                  {"C.BIN;1", 32, 2 * 2048, false}});
    std::string log;
    auto disc = build_mod_disc(std::move(cd), {(dir / "mod").string()}, log);
    auto sector_of = [](const Bytes& file, size_t index) {
        return Bytes(file.begin() + static_cast<ptrdiff_t>(index * 2048),
                     file.begin() + static_cast<ptrdiff_t>((index + 1) * 2048));
    };
    EXPECT_EQ(user_data(*disc, 30), sector_of(a, 0));
    EXPECT_EQ(user_data(*disc, 31), sector_of(b, 0));
    EXPECT_EQ(user_data(*disc, 32), sector_of(c, 0));
    EXPECT_EQ(user_data(*disc, 33), sector_of(c, 1));
}

TEST(ModDisc, PlacingAnExtentKeepsWhatItDoesNotCover) {
    ModDisc disc;
    // The key is the first sector; the braces start with the path, the byte offset into the file
    // and the number of sectors. This one covers 10 to 19.
    disc.place_extent(10, {"a", 0, 10, 10 * 2048});
    disc.place_extent(13, {"b", 0, 2, 2 * 2048});  // splits a in two
    disc.place_extent(19, {"c", 0, 3, 3 * 2048});  // cuts a's last sector
    disc.place_extent(9, {"d", 0, 2, 2 * 2048});   // cuts a's first sector
    std::vector<std::tuple<uint32_t, std::string, uint64_t, uint32_t>> got;
    for (const auto& [lba, e] : disc.mod_extents) got.emplace_back(lba, e.path, e.offset, e.sectors);
    // What remains of `a` must still read the right part of its file, so its offset moves with its
    // start: the piece at 15 begins 5 sectors in, the one at 11 one sector in. Extents come out in
    // sector order, whatever order they were placed in.
    EXPECT_EQ(got, (std::vector<std::tuple<uint32_t, std::string, uint64_t, uint32_t>>{
                       {9, "d", 0, 2},
                       {11, "a", 1 * 2048, 2},
                       {13, "b", 0, 2},
                       {15, "a", 5 * 2048, 4},
                       {19, "c", 0, 3}}));
}

TEST(ModDisc, AFileRecordedOutsideEveryTrackIsRelocated) {
    // A damaged record: the extent lies past the track's end (or runs past
    // it), so the old sectors can never be read; in place the replacement
    // would never be seen.
    struct Case {
        const char* name;
        uint32_t extent;
        uint32_t size;
    };
    // The track covers sectors 0 to 99. The first extent starts beyond it; the second starts on
    // its last sector and would need 99 to 101.
    for (const Case& c : {Case{"past the track", 500, 2048}, Case{"running past its end", 99, 3 * 2048}}) {
        TempDir dir;
        // 100 bytes fit either recorded size, so the position alone causes the relocation.
        const Bytes replacement = pattern(100, 75);
        fixture::write_file(dir / "mod" / "FILE.BIN", replacement);
        std::string log;
        auto disc = build_mod_disc(cd_with_files(100, {{"FILE.BIN;1", c.extent, c.size, false}}),
                                   {(dir / "mod").string()}, log);
        EXPECT_EQ(log, "mods: FILE.BIN <- " + (dir / "mod" / "FILE.BIN").string() + " (100 bytes, relocated)\n")
            << c.name;
        std::vector<uint8_t> read;
        ASSERT_TRUE(disc->read_boot_file("FILE.BIN", read)) << c.name;
        EXPECT_EQ(read, replacement) << c.name;
    }
}

TEST(ModDisc, NamesInTheLogHaveTheirControlCharactersEscaped) {
    TempDir dir;
    // Written out as it is, the line break in this name would start a second log line that looks
    // like a genuine entry. It must appear as the four characters \x0a, keeping one line for each
    // file.
    fixture::write_file(dir / "mod" / "FORGED\nmods: FILE.BIN", pattern(10, 73));
    fixture::write_file(dir / "mod" / "FILE.BIN", pattern(10, 74));
    std::string log;
    auto disc = build_mod_disc(cd_with_files(100, {{"FILE.BIN;1", 30, 2048, false}}), {(dir / "mod").string()}, log);
    EXPECT_EQ(log, "mods: FILE.BIN <- " + (dir / "mod" / "FILE.BIN").string() +
                       " (10 bytes, in place)\n"
                       "mods: ignored FORGED\\x0amods: FILE.BIN (not on the disc)\n");
}

}  // namespace
}  // namespace korvo::gdrom
