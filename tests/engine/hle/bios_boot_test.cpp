// The state the BIOS hands a game, the vector table and its rows, and the
// flash set-up at boot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bios_fixture.h"
#include "engine/gdrom/disc_fixture.h"
#include "engine/sh4/cpu_state.h"

namespace korvo::hle::test {
namespace {

using gdrom::fixture::Bytes;
using gdrom::fixture::MemoryDisc;
using gdrom::fixture::pattern;

// Boots a Bios on a System and compares what a game would find: guest RAM, the CPU context, the
// vector words, the flash and the list of host rows. Tests on the fixture start after a boot
// without a disc; the others build their own System, since boot() works from the disc pointer,
// flash bytes and region settings it finds. The entry functions take no Bios and reach one through
// current_bios, so the last tests also check which Bios that is and what is answered when it has
// gone.
std::vector<uint8_t> ram(const System& sys, uint32_t addr, size_t count) {
    const uint8_t* at = sys.memory.main_ram + (addr & 0xFFFFFF);
    return {at, at + count};
}

// A GD-ROM layout whose high-density data track holds `sectors` of IP.BIN.
MemoryDisc gd_disc(const Bytes& boot_area) {
    MemoryDisc disc;
    disc.tracks = {{1, 0, 300, 2048, true}, {2, 450, 200, 2352, false}, {3, 45000, 1000, 2048, true}};
    disc.disc_type = gdrom::kDiscTypeGdRom;
    // The 0x8000 bytes of a boot area fill 16 sectors of 2048, LBA 45000 to 45015.
    disc.put_user_data(45000, boot_area);
    return disc;
}

TEST_F(BiosTest, BootWithoutDiscLeavesTheHandOverState) {
    // Each vector word holds the address of a row, not code. Rows lie two bytes apart and do not
    // follow the order of the vectors: 0x8C0000C0 points at the last one, 0x100A.
    const struct {
        uint32_t vector;
        uint32_t row;
    } vectors[] = {{0x8C0000B0, 0x8C001000}, {0x8C0000B4, 0x8C001002}, {0x8C0000B8, 0x8C001004},
                   {0x8C0000BC, 0x8C001006}, {0x8C0000C0, 0x8C00100A}, {0x8C0000E0, 0x8C001008}};
    for (const auto& v : vectors) EXPECT_EQ(word(v.vector), v.row) << std::hex << v.vector;

    // With no disc the 32 KB up to 0x8C010000 keep the 0xFF fill; the entry point is the first
    // address after it.
    const std::vector<uint8_t> ip_area = ram(sys, 0x8C008000, 0x8000);
    EXPECT_TRUE(std::all_of(ip_area.begin(), ip_area.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(word(0x8C000000), 0xFFFFFFFFu);
    EXPECT_EQ(word(0x8C0000C4), 0xFFFFFFFFu);
    EXPECT_EQ(word(0x8C010000), 0u) << "RAM past the first 64 KB is untouched";

    // Value-initialised, so a register not set below is expected to be zero.
    sh4::Context expected{};
    expected.r[0] = 0xAC0005D8;
    expected.r[1] = 0x00000009;
    expected.r[2] = 0xAC00940C;
    expected.r[4] = 0xAC008300;
    expected.r[5] = 0xF4000000;
    expected.r[6] = 0xF4002000;
    expected.r[7] = 0x00000070;
    expected.r[15] = 0x8C00F400;
    expected.pc = kEntry;
    expected.pr = 0xAC00043C;
    expected.gbr = 0x8C000000;
    expected.vbr = 0x8C000000;
    expected.sr = 0x400000F1;
    expected.t = 1;
    expected.ssr = 0x40000001;
    expected.spc = 0x8C000776;
    expected.sgr = 0x8D000000;
    expected.dbr = 0x8C000010;
    expected.fpscr = 0x00040001;
    expected.cycles = 0;
    expected.next_event = 0;
    // Compares the raw bytes of the whole context, so a new field with a non-zero boot value has
    // to be added to the expected state too.
    EXPECT_EQ(std::memcmp(&sys.ctx, &expected, sizeof expected), 0);
    EXPECT_EQ(sh4::full_sr(sys.ctx), 0x400000F1u);

    // Boot makes one sysinfo call itself and counts no other service; tests that count sysinfo
    // calls must allow for it.
    EXPECT_EQ(bios->call_counts, (std::map<std::string, uint64_t>{{"sysinfo", 1}}));
    // The record of the factory flash: no console id, then region 1,
    // language 1, broadcast 0.
    EXPECT_EQ(bytes(0x8C000068, 24),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '0', '0', '1', '1', '0',
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], sched::Scheduler::kUnscheduled);
}

TEST(BiosBoot, IpBinComesFromTheBootTrack) {
    const Bytes boot_area = pattern(0x8000, 7);
    MemoryDisc disc = gd_disc(boot_area);
    System sys;
    Bios bios(sys);
    bios.disc = &disc;
    bios.boot(kEntry);
    EXPECT_EQ(ram(sys, 0x8C008000, 0x8000), boot_area);
}

TEST(BiosBoot, IpBinLoadingStopsAtTheFirstUnreadableSector) {
    const Bytes boot_area = pattern(0x8000, 8);
    MemoryDisc disc = gd_disc(boot_area);
    // Takes out the sixth of 16 sectors. Five sectors arrive, and the remaining eleven keep the
    // 0xFF fill although ten of them could still be read.
    disc.sectors.erase(45000 + 5);
    System sys;
    Bios bios(sys);
    bios.disc = &disc;
    bios.boot(kEntry);
    EXPECT_EQ(ram(sys, 0x8C008000, 5 * 2048), Bytes(boot_area.begin(), boot_area.begin() + 5 * 2048));
    const std::vector<uint8_t> rest = ram(sys, 0x8C008000 + 5 * 2048, 11 * 2048);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(BiosBoot, DiscWithoutDataTrackLoadsNothing) {
    MemoryDisc disc;
    // The only track is audio, so there is no boot track and the result is the same as without a
    // disc.
    disc.tracks = {{1, 0, 100, 2352, false}};
    System sys;
    Bios bios(sys);
    bios.disc = &disc;
    bios.boot(kEntry);
    const std::vector<uint8_t> ip_area = ram(sys, 0x8C008000, 0x8000);
    EXPECT_TRUE(std::all_of(ip_area.begin(), ip_area.end(), [](uint8_t b) { return b == 0xFF; }));
}

// An image the console has set up: the signature and a byte pattern around it.
std::vector<uint8_t> signed_flash() {
    std::vector<uint8_t> image = pattern(kFlashImageSize, 11);
    // Copies 11 characters, the two trailing spaces included and the terminator left out.
    std::memcpy(image.data() + kFlashSignatureOffset, "Dreamcast  ", 11);
    return image;
}

// Whatever the image came from (the host's --flash file or nothing), one
// without the console's signature is rebuilt in memory, without a word.
TEST(BiosBoot, FlashSetUpAtBoot) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        bool factory;  // rebuilt as the factory image
    } cases[] = {
        {"signed image", signed_flash(), false},
        {"unsigned image", pattern(kFlashImageSize, 12), true},
        {"erased image", std::vector<uint8_t>(kFlashImageSize, 0xFF), true},
        {"signature one byte short", [] {
             std::vector<uint8_t> image = signed_flash();
             // Offset 10 is the last of the 11 signature bytes, so a match on the first ten must
             // not be enough.
             image[kFlashSignatureOffset + 10] = 'x';
             return image;
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        System sys;
        Bios bios(sys);
        // Region 2 and broadcast 1 differ from the factory record's 1 and 0, so the digits 211
        // checked below can only come from these fields.
        bios.region = 2;
        bios.language = 1;
        bios.broadcast = 1;
        std::copy(c.image.begin(), c.image.end(), sys.memory.flash);

        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // The second boot meets the flash the first one left, so a rebuilt image has to pass as
        // signed or be rebuilt to the same bytes.
        bios.boot(kEntry);
        bios.boot(kEntry);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

        const std::vector<uint8_t> now(sys.memory.flash, sys.memory.flash + kFlashImageSize);
        if (!c.factory) {
            EXPECT_EQ(now, c.image);
            continue;
        }
        // Starts from zeros while the flash started from other bytes, so equality also shows that
        // nothing of the old image is left.
        std::vector<uint8_t> factory(kFlashImageSize);
        // Five digits and the 11-byte signature; the set-up replaces the last three digits with
        // region, language and broadcast.
        const uint8_t id[16] = {'0', '0', '0', '0', '0', 'D', 'r', 'e', 'a', 'm', 'c', 'a', 's', 't', ' ', ' '};
        flash_factory_init(FlashImage(factory.data(), kFlashImageSize), 1, 2, 1, id);
        EXPECT_EQ(now, factory);
        EXPECT_EQ(std::string(now.begin() + 0x1A000, now.begin() + 0x1A010), "00211Dreamcast  ");
    }
}

TEST(BiosBoot, RowsAreRegisteredOnceAndTheLastBiosServes) {
    System sys;
    auto first = std::make_unique<Bios>(sys);
    Bios second(sys);
    // The calls alternate to show that repeats add no rows and that the latest caller becomes
    // current, even if it was current before.
    first->init_vectors();
    second.init_vectors();
    first->init_vectors();
    second.init_vectors();
    EXPECT_EQ(current_bios, &second);
    const auto rows = registered_functions();
    for (const TranslatedFunction& row : entry_rows) {
        // The registry holds physical addresses, so the row's address is masked before the
        // comparison.
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const TranslatedFunction& r) { return r.start == (row.start & kPhysMask); }),
                  1)
            << std::hex << row.start;
    }

