// Suggested configuration: copies of image code below the load address, and
// call targets the translation never reached.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fault_log.h"
#include "host/game_config.h"
#include "host/suggest_config.h"

namespace korvo::host {
namespace {

constexpr uint32_t kLink = 0x0C010000;

// An image of distinct words, and RAM of zeros (uniform windows match nothing).
struct Fixture {
    std::vector<uint8_t> image;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000, 0);
    std::vector<uint8_t> snapshot = std::vector<uint8_t>(0x8000, 0);

    explicit Fixture(size_t size = 4096) : image(size) {
        for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8) ^ 0x5A);
    }
    void copy(uint32_t ram_offset, uint32_t image_offset, size_t length) {
        std::memcpy(ram.data() + ram_offset, image.data() + image_offset, length);
    }
    std::string suggest(uint32_t load_offset = 0x10000, const std::vector<Relocation>& configured = {}) {
        return suggest_relocations(ram.data(), image, kLink, load_offset, snapshot, configured);
    }
};

TEST(SuggestRelocations, CopiesOf48BytesOrMore) {
    Fixture f;
    f.copy(0x1000, 0x100, 47);
    EXPECT_EQ(f.suggest(), "");
    f.copy(0x1000, 0x100, 48);
    EXPECT_EQ(f.suggest(),
              "  [[relocations]]  # RAM 0x8c001000 reproduces image 0x0c010100 for 48 bytes\n"
              "  source = 0x0C010100\n  size = 0x30\n  dest = 0x8C001000\n");
}

TEST(SuggestRelocations, SizeRoundsUpAndScanResumesPastTheCopy) {
    Fixture f;
    f.copy(0x2000, 0x200, 50);
    f.copy(0x2034, 0x800, 48);  // the scan goes on 48 bytes after the first copy's start
    EXPECT_EQ(f.suggest(),
              "  [[relocations]]  # RAM 0x8c002000 reproduces image 0x0c010200 for 50 bytes\n"
              "  source = 0x0C010200\n  size = 0x34\n  dest = 0x8C002000\n"
              "  [[relocations]]  # RAM 0x8c002034 reproduces image 0x0c010800 for 48 bytes\n"
              "  source = 0x0C010800\n  size = 0x30\n  dest = 0x8C002034\n");
}

TEST(SuggestRelocations, UniformFirstWindowIsNotIndexed) {
    Fixture f;
    for (int i = 0; i < 16; ++i) f.image[i] = 0x11;
    f.copy(0x1000, 0, 64);
    // The copy is found from the next indexed window on, 4 bytes in.
    EXPECT_NE(f.suggest().find("RAM 0x8c001004 reproduces image 0x0c010004 for 60 bytes"), std::string::npos);
}

TEST(SuggestRelocations, BootSectorsAndLimits) {
    Fixture f;
    // Below a load offset of 0x8000 the scan never reaches the boot area.
    f.copy(0x8000, 0x300, 64);
    std::memcpy(f.snapshot.data(), f.ram.data() + 0x8000, 64);
    EXPECT_EQ(f.suggest(0x8000), "");
    // Unchanged since boot: not a copy the program made.
    EXPECT_EQ(f.suggest(), "");
    // Overwritten after boot: reported.
    f.snapshot[10] ^= 0xFF;
    EXPECT_NE(f.suggest().find("RAM 0x8c008000 reproduces image 0x0c010300 for 64 bytes"), std::string::npos);
}

TEST(SuggestRelocations, ConfiguredRelocationsCoverTheirRangeOnly) {
    Fixture f;
    f.copy(0x100, 0x400, 64);
    f.copy(0x300, 0x600, 64);
    Relocation r;
    r.dest = 0x8C000100;
    r.size = 0x200;
    const std::string text = f.suggest(0x10000, {r});
    EXPECT_EQ(text.find("RAM 0x8c000100"), std::string::npos);
    EXPECT_NE(text.find("RAM 0x8c000300 reproduces image 0x0c010600"), std::string::npos);
}

