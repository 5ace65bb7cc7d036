// The flash image: partitions, records with their CRC and bitmap, the factory
// image and the loading of an image file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/mem/dc_memory.h"
#include "engine/mem/flash.h"

namespace korvo {
namespace {

// The factory image replaces the first five characters with digits that depend on its arguments;
// the rest is kept.
constexpr uint8_t kSystemId[kFlashSystemIdSize] = {'0', '0', '0', '0', '0', 'D', 'r', 'e',
                                                   'a', 'm', 'c', 'a', 's', 't', ' ', ' '};

// The vector owns the 128 KB and `image()` only wraps it, so tests can alter bytes directly and
// see what the flash functions wrote.
class Flash : public ::testing::Test {
protected:
    FlashImage image() { return FlashImage(bytes.data(), kFlashImageSize); }
    std::string text(uint32_t offset, size_t count) const {
        return std::string(reinterpret_cast<const char*>(bytes.data() + offset), count);
    }
    // Ids and check values are stored low byte first: the bytes 05 00 read as 5.
    uint16_t word(uint32_t offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
    // Region 2 is the one that passes 1 as the fourth argument, which becomes the fifth digit of
    // the system id.
    void factory(uint8_t region = 1) { flash_factory_init(image(), 1, region, region == 2 ? 1 : 0, kSystemId); }
    // Writes a record of 60 equal data bytes and returns whether it was accepted.
    bool write(uint32_t partition, uint16_t id, uint8_t fill) {
        uint8_t data[kFlashRecordData];
        std::memset(data, fill, sizeof data);
        return flash_write_record(image(), partition, id, data);
    }

    // Starts as zeros, so any 0xFF found later was put there by the code under test.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kFlashImageSize, 0);
};

TEST_F(Flash, PartitionsCoverTheImageWithoutGaps) {
    struct Row {
        uint32_t index, offset, size;
    };
    // The index order is not the address order: partition 1 lies below partition 0, and partition
    // 4 is at the start of the image.
    const Row rows[] = {{0, 0x1A000, 0x2000}, {1, 0x18000, 0x2000}, {2, 0x1C000, 0x4000},
                        {3, 0x10000, 0x8000}, {4, 0x00000, 0x10000}};
    std::vector<bool> covered(kFlashImageSize, false);
    for (const Row& row : rows) {
        uint32_t offset = 0, size = 0;
        ASSERT_TRUE(flash_partition(row.index, &offset, &size));
        EXPECT_EQ(offset, row.offset) << row.index;
        EXPECT_EQ(size, row.size) << row.index;
        for (uint32_t i = offset; i < offset + size; ++i) {
            // A byte claimed twice fails here, and the count after the loop then rules out gaps.
            EXPECT_FALSE(covered[i]);
            covered[i] = true;
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), true), ptrdiff_t{kFlashImageSize});

