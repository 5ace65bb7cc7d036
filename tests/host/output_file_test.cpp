// The host's output files: a name the user already uses is replaced only by
// a file that got all its bytes, keeping its mode; a failed write leaves it as
// it was (the flash image that --dump-flash was pointed at, say); devices and
// pipes are written straight and never removed.
#include "host/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace korvo::host {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempFolder;
using test::write_text;

// Returns all that was written to the stream, from its start, in pieces of at most 255 characters.
// It suits text messages: a zero byte would cut a piece short.
std::string read_stream(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) text += buf;
    return text;
}

// Writes past `bytes` fail with EFBIG for as long as it lives, as on a disk
// that is full.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, since SIGXFSZ ends the process by default;
    // ignored, it leaves the write to fail with an error. The hard limit is kept, so the soft one
    // can be raised again without privileges. Both settings hold for the whole process, so keep
    // the object's scope small.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{bytes, saved_.rlim_max};
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // The limit goes back first, so the signal is still ignored for as long as writes can exceed
    // it.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(OutputFile, AFailedWholeFileWriteLeavesTheFileItWasToReplace) {
    TempFolder dir;
    const fs::path flash = dir / "user.flash";
    // Old and new contents have the same size and differ in their letter, so a matching length
    // cannot hide a replaced or half-written file.
    const std::string before(131072, 'F');
    write_text(flash, before);
    // A mode that a new file would not get under the usual umask, so finding it later shows that
    // it was carried over.
    ASSERT_EQ(::chmod(flash.c_str(), 0640), 0);
    const std::string after(131072, 'D');
    std::FILE* err = std::tmpfile();
    bool written = true;
    {
        // A quarter of the 131072 bytes fit, so the write fails midway and not at the open. The
        // inner block lifts the limit before the results are read.
        FileSizeLimit limit(32768);
        ASSERT_TRUE(limit.ok());
        written = write_whole_file(flash.string(), after.data(), after.size(), err, true);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(read_stream(err), "cannot write " + flash.string() + "\n");
    std::fclose(err);
    ASSERT_TRUE(fs::exists(flash)) << "the user's file was removed";
    EXPECT_EQ(read_text(flash), before);
    // The new bytes gather in a .tmp file beside the target, and a failed write must remove it as
    // well.
    EXPECT_FALSE(fs::exists(dir / "user.flash.tmp"));

    // Without the limit the same write replaces it, keeping its mode.
    err = std::tmpfile();
    EXPECT_TRUE(write_whole_file(flash.string(), after.data(), after.size(), err, true));
    EXPECT_EQ(read_stream(err), "");
    std::fclose(err);
    EXPECT_EQ(read_text(flash), after);
    struct stat st{};
    ASSERT_EQ(::stat(flash.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Two ways to end without a whole file: destroyed before finish, and finish after a failed write.
// The old report must survive both, with no .tmp file left.
TEST(OutputFile, AStreamThatFailsOrIsNeverFinishedLeavesTheOldFile) {
    TempFolder dir;
    const fs::path report = dir / "report.txt";
    write_text(report, "the user's notes\n");
    {
        OutputFile file;
        ASSERT_TRUE(file.open(report.string(), true));
        file.printf("line %d\n", 1);
        EXPECT_EQ(read_text(report), "the user's notes\n") << "nothing is truncated at open";
    }  // a run that stopped before its end
    EXPECT_EQ(read_text(report), "the user's notes\n");
    EXPECT_FALSE(fs::exists(dir / "report.txt.tmp"));

    OutputFile file;
    ASSERT_TRUE(file.open(report.string(), true));
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        // 20000 lines of 17 bytes are 340,000 bytes against a limit of 4096. No printf result is
        // looked at; the failure has to be remembered until finish returns it.
        for (int i = 0; i < 20000; ++i) file.printf("%05d frame hash\n", i);
        EXPECT_FALSE(file.finish());
    }
    EXPECT_EQ(read_text(report), "the user's notes\n");
    EXPECT_FALSE(fs::exists(dir / "report.txt.tmp"));
    // Finish closes the file even when it fails.
    EXPECT_FALSE(file.is_open());
}

TEST(OutputFile, LongLinesAndLargeWritesArriveWhole) {
    TempFolder dir;
    const fs::path path = dir / "log.txt";
    OutputFile file;
    ASSERT_TRUE(file.open(path.string(), true));
    // Long enough to overflow a small fixed formatting buffer, and the text after it shows that
    // the end of the line is not cut.
    const std::string long_line(2000, 'x');
    file.printf("%s|%d\n", long_line.c_str(), 7);
    const std::string block(200000, 'b');
    file.write(block);
    file.write(std::string("end\n"));
    // The name holds the full text only after finish succeeds, so reading comes after it.
    ASSERT_TRUE(file.finish());
    EXPECT_EQ(read_text(path), long_line + "|7\n" + block + "end\n");
    EXPECT_EQ(file.path(), path.string());
}

TEST(OutputFile, DevicesAreWrittenStraightAndFoldersRefused) {
    OutputFile null_device;
    ASSERT_TRUE(null_device.open("/dev/null"));
    null_device.write(std::string(100000, 'n'));
    EXPECT_TRUE(null_device.finish());
    EXPECT_FALSE(fs::exists("/dev/null.tmp"));

    std::FILE* err = std::tmpfile();
    const std::string bytes(100000, 'f');
    // The device opens but takes no data, so the failure comes from writing. It must not be
    // removed as a failed temporary file would be.
    EXPECT_FALSE(write_whole_file("/dev/full", bytes.data(), bytes.size(), err, true));
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_FALSE(fs::exists("/dev/full.tmp"));

    TempFolder dir;
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(write_whole_file((dir / "taken").string(), bytes.data(), bytes.size(), err, true));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    // The last argument is false here, and the text expected below has no line for this failure:
    // that argument decides whether a message is printed.
    EXPECT_FALSE(write_whole_file((dir / "missing" / "x").string(), bytes.data(), bytes.size(), err, false));
    EXPECT_EQ(read_stream(err), "cannot write /dev/full\ncannot write " + (dir / "taken").string() + "\n");
    std::fclose(err);
}

// Putting a new file in the link's place would leave a regular file there and the old contents in
// real.bin. Both are checked, so the replacement has to happen at the link's target.
TEST(OutputFile, ALinkIsWrittenThrough) {
    TempFolder dir;
    write_text(dir / "real.bin", "old");
    fs::create_symlink("real.bin", dir / "link.bin");
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(write_whole_file((dir / "link.bin").string(), "new", 3, err, true));
    std::fclose(err);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(read_text(dir / "real.bin"), "new");
}

}  // namespace
}  // namespace korvo::host
