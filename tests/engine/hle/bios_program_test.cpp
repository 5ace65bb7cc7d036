// A guest program of our own, booted by the BIOS with a GD-ROM image made at
// test time: it finds and reads a file through the GD-ROM vector and checks
// the services' answers itself (its result is the source line of the first
// check that failed). Run translated and interpreted, with the same outcome.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/disc_fixture.h"
#include "engine/hle/bios.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"
#include "guest_harness.h"

namespace korvo::hle {
namespace {

namespace fixture = gdrom::fixture;
using korvo::test::GuestOutcome;
using korvo::test::Runner;

constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kEntry = 0x0C010000;
constexpr uint32_t kBootReturn = 0xAC00043C;  // PR at hand-over: where the program returns to
constexpr uint32_t kFileSectors = 12;

// DATA.BIN's words, as the program expects them.
fixture::Bytes file_contents() {
    fixture::Bytes bytes(kFileSectors * 2048);
    for (uint32_t i = 0; i < bytes.size() / 4; ++i) {
        const uint32_t word = i * 0x9E3779B9u + 0x12345678u;
        std::memcpy(bytes.data() + 4 * i, &word, 4);
    }
    return bytes;
}

// A GD-ROM image: data track 1, audio track 2 and, at LBA 45000, a file
// system with IP.BIN, a boot file and DATA.BIN whose extents are frame
// addresses, as on the console's discs.
fixture::fs::path make_disc(const fixture::TempDir& dir) {
    fixture::write_file(dir / "tree" / "1ST_READ.BIN", fixture::pattern(3000, 1));
    fixture::write_file(dir / "tree" / "DATA.BIN", file_contents());
    const fixture::Bytes iso = fixture::make_iso(dir / "tree", fixture::ip_bin("1ST_READ.BIN"),
                                                 gdrom::kHighDensityLba + gdrom::kFadOffset, dir.path());
    fixture::Bytes track1;
    for (uint32_t lba = 0; lba < 300; ++lba) {
        const fixture::Bytes raw = fixture::mode1_raw_sector(lba, fixture::pattern(2048, 100 + lba));
        track1.insert(track1.end(), raw.begin(), raw.end());
    }
    fixture::write_file(dir / "track01.bin", track1);
    fixture::write_file(dir / "track02.raw", fixture::pattern(200 * 2352, 4));
    fixture::write_file(dir / "track03.bin", fixture::to_raw_track(iso, gdrom::kHighDensityLba));
    fixture::write_text(dir / "disc.gdi",
                        "3\n"
                        "1 0 4 2352 track01.bin 0\n"
                        "2 450 0 2352 track02.raw 0\n"
                        "3 45000 4 2352 track03.bin 0\n");
    return dir / "disc.gdi";
}

struct ProgramRun {
    GuestOutcome outcome;
    std::vector<uint64_t> steps;  // guest time of each "gdrom-hle" event
    std::map<std::string, uint64_t> calls;
    uint64_t sectors_read = 0;
};

ProgramRun run_program(gdrom::Disc& disc, Runner runner, bool trace_writes) {
    std::ifstream file(KORVO_BIOS_GUEST, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    System sys;
    Bios bios(sys);
    bios.disc = &disc;
    ProgramRun run;
    sched::Scheduler::Event& event = sys.scheduler.events[bios.transfer_event];
    event.callback = [&run, inner = event.callback](uint64_t now, uint64_t late) {
        run.steps.push_back(now);
        inner(now, late);
    };
    sys.memory.write_trace = trace_writes;
    sys.memory.update_fast_path();
    sys.install();
    bios.boot(kEntry);
    std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());

    GuestOutcome& out = run.outcome;
    try {
        if (runner == Runner::kTranslated) {
            run_guest(sys.ctx, sys.memory, kEntry);
        } else {
            sys.interpret_handlers = true;
            sh4::InterpOptions options;
            options.native_lo = System::kBiosEntryLo;
            options.native_hi = System::kBiosEntryHi;
            if (sh4::interpret(sys.ctx, sys.memory, kBootReturn, options, nullptr) != sh4::kInterpReachedStop) {
                out.error = "interpreter stopped early";
            }
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    set_hooks(nullptr);
    out.ctx = sys.ctx;
    out.ram.assign(sys.memory.main_ram, sys.memory.main_ram + mem::kMainRamSize);
    out.write_hash = sys.memory.write_hash;
    run.calls = bios.call_counts;
    run.sectors_read = bios.sectors_read;
    return run;
}

class BiosProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::strlen(KORVO_BIOS_GUEST) == 0) GTEST_SKIP() << "no SH-4 cross toolchain: guest program not built";
        if (!fixture::have_iso_tool()) GTEST_SKIP() << "genisoimage or xorriso not found";
        std::string error;
        disc = gdrom::open_disc(make_disc(dir).string(), error);
        ASSERT_NE(disc, nullptr) << error;
    }

    fixture::TempDir dir;
    std::unique_ptr<gdrom::Disc> disc;
};

TEST_F(BiosProgram, EveryServiceAnswersAsTheProgramExpects) {
    const ProgramRun run = run_program(*disc, Runner::kTranslated, false);
    ASSERT_EQ(run.outcome.error, "");
    EXPECT_EQ(run.outcome.ctx.r[0], 0u) << "line of the first failed check in bios_disc.c";

    // The twelve-sector read: the only one that takes three steps, 1,000,000,
    // 1,000,000 and 8,192 cycles apart.
    size_t first = 0;
    for (; first + 2 < run.steps.size(); ++first) {
        if (run.steps[first + 1] - run.steps[first] == 1'000'000 && run.steps[first + 2] - run.steps[first + 1] == 8'192) {
            break;
        }
    }
    EXPECT_LT(first + 2, run.steps.size());

    // Two single sectors, the file, and the one sector before the disc's end.
    EXPECT_EQ(run.sectors_read, 2u + kFileSectors + 1u);
    EXPECT_EQ(run.calls.at("gdrom.read_miss"), 1u);
    EXPECT_EQ(run.calls.at("gdrom.unknown_cmd"), 1u);
    EXPECT_EQ(run.calls.at("misc"), 2u);
    EXPECT_EQ(run.calls.at("sysinfo"), 1u + 5u);
    EXPECT_EQ(run.calls.at("font"), 3u);
    EXPECT_EQ(run.calls.at("sysmisc"), 3u);

    const fixture::Bytes expected = file_contents();
    EXPECT_EQ(std::memcmp(run.outcome.ram.data() + 0x200000, expected.data(), expected.size()), 0);
}

TEST_F(BiosProgram, TranslatedMatchesInterpreted) {
    for (bool trace_writes : {false, true}) {
        SCOPED_TRACE(trace_writes ? "writes traced" : "inline RAM");
        const ProgramRun translated = run_program(*disc, Runner::kTranslated, trace_writes);
        const ProgramRun interpreted = run_program(*disc, Runner::kInterpreted, trace_writes);
        EXPECT_EQ(interpreted.outcome.ctx.r[0], 0u);
        EXPECT_EQ(korvo::test::compare_runs(translated.outcome, interpreted.outcome), "");
        EXPECT_EQ(translated.steps, interpreted.steps);
        EXPECT_EQ(translated.calls, interpreted.calls);
    }
}

}  // namespace
}  // namespace korvo::hle
