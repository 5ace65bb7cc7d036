// The pipeline cache file: reading damaged files and saving through a
// temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "render/vk/pipeline_cache_file.h"
#include "temp_folder.h"

namespace korvo::render::vk {
namespace {

// Checks the cache file from building its bytes to choosing which pipelines to prepare. The file
// is a magic word, a version, a key count, the keys, a blob size and the blob, with each number
// stored as 32 bits, lowest byte first. Parsing gives back nothing that does not lie wholly inside
// the bytes, and keys_to_prebuild then masks, thins out and limits the keys. This helper makes
// just the first twelve bytes, with a version and count of the test's choosing.
std::vector<uint8_t> header(uint32_t magic_ok, uint32_t version, uint32_t count) {
    std::vector<uint8_t> bytes = build_pipeline_cache({}, {});
    // Cutting a real empty file keeps the magic word right without spelling it out again, and
    // drops the blob size.
    bytes.resize(12);
    if (!magic_ok) bytes[0] = 'X';
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(version >> (8 * i));
        bytes[8 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return bytes;
}

TEST(PipelineCacheFile, RoundTrip) {
    const std::vector<uint32_t> keys = {0x1008, 0x3FFF, 0xFFFF0001};
    const std::vector<uint8_t> blob = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> bytes = build_pipeline_cache(keys, blob);
    // Twelve bytes of header and four of blob size make 16, three keys take 12, and the blob 5.
    ASSERT_EQ(bytes.size(), 16 + 12 + 5u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVPC");
    const PipelineCacheFile file = parse_pipeline_cache(bytes);
    // The high bits of 0xFFFF0001 survive parsing; keys_to_prebuild is what removes them.
    EXPECT_EQ(file.keys, keys);
    EXPECT_EQ(file.blob, blob);
}

TEST(PipelineCacheFile, DamagedFilesGiveOnlyWhatLiesInside) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t keys;
        size_t blob;
    };
    std::vector<uint8_t> good = build_pipeline_cache({1, 2}, {9, 9, 9});
    std::vector<uint8_t> long_blob = good;
    // With two keys the blob size starts at 12 + 8 = 20. Three bytes follow it, so the blob is
    // dropped, but the keys before it are still good.
    long_blob[20] = 200;  // blob size past the end
    std::vector<uint8_t> twelve = good;
    twelve.resize(12);
    std::vector<uint8_t> cut_keys = good;
    // The two keys need bytes 12 to 19. The first is whole at this length, yet none are returned:
    // the keys are taken together or not at all.
    cut_keys.resize(18);
    std::vector<uint8_t> wraps = header(1, 1, 0x40000000);  // 4N wraps to 0 in 32 bits
    // The padding leaves room for a wrapped count of no keys, so only a check made without
    // wrapping refuses this file.
    wraps.resize(64, 0);
    // In 32 bits, four times this count is 4 short of wrapping to zero. Added to the 16 fixed
    // bytes it would come to 12, which seems to fit in 64.
    std::vector<uint8_t> huge = header(1, 1, 0xFFFFFFFF);
    huge.resize(64, 0);
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"exactly twelve bytes", twelve, 0, 0},
        {"wrong magic", [&] { auto b = good; b[1] = 'W'; return b; }(), 0, 0},
        {"wrong version", [&] { auto b = good; b[4] = 2; return b; }(), 0, 0},
        {"keys cut short", cut_keys, 0, 0},
        {"key count that wraps in 32 bits", wraps, 0, 0},
        {"key count 0xFFFFFFFF", huge, 0, 0},
        {"blob size past the end", long_blob, 2, 0},
        {"intact", good, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipelineCacheFile file = parse_pipeline_cache(c.bytes);
        EXPECT_EQ(file.keys.size(), c.keys);
        EXPECT_EQ(file.blob.size(), c.blob);
    }
}

TEST(PipelineCacheFile, SavingReplacesTheFileThroughATemporaryOne) {
    test::TempFolder folder;
    const auto path = folder / "pipeline_cache.bin";
    { std::ofstream(path) << "old"; }
    const std::vector<uint8_t> bytes = build_pipeline_cache({7}, {1, 2});
    ASSERT_TRUE(write_pipeline_cache(path, bytes));
    EXPECT_EQ(read_file_bytes(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "pipeline_cache.bin.tmp"));

    // The missing parent folder is not created; the save just fails.
    EXPECT_FALSE(write_pipeline_cache(folder / "missing" / "pipeline_cache.bin", bytes));
    EXPECT_EQ(read_file_bytes(path), bytes);
    EXPECT_TRUE(read_file_bytes(folder / "absent.bin").empty());

    // A save that fails leaves the old file whole.
    std::filesystem::create_directory(folder / "pipeline_cache.bin.tmp");
    // The folder made above occupies the temporary file's name, so the save fails before it gets
    // to replacing the old file.
    EXPECT_FALSE(write_pipeline_cache(path, build_pipeline_cache({8, 9}, {3})));
    EXPECT_EQ(read_file_bytes(path), bytes);
}

// Whatever stands under the file's name, reading ends with the bytes of a
// regular file or with nothing, and a message for what is there but cannot
// be read (a missing file is no error: the first run has none).
TEST(PipelineCacheFile, WhatCannotBeReadGivesNothingAndAMessage) {
    test::TempFolder dir;
    const std::vector<uint8_t> good = build_pipeline_cache({1, 2}, {3});
    const struct {
        const char* kind;
        std::function<std::filesystem::path()> make;
        bool read;
        std::string problem;
    } cases[] = {
        {"missing", [&] { return dir / "missing.bin"; }, false, ""},
        {"folder", [&] {
             std::filesystem::create_directory(dir / "folder.bin");
             return dir / "folder.bin";
         }, false, "it is a folder, not a file"},
        {"FIFO", [&] {
             // Opening a FIFO for reading normally blocks until a writer appears, so the kind of
             // file has to be settled without such an open or this case would hang.
             EXPECT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0644), 0);
             return dir / "fifo.bin";
         }, false, "it is a pipe, not a file"},
        {"/dev/zero", [] { return std::filesystem::path("/dev/zero"); }, false, "it is a device, not a file"},
        {"sparse file over the cap", [&] {
             std::ofstream(dir / "huge.bin") << "KVPC";
             // Stretches the file to 4 GiB without storing that much data. The size is 2 to the
             // power 32, which would look like zero if held in 32 bits.
             EXPECT_EQ(truncate((dir / "huge.bin").c_str(), off_t{1} << 32), 0);
             return dir / "huge.bin";
         }, false, "it is 4294967296 bytes, more than the " + std::to_string(kMaxPipelineCacheBytes) +
                       " such a file may hold"},
        {"good file", [&] {
             std::ofstream(dir / "good.bin", std::ios::binary)
                 .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
             return dir / "good.bin";
         }, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::filesystem::path path = c.make();
        // Starts with text so the check shows that reading clears it, both after success and for a
        // missing file.
        std::string problem = "untouched";
        EXPECT_EQ(read_file_bytes(path, &problem), c.read ? good : std::vector<uint8_t>{});
        EXPECT_EQ(problem, c.problem.empty() ? "" : "cannot read " + path.string() + ": " + c.problem);
    }
}

