// Service calls with any register values: each answers, charges its cost
// and leaves the console working; nothing crashes, hangs or reaches outside
// the console's memories (the sanitizer build watches for that).

#include <gtest/gtest.h>

#include <random>

#include "bios_fixture.h"
#include "engine/gdrom/disc_fixture.h"

namespace korvo::hle::test {
namespace {

constexpr uint32_t kParams = 0x8C100000;

// Addresses a careless or hostile game might hand over: RAM edges and
// mirrors, unaligned words, store queues, on-chip registers, the boot ROM,
// Holly's interrupt registers, unmapped space.
constexpr uint32_t kAddresses[] = {
    0x00000000, 0x8C000000, 0x8CFFFFFE, 0x8CFFFFFF, 0xAC100001, 0x0C100002, 0x8D000000,
    0xE0000000, 0xFF000038, 0xFFFFFFFC, 0xFFFFFFFF, 0xA0100020, 0xA05F6900, 0x10000000,
    0x7FFFFFFF, kParams,
};

class BadInputTest : public BiosTest {
protected:
    void SetUp() override {
        disc.tracks = {{1, 0, 300, 2048, true}, {2, 450, 200, 2352, false}, {3, 45000, 64, 2048, true}};
        disc.disc_type = gdrom::kDiscTypeGdRom;
        disc.put_user_data(45000, gdrom::fixture::pattern(64 * 2048, 5));
        bios->disc = &disc;
        BiosTest::SetUp();
    }
    gdrom::fixture::MemoryDisc disc;
};

TEST_F(BadInputTest, RandomRegistersOnEveryVector) {
    // The rows are called directly: the calls' own writes may land on the
    // vector table.
    const uint32_t rows[] = {kRowSysinfo, kRowFont, kRowFlashrom, kRowGdrom, kRowGdrom2, kRowSystem};
    std::mt19937 engine(1234);
    auto random = [&]() -> uint32_t { return static_cast<uint32_t>(engine()); };
    auto value = [&]() -> uint32_t {
        switch (random() % 4) {
            case 0: return random() % 48;  // function numbers, commands, counts
            case 1: return kAddresses[random() % std::size(kAddresses)];
            case 2: return 45150 + random() % 80;  // frame addresses near the data
            default: return random();
        }
    };
    auto function = [&]() -> uint32_t { return random() % 4 != 0 ? random() % 16 : value(); };
    for (int i = 0; i < 20'000; ++i) {
        // A parameter block the drive commands take: a frame address, a
        // count, a destination and one more word.
        put_word(kParams, random() % 2 != 0 ? 45150 + random() % 80 : value());
        put_word(kParams + 4, random() % 2 != 0 ? random() % 20 : value());
        put_word(kParams + 8, kAddresses[random() % std::size(kAddresses)]);
        put_word(kParams + 12, value());
        const uint32_t row = rows[random() % std::size(rows)];
        const bool drive = row == kRowGdrom || row == kRowGdrom2;
        Regs regs{function(), random() % 2 != 0 ? random() % 48 : value(),
                  random() % 2 != 0 ? kParams : value(), random() % 8 == 0 ? 0xFFFFFFFF : value(), function()};
        // The drive's request cycle (send, check, main loop, init) with reads
        // among the commands, often enough for reads to run.
        if (drive && random() % 2 != 0) regs.r7 = random() % 4;
        if (drive && regs.r7 == 0 && random() % 2 != 0) regs.r4 = 16 + random() % 2;
        const uint64_t before = sys.ctx.cycles;
        call_row(row, regs);
        ASSERT_EQ(sys.ctx.cycles - before, drive ? 300u : 100u) << i;
        if (random() % 16 == 0) advance(random() % 2'000'000);
    }
    advance(50'000'000);
    const int32_t status = bios->drive.status;
    EXPECT_TRUE(status >= kGdromFailed && status <= kGdromComplete) << status;
    EXPECT_GT(bios->sectors_read, 0u);
    EXPECT_GT(bios->call_counts["gdrom.read_miss"], 0u);

    // A fresh boot serves calls again as before.
    bios->boot(kEntry);
    EXPECT_EQ(call(kVectorSystem, {0, 0, 0, 0, 0}), 0x00C0BEBCu);
    EXPECT_EQ(gdrom(3), 0u);
    EXPECT_EQ(gdrom(0, 40, 0), 1u);
}

}  // namespace
}  // namespace korvo::hle::test
