// ISO9660 listing: file systems from an independent writer, placed as real
// images place them, and hand-made damaged directories.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "disc_fixture.h"
#include "engine/gdrom/iso9660.h"

namespace korvo::gdrom {
namespace {

using fixture::Bytes;
using fixture::DirEntry;
using fixture::MemoryDisc;
using fixture::pattern;

// Puts a slash after each directory's path, so one list of strings checks names, order and kind of
// entry at once.
std::vector<std::string> paths_of(const std::vector<IsoEntry>& entries) {
    std::vector<std::string> paths;
    for (const IsoEntry& e : entries) paths.push_back(e.path + (e.directory ? "/" : ""));
    return paths;
}

// Reads the entry's bytes through the disc, one user-data sector at a time, and cuts the last one
// to the recorded size: 5000 bytes take 2048, 2048 and 904. A failed read returns an empty buffer,
// which can't equal the non-empty files compared here.
Bytes read_extent(Disc& disc, const IsoEntry& e) {
    Bytes out;
    std::array<uint8_t, kUserDataBytes> sector{};
    for (uint32_t off = 0; off < e.size; off += kUserDataBytes) {
        if (!disc.read_user_data(e.lba + off / kUserDataBytes, sector)) return {};
        out.insert(out.end(), sector.begin(), sector.begin() + std::min<uint32_t>(e.size - off, kUserDataBytes));
    }
    return out;
}

// One way an image can number its sectors. The listing has to turn recorded sector numbers into
// disc LBAs, and the gap between first_sector and track_lba is the correction it must find.
struct Placement {
    const char* name;
    uint32_t first_sector;  // where the writer counts sectors from
    uint32_t track_lba;
    uint32_t sector_size;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the struct's bytes.
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

class WrittenFileSystem : public ::testing::TestWithParam<Placement> {};

TEST_P(WrittenFileSystem, ListsEveryFileWhereItLies) {
    // The images come from an external program, so a machine without it skips these cases instead
    // of failing them.
    if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
    const Placement& p = GetParam();
    fixture::TempDir dir;
    const std::map<std::string, Bytes> files = {
        {"1ST_READ.BIN", pattern(5000, 1)},
        {"DATA/FILE.BIN", pattern(12000, 2)},
        {"DATA/SUB/DEEP.BIN", pattern(100, 3)},
    };
    for (const auto& [name, bytes] : files) fixture::write_file(dir / "tree" / name, bytes);
    const Bytes iso = fixture::make_iso(dir / "tree", fixture::ip_bin("1ST_READ.BIN"), p.first_sector, dir.path());
    // The writer's image has 2048-byte sectors. A placement with 2352-byte sectors needs it
    // wrapped into raw sectors first, and the track's LBA goes along for that.
    fixture::write_file(dir / "track.bin", p.sector_size == 2048 ? iso : fixture::to_raw_track(iso, p.track_lba));
    // A sheet with a single data track (type 4) at file offset 0, for example "1 45000 4 2352
    // track.bin 0" after the track count.
    fixture::write_text(dir / "disc.gdi", "1\n1 " + std::to_string(p.track_lba) + " 4 " +
                                              std::to_string(p.sector_size) + " track.bin 0\n");
    std::string error;
    auto disc = open_disc((dir / "disc.gdi").string(), error);
    ASSERT_NE(disc, nullptr) << error;

    std::vector<IsoEntry> entries;
    ASSERT_TRUE(list_iso9660(*disc, entries, &error)) << error;
    // The order is part of the check: a directory comes right before its own contents, and
    // subdirectories are walked where they are met.
    EXPECT_EQ(paths_of(entries), (std::vector<std::string>{"1ST_READ.BIN", "DATA/", "DATA/FILE.BIN", "DATA/SUB/",
                                                           "DATA/SUB/DEEP.BIN"}));
    for (const IsoEntry& e : entries) {
        // Catches recorded numbers passed on unconverted: with CountsFromTheTrack a record says
        // sector n, but the file lies at 45000 + n.
        EXPECT_GE(e.lba, p.track_lba) << e.path;
        if (e.directory) continue;
        EXPECT_EQ(read_extent(*disc, e), files.at(e.path)) << e.path;
        // The record that describes the entry is where the listing says.
        std::array<uint8_t, kUserDataBytes> sector{};
        ASSERT_TRUE(disc->read_user_data(e.record_lba, sector));
        // For an entry in the root, rfind gives npos, and npos + 1 wraps to 0, so the whole path
        // is the name.
        const std::string name = e.path.substr(e.path.rfind('/') + 1);
        // A directory record holds its identifier from byte 33. Only the listed name's length is
        // compared, so a version suffix such as ";1" after it doesn't matter.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sector[e.record_offset + 33]), name.size()), name);
    }
}

// The four cases need different corrections from recorded number to LBA: 0, +45000, and -150
// twice. In the third, sector s of the file system is recorded as 45150 + s and lies at 45000 + s;
// the fourth does the same from LBA 0.
INSTANTIATE_TEST_SUITE_P(
    Iso9660, WrittenFileSystem,
    ::testing::Values(Placement{"CountsFromTheImage", 0, 0, 2048},
                      Placement{"CountsFromTheTrack", 0, 45000, 2048},
                      Placement{"RecordsFrameAddresses", 45150, 45000, 2352},
                      Placement{"RecordsFrameAddressesOnACdTrack", 150, 0, 2352}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// A CD-layout disc of 2048-byte sectors whose file system counts from LBA 0:
// volume descriptor at 16, root directory at 20.
struct Damage {
    const char* name;
    // Changes the disc made by cd_with_root before it is listed; it has to supply sector 20 itself
    // if the root is to be read.
    std::function<void(MemoryDisc&)> build;
    bool lists;
    std::string error;
    // Compared on failure too: the entries found before the error stay in the list.
    std::vector<std::string> paths;
};

// The track ends at LBA 299, which the range cases depend on. LONG starts at 290 and needs 11
// sectors for 10 * 2048 + 1 bytes, so it would reach LBA 300, one too far. GAP at 200 is inside
// the track but has no stored sector, so it gets past the range check and fails on the read.
MemoryDisc cd_with_root(uint32_t root_size = 2048) {
    MemoryDisc disc;
    disc.tracks = {{1, 0, 300, 2048, true}};
    disc.disc_type = kDiscTypeCd;
    disc.sectors[16] = fixture::volume_descriptor(20, root_size);
    return disc;
}

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedFileSystem : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFileSystem, ListsOrFailsWithItsReason) {
    const Damage& d = GetParam();
    MemoryDisc disc = cd_with_root();
    d.build(disc);
    std::vector<IsoEntry> entries;
    std::string error;
    std::string log;
    // These are EXPECTs, so a wrong result still shows the error text and the paths that came with
    // it.
    EXPECT_EQ(list_iso9660(disc, entries, &error, &log), d.lists);
    EXPECT_EQ(error, d.error);
    EXPECT_EQ(paths_of(entries), d.paths);
}

// A root directory sector holding `entries` after its "." and "..".
Bytes root_with(const std::vector<DirEntry>& entries) {
    // Both own and parent sector are 20, since the root is its own parent. The "." and ".."
    // records take 34 bytes each, so the first entry starts at offset 68, the base of the offsets
    // used in the cases below.
    return fixture::directory_sector(20, 20, entries);
}

const Damage kDamages[] = {
    {"Loops",
     [](MemoryDisc& d) {
         d.sectors[20] = root_with({{"A", 21, 2048, true}});
         // Sector 21 leads back to the root and to itself. Both names are listed, but neither
         // directory is walked again, or the listing would never end.
         d.sectors[21] = fixture::directory_sector(21, 20, {{"ROOT", 20, 2048, true}, {"SELF", 21, 2048, true}});
     },
     true,
     "",
     {"A/", "A/ROOT/", "A/SELF/"}},
    {"SharedDirectoriesAreWalkedOnce",
     [](MemoryDisc& d) {
         // Each level names the next twice: listed once each, not 2^16 times.
         d.sectors[20] = root_with({{"L", 21, 2048, true}, {"M", 21, 2048, true}});
         // Levels 1 to 15 fill sectors 21 to 35, the last one naming sector 36. The deepest
         // directory is thus at level 16, just inside the depth limit, so that limit can't end the
         // walk here.
         for (uint32_t level = 1; level < 16; ++level) {
             d.sectors[20 + level] = fixture::directory_sector(
                 20 + level, 19 + level, {{"L", 21 + level, 2048, true}, {"M", 21 + level, 2048, true}});
         }
         d.sectors[36] = fixture::directory_sector(36, 35, {});
     },
     true,
     "",
     [] {
         // Depth first: the walk goes down L before it lists M.
         std::vector<std::string> walk;
         // Builds the expected 32 paths: two names on each of 16 levels. It goes down only through
         // L, because the sector M names has been walked by then.
         std::function<void(int, std::string)> visit = [&](int level, std::string at) {
             if (level == 16) return;
             walk.push_back(at + "L/");
             visit(level + 1, at + "L/");
             walk.push_back(at + "M/");
         };
         visit(0, "");
         return walk;
     }()},
    {"DeeperThanSixteenLevels",
     [](MemoryDisc& d) {
         d.sectors[20] = root_with({{"D", 21, 2048, true}});
         // The record in sector 36 names the directory at level 17. It is listed, and then the
         // walk into it is refused, which is why 17 paths are expected and sector 37 is not
         // needed.
         for (uint32_t level = 1; level <= 17; ++level) {
             d.sectors[20 + level] = fixture::directory_sector(20 + level, 19 + level, {{"D", 21 + level, 2048, true}});
         }
     },
     false,
     "directory D/D/D/D/D/D/D/D/D/D/D/D/D/D/D/D/D lies deeper than 16 levels",
     [] {
         std::vector<std::string> paths;
         std::string path;
         for (int level = 0; level < 17; ++level) paths.push_back((path += "D/"));
         return paths;
     }()},
    {"IdentifierPastItsRecord",
     [](MemoryDisc& d) {
         d.sectors[20] = root_with({{"OK.BIN", 30, 10, false}, {"LONGNAME.BIN", 31, 10, false}});
         // OK.BIN takes 33 + 6 bytes, padded to 40, so the second record starts at 68 + 40 = 108.
         // Its 12-character name needs 45 bytes, more than the 40 claimed here.
         d.sectors[20][108] = 40;  // the second record's length, shorter than its name needs
     },
     false,
     "damaged directory record at LBA 20 offset 108",
     {"OK.BIN"}},
    {"IdentifierPastTheSector",
     [](MemoryDisc& d) {
         Bytes s = root_with({});
         size_t pos = 68;
         for (int i = 0; i < 7; ++i) {
             fixture::put_record(s, pos, 30, 10, false, "A");
             // Stretches the short record to 254 bytes so that few are needed to get near the
             // sector's end: 68 + 7 * 254 = 1846.
             s[pos] = 254;
             pos += 254;
         }
         // At 1846 a record whose 210-byte name would end at 2089.
         s[pos] = 254;
         // Byte 32 is the identifier's length. 33 + 210 = 243 fits the record's claimed 254 bytes,
         // so a check against the record length alone would accept this name and read past the
         // sector.
         s[pos + 32] = 210;
         std::fill(s.begin() + static_cast<ptrdiff_t>(pos) + 33, s.end(), 'X');
         d.sectors[20] = s;
     },
     false,
     "damaged directory record at LBA 20 offset 1846",
     {"A", "A", "A", "A", "A", "A", "A"}},
    {"NameWithAPathSeparatorIsLeftOut",
     [](MemoryDisc& d) { d.sectors[20] = root_with({{"../X.BIN;1", 30, 10, false}, {"B.BIN", 31, 10, false}}); },
     true,
     "",
     {"B.BIN"}},
    {"NameThatClimbsUpIsLeftOut",
     [](MemoryDisc& d) { d.sectors[20] = root_with({{"..;1", 21, 2048, true}, {"B.BIN", 31, 10, false}}); },
     true,
     "",
     {"B.BIN"}},
    {"ZeroLengthEndsTheSector",
     [](MemoryDisc& d) {
         // Makes the root two sectors long. The zero length byte at 108, right after A.BIN;1, ends
         // only the first sector; the listing goes on with the second and never sees the record at
         // 200.
         d.sectors[16] = fixture::volume_descriptor(20, 4096);
         Bytes s = root_with({{"A.BIN;1", 30, 10, false}});
         fixture::put_record(s, 200, 30, 10, false, "HIDDEN.BIN");  // after the zero length byte
         d.sectors[20] = s;
         Bytes next(kUserDataBytes, 0);
         fixture::put_record(next, 0, 31, 10, false, "NEXT.BIN");
         d.sectors[21] = next;
     },
     true,
     "",
     {"A.BIN", "NEXT.BIN"}},
    {"RecordAt2016IsNotRead",
     [](MemoryDisc& d) {
         Bytes s = root_with({});
         size_t pos = 68;
         for (int i = 0; i < 8; ++i) {
             fixture::put_record(s, pos, 30, 10, false, "F" + std::to_string(i));
             // Seven records of 244 bytes and one of 240 lead from offset 68 to exactly 2016.
             s[pos] = i < 7 ? 244 : 240;
             pos += s[pos];
         }
         // The listing still succeeds, so these leftover bytes count as the end of the sector and
         // not as a damaged record.
         s[pos] = 34;  // a record at 2016 would not even hold its name
         d.sectors[20] = s;
     },
     true,
     "",
     {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7"}},
    {"DirectoryOutsideTheDisc",
     [](MemoryDisc& d) { d.sectors[20] = root_with({{"FAR", 5000, 2048, true}}); },
     false,
     "directory FAR at LBA 5000 runs past the end of its track",
     {"FAR/"}},
    {"DirectoryRunningPastItsTrack",
     [](MemoryDisc& d) { d.sectors[20] = root_with({{"LONG", 290, 10 * 2048 + 1, true}}); },
     false,
     "directory LONG at LBA 290 runs past the end of its track",
     {"LONG/"}},
    {"UnreadableSectorInsideTheTrack",
     [](MemoryDisc& d) { d.sectors[20] = root_with({{"GAP", 200, 2048, true}}); },
     false,
     "cannot read directory sector at LBA 200",
     {"GAP/"}},
    {"DirectoryEndsAtItsFirstSectorWithoutRecords",
     [](MemoryDisc& d) {
         // Recorded as 4 GB long; the sector after its first holds no record.
         d.sectors[20] = root_with({{"BIG", 21, 0xFFFFF800, true}, {"B.BIN", 31, 10, false}});
         // 0xFFFFF800 bytes are 2,097,151 sectors. The track must be long enough to hold them, or
         // the directory would be refused for running past its end before any sector was read.
         d.tracks[0].sector_count = 0x7FFFFFFF;
         d.sectors[21] = fixture::directory_sector(21, 20, {{"IN.BIN", 30, 10, false}});
         // Unlike a zero length byte after some records, a sector that starts with one ends the
         // whole directory. The valid record in sector 23 would show up as NOT.BIN if the walk
         // went on.
         d.sectors[22] = Bytes(kUserDataBytes, 0);
         Bytes later(kUserDataBytes, 0);
         fixture::put_record(later, 0, 31, 10, false, "NOT.BIN");
         d.sectors[23] = later;
     },
     true,
     "",
     {"BIG/", "BIG/IN.BIN", "B.BIN"}},
    {"NoVolumeDescriptor",
     [](MemoryDisc& d) { d.sectors[16][1] = 'X'; },
     false,
     "no ISO9660 volume descriptor",
     {}},
    {"DescriptorOfAnyType",
     [](MemoryDisc& d) {
         // The type byte alone doesn't rule a descriptor out; NoVolumeDescriptor, by contrast,
         // breaks the identifier that starts at byte 1.
         d.sectors[16][0] = 0xFF;
         d.sectors[20] = root_with({{"A.BIN;1", 30, 10, false}});
     },
     true,
     "",
     {"A.BIN"}},
    {"RootNotFound",
     [](MemoryDisc& d) { d.sectors[20] = fixture::directory_sector(99, 20, {}); },
     false,
     "ISO9660 root directory not found",
     {}},
    {"NoDataTrack",
     [](MemoryDisc& d) { d.tracks[0].data = false; },
     false,
     "no data track",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Iso9660, DamagedFileSystem, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A name that cannot stand as a path component costs its record, not the
// listing; the log line shows the name with control bytes escaped.
TEST(Iso9660Names, UnusableNamesAreSkippedWithOneLogLineEach) {
    struct Case {
        std::string recorded;
        std::string shown;
    };
    // The name with control bytes is built with an explicit length of 7, because a plain C string
    // would end at its NUL.
    const Case cases[] = {
        {"..;1", "..;1"},
        {"A/B.BIN;1", "A/B.BIN;1"},
        {"A\\B.BIN", "A\\B.BIN"},
        {";1", ";1"},
        {std::string("X\0\n.BIN", 7), "X\\x00\\x0a.BIN"},
    };
    for (const Case& c : cases) {
        MemoryDisc disc = cd_with_root();
        // The unusable record is a directory at sector 21, which is not stored. The listing can
        // succeed only if it skips the directory's contents as well as its name. KEPT.BIN shows
        // that later records are still read.
        disc.sectors[20] = root_with({{c.recorded, 21, 2048, true}, {"KEPT.BIN;1", 31, 10, false}});
        std::vector<IsoEntry> entries;
        std::string error;
        std::string log;
        EXPECT_TRUE(list_iso9660(disc, entries, &error, &log)) << error;
        EXPECT_EQ(paths_of(entries), std::vector<std::string>{"KEPT.BIN"});
        EXPECT_EQ(log, "disc: skipped directory record at LBA 20 offset 68: unusable name \"" + c.shown + "\"\n");
    }
}

// A damaged directory of many unusable records names the first hundred and
// counts the rest in one line, so the log stays small whatever the disc.
TEST(Iso9660Names, ManyUnusableNamesAreNamedUpToAHundred) {
    MemoryDisc disc = cd_with_root(4 * 2048);
    for (uint32_t sector = 20; sector < 24; ++sector) {
        std::vector<DirEntry> entries;
        // 40 records of at most 38 bytes fit after offset 68. Four such sectors give 160 unusable
        // names, well over the hundred that are logged.
        for (int i = 0; i < 40; ++i) entries.push_back({"..;" + std::to_string(i), 30, 10, false});
        disc.sectors[sector] = root_with(entries);
    }
    std::vector<IsoEntry> entries;
    std::string error;
    std::string log;
    EXPECT_TRUE(list_iso9660(disc, entries, &error, &log)) << error;
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    // A hundred named records and one closing line for the other 60.
    EXPECT_EQ(lines, 101u);
    EXPECT_NE(log.find("disc: further unusable records are not listed\n"), std::string::npos);
}

// Every sector of a huge track holds a directory record: the listing stops
// at its sector budget instead of reading for minutes.
TEST(Iso9660Budget, EndlessDirectoryFailsAfterTheBudget) {
    class RecordsEverywhere final : public Disc {
    public:
        RecordsEverywhere() {
            // The track is long enough for BIG's recorded size, so the range check can't stop the
            // listing before the budget does.
            tracks = {{1, 0, 0x7FFFFFFF, 2048, true}};
            disc_type = kDiscTypeCd;
            descriptor = fixture::volume_descriptor(20, 2048);
            root = fixture::directory_sector(20, 20, {{"BIG", 21, 0xFFFFF800, true}});
            fixture::put_record(filler, 0, 30, 10, false, "F.BIN");
        }
        bool read_sector(uint32_t lba, RawSector out) override {
            const Bytes& s = lba == 16 ? descriptor : lba == 20 ? root : filler;
            std::copy(s.begin(), s.end(), out.begin());
            return true;
        }
        Bytes descriptor;
        Bytes root;
        Bytes filler = Bytes(kUserDataBytes, 0);
    } disc;
    std::vector<IsoEntry> entries;
    std::string error;
    EXPECT_FALSE(list_iso9660(disc, entries, &error));
    EXPECT_EQ(error, "the directories take more than 65536 sectors; the file system is damaged");
    // The root uses one sector of the 65536, leaving 65535 for BIG. The 65536 entries and their
    // short paths stay below the entry and path-text limits, so only the sector budget can end
    // this listing.
    EXPECT_EQ(entries.size(), 1u + 65'535);  // BIG, then one file from each of its sectors
}

// A 2 KB disc: every sector but the volume descriptor reads as one directory
// sector, whose records name huge directories. Whatever the records name, the
// listing must stop at its entry or path-text budget long before its sector
// budget, holding no more than that budget.
TEST(Iso9660Budget, RepeatedDirectorySectorFailsOnTheListingsSize) {
    class OneSectorDisc final : public Disc {
    public:
        explicit OneSectorDisc(const std::vector<DirEntry>& entries)
            : directory(fixture::directory_sector(20, 20, entries)) {
            tracks = {{1, 0, 0x7FFFFFFF, 2048, true}};
            disc_type = kDiscTypeCd;
        }
        bool read_sector(uint32_t lba, RawSector out) override {
            ++reads;
            // BIG directories need no storage: whichever sector a record names, the walk gets the
            // same records again.
            const Bytes& s = lba == 16 ? descriptor : directory;
            std::copy(s.begin(), s.end(), out.begin());
            return true;
        }
        Bytes descriptor = fixture::volume_descriptor(20, 2048);
        Bytes directory;
        uint64_t reads = 0;
    };
    struct Case {
        const char* name;
        std::vector<DirEntry> entries;
        std::string error;
        // Upper bound on sector reads, worked out from what each sector adds, with some slack for
        // the descriptor, the root and the way down. It is far below the 65536-sector budget, so
        // passing it shows that a size limit stopped the listing.
        uint64_t max_reads;
    };
    std::vector<DirEntry> same_sector;  // 57 records naming sector 21
    // Only the first D is walked, as all name sector 21. Each sector read then adds 57 entries, so
    // 100000 are reached after about 1755 sectors; the bound allows 1795.
    for (int i = 0; i < 57; ++i) same_sector.push_back({"D", 21, 0xFFFFF800, true});
    std::vector<DirEntry> nesting;  // 16 long names naming sectors 21..36: paths 16 levels deep
    // Each directory's walk goes down through the first name not walked yet: A, then B inside it,
    // and so on to the 16th level. There every name has been walked, so each further sector just
    // adds 16 paths of 17 * 89 - 1 = 1512 bytes. 16 MB are full after about 694 sectors; the bound
    // allows 776.
    for (uint32_t i = 0; i < 16; ++i) nesting.push_back({std::string(88, char('A' + i)), 21 + i, 0xFFFFF800, true});
    const Case cases[] = {
        {"SameSectorManyTimes", same_sector,
         "the listing holds more than 100000 entries; the file system is damaged", 100'000 / 56 + 10},
        {"DeepLongPaths", nesting, "the paths take more than 16 MB; the file system is damaged",
         (16u << 20) / (16 * 89) / 16 + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneSectorDisc disc(c.entries);
        std::vector<IsoEntry> entries;
        std::string error;
        EXPECT_FALSE(list_iso9660(disc, entries, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_LE(disc.reads, c.max_reads);
        size_t path_bytes = 0;
        for (const IsoEntry& e : entries) path_bytes += e.path.size();
        // The limits hold for what is left in the list after the failure, so the caller never gets
        // more than the budget.
        EXPECT_LE(entries.size(), 100'000u);
        EXPECT_LE(path_bytes, size_t{16} << 20);
    }
}

}  // namespace
}  // namespace korvo::gdrom
