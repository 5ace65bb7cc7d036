// The host program as a user runs it: exit codes and messages of the
// start-up checks, on a host without a translated image (the runs stop at
// the entry check or before).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/gdrom/disc_fixture.h"
#include "frontend/arguments.h"
#include "host/sha1.h"
#include "process.h"

namespace korvo::host {
namespace {

namespace fixture = gdrom::fixture;
namespace fs = std::filesystem;
using test::run_process;

// Passed as the first argument of each run and also spliced into the expected usage text, because
// the program prints the path it was started by.
const std::string kHost = KORVO_HOST_PROGRAM;

// Reads in binary mode so golden texts and dump headers are compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Places extra between the [game] and [binary] tables, so it can carry a whole table of its own,
// such as [disc]. It has to end in a newline because the [binary] header follows directly. The
// path goes in unescaped: a quote or backslash in it would change the TOML.
std::string config_text(const std::string& binary_path, const std::string& extra = "") {
    return "[game]\nid = \"t\"\ntitle = \"T\"\n" + extra +
           "[binary]\npath = \"" + binary_path +
           "\"\nload_address = 0x8C010000\nlink_address = 0x0C010000\nentry = 0x0C010000\n";
}

// Each test gets a fresh fixture object and so its own folder, but the runs within one test share
// that folder. What one run leaves there is visible to the next, which the memory card test
// depends on.
class HostProgram : public ::testing::Test {
protected:
    // Each call overwrites the same game.toml, so a returned path stands for the latest text only.
    // Finish a run before asking for another configuration.
    fs::path config(const std::string& text) {
        fixture::write_text(dir / "game.toml", text);
        return dir / "game.toml";
    }
    // The frontend's settings folder and SDL's preference folder go into the
    // test's folder.
    test::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), kHost);
        // emplace leaves an existing key alone, so these are only defaults. The crash test passes
        // its own XDG_DATA_HOME and relies on that value winning.
        env.emplace("APPDATA", (dir / "appdata").string());
        env.emplace("XDG_DATA_HOME", (dir / "share").string());
        // The hex escape ends at the u, which is no hex digit, so the value is byte 1 followed by
        // the word unset.
        env.emplace("VANTREL_SETTINGS", "\x01unset");
        return run_process(args, env, dir.path().string());
    }

    fixture::TempDir dir;
};