TEST(PipelineCacheFile, OnlyTheFirstDistinctKeysArePrebuilt) {
    PipelineCacheFile file;
    // Every key of 14 bits, the first of them twice and once with high bits.
    file.keys = {5, 5, 5 | 0xFFFFC000u};
    for (uint32_t key = 0; key < 0x4000; ++key) file.keys.push_back(key);
    size_t skipped = 0;
    const std::vector<uint32_t> keys = keys_to_prebuild(file, kMaxPrebuiltPipelines, &skipped);
    ASSERT_EQ(keys.size(), kMaxPrebuiltPipelines);
    // Only distinct keys count as skipped. The list has three more entries than the 0x4000
    // possible keys, and those repeats of 5 are not counted.
    EXPECT_EQ(skipped, 0x4000 - kMaxPrebuiltPipelines);
    EXPECT_EQ(keys[0], 5u);
    EXPECT_EQ(keys[1], 0u);
    EXPECT_EQ(keys[5], 4u);
    EXPECT_EQ(keys[6], 6u);  // 5 came first
    // After the leading 5 come 0 to 4 at indices 1 to 5. From index 6 on a key equals its index,
    // so the last is the limit minus one.
    EXPECT_EQ(keys.back(), kMaxPrebuiltPipelines - 1);

    // A file of a real game is taken whole, in its order.
    file.keys = {0x1008, 0x3FFF, 0xFFFF0001, 0x1008};
    // Masking to 14 bits turns 0xFFFF0001 into 1, and the second 0x1008 is dropped as a repeat.
    EXPECT_EQ(keys_to_prebuild(file, kMaxPrebuiltPipelines, &skipped), (std::vector<uint32_t>{0x1008, 0x3FFF, 1}));
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(keys_to_prebuild(file, 2, &skipped), (std::vector<uint32_t>{0x1008, 0x3FFF}));
    // Key 1 is the one left out; the repeated 0x1008 after it adds nothing.
    EXPECT_EQ(skipped, 1u);
    // The count is optional, so null must be accepted.
    EXPECT_TRUE(keys_to_prebuild({}, 2, nullptr).empty());
}

}  // namespace
}  // namespace korvo::render::vk