    sys.ctx.r[7] = 3;
    sysinfo_entry(sys.ctx, sys.memory);
    EXPECT_EQ(sys.ctx.r[0], 0x8C000068u);
    EXPECT_EQ(second.call_counts["sysinfo"], 1u);
    // Uses count() because operator[] would insert the missing entry.
    EXPECT_EQ(first->call_counts.count("sysinfo"), 0u);

    // A BIOS that goes away stops serving; the other one is still current.
    first.reset();
    EXPECT_EQ(current_bios, &second);
}

TEST(BiosBoot, CallsWithoutABiosAnswerTheErrorValue) {
    System sys;
    uint32_t event = 0;
    {
        // The inner scope destroys the Bios while the System and its scheduler live on; the event
        // number is saved for use afterwards.
        Bios bios(sys);
        bios.init_vectors();
        event = bios.transfer_event;
    }
    EXPECT_EQ(current_bios, nullptr);
    for (EntryFn entry : {sysinfo_entry, font_entry, flashrom_entry, gdrom_entry, system_entry}) {
        // Cleared before each call, or the error value left by the previous entry would pass the
        // check.
        sys.ctx.r[0] = 0;
        entry(sys.ctx, sys.memory);
        EXPECT_EQ(sys.ctx.r[0], 0xFFFFFFFFu);
    }
    EXPECT_EQ(sys.ctx.cycles, 0u);
    // The gone BIOS's event stays harmless.
    sys.scheduler.schedule(event, 0);
    // The deadline of 0 is already due, so this runs the event after its Bios was destroyed.
    sys.scheduler.run_until(10);
}

// Every vector charges its cost and writes R0 alone.
TEST_F(BiosTest, EachCallChargesItsCostAndChangesOnlyR0) {
    const struct {
        uint32_t vector;
        Regs regs;
        uint64_t cycles;
    } cases[] = {
        {kVectorSysinfo, {0, 0, 0, 0, 3}, 100}, {kVectorFont, {1, 0, 0, 0, 0}, 100},
        {kVectorFlashrom, {0, 9, 0, 0, 0}, 100}, {kVectorGdrom, {0, 0, 0, 0, 3}, 300},
        {kVectorGdrom2, {0, 0, 0, 0, 3}, 300},  {kVectorSystem, {0, 1, 0, 0, 0}, 100},
        {kVectorGdrom, {0, 0, 0, 0xFFFFFFFF, 1}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vector);
        // Gives the registers distinct values, 0x1111 to 0x11110, so a stray write or swap shows
        // up.
        for (uint32_t i = 0; i < 16; ++i) sys.ctx.r[i] = 0x1111 * (i + 1);
        sys.ctx.r[0] = 0xDEADBEEF;
        // Loads the arguments before the snapshot, since call() sets the same registers and would
        // otherwise appear to change them.
        sys.ctx.r[1] = c.regs.r1;
        sys.ctx.r[4] = c.regs.r4;
        sys.ctx.r[5] = c.regs.r5;
        sys.ctx.r[6] = c.regs.r6;
        sys.ctx.r[7] = c.regs.r7;
        sh4::Context before = sys.ctx;
        call(c.vector, c.regs);
        EXPECT_EQ(sys.ctx.cycles - before.cycles, c.cycles);
        EXPECT_NE(sys.ctx.r[0], 0xDEADBEEFu);
        // Takes over the three fields a call may change; the rest of the context must then match
        // byte for byte.
        before.r[0] = sys.ctx.r[0];
        before.cycles = sys.ctx.cycles;
        before.next_event = sys.ctx.next_event;
        EXPECT_EQ(std::memcmp(&before, &sys.ctx, sizeof before), 0);
    }
}

}  // namespace
}  // namespace korvo::hle::test
