// Whole-file replacement through "<path>.tmp": the result, and the cases in
// which the old file must stay as it was.

#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, since GoogleTest builds a new fixture object per test, and
// removes it with all it holds afterwards.
class ReplaceFile : public ::testing::Test {
protected:
    ReplaceFile() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, and
        // dir may only be taken from it after the call.
        std::string pattern = (fs::temp_directory_path() / "korvo-replace-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        file = (dir / "saved.bin").string();
    }
    ~ReplaceFile() override {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static std::string contents(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so this alone cannot tell a
        // missing file from an empty one.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the caller goes on.
    static void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

    fs::path dir;
    std::string file;
};

TEST_F(ReplaceFile, CreatesAndReplacesWholeFiles) {
    std::string why;
    ASSERT_TRUE(replace_file(file, bytes("a longer first version"), &why)) << why;
    EXPECT_EQ(contents(file), "a longer first version");
    put(file + ".tmp", "left over from a crash");
    // Five bytes over twenty-two: a tail of the first version or of the leftover would show in the
    // comparison.
    ASSERT_TRUE(replace_file(file, bytes("short"), &why)) << why;
    EXPECT_EQ(contents(file), "short");
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    ASSERT_TRUE(replace_file(file, {}, &why)) << why;
    // file_size throws when the file is missing, so this proves that an empty file is there, which
    // contents could not.
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(ReplaceFile, FailuresLeaveTheOldFile) {
    put(file, "old");
    const fs::path target = dir / "elsewhere";
    put(target.string(), "not to be written through");
    struct Row {
        const char* what;
        std::function<void()> in_the_way;
        const char* why_begins;
    };
    const Row rows[] = {
        {"a folder at the temporary name", [&] { fs::create_directory(file + ".tmp"); }, "cannot create"},
        {"a link at the temporary name", [&] { fs::create_symlink(target, file + ".tmp"); }, "cannot create"},
    };
    for (const Row& row : rows) {
        row.in_the_way();
        std::string why;
        EXPECT_FALSE(replace_file(file, bytes("new"), &why)) << row.what;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(why.rfind(row.why_begins, 0), 0u) << row.what << ": " << why;
        EXPECT_EQ(contents(file), "old") << row.what;
        // symlink_status looks at the link itself and does not follow it.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file + ".tmp"))) << row.what << ": what was in the way stays";
        // Clears the name for the next row, whose create_symlink would throw if it were taken. A
        // link is removed without touching its target.
        fs::remove(file + ".tmp");
    }
    EXPECT_EQ(contents(target.string()), "not to be written through");
}

TEST_F(ReplaceFile, RefusesToReplaceWhatIsNotARegularFile) {
    for (const std::string& path : {dir.string(), std::string("/dev/full")}) {
        std::string why;
        EXPECT_FALSE(replace_file(path, bytes("x"), &why)) << path;
        EXPECT_EQ(why, "not a regular file") << path;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << path;
    }
    // A rename over the device would have left an ordinary file under its name, so the node's type
    // is checked as well as the answer.
    struct stat st{};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace
}  // namespace korvo::platform