    // A refused index must leave both outputs alone, which the odd values 7 and 9 make visible.
    uint32_t offset = 7, size = 9;
    EXPECT_FALSE(flash_partition(5, &offset, &size));
    EXPECT_FALSE(flash_partition(0xFFFFFFFF, &offset, &size));
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(size, 9u);
}

TEST(FlashRegion, CodeIsExactAndCaseSensitive) {
    EXPECT_EQ(region_code("Japan"), 0);
    EXPECT_EQ(region_code("Europe"), 2);
    EXPECT_EQ(region_code("USA"), 1);
    // Anything but an exact name falls back to 1, the code for USA.
    EXPECT_EQ(region_code("japan"), 1);
    EXPECT_EQ(region_code("Europe "), 1);
    EXPECT_EQ(region_code(""), 1);
}

TEST(FlashCrc, IsCrc16Genibus) {
    const char check[] = "123456789";
    // 0xD64E is the standard check value of this CRC. It starts at 0xFFFF and inverts the result,
    // so empty input gives 0 without reading the pointer.
    EXPECT_EQ(flash_crc(reinterpret_cast<const uint8_t*>(check), 9), 0xD64E);
    EXPECT_EQ(flash_crc(nullptr, 0), 0x0000);
}

TEST_F(Flash, FactoryImageIdentifiesTheConsolePerRegion) {
    struct Row {
        const char* region;
        const char* id;
    };
    const Row rows[] = {{"Europe", "00211Dreamcast  "}, {"Japan", "00010Dreamcast  "}, {"USA", "00110Dreamcast  "}};
    for (const Row& row : rows) {
        // Clears the id of the previous region, so each row can only find what its own call wrote.
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        factory(region_code(row.region));
        EXPECT_EQ(text(0x1A000, 16), row.id) << row.region;
        // The id is stored a second time, 0xA0 bytes into the partition.
        EXPECT_EQ(text(0x1A0A0, 16), row.id) << row.region;
        EXPECT_EQ(text(kFlashSignatureOffset, kFlashSignature.size()), kFlashSignature);
    }
}

TEST_F(Flash, FactoryImageLayout) {
    factory();
    // Partition 1 and the rest of partition 0 stay erased.
    for (uint32_t i = 0x18000; i < 0x1A000; ++i) ASSERT_EQ(bytes[i], 0xFF) << std::hex << i;
    EXPECT_EQ(bytes[0x1A010], 0xFF);
    EXPECT_EQ(bytes[0x1A09F], 0xFF);
    EXPECT_EQ(bytes[0x1A0B0], 0xFF);
    // Headers of partitions 2, 3 and 4.
    for (uint32_t index : {2u, 3u, 4u}) {
        uint32_t offset = 0, size = 0;
        flash_partition(index, &offset, &size);
        EXPECT_EQ(text(offset, 16), "KATANA_FLASH____");
        EXPECT_EQ(bytes[offset + 16], index);
        for (uint32_t i = 17; i < 64; ++i) EXPECT_EQ(bytes[offset + i], 0) << index;
        // The first byte of block 1 is the low half of a record id: 5 for the settings record in
        // partition 2, and still erased in the other two.
        EXPECT_EQ(bytes[offset + 64], index == 2 ? 0x05 : 0xFF);
    }
    // The settings record: id 5, language at data byte 5, 1 at data byte 7.
    EXPECT_EQ(word(0x1C040), 5);
    for (uint32_t i = 0; i < kFlashRecordData; ++i) {
        const uint8_t expected = i == 5 || i == 7 ? 1 : 0;
        EXPECT_EQ(bytes[0x1C042 + i], expected) << i;
    }
    // The check value covers the id and the data, 2 + 60 = 62 bytes, and fills the last two bytes
    // of the block.
    EXPECT_EQ(word(0x1C07E), flash_crc(&bytes[0x1C040], 62));
    EXPECT_EQ(bytes[0x1C080], 0xFF);
    // The bitmap is the last block of the partition. Its bits run from the highest down, starting
    // with block 1, and a cleared bit means used, so one record gives 0x7F.
    EXPECT_EQ(bytes[0x1FFC0], 0x7F);
    EXPECT_EQ(bytes[0x1FFC1], 0xFF);
}

TEST_F(Flash, RecordsAreRewrittenInPlaceOrAppended) {
    factory();
    // Id 5 exists already, so its block is reused and the bitmap stays as it was. The data goes
    // from 0x00 to 0xAA, so a rewrite is not limited to clearing bits.
    ASSERT_TRUE(write(2, 5, 0xAA));
    EXPECT_EQ(word(0x1C040), 5);
    EXPECT_EQ(bytes[0x1C042], 0xAA);
    EXPECT_EQ(bytes[0x1C07D], 0xAA);
    EXPECT_EQ(word(0x1C07E), flash_crc(&bytes[0x1C040], 62));
    EXPECT_EQ(bytes[0x1FFC0], 0x7F);

    ASSERT_TRUE(write(2, 6, 0x55));
    EXPECT_EQ(word(0x1C080), 6);
    // The new id takes block 2 and clears the next bit, 0x7F to 0x3F.
    EXPECT_EQ(bytes[0x1FFC0], 0x3F);
    EXPECT_EQ(bytes[0x1C042], 0xAA);
}

TEST_F(Flash, WritesNeedTheMatchingHeader) {
    factory();
    const std::vector<uint8_t> before = bytes;
    EXPECT_FALSE(write(0, 1, 0));  // no header on partitions 0 and 1
    EXPECT_FALSE(write(1, 1, 0));
    EXPECT_FALSE(write(5, 1, 0));
    bytes[0x10000 + 16] = 4;  // partition 3's header names partition 4
    EXPECT_FALSE(write(3, 1, 0));
    // Repairs the header, so that the comparison shows whether the refused writes changed
    // anything.
    bytes[0x10000 + 16] = 3;
    EXPECT_EQ(bytes, before);
    EXPECT_TRUE(write(3, 1, 0));
}

TEST_F(Flash, FullPartitionRefusesNewIdsButRewritesPresentOnes) {
    factory();
    // Of the 256 blocks, block 0 is the header, 255 the bitmap and 1 the settings record. That
    // leaves 253, blocks 2 to 254, for ids 100 to 352.
    for (uint16_t id = 100; id < 100 + 253; ++id) ASSERT_TRUE(write(2, id, 0x11)) << id;
    EXPECT_EQ(word(0x1C000 + 254 * 64), 352);
    // 31 bytes cover blocks 1 to 248. The next byte has six bits cleared for blocks 249 to 254,
    // which leaves 0x03.
    for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(bytes[0x1FFC0 + i], 0) << i;
    EXPECT_EQ(bytes[0x1FFC0 + 31], 0x03);  // bits of the two bitmap-less block numbers

    const std::vector<uint8_t> full = bytes;
    EXPECT_FALSE(write(2, 999, 0x22));
    EXPECT_EQ(bytes, full);
    EXPECT_TRUE(write(2, 200, 0x33));
    // Id 200 was the 101st record written, so it sits in block 2 + 100 = 102.
    EXPECT_EQ(bytes[0x1C000 + 102 * 64 + 2], 0x33);
}

TEST_F(Flash, SearchStopsAtTheFirstFreeBlock) {
    factory();
    ASSERT_TRUE(write(2, 7, 0));  // block 2
    ASSERT_TRUE(write(2, 8, 0));  // block 3
    // Block 5 holds id 9 and is marked used; block 4 is free.
    bytes[0x1C000 + 5 * 64] = 9;
    bytes[0x1C000 + 5 * 64 + 1] = 0;
    // Block 5 is the fifth bit from the top, 0x08. Blocks 1 to 3 had left 0x1F, so the byte
    // becomes 0x17.
    bytes[0x1FFC0] &= static_cast<uint8_t>(~0x08);
    ASSERT_EQ(bytes[0x1FFC0], 0x17);
    ASSERT_TRUE(write(2, 9, 0x44));
    // The search meets free block 4 before it reaches the copy in block 5, so id 9 is written as
    // new and the bit 0x10 is cleared.
    EXPECT_EQ(word(0x1C000 + 4 * 64), 9);
    EXPECT_EQ(bytes[0x1C000 + 4 * 64 + 2], 0x44);
    EXPECT_EQ(bytes[0x1FFC0], 0x07);
}

TEST_F(Flash, LargestPartitionKeepsItsBitmapInTwoBlocks) {
    factory();
    // Mark record blocks 1..1020 used: block 1021, the last, takes the record.
    std::memset(&bytes[1022 * 64], 0, 64);
    std::memset(&bytes[1023 * 64], 0, 63);
    // 0x10000 / 64 = 1024 blocks need two bitmap blocks, 1022 and 1023. The last byte stands for
    // blocks 1017 to 1024; 0x0F marks 1017 to 1020 used, and taking block 1021 clears 0x08.
    bytes[1023 * 64 + 63] = 0x0F;
    // Gives the used blocks an id that differs from 1, so the search passes over them.
    for (uint32_t j = 1; j <= 1020; ++j) bytes[j * 64] = 0xEE;
    ASSERT_TRUE(write(4, 1, 0x66));
    EXPECT_EQ(word(1021 * 64), 1);
    EXPECT_EQ(bytes[1023 * 64 + 63], 0x07);
    EXPECT_FALSE(write(4, 2, 0x66));
}

TEST_F(Flash, EraseRemovesTheHeader) {
    factory();
    flash_erase_partition(image(), 2);
    for (uint32_t i = 0x1C000; i < 0x20000; ++i) ASSERT_EQ(bytes[i], 0xFF);
    // Without a header the partition refuses records until one is written again.
    EXPECT_FALSE(write(2, 5, 0));
    const std::vector<uint8_t> before = bytes;
    // An unknown index is ignored.
    flash_erase_partition(image(), 5);
    EXPECT_EQ(bytes, before);
}

TEST_F(Flash, ImageOfTheMemoryMapIsTheGuestsFlash) {
    mem::DcMemory dc;
    flash_factory_init(FlashImage(dc.flash, kFlashImageSize), 1, 2, 1, kSystemId);
    // Flash offset 0x1A002 holds the third digit of the system id, which is the region.
    EXPECT_EQ(dc.read8(0xA021A002), '2');
    // Id 5 fills the low half of this word, and the first two data bytes, both zero, the high
    // half.
    EXPECT_EQ(dc.read32(0x0023C040), 5u);  // the mirror 128 KB higher
}

class FlashFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the folder name, so the tests of one run do not share files.
        dir = std::filesystem::temp_directory_path() /
              ("korvo_flash_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Creates a file of `size` equal bytes. The stream is closed on return, so the caller finds
    // the full size on disk.
    std::string make(const std::string& name, size_t size, uint8_t fill) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        const std::vector<char> bytes(size, static_cast<char>(fill));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path dir;
    // No test file contains 0x5A, so a buffer still full of it was not touched by the loader.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kFlashImageSize, 0x5A);
};

TEST_F(FlashFile, OnlyAnImageOfExactlyTheFlashSizeLoads) {
    struct Row {
        const char* name;
        long size;  // -1: no such file
        const char* message_tail;
    };
    const Row rows[] = {
        {"missing.bin", -1, ": expected 131072 bytes, got 0"},
        {"empty.bin", 0, ": expected 131072 bytes, got 0"},
        {"short.bin", 131071, ": expected 131072 bytes, got 131071"},
        {"long.bin", 131073, ": expected 131072 bytes, got 131073"},
    };
    for (const Row& row : rows) {
        // A negative size only builds the path and creates nothing.
        const std::string path = row.size < 0 ? (dir / row.name).string() : make(row.name, row.size, 0x11);
        std::string error;
        EXPECT_FALSE(load_flash_file(path, FlashImage(bytes.data(), kFlashImageSize), error)) << row.name;
        // A missing file is reported like an empty one, with 0 bytes, and the message names the
        // option and the path.
        EXPECT_EQ(error, "--flash " + path + row.message_tail);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x5A), ptrdiff_t{kFlashImageSize}) << row.name;
        if (row.size >= 0) {
            // Loading must not pad or cut a file of the wrong size.
            EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(row.size));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));

    // A folder in place of the file fails in the same way, as 0 bytes.
    const std::string dir_path = dir.string();
    std::string error;
    EXPECT_FALSE(load_flash_file(dir_path, FlashImage(bytes.data(), kFlashImageSize), error));
    EXPECT_EQ(error, "--flash " + dir_path + ": expected 131072 bytes, got 0");
}

TEST_F(FlashFile, ExactImageIsCopiedAndTheFileLeftAlone) {
    const std::string path = make("flash.bin", kFlashImageSize, 0x00);
    {
        // Opening for both reading and writing keeps the existing bytes; output mode alone would
        // truncate the file.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0x1A000);
        f.write("00110Dreamcast  ", 16);
    }
    // Taken after the stream above has closed, so a later change of the time could only come from
    // loading.
    const auto written = std::filesystem::last_write_time(path);
    std::string error;
    ASSERT_TRUE(load_flash_file(path, FlashImage(bytes.data(), kFlashImageSize), error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[0x1A000]), 16), "00110Dreamcast  ");
    EXPECT_EQ(std::filesystem::file_size(path), kFlashImageSize);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

}  // namespace
}  // namespace korvo
