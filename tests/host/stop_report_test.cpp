// The stop report of a machine that never ran, and the gathering of the
// image bytes a run changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/aica/aica.h"
#include "engine/hle/bios.h"
#include "engine/holly/g2dma.h"
#include "engine/holly/sysblock.h"
#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/pvr/core.h"
#include "engine/sh4/dmac.h"
#include "engine/system.h"
#include "host/image_search.h"
#include "host/stop_report.h"
#include "host/thread_cpu.h"

namespace korvo::host {
namespace {

TEST(ChangedRanges, ChangesAtMost8BytesApartFormOneRange) {
    const struct {
        std::vector<uint32_t> changed;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {
        {{}, {}},
        {{0x100, 0x108}, {{0x100, 0x108}}},
        {{0x100, 0x109}, {{0x100, 0x100}, {0x109, 0x109}}},
        {{0, 1, 2, 20}, {{0, 2}, {20, 20}}},
        {{0x3FF}, {{0x3FF, 0x3FF}}},
    };
    std::vector<uint8_t> ram(0x1000000, 0);
    const std::vector<uint8_t> image(0x400, 0);
    for (const auto& c : cases) {
        std::fill(ram.begin(), ram.end(), 0);
        for (uint32_t at : c.changed) ram[0x10000 + at] = 1;
        EXPECT_EQ(changed_ranges(ram.data(), image, 0x10000), c.ranges);
    }
}

struct Machine {
    System sys;
    hle::Bios bios{sys};
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    sh4::Dmac dmac{sys.memory};
    holly::SysBlock sysblock{dmac, sys.holly_intc, sys.memory, core};
    holly::G2Dma g2dma{sys.scheduler, sys.holly_intc, sys.memory};
    maple::Bus bus{sys.scheduler, sys.holly_intc, sys.memory};
    maple::Controller controller;
    aica::Aica aica{sys.scheduler, sys.holly_intc, sys.memory};
};

TEST(StopReport, MachineThatNeverRan) {
    Machine m;
    // 30 ranges, of which 24 are listed.
    std::vector<uint8_t> big(30 * 16, 0);
    for (uint32_t i = 0; i < 30; ++i) m.sys.memory.main_ram[0x10000 + i * 16] = 0xAA;
    std::string report;
    print_stop_report(report, {m.sys, m.bios, m.core, "frame limit", 0.0, big, 0x0C010000, m.bus, m.controller,
                               nullptr, m.aica, m.g2dma, m.sysblock, m.dmac, {}});
    EXPECT_EQ(report.rfind("stop: frame limit\n"
                           "guest: 0.000 s (0 cycles), 0 frames, pc 0x00000000\n"
                           "host: 0.00 s (0.0x real time)\n"
                           "interrupts delivered: 0 (max nesting 0), traps: 0\n"
                           "task-switching RTEs: 0\n"
                           "syscalls:\nGD-ROM sectors read: 0\n"
                           "PVR: 0 TA chunks, 0 list inits, 0 renders (0 done), 0 frame swaps, 0 texture words, 0 yuv words\n"
                           "maple frames by recipient:\nmaple frames by command:\n"
                           "maple: 0 transfers, 0 frames, 0 to empty ports, 0 pad polls\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("image bytes changed in RAM: 30 range(s)\n  0x0c010000..0x0c010001 (1 bytes)\n"),
              std::string::npos);
    EXPECT_NE(report.find("  0x0c010170..0x0c010171 (1 bytes)\nG2 DMA:"), std::string::npos);  // the 24th is the last
    EXPECT_EQ(report.find("game thread:"), std::string::npos);
    EXPECT_EQ(report.find("memory card:"), std::string::npos);
    EXPECT_NE(report.find("AICA: arm7 held at pc 0x00000000, 0 samples"), std::string::npos);
    EXPECT_TRUE(report.ends_with("untranslated call targets: 0\nunmapped memory accesses: 0\n")) << report;
}

TEST(StopReport, UntranslatedTargetsFoundInTheImage) {
    Machine m;
    std::vector<uint8_t> image(0x9000);
    uint32_t seed = 12345;
    for (uint8_t& byte : image) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    // At its own place in the image: discovery never reached it.
    std::copy(image.begin() + 0x2340, image.begin() + 0x2340 + 64, m.sys.memory.main_ram + 0x012340);
    m.sys.untranslated.record(0x8C012340, 4, false);
    // Copied elsewhere from image offset 0x8000.
    std::copy(image.begin() + 0x8000, image.begin() + 0x8000 + 40, m.sys.memory.main_ram + 0x300000);
    m.sys.untranslated.record(0x8C300000, 4, false);
    std::string report;
    print_stop_report(report, {m.sys, m.bios, m.core, "fault", 2.0, image, 0x0C010000, m.bus, m.controller, nullptr,
                               m.aica, m.g2dma, m.sysblock, m.dmac, {ThreadCpu::Unit::kNanoseconds, 1'500'000'000}});
    EXPECT_NE(report.find("host: 2.00 s (0.0x real time)\ngame thread: 1.500 s CPU time\ninterrupts"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  0x8c012340: in the image, "), std::string::npos) << report;
    EXPECT_NE(report.find("  0x8c300000: bytes match the image at 0x0c018000 for 40 bytes (relocation source = "
                          "0x0c018000, dest = 0x8c300000)\n"),
              std::string::npos)
        << report;
}

// Time where the platform counts time, cycles where it counts cycles.
TEST(GameThreadLine, SaysWhatWasMeasured) {
    const struct {
        ThreadCpu use;
        const char* line;
    } cases[] = {
        {{ThreadCpu::Unit::kNanoseconds, 2'250'000'000}, "game thread: 2.250 s CPU time\n"},
        {{ThreadCpu::Unit::kCycles, 7'250'000'000}, "game thread: 7.250 G CPU cycles\n"},
        {{ThreadCpu::Unit::kNanoseconds, 0}, ""},
        {{ThreadCpu::Unit::kNone, 5}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(game_thread_line(c.use), c.line) << c.use.amount;
}

TEST(GameThreadLine, ThisThreadsCpuTimeGrows) {
    const ThreadCpu before = measure_thread_cpu();
    ASSERT_EQ(before.unit, ThreadCpu::Unit::kNanoseconds);
    volatile uint64_t spin = 0;
    for (uint64_t i = 0; i < 20'000'000; ++i) spin = spin + i;
    const ThreadCpu after = measure_thread_cpu();
    EXPECT_GT(after.amount, before.amount);
}

// Main RAM as a run leaves it: the image copied to its link place at 0x0c010000.
struct ImageInRam {
    static constexpr uint32_t kLink = 0x0C010000;
    std::vector<uint8_t> image;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000000, 0);

    explicit ImageInRam(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
        std::copy(image.begin(), image.end(), ram.begin() + (kLink & 0xFFFFFF));
    }
    std::string search(const std::vector<uint32_t>& targets) const {
        return search_image(ram.data(), image, kLink, targets);
    }
};

std::vector<uint8_t> noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t seed = 12345;
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// Nearly 16 MB (all the RAM above the link place) of one 64-byte period of
// sixteen distinct words without a zero byte: every key occurs once a period.
std::vector<uint8_t> repeating_image() {
    std::vector<uint8_t> bytes(0x1000000 - 0x10000);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = 0x5A5A5A01u + static_cast<uint32_t>((i % 64) / 4);  // no zero byte
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

TEST(ImageSearch, ARunOfEqualBytes) {
    // 1 MB of noise holding a 512 KB array of zeros at offset 0x40000.
    std::vector<uint8_t> bytes = noise(0x100000);
    std::fill(bytes.begin() + 0x40000, bytes.begin() + 0xC0000, 0);
    const ImageInRam run(std::move(bytes));
    // 0x8c060000 lies in the array at its own place; 0x8c800000 is zeroed RAM
    // past the image, whose first 64 KB of zeros the array's start matches.
    EXPECT_EQ(run.search({0x8C060000, 0x8C800000}),
              "  0x8c060000: in the image, 65536 bytes of it, but discovery never reached it (add to [functions] "
              "extra)\n"
              "  0x8c800000: bytes match the image at 0x0c050000 for 65536 bytes (relocation source = 0x0c050000, "
              "dest = 0x8c800000)\n");
}

TEST(ImageSearch, ARepeatingImage) {
    ImageInRam run(repeating_image());
    // 8 KB copied from image offset 0x100 to RAM 0x4000, below the image: the
    // first period matches it as well as the place it was copied from.
    std::copy(run.image.begin() + 0x100, run.image.begin() + 0x2100, run.ram.begin() + 0x4000);
    // 0x8c133400 is at its own place, which every earlier period matches as
    // far: it is the image's own code, not a relocation from offset 0.
    EXPECT_EQ(run.search({0x8C004000, 0x8C133400}),
              "  0x8c004000: bytes match the image at 0x0c010000 for 8192 bytes (relocation source = 0x0c010000, "
              "dest = 0x8c004000)\n"
              "  0x8c133400: in the image, 65536 bytes of it, but discovery never reached it (add to [functions] "
              "extra)\n");
}

TEST(ImageSearch, TargetsThatFindNothing) {
    const ImageInRam run(noise(0x1000));
    // Outside main RAM, too close to its end for a key, and bytes the image lacks.
    EXPECT_EQ(run.search({0xA05F6900, 0x8CFFFFF0, 0x8C400000 - 0x20}), "");
    EXPECT_EQ(search_image(run.ram.data(), std::vector<uint8_t>(31, 0), ImageInRam::kLink, {0x8C010000}), "");
}

}  // namespace
}  // namespace korvo::host
