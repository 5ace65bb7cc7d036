// CHD images: the track layout from metadata, and CHDs made by chdman from
// GDI and CUE images, which must read exactly like the images they came from.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "disc_fixture.h"
#include "engine/gdrom/chd_layout.h"
#include "engine/gdrom/disc.h"
#include "engine/gdrom/iso9660.h"

namespace korvo::gdrom {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::pattern;
using fixture::TempDir;

// number, start LBA, sector count, sector size, data, CHD frame
using TrackRow = std::array<uint32_t, 6>;

// One case of the layout test: metadata holds the entries in the order given to the parser, and a
// non-empty error means that parsing or layout must fail with exactly that text.
struct Layout {
    const char* name;
    std::vector<std::string> metadata;
    std::vector<TrackRow> tracks;  // empty when the layout fails
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

class ChdLayout : public ::testing::TestWithParam<Layout> {};

// Parses each metadata text, lays out the tracks and compares them as plain rows. The "ok &&"
// chain stops at the first failure, so a later step cannot replace its error text.
TEST_P(ChdLayout, TracksFromMetadata) {
    const Layout& l = GetParam();
    std::vector<ChdTrackMeta> entries;
    std::string error;
    bool ok = true;
    for (const std::string& text : l.metadata) {
        ChdTrackMeta meta;
        ok = ok && parse_chd_track_meta(text, meta, error);
        // After a failed parse this still adds an entry, but it is never used, because the layout
        // is skipped once ok is false.
        entries.push_back(meta);
    }
    std::vector<ChdTrack> tracks;
    ok = ok && lay_out_chd_tracks(entries, tracks, error);
    EXPECT_EQ(ok, l.error.empty());
    EXPECT_EQ(error, l.error);
    std::vector<TrackRow> rows;
    for (const ChdTrack& t : tracks) {
        // The order of the fields must match TrackRow, as the rows are compared as bare numbers.
        rows.push_back({t.track.number, t.track.start_lba, t.track.sector_count, t.track.sector_size,
                        t.track.data ? 1u : 0u, t.chd_frame});
    }
    if (ok) {
        EXPECT_EQ(rows, l.tracks);
    }
}

// LBAs and CHD frames advance separately. A pregap of 150 after 1000 frames puts track 2 at LBA
// 1150; its data is at frame 1000 when the pregap is not stored. With PGTYPE:VAUDIO the pregap is
// among the 2000 frames, leaving 1850 from frame 1150. In the padding case, 1001 frames take up
// 1004 in the CHD, so track 2 has LBA 1001 but frame 1004, and PAD:4 cuts its 500 sectors to 496.
// With repeated keys the last one wins, and "2abc" counts as 2, so 12 frames become 10.
const Layout kLayouts[] = {
    {"PregapNotStored",
     {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:1000",
      "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:2000 PREGAP:150 PGTYPE:AUDIO PGSUB:NONE POSTGAP:0"},
     {{1, 0, 1000, 2352, 1, 0}, {2, 1150, 2000, 2352, 0, 1000}},
     ""},
    {"StoredPregapPrecedesTheTrack",
     {"TRACK:1 TYPE:MODE1_RAW FRAMES:1000", "TRACK:2 TYPE:AUDIO FRAMES:2000 PREGAP:150 PGTYPE:VAUDIO"},
     {{1, 0, 1000, 2352, 1, 0}, {2, 1150, 1850, 2352, 0, 1150}},
     ""},
    {"FramesPadToGroupsOfFourAndPadIsNotServed",
     {"TRACK:1 TYPE:MODE1 FRAMES:1001", "TRACK:2 TYPE:MODE1 FRAMES:500 PAD:4",
      "TRACK:3 TYPE:MODE1 FRAMES:10 POSTGAP:5", "TRACK:4 TYPE:MODE1 FRAMES:10"},
     {{1, 0, 1001, 2048, 1, 0},
      {2, 1001, 496, 2048, 1, 1004},
      {3, 1501, 10, 2048, 1, 1504},
      {4, 1516, 10, 2048, 1, 1516}},
     ""},
    {"SortedByTrackWhateverTheOrder",
     {"TRACK:2 TYPE:MODE2_RAW FRAMES:8", "TRACK:0 TYPE:AUDIO FRAMES:8", "TYPE:AUDIO FRAMES:8",
      "TRACK:1 TYPE:MODE2 FRAMES:4"},
     {{1, 0, 4, 2336, 1, 0}, {2, 4, 8, 2352, 1, 4}},
     ""},
    {"EveryTypeHasItsSectorSize",
     {"TRACK:1 TYPE:MODE1 FRAMES:4", "TRACK:2 TYPE:MODE1_RAW FRAMES:4", "TRACK:3 TYPE:MODE2 FRAMES:4",
      "TRACK:4 TYPE:MODE2_FORM1 FRAMES:4", "TRACK:5 TYPE:MODE2_FORM_MIX FRAMES:4", "TRACK:6 TYPE:MODE2_RAW FRAMES:4",
      "TRACK:7 TYPE:AUDIO FRAMES:4"},
     {{1, 0, 4, 2048, 1, 0},
      {2, 4, 4, 2352, 1, 4},
      {3, 8, 4, 2336, 1, 8},
      {4, 12, 4, 2048, 1, 12},
      {5, 16, 4, 2336, 1, 16},
      {6, 20, 4, 2352, 1, 20},
      {7, 24, 4, 2352, 0, 24}},
     ""},
    {"LooseWordsAndRepeatedKeys",
     {"junk TRACK:9 TRACK:1 TYPE:AUDIO FRAMES:+12 PAD:2abc PGSUB:RW OTHER:x"},
     {{1, 0, 10, 2352, 0, 0}},
     ""},
    {"OnlyTrackZero", {"TRACK:0 TYPE:MODE1 FRAMES:4", "TYPE:MODE1 FRAMES:4"}, {}, "CHD has no CD track metadata"},
    {"UnknownType", {"TRACK:1 TYPE:MODE2_FORM2 FRAMES:4"}, {}, "CHD track 1: unsupported type MODE2_FORM2"},
    {"NumberWithoutDigits", {"TRACK:1 TYPE:MODE1 FRAMES:many"}, {}, "CHD track metadata has a bad number: FRAMES:many"},
    {"NumberPast32Bits", {"TRACK:4294967296 TYPE:MODE1"}, {}, "CHD track metadata has a bad number: TRACK:4294967296"},
    {"NegativeNumber", {"TRACK:1 TYPE:MODE1 PAD:-1"}, {}, "CHD track metadata has a bad number: PAD:-1"},
    {"PastTheLastLba",
     {"TRACK:1 TYPE:MODE1 FRAMES:4294967295", "TRACK:2 TYPE:MODE1 FRAMES:4"},
     {},
     "CHD track 2 lies past the last LBA"},
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Chd, ChdLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Every sector of every track reads the same through both discs.
void expect_same_disc(Disc& expected, Disc& actual) {
    // Fatal, because the loop below indexes both track lists by the same i. An ASSERT here ends
    // only this function, and the calling test goes on.
    ASSERT_EQ(expected.tracks.size(), actual.tracks.size());
    EXPECT_EQ(expected.disc_type, actual.disc_type);
    std::array<uint8_t, kRawSectorBytes> a{};
    std::array<uint8_t, kRawSectorBytes> b{};
    for (size_t i = 0; i < expected.tracks.size(); ++i) {
        const Track& e = expected.tracks[i];
        const Track& t = actual.tracks[i];
        EXPECT_EQ(t.number, e.number);
        EXPECT_EQ(t.start_lba, e.start_lba) << "track " << e.number;
        EXPECT_EQ(t.sector_count, e.sector_count) << "track " << e.number;
        EXPECT_EQ(t.sector_size, e.sector_size) << "track " << e.number;
        EXPECT_EQ(t.data, e.data) << "track " << e.number;
        // Walks the expected track's range, so sectors are read from the actual disc even where
        // its own start or count differs; such a mismatch then fails at the read.
        for (uint32_t lba = e.start_lba; lba < e.start_lba + e.sector_count; ++lba) {
            ASSERT_TRUE(expected.read_sector(lba, a)) << lba;
            ASSERT_TRUE(actual.read_sector(lba, b)) << lba;
            // Only the track's own sector size is compared, since a 2048-byte sector need not fill
            // the raw-sized buffers, which are shared by all tracks.
            ASSERT_TRUE(std::equal(a.begin(), a.begin() + e.sector_size, b.begin())) << "LBA " << lba;
        }
    }
}

// An ASSERT cannot be used in a function that returns a value, so a failure is only recorded here
// and null is returned. Callers must test the pointer before using it.
std::unique_ptr<Disc> open_ok(const fs::path& path) {
    std::string error;
    auto disc = open_disc(path.string(), error);
    EXPECT_NE(disc, nullptr) << path << ": " << error;
    return disc;
}

TEST(ChdImage, GdRomChdReadsLikeItsGdiAndCue) {
    if (!fixture::have_iso_tool() || !fixture::have_chdman()) GTEST_SKIP() << "ISO9660 writer or chdman not found";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    ASSERT_TRUE(fixture::make_chd(image.gdi, dir / "disc.chd"));
    auto gdi = open_ok(image.gdi);
    auto cue = open_ok(image.cue);
    auto chd = open_ok(dir / "disc.chd");
    ASSERT_TRUE(gdi && cue && chd);
    EXPECT_EQ(chd->disc_type, kDiscTypeGdRom);
    // The CUE is compared with the GDI first, so the CHD, made from the GDI alone, is then shown
    // to match both.
    expect_same_disc(*gdi, *cue);
    expect_same_disc(*gdi, *chd);

    std::vector<uint8_t> boot;
    std::string name;
    // Goes beyond the sector comparison: the boot file is found and read through the CHD, then
    // compared with the bytes that went into the image.
    ASSERT_TRUE(chd->read_boot_file("", boot, &name));
    EXPECT_EQ(name, "1ST_READ.BIN");
    EXPECT_EQ(boot, image.files.at("1ST_READ.BIN"));
}

// Four tracks with sector sizes of 2352, 2352, 2336 and 2048 bytes share one CHD, so the reader
// has to handle the change from one to the next.
TEST(ChdImage, CdChdWithAStoredPregapReadsLikeItsCue) {
    if (!fixture::have_chdman()) GTEST_SKIP() << "chdman not found";
    TempDir dir;
    Bytes data;
    for (uint32_t lba = 0; lba < 300; ++lba) {
        // Each sector's content depends on its LBA, so a read that lands one sector off is caught.
        Bytes raw = fixture::mode1_raw_sector(lba, pattern(kUserDataBytes, lba));
        data.insert(data.end(), raw.begin(), raw.end());
    }
    fixture::write_file(dir / "data.bin", data);
    // These 350 sectors include the pregap: INDEX 01 at 00:02:00 is 2 x 75 = 150 frames in,
    // leaving 200 sectors of track 2. As 350 is not a multiple of four, the CHD also pads before
    // track 3.
    fixture::write_file(dir / "audio.bin", pattern(350 * 2352, 1));
    fixture::write_file(dir / "form.bin", pattern(100 * 2336, 2));
    fixture::write_file(dir / "cooked.iso", pattern(60 * 2048, 3));
    fixture::write_text(dir / "disc.cue",
                        "FILE \"data.bin\" BINARY\n"
                        "  TRACK 01 MODE1/2352\n"
                        "    INDEX 01 00:00:00\n"
                        "FILE \"audio.bin\" BINARY\n"
                        "  TRACK 02 AUDIO\n"
                        "    INDEX 00 00:00:00\n"
                        "    INDEX 01 00:02:00\n"
                        "FILE \"form.bin\" BINARY\n"
                        "  TRACK 03 MODE2/2336\n"
                        "    INDEX 01 00:00:00\n"
                        "FILE \"cooked.iso\" BINARY\n"
                        "  TRACK 04 MODE1/2048\n"
                        "    INDEX 01 00:00:00\n");
    ASSERT_TRUE(fixture::make_chd(dir / "disc.cue", dir / "disc.chd"));
    auto cue = open_ok(dir / "disc.cue");
    auto chd = open_ok(dir / "disc.chd");
    ASSERT_TRUE(cue && chd);
    EXPECT_EQ(chd->disc_type, kDiscTypeCd);
    // Track 1 takes LBAs 0 to 299 and the stored pregap 300 to 449.
    EXPECT_EQ(chd->tracks[1].start_lba, 450u);
    expect_same_disc(*cue, *chd);
}

// Covers two real CHDs that hold no CD, a missing file and a file that is no CHD. In each case
// open_disc must return null with a message.
TEST(ChdImage, FilesThatAreNoCdChdAreRefused) {
    if (!fixture::have_chdman()) GTEST_SKIP() << "chdman not found";
    TempDir dir;
    // A CD frame takes 2448 bytes in a CHD: 2352 of sector and 96 of subcode. The hunks of 2048
    // bytes made below cannot hold one, while those of 4896 hold exactly two, so plain.chd gets as
    // far as the metadata check.
    fixture::write_file(dir / "raw.bin", pattern(20 * 2448, 1));
    fixture::write_file(dir / "noise.chd", pattern(4096, 2));
    ASSERT_EQ(fixture::run({fixture::chdman_path(), "createraw", "-i", (dir / "raw.bin").string(), "-o",
                            (dir / "small.chd").string(), "-hs", "2048", "-us", "512", "-f"}),
              0);
    ASSERT_EQ(fixture::run({fixture::chdman_path(), "createraw", "-i", (dir / "raw.bin").string(), "-o",
                            (dir / "plain.chd").string(), "-hs", "4896", "-us", "2448", "-f"}),
              0);
    struct Case {
        const char* file;
        std::string error;
    };
    for (const Case& c : {Case{"small.chd", "CHD hunk smaller than one CD frame"},
                          Case{"plain.chd", "CHD has no CD track metadata"},
                          Case{"absent.chd", "chd_open: "}, Case{"noise.chd", "chd_open: "}}) {
        std::string error;
        EXPECT_EQ(open_disc((dir / c.file).string(), error), nullptr) << c.file;
        // Only the start is compared, because the text after "chd_open: " comes from the library.
        EXPECT_TRUE(error.starts_with(c.error)) << c.file << ": " << error;
        // For the chd_open cases this requires a reason after the prefix; the bare prefix would
        // fail.
        EXPECT_GT(error.size(), std::string("chd_open: ").size()) << c.file;
    }
}

// Big-endian fields of a version 5 header.
void put_be(Bytes& bytes, size_t at, uint64_t value, size_t width) {
    // The most significant byte goes first: with width 4, the value 2 is written as 00 00 00 02.
    // Bits above the width are dropped, and the caller must make sure that at + width lies inside
    // the buffer.
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines macros for its sanitizers, while Clang answers through __has_feature, so both ways
// of asking are needed.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Opens the image with the address space limited to what the process uses
// now and 512 MB more; exits 0 when the error begins with `expected`.
[[noreturn]] void open_with_little_memory(const fs::path& file, const std::string& expected) {
    long pages = 0;
    // The first number in statm is the whole address space of the process in pages, the same
    // quantity that RLIMIT_AS limits.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{512} << 20);
    const rlimit little{limit, limit};
    // The hard limit is lowered too, and an unprivileged process cannot raise it again, so this
    // function belongs in a child process only.
    setrlimit(RLIMIT_AS, &little);
    std::string error;
    const bool refused = open_disc(file.string(), error) == nullptr;
    std::fprintf(stderr, "%s\n", error.c_str());
    // Every outcome but the expected refusal ends with another status, including a crash or an
    // uncaught bad_alloc. _Exit skips destructors and exit handlers, which would otherwise run
    // under the low limit.
    std::_Exit(refused && error.starts_with(expected) ? 0 : 1);
}

// libchdr allocates the hunk buffers and the hunk map the header asks for
// while it opens the file; such a header is refused before it can, as are a
// hard-disk version, whose header libchdr reads by dividing by a field, and
// a codec named twice, whose state libchdr would free twice.
TEST(ChdImage, HeadersLibchdrCannotOpenSafelyAreRefusedFirst) {
    if (!fixture::have_iso_tool() || !fixture::have_chdman()) GTEST_SKIP() << "ISO9660 writer or chdman not found";
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    ASSERT_TRUE(fixture::make_chd(image.gdi, dir / "disc.chd"));
    const Bytes whole = fixture::read_file(dir / "disc.chd");
    // 124 bytes is the length of a version 5 header, so the field reads and patches below stay
    // inside the buffer.
    ASSERT_GT(whole.size(), 124u);
    constexpr size_t kLogicalBytes = 32, kHunkBytes = 56;
    uint64_t map = 0;  // the compressed map starts with its length
    // Bytes 40 to 47 hold the file offset of the hunk map, most significant byte first.
    for (size_t i = 40; i < 48; ++i) map = map << 8 | whole[i];
    ASSERT_LT(map + 4, whole.size());
    struct Case {
        const char* name;
        size_t field;
        uint64_t value;
        size_t width;
        const char* error;
    };
    uint64_t first_codec = 0;
    for (size_t i = 16; i < 20; ++i) first_codec = first_codec << 8 | whole[i];
    // The header has four codec fields of 4 bytes from offset 16, and zero marks an unused one.
    // Copying a zero to offset 28 would name no codec twice, and the case would test nothing.
    ASSERT_NE(first_codec, 0u);
    // Each row changes one field of an otherwise good header. The large sizes are well above the
    // 512 MB of spare memory: 2448 x 800,000 is about 1.96 GB, and 3 << 29 is 1.5 GB. That hunk
    // size is a whole number of frames, so only its size can be the reason for the refusal.
    for (const Case& c : {Case{"version 2, a hard disk's", 12, 2, 4, "CHD version 2 holds no CD"},
                          Case{"the first codec named again last", 28, first_codec, 4, "CHD names one codec twice"},
                          Case{"hunk of 1.9 GB", kHunkBytes, uint64_t{2448} * 800'000, 4, "CHD hunk too large"},
                          Case{"a terabyte of frames", kLogicalBytes, uint64_t{1} << 40, 8, "CHD too large for a disc"},
                          Case{"a map of 1.5 GB", static_cast<size_t>(map), uint64_t{3} << 29, 4,
                               "CHD hunk map runs past the end of the file"}}) {
        // Starts from the intact file each time, so the patches do not add up.
        Bytes bytes = whole;
        put_be(bytes, c.field, c.value, c.width);
        fixture::write_file(dir / "huge.chd", bytes);
        EXPECT_EXIT(open_with_little_memory(dir / "huge.chd", c.error), ::testing::ExitedWithCode(0), "") << c.name;
    }
}

// libchdr walks the metadata chain from its start for every entry it looks
// up; a chain it could not walk to an end is refused before it tries: one
// that comes back to itself, or a link past 2^63, where libchdr's seek
// fails and it reads on from wherever its file stood.
TEST(ChdImage, MetadataChainsWithoutAnEndAreRefused) {
    if (!fixture::have_iso_tool() || !fixture::have_chdman()) GTEST_SKIP() << "ISO9660 writer or chdman not found";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    ASSERT_TRUE(fixture::make_chd(image.gdi, dir / "disc.chd"));
    const Bytes whole = fixture::read_file(dir / "disc.chd");
    constexpr size_t kMetaOffset = 48;
    uint64_t first = 0;
    // The header's link to the first metadata entry, as an offset from the start of the file.
    for (size_t i = kMetaOffset; i < kMetaOffset + 8; ++i) first = first << 8 | whole[i];
    // An entry begins with 16 bytes, of which the last 8 are the link to the next entry. This
    // keeps the patch at first + 8 inside the file.
    ASSERT_LT(first + 16, whole.size());
    struct Case {
        const char* name;
        size_t field;  // an 8-byte link
        uint64_t value;
        const char* error;
    };
    // The first case points an entry's own link back at its start. The second patches the header's
    // link to a value that is negative as a signed 64-bit offset.
    for (const Case& c : {Case{"the first entry links to itself", static_cast<size_t>(first) + 8, first,
                               "CHD metadata has no end"},
                          Case{"the chain starts past 2^63", kMetaOffset, 0xF600000000000000,
                               "CHD metadata link outside the file"}}) {
        Bytes bytes = whole;
        put_be(bytes, c.field, c.value, 8);
        fixture::write_file(dir / "chain.chd", bytes);
        // Runs in a child because alarm's default action kills the process; the parent then sees a
        // signal instead of exit code 0.
        EXPECT_EXIT(
            {
                alarm(10);  // a walk that never ends fails the test instead of hanging it
                std::string error;
                const bool refused = open_disc((dir / "chain.chd").string(), error) == nullptr;
                std::_Exit(refused && error.starts_with(c.error) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// A hunk whose check value fails has already been written to the hunk
// buffer: the hunk read before it is read again, not served from the
// overwritten buffer.
TEST(ChdImage, AFailedHunkReadLeavesNoTraceInTheSectorsReadBefore) {
    if (!fixture::have_chdman()) GTEST_SKIP() << "chdman not found";
    TempDir dir;
    Bytes data;
    // The seed is lba + 1, so sector 1 holds the pattern of seed 2, which the last check uses.
    // Twenty frames are a multiple of four, so the last hunk holds sector 19 and not padding.
    for (uint32_t lba = 0; lba < 20; ++lba) {
        const Bytes sector = pattern(kUserDataBytes, lba + 1);
        data.insert(data.end(), sector.begin(), sector.end());
    }
    fixture::write_file(dir / "data.iso", data);
    fixture::write_text(dir / "disc.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // One frame a hunk, each compressed on its own.
    ASSERT_EQ(fixture::run({fixture::chdman_path(), "createcd", "-i", (dir / "disc.cue").string(), "-o",
                            (dir / "disc.chd").string(), "-c", "cdzl", "-hs", "2448", "-f"}),
              0);
    Bytes bytes = fixture::read_file(dir / "disc.chd");
    ASSERT_GT(bytes.size(), 124u);
    // The last hunk lies just before the hunk map, which ends the file.
    uint64_t map = 0;
    for (size_t i = 40; i < 48; ++i) map = map << 8 | bytes[i];
    // Keeps the unsigned map - 40 below from wrapping round.
    ASSERT_GT(map, 64u);
    ASSERT_LT(map, bytes.size());
    // Changes 32 bytes near the end of the last hunk's data and leaves the header and the map
    // alone, so the disc still opens and only sector 19 is damaged.
    for (uint64_t i = map - 40; i < map - 8; ++i) bytes[i] ^= 0x5A;
    fixture::write_file(dir / "damaged.chd", bytes);
    auto disc = open_ok(dir / "damaged.chd");
    ASSERT_TRUE(disc);

    std::array<uint8_t, kRawSectorBytes> first{}, again{}, scratch{};
    // The order matters: sector 1 fills the hunk buffer, the failed read of sector 19 overwrites
    // it, and the second read of sector 1 must notice that the buffer no longer holds its hunk.
    ASSERT_TRUE(disc->read_sector(1, first));
    EXPECT_FALSE(disc->read_sector(19, scratch));
    ASSERT_TRUE(disc->read_sector(1, again));
    EXPECT_EQ(first, again);
    // Two equal reads could both be wrong, so the first is also checked against the data that went
    // in.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + kUserDataBytes, pattern(kUserDataBytes, 2).begin()));
}

TEST(ChdImage, DamagedChdsFailCleanly) {
    if (!fixture::have_iso_tool() || !fixture::have_chdman()) GTEST_SKIP() << "ISO9660 writer or chdman not found";
    TempDir dir;
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    ASSERT_TRUE(fixture::make_chd(image.gdi, dir / "disc.chd"));
    const Bytes whole = fixture::read_file(dir / "disc.chd");
    std::vector<Bytes> damaged;
    // The cuts fall before the header, inside it, at a tenth and at half of the file, and one byte
    // before its end.
    for (size_t size : {size_t{0}, size_t{100}, whole.size() / 10, whole.size() / 2, whole.size() - 1}) {
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
    }
    Bytes flipped = whole;  // the compressed hunks scrambled, header and map intact
    // Starts well past the 124-byte header and changes every 97th byte of the first half of the
    // file.
    for (size_t i = 2000; i < whole.size() / 2; i += 97) flipped[i] ^= 0x5A;
    damaged.push_back(flipped);

    for (const Bytes& bytes : damaged) {
        fixture::write_file(dir / "damaged.chd", bytes);
        std::string error;
        auto disc = open_disc((dir / "damaged.chd").string(), error);
        // Damaged files may be refused or opened, and both are accepted; a refusal must say why.
        if (!disc) {
            EXPECT_FALSE(error.empty()) << bytes.size();
            continue;
        }
        // Whatever opens reads each sector or refuses it.
        std::array<uint8_t, kRawSectorBytes> raw{};
        for (const Track& t : disc->tracks) {
            // The result is ignored on purpose: a damaged sector may fail, but the read must
            // return without a crash.
            for (uint32_t lba = t.start_lba; lba < t.start_lba + t.sector_count; ++lba) disc->read_sector(lba, raw);
        }
        std::vector<IsoEntry> entries;
        // Directory data may now be garbage or unreadable, so the ISO9660 walk must also come to
        // an end on it; what it lists is not checked.
        list_iso9660(*disc, entries);
    }
}

}  // namespace
}  // namespace korvo::gdrom
