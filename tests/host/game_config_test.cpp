/*
 * Feeds TOML text to the game configuration reader and pins down the exact record or the exact
 * error message that comes back. Text takes one of two paths: through a file and load_game_config,
 * where the file's folder becomes the base for relative paths and content errors gain the file's
 * path as prefix, or straight into parse_game_config, where the caller passes that base and the
 * message stands bare. Inputs are largely built by appending lines to shared fragments, so the
 * table a fragment ends in decides where the appended keys land. Row tables are run in a loop with
 * a fresh record per row, and SCOPED_TRACE names the row that failed.
 */
#include "host/game_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace korvo::host {
namespace {

namespace fs = std::filesystem;

// Ends inside [game], so a line appended straight after it, such as "region = 1", is still a key
// of that table.
const std::string kGame = "[game]\nid = \"skimrace\"\ntitle = \"Skimrace\"\n";
// Leaves out link_address on purpose of the default: tests built on it see the link address follow
// the load address. Text appended directly after it would belong to [binary].
const std::string kBinary =
    "[binary]\npath = \"boot.bin\"\nload_address = 0x8C010000\nentry = 0x8C010000\n";
// The smallest text that is accepted. Further tables can be appended, but a root key such as "hle
// = 1" has to be put in front, since TOML gives every key after a header to that header's table.
const std::string kValid = kGame + kBinary;

// Each test gets its own folder, so parallel runs and builds do not collide.
class GameConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device entropy;
        // The test's name alone would repeat when two builds run the same test at once; the random
        // number keeps their folders apart, and the name tells whose folder it is if one is left
        // behind.
        dir_ = fs::temp_directory_path() /
               ("korvo-config-" + std::string(info->name()) + "-" + std::to_string(entropy()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail a test that has already passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes the text byte for byte and returns the full path under dir_. A second call with the
    // same name replaces the file.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement; the
        // reader that opens the path next finds the whole text.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Loads text through a file, as main does.
    bool load(const std::string& text, GameConfig& config, std::string& error) {
        return load_game_config(write("game.toml", text), config, error);
    }

    // Made in SetUp and removed with all it holds in TearDown. It is also the config_dir that
    // files loaded from it are expected to give.
    fs::path dir_;
};

// One refused text. The message is compared whole, so a change of wording in the reader has to be
// repeated here.
struct ErrorCase {
    const char* what;
    std::string text;
    std::string message;  // without the path prefix
};

// Rows with more than one fault also fix the order of the checks: a numeric id is reported
// although [binary] is missing too, so [game] is read first. A row for a late check must pass the
// earlier ones: the odd load address 0x8C010001 comes with link address 0x0C010001, which differs
// from it in the top bit alone, so the alias check passes and evenness is reached. Likewise an
// entry of 1.0 or true is taken as the number 1 and then refused as odd.
std::vector<ErrorCase> error_cases() {
    // The shared message tails begin with a blank because the key's full name is put in front of
    // them.
    const std::string u32 = " must be an unsigned 32-bit integer";
    // Has an entry but no load address, so that a row can append its own load_address, good or
    // bad, without defining the key twice, which TOML itself refuses.
    const std::string no_load = kGame + "[binary]\npath = \"b\"\nentry = 0\n";
    // Leaves a relocation table open; the rows supply its keys, and a second [[relocations]]
    // header in a row starts the next element.
    const std::string reloc = kValid + "[[relocations]]\n";
    const std::string map_message = " must be a table of \"0xADDRESS\" = \"name\"";
    return {
        {"empty file", "", "game.id is required"},
        {"game is not a table", "game = 5\n" + kBinary, "game.id is required"},
        {"no title", "[game]\nid = \"x\"\n" + kBinary, "game.title is required"},
        {"id not a string", "[game]\nid = 7\ntitle = \"t\"\n", "game.id must be a string"},
        {"title not a string", "[game]\nid = \"x\"\ntitle = 1.5\n", "game.title must be a string"},
        {"region not a string", kGame + "region = 1\n", "game.region must be a string"},
        {"product not a string", kGame + "product = true\n", "game.product must be a string"},
        {"sha1 not a string", kValid + "[disc]\nsha1_1st_read = 1\n",
         "disc.sha1_1st_read must be a string"},
        {"chd_sha1 not a string", kValid + "[disc]\nchd_sha1 = []\n",
         "disc.chd_sha1 must be a string"},
        {"image not a string", kValid + "[disc]\nimage = {}\n", "disc.image must be a string"},
        {"id with a blank", "[game]\nid = \"skim race\"\ntitle = \"t\"\n" + kBinary,
         "game.id must be [A-Za-z0-9_-]+"},
        {"id with a dot", "[game]\nid = \"skim.race\"\ntitle = \"t\"\n" + kBinary,
         "game.id must be [A-Za-z0-9_-]+"},
        {"id with a non-ASCII letter", "[game]\nid = \"caf\u00e9\"\ntitle = \"t\"\n" + kBinary,
         "game.id must be [A-Za-z0-9_-]+"},
        // The disc keys are read before the id's characters are checked.
        {"disc read before id check", "[game]\nid = \"a b\"\ntitle = \"t\"\n[disc]\nimage = 1\n",
         "disc.image must be a string"},
        {"no binary table", kGame, "binary.path is required"},
        {"path not a string", kGame + "[binary]\npath = 3\n", "binary.path must be a string"},
        {"no load address", kGame + "[binary]\npath = \"b\"\nentry = 0\n",
         "binary.load_address is required"},
        {"no entry", kGame + "[binary]\npath = \"b\"\nload_address = 0\n",
         "binary.entry is required"},
        {"entry fractional", kGame + "[binary]\npath = \"b\"\nload_address = 0\nentry = 2.5\n",
         "binary.entry" + u32},
        {"link negative", no_load + "load_address = 0\nlink_address = -1\n",
         "binary.link_address" + u32},
        {"load a string", no_load + "load_address = \"0\"\n", "binary.load_address" + u32},
        {"load not aliasing link",
         kGame + "[binary]\npath = \"b\"\nload_address = 0x8C010000\nlink_address = 0x8C020000\n"
                 "entry = 0x8C010000\n",
         "binary.load_address and binary.link_address must alias the same RAM"},
        {"odd load address",
         kGame + "[binary]\npath = \"b\"\nload_address = 0x8C010001\nlink_address = 0x0C010001\n"
                 "entry = 0x8C010000\n",
         "binary addresses must be even"},
        {"entry float 1.0 is odd", kGame + "[binary]\npath = \"b\"\nload_address = 0\nentry = 1.0\n",
         "binary addresses must be even"},
        {"entry true is odd", kGame + "[binary]\npath = \"b\"\nload_address = 0\nentry = true\n",
         "binary addresses must be even"},
        {"relocation not a table", "relocations = [1]\n" + kValid,
         "relocations entries must be tables"},
        {"relocation without source", reloc + "size = 4\ndest = 0\n",
         "relocations.source is required"},
        {"relocation without size", reloc + "source = 0\ndest = 0\n",
         "relocations.size is required"},
        {"relocation without dest", reloc + "source = 0\nsize = 4\n",
         "relocations.dest is required"},
        {"relocation dest negative", reloc + "source = 0\nsize = 4\ndest = -4\n",
         "relocations.dest" + u32},
        {"relocation source fractional", reloc + "source = 0.5\nsize = 4\ndest = 0\n",
         "relocations.source" + u32},
        {"relocation entry a string", reloc + "source = 0\nsize = 4\ndest = 0\nentry = \"x\"\n",
         "relocations.entry" + u32},
        {"relocation entries not an array", reloc + "source = 0\nsize = 4\ndest = 0\nentries = 5\n",
         "relocations.entries must be an array of addresses"},
        {"relocation entries with a string",
         reloc + "source = 0\nsize = 4\ndest = 0\nentries = [1, \"a\"]\n",
         "relocations.entries entries must be unsigned 32-bit integers"},
        {"second relocation bad",
         reloc + "source = 0\nsize = 4\ndest = 0\n[[relocations]]\nsource = 0\nsize = -1\ndest = 0\n",
         "relocations.size" + u32},
        {"extra with a string", kValid + "[functions]\nextra = [0x8C010000, \"x\"]\n",
         "functions.extra entries must be unsigned 32-bit integers"},
        {"extra not an array", kValid + "[functions]\nextra = 0x8C010000\n",
         "functions.extra must be an array of addresses"},
        {"exclude with a negative", kValid + "[functions]\nexclude = [-1]\n",
         "functions.exclude entries must be unsigned 32-bit integers"},
        {"exclude with a table", kValid + "[functions]\nexclude = [{a = 1}]\n",
         "functions.exclude entries must be unsigned 32-bit integers"},
        {"symbols not a string", kValid + "[functions]\nsymbols = 1\n",
         "functions.symbols must be a string"},
        {"hle a number", "hle = 1\n" + kValid, "hle" + map_message},
        {"hooks an array", "hooks = []\n" + kValid, "hooks" + map_message},
        {"hle key not a number", kValid + "[hle]\nabc = \"x\"\n",
         "hle: key abc must be an address and the value a name"},
        {"hle value not a string", kValid + "[hle]\n0x8C0010A0 = 1\n",
         "hle: key 0x8C0010A0 must be an address and the value a name"},
        {"hle key with trailing text", kValid + "[hle]\n\"12 \" = \"x\"\n",
         "hle: key 12  must be an address and the value a name"},
        {"hooks key only a prefix", kValid + "[hooks]\n\"0x\" = \"x\"\n",
         "hooks: key 0x must be an address and the value a name"},
        {"hooks key empty", kValid + "[hooks]\n\"\" = \"x\"\n",
         "hooks: key  must be an address and the value a name"},
        {"hooks key with a NUL", kValid + "[hooks]\n\"1\\u0000\" = \"x\"\n",
         std::string("hooks: key 1") + '\0' + " must be an address and the value a name"},
    };
}

TEST_F(GameConfigFiles, EveryMessageCarriesThePathPrefix) {
    for (const ErrorCase& row : error_cases()) {
        SCOPED_TRACE(row.what);
        GameConfig config;
        std::string error;
        const fs::path path = write("game.toml", row.text);
        EXPECT_FALSE(load_game_config(path, config, error));
        // Compared for equality, not searched for: the path must appear once, followed by a colon
        // and a blank, with nothing after the message.
        EXPECT_EQ(error, path.string() + ": " + row.message);
    }
}

// Syntactically valid values of the wrong kind or range get the reader's own message and not a
// TOML parse error. 4294967296 is 2^32, one past the largest accepted value, and 1e10 is whole but
// too large; 2.5 and -0.5 fail for their fractions.
TEST(GameConfigParse, NumbersThatAreNotUnsigned32BitIntegers) {
    // Each value as binary.entry; even, in-range values would be accepted.
    const std::vector<std::string> values = {
        "2.5", "-2", "4294967296", "\"2\"", "nan", "inf", "-inf", "1e10",
        "1979-05-27", "07:32:00", "1979-05-27T07:32:00Z", "[2]", "{ a = 2 }", "-0.5",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        GameConfig config;
        std::string error;
        const std::string text =
            kGame + "[binary]\npath = \"b\"\nload_address = 0\nentry = " + value + "\n";
        EXPECT_FALSE(parse_game_config(text, "", config, error));
        EXPECT_EQ(error, "binary.entry must be an unsigned 32-bit integer");
    }
}

// The counterpart of the test above: a value counts by what it amounts to, not by its TOML type.
// Booleans become 1 and 0, and a float passes when it is whole and in range, so 1e3 gives 1000 and
// 4294967295.0 gives 0xFFFFFFFF. The prefixed forms are TOML's own: 0o17 is 8 + 7 = 15.
TEST(GameConfigParse, NumbersThatAreUnsigned32BitIntegers) {
    struct Row {
        const char* value;
        uint32_t expected;
    };
    // Read as a relocation's size, which has no evenness check.
    const Row rows[] = {
        {"true", 1},           {"false", 0},         {"0", 0},
        {"4294967295", 0xFFFFFFFF}, {"0xFFFFFFFF", 0xFFFFFFFF}, {"4294967295.0", 0xFFFFFFFF},
        {"1e3", 1000},         {"-0.0", 0},          {"0o17", 15},
        {"0b101", 5},          {"1_000", 1000},      {"2.0", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        GameConfig config;
        std::string error;
        const std::string text = kValid + "[[relocations]]\nsource = 0\ndest = 0\nsize = " +
                                 row.value + "\n";
        ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
        // Fatal on mismatch, because the next line indexes the first element.
        ASSERT_EQ(config.relocations.size(), 1u);
        EXPECT_EQ(config.relocations[0].size, row.expected);
    }
}

// A text that does not parse must leave the caller's record as it was. The second line holds a
// good id, "x", and the fault comes on the third, so the old id shows that nothing was stored on
// the way.
TEST(GameConfigParse, SyntaxErrorNamesTheLineAndLeavesTheRecord) {
    GameConfig config;
    config.id = "before";
    config.extra = {4};
    std::string error;
    EXPECT_FALSE(parse_game_config("[game]\nid = \"x\"\ntitle = = 3\n", "", config, error));
    const std::string prefix = "TOML parse error: ";
    const std::string suffix = " at line 3";
    // Guards the substr calls below: with a shorter message the unsigned subtraction would wrap
    // and substr would throw. It also demands some text between prefix and suffix; that text is
    // the parser's own wording and is left open.
    ASSERT_GT(error.size(), prefix.size() + suffix.size());
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix);
    EXPECT_EQ(config.id, "before");
    EXPECT_EQ(config.extra, std::vector<uint32_t>{4});
}

// Covers unclosed constructs, an integer too large for TOML's 64 bits, tables and keys defined
// twice, bytes that are not UTF-8, and deep nesting. The array nested 5000 deep is balanced, yet
// it must come back as an ordinary parse error rather than run the stack out.
TEST(GameConfigParse, SyntaxErrorsNeverCrash) {
    const std::vector<std::string> texts = {
        "[game", "a = ", "\"unterminated", "a = 99999999999999999999999",
        "[a]\n[a]\n", "a = 1\na = 2\n", std::string(300, '[') + std::string(300, ']'),
        std::string("a = \"\xff\xfe\"\n"), "a = [1,,2]",
        "a = " + std::string(5000, '[') + std::string(5000, ']'),
    };
    for (const std::string& text : texts) {
        // Cut to 40 characters, since the nested text alone is about 10000 long.
        SCOPED_TRACE(text.substr(0, 40));
        GameConfig config;
        std::string error;
        EXPECT_FALSE(parse_game_config(text, "", config, error));
        // Searching backwards from position 0 can match there and nowhere else, so this tests that
        // the message starts with the prefix.
        EXPECT_EQ(error.rfind("TOML parse error: ", 0), 0u) << error;
        EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    }
}

// The message for a file that cannot be opened names the path already, so the "path: " prefix of
// content errors must not be added to it.
TEST_F(GameConfigFiles, MissingFileHasNoSecondPrefix) {
    GameConfig config;
    std::string error;
    const fs::path path = dir_ / "nowhere.toml";
    EXPECT_FALSE(load_game_config(path, config, error));
    EXPECT_EQ(error, "cannot open " + path.string());
}

// A folder gives the same plain message as a missing file, without the "(not a regular file)" that
// the FIFO and the device get in the next test.
TEST_F(GameConfigFiles, FolderCannotBeOpened) {
    GameConfig config;
    std::string error;
    EXPECT_FALSE(load_game_config(dir_, config, error));
    EXPECT_EQ(error, "cannot open " + dir_.string());
}

// Only regular files are read: a FIFO would block and a device never ends.
TEST_F(GameConfigFiles, OnlyRegularFilesOfModestSizeAreRead) {
    const fs::path fifo = dir_ / "fifo.toml";
    // Nothing ever opens the other end, so a reader that opened this FIFO in the usual blocking
    // way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One comment line of more than 4194304 bytes followed by a valid configuration: the text is
    // good TOML, so size is the sole reason to refuse it.
    const fs::path big = write("big.toml", "# " + std::string(4u << 20, 'x') + "\n" + kValid);
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {fifo, "cannot open " + fifo.string() + " (not a regular file)"},
        {"/dev/zero", "cannot open /dev/zero (not a regular file)"},
        {big, big.string() + ": larger than 4 MB, too large for a game configuration"},
    };
    for (const Case& c : cases) {
        GameConfig config;
        std::string error;
        EXPECT_FALSE(load_game_config(c.path, config, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // A link to a regular file is read like the file.
    const fs::path link = dir_ / "link.toml";
    // The target comes first and the link's own name second. The target is written under dir_ and
    // given by its full path, so it resolves wherever the link lies.
    fs::create_symlink(write("real.toml", kValid), link);
    GameConfig config;
    std::string error;
    EXPECT_TRUE(load_game_config(link, config, error)) << error;
}

// What a caller may count on when a file gives the required keys alone: strings empty, optional
// paths absent, lists empty, but pointers and sweep switched on.
TEST_F(GameConfigFiles, MinimalFileGivesTheDefaults) {
    GameConfig config;
    std::string error;
    ASSERT_TRUE(load(kValid, config, error)) << error;
    EXPECT_EQ(config.config_dir, dir_);
    EXPECT_EQ(config.id, "skimrace");
    EXPECT_EQ(config.title, "Skimrace");
    EXPECT_EQ(config.region, "");
    EXPECT_EQ(config.product, "");
    EXPECT_EQ(config.sha1_1st_read, "");
    EXPECT_EQ(config.chd_sha1, "");
    EXPECT_FALSE(config.disc_image.has_value());
    EXPECT_EQ(config.binary_path, dir_ / "boot.bin");
    EXPECT_EQ(config.load_address, 0x8C010000u);
    // Not in the text: without link_address the load address is used for both.
    EXPECT_EQ(config.link_address, 0x8C010000u);
    EXPECT_EQ(config.entry, 0x8C010000u);
    EXPECT_TRUE(config.relocations.empty());
    EXPECT_TRUE(config.extra.empty());
    EXPECT_TRUE(config.exclude.empty());
    EXPECT_FALSE(config.symbols.has_value());
    EXPECT_TRUE(config.pointers);
    EXPECT_TRUE(config.sweep);
    EXPECT_TRUE(config.hle.empty());
    EXPECT_TRUE(config.hooks.empty());
}

// Sets the optional keys to values that differ from their defaults where it can, and mixes
// spellings: relative and absolute paths, bare and quoted address keys, an integer as a flag. The
// unusual ones are explained at their checks below.
TEST_F(GameConfigFiles, FullFileFillsEveryField) {
    const std::string text = R"(
[game]
id = "Skim-race_2"
title = "Skimrace"
region = "Europe"
product = "T-00000"

[disc]
sha1_1st_read = "aaaa"
chd_sha1 = "bbbb"
image = "disc/game.gdi"

[binary]
path = "/abs/1ST_READ.BIN"
load_address = 0x8C010000
link_address = 0x0C010000
entry = 0x8C010000

[[relocations]]
source = 0x0C1CBB44
size = 0x28
dest = 0x8C000100
entry = 0x8C0000A0
entries = [0x8C0000B0, 0x8C0000C0]
no_fold = 1

[[relocations]]
source = 0x0C1CBB78
size = 0x34
dest = 0x8C000600
overlay = true

[functions]
extra = [0x0C011000, 0x0C012340]
exclude = [0x0C0A6ED8]
symbols = "syms.txt"
pointers = 0
sweep = "no"

[hle]
0x8C0010A0 = "gdrom"
"010" = "eight"

[hooks]
"0x0C093E48" = "patch"
)";
    GameConfig config;
    std::string error;
    ASSERT_TRUE(load(text, config, error)) << error;
    EXPECT_EQ(config.id, "Skim-race_2");
    EXPECT_EQ(config.region, "Europe");
    EXPECT_EQ(config.product, "T-00000");
    EXPECT_EQ(config.sha1_1st_read, "aaaa");
    EXPECT_EQ(config.chd_sha1, "bbbb");
    EXPECT_EQ(config.disc_image, std::optional<fs::path>(dir_ / "disc/game.gdi"));
    // An absolute path is kept as it is, while the relative image path above is joined to the
    // file's folder.
    EXPECT_EQ(config.binary_path, fs::path("/abs/1ST_READ.BIN"));
    EXPECT_EQ(config.load_address, 0x8C010000u);
    EXPECT_EQ(config.link_address, 0x0C010000u);
    EXPECT_EQ(config.entry, 0x8C010000u);
    ASSERT_EQ(config.relocations.size(), 2u);
    const Relocation& first = config.relocations[0];
    EXPECT_EQ(first.source, 0x0C1CBB44u);
    EXPECT_EQ(first.size, 0x28u);
    EXPECT_EQ(first.dest, 0x8C000100u);
    // The single entry key goes in front of the entries array, so the two forms may be used
    // together: 0x8C0000A0 first, then the two from the array.
    EXPECT_EQ(first.entries, (std::vector<uint32_t>{0x8C0000A0, 0x8C0000B0, 0x8C0000C0}));
    EXPECT_TRUE(first.no_fold);
    EXPECT_FALSE(first.overlay);
    const Relocation& second = config.relocations[1];
    EXPECT_EQ(second.source, 0x0C1CBB78u);
    EXPECT_EQ(second.size, 0x34u);
    EXPECT_EQ(second.dest, 0x8C000600u);
    // With neither entry nor entries the list stays empty; the destination is not filled in as an
    // entry.
    EXPECT_TRUE(second.entries.empty());
    EXPECT_FALSE(second.no_fold);
    EXPECT_TRUE(second.overlay);
    EXPECT_EQ(config.extra, (std::vector<uint32_t>{0x0C011000, 0x0C012340}));
    EXPECT_EQ(config.exclude, std::vector<uint32_t>{0x0C0A6ED8});
    EXPECT_EQ(config.symbols, std::optional<fs::path>(dir_ / "syms.txt"));
    EXPECT_FALSE(config.pointers);
    // The text says sweep = "no", but a string is no flag value: it is passed over without an
    // error and the default, true, stays.
    EXPECT_TRUE(config.sweep);
    // The key "010" has a leading zero and is read as octal, hence address 8.
    EXPECT_EQ(config.hle, (std::map<uint32_t, std::string>{{8, "eight"}, {0x8C0010A0, "gdrom"}}));
    EXPECT_EQ(config.hooks, (std::map<uint32_t, std::string>{{0x0C093E48, "patch"}}));
}

// The same value goes to two flags with opposite defaults, which tells a value that was read from
// one that was ignored: 5 makes both true and 0 makes both false, while 1.0 leaves pointers true
// and no_fold false. An ignored value is not an error.
TEST(GameConfigParse, FlagsTakeBooleansAndIntegersOnly) {
    struct Row {
        const char* value;
        bool pointers;  // default true
        bool no_fold;   // default false
    };
    const Row rows[] = {
        {"true", true, true}, {"false", false, false}, {"0", false, false},
        {"5", true, true},    {"-1", true, true},      {"\"no\"", true, false},
        {"1.0", true, false}, {"[]", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        GameConfig config;
        std::string error;
        const std::string text = kValid + "[functions]\npointers = " + row.value +
                                 "\n[[relocations]]\nsource = 0\nsize = 0\ndest = 0\nno_fold = " +
                                 row.value + "\n";
        ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
        EXPECT_EQ(config.pointers, row.pointers);
        ASSERT_EQ(config.relocations.size(), 1u);
        EXPECT_EQ(config.relocations[0].no_fold, row.no_fold);
    }
}

// The base follows the key's prefix: 0x is hexadecimal, a leading zero octal, else decimal. A
// leading blank or plus sign is allowed, though trailing text is refused in the error cases. "-5"
// becomes 2^32 - 5 = 0xFFFFFFFB, and larger numbers stop at 0xFFFFFFFF instead of wrapping.
TEST(GameConfigParse, AddressKeysReadLikeStrtoul) {
    struct Row {
        const char* key;
        uint32_t address;
    };
    const Row rows[] = {
        {"0x8C0010A0", 0x8C0010A0}, {"010", 8},           {"12", 12},
        {"0XFF", 0xFF},             {"0", 0},             {" 7", 7},
        {"+9", 9},                  {"0xFFFFFFFF", 0xFFFFFFFF},
        // Beyond 32 bits saturates; a minus sign negates as in 32-bit strtoul.
        {"0x100000000", 0xFFFFFFFF}, {"99999999999999999999999", 0xFFFFFFFF},
        {"-1", 0xFFFFFFFF},          {"-5", 0xFFFFFFFB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        GameConfig config;
        std::string error;
        // The key is quoted because TOML does not allow blanks or a plus sign in a bare key.
        const std::string text = kValid + "[hle]\n\"" + row.key + "\" = \"name\"\n";
        ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
        EXPECT_EQ(config.hle, (std::map<uint32_t, std::string>{{row.address, "name"}}));
    }
}

TEST(GameConfigParse, LaterKeyForTheSameAddressReplacesTheName) {
    GameConfig config;
    std::string error;
    // Keys are taken in key-text order: "0x10" before "16".
    const std::string text = kValid + "[hooks]\n\"16\" = \"decimal\"\n\"0x10\" = \"hex\"\n";
    ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
    // The file has "16" first, so taking the keys in file order would leave "hex". In text order
    // '0' sorts before '1', "16" comes last, and its name stays.
    EXPECT_EQ(config.hooks, (std::map<uint32_t, std::string>{{16, "decimal"}}));
}

// Differs from the error case "relocations = [1]", where an array holds something other than a
// table. Here the value is no array or has no elements, so nothing is looked at: the [relocations]
// table lacks size and dest, and still no error is given.
TEST(GameConfigParse, RelocationsThatAreNotAnArrayAreIgnored) {
    // Root keys go before the first table header.
    for (const std::string& text : {"relocations = 3\n" + kValid, "relocations = []\n" + kValid,
                                   kValid + "[relocations]\nsource = 1\n"}) {
        SCOPED_TRACE(text);
        GameConfig config;
        std::string error;
        ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
        EXPECT_TRUE(config.relocations.empty());
    }
}

// The rule is the same for the disc image and the symbols file, so one value serves both. An empty
// string counts as absent, an absolute path replaces the folder, and ".." stays in the result,
// since paths are compared as written and not resolved.
TEST(GameConfigParse, PathsJoinTheConfigFolder) {
    struct Row {
        const char* image;
        std::optional<fs::path> expected;
    };
    const Row rows[] = {
        {"", std::nullopt},
        {"game.chd", fs::path("/games/skim/game.chd")},
        {"../discs/game.gdi", fs::path("/games/skim/../discs/game.gdi")},
        {"/media/game.cue", fs::path("/media/game.cue")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image);
        GameConfig config;
        std::string error;
        const std::string text = kValid + "[disc]\nimage = \"" + row.image +
                                 "\"\n[functions]\nsymbols = \"" + row.image + "\"\n";
        ASSERT_TRUE(parse_game_config(text, "/games/skim", config, error)) << error;
        EXPECT_EQ(config.config_dir, fs::path("/games/skim"));
        EXPECT_EQ(config.disc_image, row.expected);
        EXPECT_EQ(config.symbols, row.expected);
        EXPECT_EQ(config.binary_path, fs::path("/games/skim/boot.bin"));
    }
}

// Addresses agree when their low 29 bits do. 0x8C010000 and 0xAC010000 differ by 0x20000000, which
// lies above those bits, so the pair is accepted, and the link address is stored as given rather
// than brought to the load address's form.
TEST(GameConfigParse, LinkAddressMayNameAnotherMirror) {
    struct Row {
        const char* link;  // empty: absent
        uint32_t expected;
    };
    const Row rows[] = {{"", 0x8C010000}, {"0x0C010000", 0x0C010000}, {"0xAC010000", 0xAC010000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        GameConfig config;
        std::string error;
        std::string text = kGame + "[binary]\npath = \"b\"\nload_address = 0x8C010000\n"
                                   "entry = 0x8C010000\n";
        // An empty string's first character is its terminating zero, so the key is left out for
        // that row.
        if (*row.link) {
            text += std::string("link_address = ") + row.link + "\n";
        }
        ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
        EXPECT_EQ(config.link_address, row.expected);
    }
}

// Required means that the key is there, not that it has text: an empty id has no character that
// could break the rule, and an empty title passes too. Code that builds names from the id has to
// allow for this.
TEST(GameConfigParse, EmptyIdIsAccepted) {
    GameConfig config;
    std::string error;
    const std::string text = "[game]\nid = \"\"\ntitle = \"\"\n" + kBinary;
    ASSERT_TRUE(parse_game_config(text, "", config, error)) << error;
    EXPECT_EQ(config.id, "");
}

// Uses one record twice. A text that is accepted replaces everything from the text before it,
// lists included; otherwise the relocation and the hle name of the first text would remain in the
// second game's record.
TEST(GameConfigParse, ReloadingStartsFromTheDefaults) {
    GameConfig config;
    std::string error;
    const std::string first = kValid + "[disc]\nimage = \"a.gdi\"\n[functions]\nextra = [4]\n"
                                       "sweep = false\n[[relocations]]\nsource = 0\nsize = 0\n"
                                       "dest = 0\n[hle]\n1 = \"x\"\n";
    ASSERT_TRUE(parse_game_config(first, "", config, error)) << error;
    ASSERT_TRUE(parse_game_config(kValid, "", config, error)) << error;
    EXPECT_FALSE(config.disc_image.has_value());
    EXPECT_TRUE(config.extra.empty());
    EXPECT_TRUE(config.sweep);
    EXPECT_TRUE(config.relocations.empty());
    EXPECT_TRUE(config.hle.empty());
}

// Loads the configuration kept in the games folder, whose place the build passes in as
// KORVO_GAMES_DIR. An edit to that file's addresses, relocations or hooks has to be matched here.
TEST(GameConfigShipped, SkimraceLoads) {
    const fs::path path = fs::path(KORVO_GAMES_DIR) / "skimrace" / "skimrace.toml";
    GameConfig config;
    std::string error;
    ASSERT_TRUE(load_game_config(path, config, error)) << error;
    EXPECT_EQ(config.id, "skimrace");
    EXPECT_EQ(config.title, "Skimrace");
    EXPECT_EQ(config.binary_path, path.parent_path() / "1ST_READ.BIN");
    EXPECT_EQ(config.load_address, 0x8C010000u);
    EXPECT_EQ(config.link_address, 0x0C010000u);
    EXPECT_EQ(config.entry, 0x8C010000u);
    struct Expected {
        uint32_t source, size, dest;
    };
    // The first two rows copy the same 0x28 bytes to two addresses, so a source may appear more
    // than once. The third source starts 0x34 bytes after the first, beyond the end of that block.
    const Expected expected[] = {
        {0x0C1CBB44, 0x28, 0x8C000100},
        {0x0C1CBB44, 0x28, 0x8C000400},
        {0x0C1CBB78, 0x28, 0x8C000600},
    };
    // Fatal on mismatch, so the loop below cannot index past the end of the parsed list.
    ASSERT_EQ(config.relocations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(config.relocations[i].source, expected[i].source);
        EXPECT_EQ(config.relocations[i].size, expected[i].size);
        EXPECT_EQ(config.relocations[i].dest, expected[i].dest);
        // Each block has a single entry point, its own first address at the destination, which the
        // file must state because the reader does not supply it.
        EXPECT_EQ(config.relocations[i].entries, std::vector<uint32_t>{expected[i].dest});
        EXPECT_TRUE(config.relocations[i].no_fold);
    }
    // The whole map is compared, so a hook added to the file fails here as well as one removed or
    // renamed.
    EXPECT_EQ(config.hooks,
              (std::map<uint32_t, std::string>{{0x0C093E48, "widescreen_factor_patch"}}));
}

}  // namespace
}  // namespace korvo::host