// Nearly 16 MB of one 64-byte period of sixteen distinct words without a
// zero byte: every window occurs once a period.
std::vector<uint8_t> repeating_image() {
    std::vector<uint8_t> bytes(0x1000000 - 0x10000);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = 0x5A5A5A01u + static_cast<uint32_t>((i % 64) / 4);
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

TEST(SuggestRelocations, ARepeatingImage) {
    Fixture f;
    f.image = repeating_image();
    // Copies the program made: its first period reproduces them as well as
    // the places they came from, and is named.
    f.copy(0x1000, 0x40, 0x3000);
    f.copy(0x4000, 0x104, 0x2000);
    // The boot area left as the boot put it, though it looks like the image
    // for all of its 32 KB: nothing the program copied.
    f.copy(0x8000, 0x80, 0x8000);
    std::memcpy(f.snapshot.data(), f.ram.data() + 0x8000, 0x8000);
    EXPECT_EQ(f.suggest(),
              "  [[relocations]]  # RAM 0x8c001000 reproduces image 0x0c010000 for 12288 bytes\n"
              "  source = 0x0C010000\n  size = 0x3000\n  dest = 0x8C001000\n"
              "  [[relocations]]  # RAM 0x8c004000 reproduces image 0x0c010004 for 8192 bytes\n"
              "  source = 0x0C010004\n  size = 0x2000\n  dest = 0x8C004000\n");
}

TEST(SuggestFunctions, TargetsInTheImageInLinkSpace) {
    FaultLog log;
    for (int i = 0; i < 3; ++i) log.record(0x8C012340, 4, false);
    log.record(0x8C011000, 4, false);
    log.record(0xA0001000, 4, false);  // 0x0C001000: below the link address
    log.record(0x8C090000, 4, false);  // past the image's end
    EXPECT_EQ(suggest_functions(log, kLink, 0x10000, {}),
              "# Call targets this run reached that the translator had not found. Paste into the game's\n"
              "# TOML, rebuild, and run again: each one seeds discovery, which usually finds more than\n"
              "# the one function. Addresses are in link space, which is what [functions] expects.\n"
              "[functions]\n"
              "extra = [0x0C011000,  # called 1 time\n"
              "         0x0C012340]  # called 3 times\n");
    EXPECT_EQ(suggest_functions(log, kLink, 0x10000, {0x8C012340, 0x0C011000}), "");
    EXPECT_EQ(suggest_functions(FaultLog{}, kLink, 0x10000, {}), "");

    FaultLog mirrors;
    mirrors.record(0x8C012340, 4, false);
    mirrors.record(0xAC012340, 4, false);
    const std::string both = suggest_functions(mirrors, kLink, 0x10000, {});
    EXPECT_NE(both.find("extra = [0x0C012340,"), std::string::npos);
    EXPECT_NE(both.find("         0x0C012340]"), std::string::npos);
}

TEST(SuggestFile, WrittenOrRefused) {
    char path[] = "/tmp/korvo-suggest-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    write_suggestions("", "", path, "korvo", "frame limit", out, err);
    std::FILE* written = std::fopen(path, "r");
    char text[256] = {};
    std::fread(text, 1, sizeof text - 1, written);
    std::fclose(written);
    EXPECT_STREQ(text,
                 "# Suggested by korvo from a run that stopped: frame limit.\n"
                 "# Nothing to add: every call target this run reached was already translated.\n");
    std::remove(path);

    // A full device: nothing claims the file was written.
    write_suggestions("", "", "/dev/full", "korvo", "fault", out, err);
    std::rewind(out);
    std::rewind(err);
    char said[256] = {};
    std::fread(said, 1, sizeof said - 1, out);
    EXPECT_EQ(std::string(said), std::string("wrote ") + path + ": nothing to add\n");
    char complaint[256] = {};
    std::fread(complaint, 1, sizeof complaint - 1, err);
    EXPECT_STREQ(complaint, "cannot write /dev/full\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace korvo::host