TEST_F(HostProgram, HelpAndUnknownOptions) {
    const std::string golden = read_text(fs::path(std::getenv("KORVO_TEST_DATA")) / "usage.golden");
    // The host's text, then the frontend's block naming its settings file.
    std::ostringstream frontend_block;
    // The path must follow the APPDATA folder that run() sets. It differs from test to test, so
    // this block is generated here and not kept in the golden file.
    vantrel::frontend::write_frontend_usage(frontend_block, dir / "appdata" / "vantrel" / "skimrace" / "settings.ini");
    // Drops the first 12 characters of the golden text, "usage: korvo", and puts the real program
    // path in their place.
    const std::string usage =
        "usage: " + kHost + golden.substr(std::string("usage: korvo").size()) + frontend_block.str();
    // No file named x is made here, so exit code 0 shows that --help is answered before the
    // configuration is read.
    auto r = run({"--config", "x", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    // An unknown option wins over a later --help: the same usage text then goes to stderr, with
    // exit code 2.
    r = run({"--nope", "--help"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "unknown option: --nope\n\n" + usage);
    EXPECT_EQ(r.out, "");
    r = run({"--scale", "9"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "--config is required\n");
}

TEST_F(HostProgram, ConfigurationFaults) {
    auto r = run({"--config", (dir / "missing.toml").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("missing.toml"), std::string::npos) << r.err;
    // In order: a table header that is never closed, valid TOML without [binary], and a [binary]
    // table whose entry has the wrong type. The messages are not pinned, only that there is one
    // and that stdout stays empty.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"broken TOML", "[game\nid = 1\n"},
        {"no binary table", "[game]\nid = \"t\"\n"},
        {"entry not a number", "[binary]\npath = \"a\"\nload_address = 0x8C010000\nentry = \"x\"\n"},
    };
    for (const auto& b : bad) {
        r = run({"--config", config(b.text).string()});
        EXPECT_EQ(r.exit_code, 2) << b.name;
        EXPECT_FALSE(r.err.empty()) << b.name;
        EXPECT_EQ(r.out, "") << b.name;
    }
}

TEST_F(HostProgram, BootFileFaults) {
    // Not readable, no disc.
    auto r = run({"--config", config(config_text("nothing.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "cannot read " + (dir / "nothing.bin").string() + "\n");
    // A folder in its place counts as unreadable.
    fs::create_directory(dir / "folder.bin");
    r = run({"--config", config(config_text("folder.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "cannot read " + (dir / "folder.bin").string() + "\n");
    // Nor are a pipe without a writer (which is not waited on) and a device.
    ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0644), 0);
    r = run({"--config", config(config_text("fifo.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "cannot read " + (dir / "fifo.bin").string() + "\n");
    // An absolute path is kept as it is. Reading this device until its end would never finish, so
    // it has to be refused by its kind.
    r = run({"--config", config(config_text("/dev/zero")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "cannot read /dev/zero\n");
    // Larger than RAM can hold at any address: refused by its size, unread.
    fixture::write_file(dir / "huge.bin", {});
    ASSERT_EQ(truncate((dir / "huge.bin").c_str(), off_t{1} << 32), 0);
    r = run({"--config", config(config_text("huge.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "the boot file is 4294967296 bytes, but RAM holds only 16711680 bytes from its load address 0x8c010000\n");
    // Larger than RAM from its load offset: refused, not copied past RAM's end.
    fixture::write_file(dir / "big.bin", fixture::Bytes(0x1000000 - 0x10000 + 1, 0x09));
    r = run({"--config", config(config_text("big.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "the boot file is 16711681 bytes, but RAM holds only 16711680 bytes from its load address 0x8c010000\n");
    // Empty is accepted; the run then stops at the entry check.
    fixture::write_file(dir / "empty.bin", {});
    r = run({"--config", config(config_text("empty.bin")).string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "no translated function at entry 0x0c010000\n");
    // --mod needs a disc, after the boot file was loaded.
    r = run({"--config", config(config_text("empty.bin")).string(), "--mod", dir.path().string()});
    EXPECT_EQ(r.err, "--mod needs a disc image (--disc or [disc] image)\n");
    EXPECT_EQ(r.exit_code, 2);
    // Disc images that do not open: missing, empty, a folder, not a disc.
    fixture::write_file(dir / "empty.gdi", {});
    fixture::write_file(dir / "junk.chd", fixture::pattern(5000, 3));
    // The sheet itself is well formed; it is the track file it names that does not exist.
    fixture::write_text(dir / "sheet.cue", "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    fs::create_directory(dir / "folder.gdi");
    for (const char* image : {"no.gdi", "empty.gdi", "junk.chd", "sheet.cue", "folder.gdi"}) {
        r = run({"--config", config(config_text("empty.bin")).string(), "--disc", (dir / image).string()});
        EXPECT_EQ(r.exit_code, 2) << image;
        // rfind with position 0 can match only at the start, so this is a prefix test. The rest of
        // the message differs with the image and is left open.
        EXPECT_EQ(r.err.rfind("disc: ", 0), 0u) << image << ": " << r.err;
    }
}

TEST_F(HostProgram, ReleaseCheckOfTheDiscsBootFile) {
    if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
    const fixture::GdImage image = fixture::make_gd_image(dir.path());
    const fixture::Bytes& boot = image.files.at("1ST_READ.BIN");
    const std::string digest = sha1(boot.data(), boot.size());
    // Well formed, 40 hex digits, so the run fails on the comparison and not on the format of the
    // value.
    const std::string other = "0123456789abcdef0123456789abcdef01234567";
    const std::string disc = image.gdi.string();

    // none.bin does not exist, so the boot file comes from the disc, and that is what brings the
    // SHA-1 check into play. A mismatch has its own exit code, 3, apart from the 2 of the other
    // start-up faults.
    auto r = run({"--config", config(config_text("none.bin", "[disc]\nsha1_1st_read = \"" + other + "\"\n")).string(),
                  "--disc", disc});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err, "disc: 1ST_READ.BIN has SHA-1 " + digest + ", but this build was made from " + other +
                         ".\nThis is a different release or revision of the game; it cannot run here.\n");
    // Upper case never matches.
    std::string upper = digest;
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r = run({"--config", config(config_text("none.bin", "[disc]\nsha1_1st_read = \"" + upper + "\"\n")).string(),
             "--disc", disc});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("has SHA-1 " + digest + ","), std::string::npos);
    // The right release, or no expected value: loaded, then the entry check.
    for (const std::string& expected : {digest, std::string()}) {
        // With no expected value the whole [disc] table is left out, not written with an empty
        // string.
        const std::string extra = expected.empty() ? "" : "[disc]\nsha1_1st_read = \"" + expected + "\"\n";
        r = run({"--config", config(config_text("none.bin", extra)).string(), "--disc", disc});
        EXPECT_EQ(r.err, "no translated function at entry 0x0c010000\n");
    }
    // An extracted file is used without any check.
    fixture::write_file(dir / "extracted.bin", fixture::Bytes(16, 1));
    // The expected digest is still the wrong one and the disc is still given, yet the run reaches
    // the entry check because the extracted file exists and is taken instead.
    r = run({"--config", config(config_text("extracted.bin", "[disc]\nsha1_1st_read = \"" + other + "\"\n")).string(),
             "--disc", disc});
    EXPECT_EQ(r.err, "no translated function at entry 0x0c010000\n");
}

TEST_F(HostProgram, FlashAndMemoryCardOutcomes) {
    fixture::write_file(dir / "boot.bin", fixture::Bytes(64, 0));
    const std::string cfg = config(config_text("boot.bin")).string();
    // One byte short of 128 KiB (131072), to show that the size must match exactly.
    fixture::write_file(dir / "flash.bin", fixture::Bytes(131071, 0));
    auto r = run({"--config", cfg, "--flash", (dir / "flash.bin").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "--flash " + (dir / "flash.bin").string() + ": expected 131072 bytes, got 131071\n");
    // A missing flash file is reported through the same size message, as 0 bytes.
    r = run({"--config", cfg, "--flash", (dir / "none.bin").string()});
    EXPECT_EQ(r.err, "--flash " + (dir / "none.bin").string() + ": expected 131072 bytes, got 0\n");

    const std::string card = (dir / "card.bin").string();
    // This run has to come first: the card must not exist yet, and the next run's "created" also
    // shows that the refusal left no file behind.
    r = run({"--config", cfg, "--vmu", card, "--no-create-vmu"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "no memory card at " + card + " (drop --no-create-vmu to make one)\n");
    r = run({"--config", cfg, "--vmu", card});
    EXPECT_EQ(r.out, "memory card " + card + ": created, formatted and empty\n");
    EXPECT_EQ(fs::file_size(card), 131072u);
    // The same command again now finds the card made by the previous run, so the message no longer
    // says created.
    r = run({"--config", cfg, "--vmu", card});
    EXPECT_EQ(r.out, "memory card " + card + ": formatted\n");
    fixture::write_file(dir / "short.bin", fixture::Bytes(1000, 7));
    r = run({"--config", cfg, "--vmu", (dir / "short.bin").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, (dir / "short.bin").string() +
                         " is not a memory card image: a card is exactly 131072 bytes.\nRefusing to touch it. Point "
                         "--vmu at a card, or at a path that does not exist yet and one will be made.\n");
    EXPECT_EQ(fs::file_size(dir / "short.bin"), 1000u);
    // The parent folder does not exist, and the host does not make it.
    r = run({"--config", cfg, "--vmu", (dir / "nofolder" / "card.bin").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot create a memory card at " + (dir / "nofolder" / "card.bin").string() + "\n"),
              std::string::npos);
}

TEST_F(HostProgram, UnopenableTraceFilesAndBadSettings) {
    fixture::write_file(dir / "boot.bin", fixture::Bytes(64, 0));
    const std::string cfg = config(config_text("boot.bin")).string();
    // A folder cannot be opened for writing, even by root, so this fails regardless of the user's
    // permissions.
    fs::create_directory(dir / "in-the-way");
    for (const char* option : {"--write-hash", "--write-log"}) {
        const auto r = run({"--config", cfg, option, (dir / "in-the-way").string()});
        EXPECT_EQ(r.exit_code, 2) << option;
        EXPECT_EQ(r.err, "cannot write " + (dir / "in-the-way").string() + "\n") << option;
    }
    // nan can parse as a floating-point number and compares false against both limits, so it slips
    // through a check that only asks whether the value is below 0 or above 1000.
    auto r = run({"--config", cfg, "--window"}, {{"KORVO_SYNC_MARGIN_MS", "nan"}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "window: KORVO_SYNC_MARGIN_MS must be a number of milliseconds from 0 to 1000, not \"nan\"\n");
    r = run({"--config", cfg, "--window"}, {{"KORVO_SYNC_PAD_MS", "1e9"}});
    EXPECT_EQ(r.err, "window: KORVO_SYNC_PAD_MS must be a number of milliseconds from 0 to 1000, not \"1e9\"\n");
    r = run({"--config", cfg, "--render-aspect", "inf"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "--render-aspect must be 0 (none) or a number from 0.1 to 10\n");
    // Each option is within its own limits; only the product is too large. Scale 8 gives 8 * 480 =
    // 3840 lines, and aspect 10 makes that 38400 pixels wide, above 16384.
    r = run({"--config", cfg, "--window", "--scale", "8", "--render-aspect", "10"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              "window: --scale 8 and --render-aspect 10 draw at 38400x3840, more than the 16384 pixels a side a render "
              "target may have\n");
    // The interpreter needs an entry row too.
    r = run({"--config", cfg, "--interpret"});
    EXPECT_EQ(r.err, "no translated function at entry 0x0c010000\n");
    EXPECT_EQ(r.exit_code, 2);
}

// The dump goes to SDL's preference folder, beside the bindings file; only
// without one to the working folder.
TEST_F(HostProgram, CrashFilterReportsAndWritesItsDump) {
    fixture::write_text(dir / "plain", "a file where SDL would make its folder");
    // SDL's preference path ends in a slash, so the first row's shown text does too. In the second
    // row the message holds the bare file name, relative to the working folder.
    const struct {
        const char* name;
        std::string data_home;
        fs::path folder;  // where the dump is written
        std::string shown;  // the folder as the message shows it
    } cases[] = {
        {"preference folder", (dir / "share").string(), dir / "share" / "korvo" / "korvo",
         (dir / "share" / "korvo" / "korvo").string() + "/"},
        {"no preference folder", (dir / "plain").string(), dir.path(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run({}, {{"KORVO_CRASH_TEST", ""}, {"XDG_DATA_HOME", c.data_home}});
        EXPECT_EQ(r.exit_code, 128 + 11);  // SIGSEGV, the default action after the report
        // Addresses, module and thread change from run to run, so only the fixed pieces of the
        // report are matched.
        EXPECT_EQ(r.err.rfind("\ncrash: exception 0xC0000005 at 0x", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" + 0x"), std::string::npos);
        EXPECT_NE(r.err.find(") on thread "), std::string::npos);
        EXPECT_NE(r.err.find(", write of 0x10\ncrash: minidump written to " + c.shown + "crash-"), std::string::npos)
            << r.err;
        size_t dumps = 0;
        // The listing is not recursive, and in the second case the folder also holds the test's
        // own files, so entries are filtered by name. A dump written to the wrong place is not
        // counted and the total below fails.
        for (const auto& entry : fs::directory_iterator(c.folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("crash-", 0) != 0 || !name.ends_with(".dmp")) continue;
            ++dumps;
            EXPECT_EQ(read_text(entry.path()).substr(0, 12), "KORVO-CRASH1");
            fs::remove(entry.path());
        }
        EXPECT_EQ(dumps, 1u);
    }
}

}  // namespace
}  // namespace korvo::host
