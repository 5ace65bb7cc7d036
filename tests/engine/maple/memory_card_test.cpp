// The memory card: storage commands against the in-memory image, the empty
// file system, and the image file (loading, saving, and saves that fail
// without harming the file already there).

#include "engine/maple/memory_card.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_reply.h"

namespace korvo::maple {
namespace {

namespace fs = std::filesystem;
using test::ask;

// Location word of block `block`, phase `phase`.
constexpr uint32_t location(uint32_t block, uint32_t phase) {
    // The block number is stored high byte first in the upper half of the word, the phase in bits
    // 8 to 15. Block 255, phase 3 is 0xFF000300 and block 256 is 0x00010000. Blocks above 0xFFFF
    // or phases above 0xFF would spill into neighbouring fields.
    return (block >> 8) << 16 | (block & 0xFF) << 24 | phase << 8;
}

// The size counts data words only; the function and location words come on top. 128 words make a
// whole 512-byte block, 32 words one 128-byte phase.
std::vector<uint32_t> write_frame(uint32_t block, uint32_t phase, uint32_t words, uint32_t fill) {
    std::vector<uint32_t> data = {kFunctionStorage, location(block, phase)};
    data.resize(2 + words, fill);
    return data;
}

// Offsets here follow from 512-byte blocks: the allocation table is block 254 at 0x1FC00 and the
// root is block 255 at 0x1FE00. A new card's image is all zeros, which does not count as
// formatted.
TEST(MemoryCard, FormatLaysOutTheEmptyFileSystem) {
    MemoryCard card;
    EXPECT_FALSE(card.is_formatted());
    card.format();
    EXPECT_TRUE(card.is_formatted());
    const auto byte = [&](uint32_t offset) { return card.image[offset]; };
    // Table entries are 16 bits, low byte first, so 256 of them fill the table's block exactly.
    const auto fat = [&](uint32_t entry) { return card.image[0x1FC00 + 2 * entry] | card.image[0x1FC01 + 2 * entry] << 8; };
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(byte(0x1FE00 + i), 0x55) << i;
    // Covers the 72 bytes after the sixteen 0x55 marks, up to the end of the media information at
    // root offset 0x58.
    const std::vector<uint8_t> root_rest(card.image.begin() + 0x1FE10, card.image.begin() + 0x1FE58);
    const std::vector<uint8_t> expected_rest = {
        0x01, 0xFF, 0xFF, 0xFF, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // 0x20
        0x19, 0x98, 0x11, 0x27, 0x00, 0x00, 0x59, 0x04, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30
        0xFF, 0, 0, 0, 0xFF, 0, 0xFE, 0, 1, 0, 0xFD, 0, 13, 0, 5, 0,    // 0x40 media information
        200, 0, 31, 0, 0, 0, 0x80, 0,
    };
    EXPECT_EQ(root_rest, expected_rest);
    struct Entry {
        uint32_t block, value;
    };
    // 0xFFFC marks a free block and 0xFFFA the end of a chain. The directory's chain runs
    // downwards from 253 to 241, which are the 13 blocks the root names; the table and the root
    // are chains of one block each. Only the ends of the runs are sampled.
    const Entry entries[] = {{0, 0xFFFC}, {240, 0xFFFC}, {241, 0xFFFA}, {242, 241},
                             {253, 252},  {254, 0xFFFA}, {255, 0xFFFA}};
    for (const Entry& e : entries) EXPECT_EQ(fat(e.block), e.value) << e.block;
    // Everything else, the directory included, is zero.
    EXPECT_TRUE(std::all_of(card.image.begin(), card.image.begin() + 0x1FC00, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(card.image.begin() + 0x1FE58, card.image.end(), [](uint8_t b) { return b == 0; }));
}

// A successful read answers 520 bytes: the function word, the location word, then the 512 bytes of
// the block. Payload offsets below therefore start at 8.
TEST(MemoryCard, BlockReads) {
    MemoryCard card;
    card.format();
    const test::DeviceReply root = ask(card, MemoryCard::kCmdBlockRead, {kFunctionStorage, location(255, 0)});
    ASSERT_EQ(root.code, kReplyDataTransfer);
    ASSERT_EQ(root.bytes.size(), 520u);
    EXPECT_EQ(root.u32(0), kFunctionStorage);
    EXPECT_EQ(root.u32(4), location(255, 0)) << "the location word comes back as received";
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(root.bytes[8 + i], 0x55);
    EXPECT_EQ(card.block_reads, 1u);

    card.image[3 * 512] = 0xAB;
    // The location is written out by hand here, equal to location(3, 0), so this read does not
    // depend on the helper's packing.
    EXPECT_EQ(ask(card, MemoryCard::kCmdBlockRead, {kFunctionStorage, 0x03000000}).bytes[8], 0xAB);
    // The 128 KB image has blocks 0 to 255, so 256 is the first one out of range. The all-ones
    // word asks for block 0xFFFF with its phase bits set too.
    EXPECT_EQ(ask(card, MemoryCard::kCmdBlockRead, {kFunctionStorage, location(256, 0)}).code, kReplyFileError);
    EXPECT_EQ(ask(card, MemoryCard::kCmdBlockRead, {kFunctionStorage, 0xFFFFFFFF}).code, kReplyFileError);
    // Only the two answered reads count; the refused ones leave the counter alone.
    EXPECT_EQ(card.block_reads, 2u);
}

// One card takes every row, so a change made by any of them would still show in the image or the
// counters at the end. Two rows are acknowledged rather than refused, and they too must leave no
// trace.
TEST(MemoryCard, RefusedCommandsChangeNothing) {
    MemoryCard card;
    card.format();
    const auto before = card.image;
    struct Row {
        uint32_t command;
        std::vector<uint32_t> data;
        uint8_t code;
    };
    // A missing function or location word is a file error, while a function the command does not
    // serve is unsupported. A write starts at block * 512 + phase * 128: for block 255, phase 4
    // that is 130560 + 512 = 131072, just past the image. Phase 3 starts inside at 130944, but 33
    // words end at 131076. In the largest row, 253 data words plus function and location make 255,
    // the most a one-byte frame length can hold.
    const Row rows[] = {
        {MemoryCard::kCmdMediaInfo, {}, kReplyFileError},
        {MemoryCard::kCmdMediaInfo, {kFunctionController}, kReplyFunctionUnsupported},
        {MemoryCard::kCmdBlockRead, {kFunctionStorage}, kReplyFileError},
        {MemoryCard::kCmdBlockRead, {kFunctionScreen, 0}, kReplyFunctionUnsupported},
        {MemoryCard::kCmdBlockWrite, {kFunctionStorage}, kReplyFileError},
        {MemoryCard::kCmdBlockWrite, {kFunctionClock, 0, 1}, kReplyFunctionUnsupported},
        {MemoryCard::kCmdBlockWrite, write_frame(255, 4, 32, 1), kReplyFileError},  // offset 0x20000
        {MemoryCard::kCmdBlockWrite, write_frame(255, 3, 33, 1), kReplyFileError},  // 4 bytes past the end
        {MemoryCard::kCmdBlockWrite, write_frame(0xFFFF, 0xFF, 253, 1), kReplyFileError},
        {MemoryCard::kCmdGetLastError, {}, kReplyAck},
        {MemoryCard::kCmdSetCondition, {}, kReplyAck},
        {9, {kFunctionStorage}, kReplyUnknownCommand},
    };
    for (const Row& row : rows) {
        const test::DeviceReply reply = ask(card, row.command, row.data);
        EXPECT_EQ(reply.code, row.code) << row.command << " with " << row.data.size() << " words";
        EXPECT_TRUE(reply.bytes.empty());
    }
    EXPECT_EQ(card.image, before);
    // A write whose save fails is still counted, so zero here shows that these writes were turned
    // away before they reached the image.
    EXPECT_EQ(card.block_writes + card.block_reads + card.media_info_requests + card.lcd_writes, 0u);
}

// The card has no file, yet the answer is an acknowledgement: a screen write touches neither the
// image nor the disk, so it has no save that could fail.
TEST(MemoryCard, ScreenWritesAreCountedAndDropped) {
    MemoryCard card;
    const test::DeviceReply reply = ask(card, MemoryCard::kCmdBlockWrite, {kFunctionScreen, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(reply.code, kReplyAck);
    EXPECT_EQ(card.lcd_writes, 1u);
    EXPECT_TRUE(std::all_of(card.image.begin(), card.image.end(), [](uint8_t b) { return b == 0; }));
}

TEST(MemoryCard, MediaInformation) {
    MemoryCard card;
    // The function word, then 24 bytes of default media information. They differ from what
    // formatting writes at offsets 14 and 22, which are 0 here and 5 and 0x80 in the root block.
    const std::vector<uint8_t> unformatted = {0, 0, 0, 2, 0xFF, 0, 0, 0, 0xFF, 0, 0xFE, 0, 1, 0, 0xFD, 0,
                                              13, 0, 0, 0, 200, 0, 31, 0, 0, 0, 0, 0};
    test::DeviceReply reply = ask(card, MemoryCard::kCmdMediaInfo, {kFunctionStorage});
    EXPECT_EQ(reply.code, kReplyDataTransfer);
    EXPECT_EQ(reply.bytes, unformatted);
    card.format();
    // Root offset 0x40 is the first byte of the media information. 199 is neither the default nor
    // the formatted value, so it can only come from the image.
    card.image[0x1FE40] = 199;  // a formatted card answers from its root block
    reply = ask(card, MemoryCard::kCmdMediaInfo, {kFunctionStorage});
    EXPECT_EQ(reply.bytes[4], 199);
    // The 4 skips the function word, so the second number is an offset into the media information.
    EXPECT_EQ(reply.bytes[4 + 14], 5);
    EXPECT_EQ(reply.bytes[4 + 22], 0x80);
    EXPECT_EQ(card.media_info_requests, 2u);
}

TEST(MemoryCard, DeviceInformation) {
    MemoryCard card;
    // Three function bits are set, and the reply carries a nonzero data word for each of them; the
    // controller, with one function, leaves two of these words zero.
    EXPECT_EQ(card.functions(), 0x0E000000u);
    const test::DeviceReply info = ask(card, kCmdExtendedDeviceInfo);
    ASSERT_EQ(info.bytes.size(), 192u);
    EXPECT_EQ(info.u32(0), 0x0E000000u);
    EXPECT_EQ(info.u32(4), 0x403F7E7Eu);
    EXPECT_EQ(info.u32(8), 0x00100500u);
    EXPECT_EQ(info.u32(12), 0x00410F00u);
    EXPECT_EQ(info.text(18, 30), "Visual Memory                 ");
    EXPECT_EQ(info.u16(108), 124u);
    EXPECT_EQ(info.u16(110), 130u);
    EXPECT_EQ(info.text(112, 80),
              "Version 1.005,1999/04/15,315-6208-03,SEGA Visual Memory System BIOS Produced by ");
}

// Card files in a fresh folder.
class CardFile : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so it needs a writable string. GoogleTest's
    // ASSERT macros return from the function and cannot be used in a constructor, hence the
    // exception. The fixture is built anew for each test, so no test sees another's files.
    CardFile() {
        std::string pattern = (fs::temp_directory_path() / "korvo-card-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        file = (dir / "card.bin").string();
    }
    ~CardFile() override {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A file that cannot be opened reads as empty, so a comparison with a saved image fails
    // instead of stopping the test.
    static std::vector<uint8_t> contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const std::string& path, size_t size, uint8_t fill) {
        std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(fill));
    }
    // Writes the whole block in one frame from phase 0 and returns only the reply code, which also
    // tells whether the save that follows the write succeeded.
    uint8_t write_block(MemoryCard& card, uint32_t block, uint32_t fill) {
        return ask(card, MemoryCard::kCmdBlockWrite, write_frame(block, 0, 128, fill)).code;
    }

    fs::path dir;
    std::string file;
};

TEST_F(CardFile, LoadResults) {
    fs::create_directory(dir / "folder");
    // One byte less and one byte more than a card, the closest sizes that must be refused.
    put((dir / "short.bin").string(), kCardBytes - 1, 1);
    put((dir / "long.bin").string(), kCardBytes + 1, 1);
    struct Row {
        std::string path;
        int result;
    };
    const Row rows[] = {
        {(dir / "none.bin").string(), kCardMissing},
        {(dir / "none" / "card.bin").string(), kCardMissing},
        {(dir / "short.bin").string(), kCardWrongSize},
        {(dir / "long.bin").string(), kCardWrongSize},
        {(dir / "folder").string(), kCardUnreadable},
        {"/dev/full", kCardUnreadable},
    };
    for (const Row& row : rows) {
        MemoryCard card;
        // A failed load must clear the path. If the old one stayed, the write below would save to
        // a file that this load never accepted.
        card.path = "stale";
        EXPECT_EQ(card.load(row.path), row.result) << row.path;
        EXPECT_TRUE(card.path.empty()) << row.path;
        // Without a file a storage write lands in the image but answers an error.
        EXPECT_EQ(write_block(card, 7, 0x01010101), kReplyFileError) << row.path;
        EXPECT_EQ(card.image[7 * 512], 1) << row.path;
    }
    EXPECT_EQ(fs::file_size(dir / "short.bin"), kCardBytes - 1) << "a wrong-size file is not touched";
}

// The first card only produces a valid file. The second one loads it, so its writes save to a path
// that came from load, not from save_as.
TEST_F(CardFile, LoadAndEveryWriteSaves) {
    MemoryCard maker;
    maker.format();
    ASSERT_TRUE(maker.save_as(file));
    EXPECT_EQ(contents(file), std::vector<uint8_t>(maker.image.begin(), maker.image.end()));

    MemoryCard card;
    ASSERT_EQ(card.load(file), kCardLoaded);
    EXPECT_EQ(card.path, file);
    EXPECT_TRUE(card.is_formatted());
    // A block in four phases of 128 bytes rewrites the file each time.
    for (uint32_t phase = 0; phase < 4; ++phase) {
        // The fill is stored low byte first, so only its first byte varies: phase 2 writes
        // 0x04030203 at 10 * 512 + 256 = 5376, starting with 3 and ending its first word with 4.
        EXPECT_EQ(ask(card, MemoryCard::kCmdBlockWrite, write_frame(10, phase, 32, 0x04030201 + phase)).code, kReplyAck);
        const std::vector<uint8_t> saved = contents(file);
        // This has to stop the test on a mismatch, because the next lines index into the bytes.
        ASSERT_EQ(saved.size(), kCardBytes);
        EXPECT_EQ(saved[10 * 512 + phase * 128], 1 + phase);
        EXPECT_EQ(saved[10 * 512 + phase * 128 + 3], 4);
    }
    EXPECT_EQ(card.block_writes, 4u);
    EXPECT_EQ(contents(file), std::vector<uint8_t>(card.image.begin(), card.image.end()));
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// A save goes through a temporary file beside the card, so the old file survives when that step
// fails. The image and its counter have moved on by then, and the file catches up at the next
// successful save.
TEST_F(CardFile, FailedSaveKeepsTheOldFileAndTriesAgainNextTime) {
    MemoryCard card;
    card.format();
    ASSERT_TRUE(card.save_as(file));
    const std::vector<uint8_t> before = contents(file);
    fs::create_directory(file + ".tmp");  // in the way of the temporary file

    ::testing::internal::CaptureStderr();
    // The game is told of a file error although the block is already in memory: the reply reports
    // the save, not the change to the image.
    EXPECT_EQ(write_block(card, 3, 0x11111111), kReplyFileError);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "cannot save the memory card to " + file + ": cannot create " + file +
                        ".tmp: Is a directory\n");
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(card.image[3 * 512], 0x11) << "the image keeps the written data";
    EXPECT_EQ(card.block_writes, 1u);

    fs::remove(file + ".tmp");
    // A save writes the whole image, so this write to block 4 also brings the data of block 3 to
    // disk, which the failed save could not.
    EXPECT_EQ(write_block(card, 4, 0x22222222), kReplyAck);
    const std::vector<uint8_t> after = contents(file);
    EXPECT_EQ(after[3 * 512], 0x11);
    EXPECT_EQ(after[4 * 512], 0x22);
}

TEST_F(CardFile, DiskFullKeepsTheOldFile) {
    MemoryCard card;
    card.format();
    ASSERT_TRUE(card.save_as(file));
    const std::vector<uint8_t> before = contents(file);

    // A file-size limit below the card's size fails the write part-way, as a
    // full disk does (the signal it would send is ignored meanwhile).
    rlimit saved{};
    // Only the soft limit is lowered. An ordinary process may raise it again up to the unchanged
    // hard limit, so the test can restore it without special rights.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write return the "File too large"
    // error that the message below expects.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    // Nothing between setting and restoring the limit may leave the test early, or later tests
    // would run with 4096-byte files. The results are therefore stored first and checked after the
    // limit and the signal handler are back.
    const uint8_t code = write_block(card, 3, 0x11111111);
    const std::string said = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(code, kReplyFileError);
    EXPECT_EQ(said, "cannot save the memory card to " + file + ": cannot write " + file + ".tmp: File too large\n");
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(fs::exists(file + ".tmp")) << "the broken temporary file is removed";
}

// A card file the player made read-only: the game's write is answered with
// the file error, and the file keeps its bytes and its protection. As root
// (who may write anything) the check runs in a child that is "nobody".
TEST_F(CardFile, AReadOnlyCardAnswersAFileErrorAndStaysReadOnly) {
    MemoryCard maker;
    maker.format();
    ASSERT_TRUE(maker.save_as(file));
    const std::vector<uint8_t> before = contents(file);
    // mkdtemp makes a folder only its owner can enter, so the unprivileged child needs this. It
    // also lets that user create and rename files here, which would be enough to replace a
    // read-only card; the refusal must therefore come from the file's own mode.
    ASSERT_EQ(::chmod(fs::path(file).parent_path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    MemoryCard card;
    ASSERT_EQ(card.load(file), kCardLoaded);
    // Returns 0 when both checks pass, 1 for a wrong reply code, 2 for a wrong message and 3 for
    // both, small enough to travel as a child's exit status.
    auto attempt = [&] {
        ::testing::internal::CaptureStderr();
        const uint8_t code = write_block(card, 3, 0x11111111);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const bool right_words =
            said == "cannot save the memory card to " + file + ": cannot write " + file + ": Permission denied\n";
        return (code == kReplyFileError ? 0 : 1) | (right_words ? 0 : 2);
    };
    // Stays -1 when no attempt could be made as an ordinary user, for example when the fork fails
    // or the child cannot give up root; the test is then skipped.
    int answer = -1;
    if (::geteuid() != 0) {
        answer = attempt();
    } else if (const pid_t child = ::fork(); child == 0) {
        // The groups go first, since after setuid the child may no longer change them. Status 100
        // cannot be confused with the 0 to 3 of an attempt. _exit leaves without running
        // destructors or exit handlers, so the child does not delete the folder the parent still
        // checks.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(attempt());
    } else if (int status = 0; child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                               WEXITSTATUS(status) != 100) {
        answer = WEXITSTATUS(status);
    }
    if (answer < 0) GTEST_SKIP() << "no user other than root to test with";
    EXPECT_EQ(answer, 0) << "bit 1: the write was not answered with the file error; bit 2: the message";
    // The child has its own copy of the card in memory but shares the files, so the parent can
    // check the result on disk.
    EXPECT_EQ(contents(file), before);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// Renaming a temporary file over a device node would replace the node itself when run as root.
// save_as must refuse a path that is not a regular file before it creates anything, so the node is
// still a character device and has no temporary file beside it.
TEST_F(CardFile, DeviceIsNeverReplaced) {
    MemoryCard card;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(card.save_as("/dev/full"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "cannot save the memory card to /dev/full: not a regular file\n");
    struct stat st{};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(fs::exists("/dev/full.tmp"));
}

}  // namespace
}  // namespace korvo::maple
