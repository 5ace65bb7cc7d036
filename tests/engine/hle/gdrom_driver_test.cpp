// The GD-ROM driver: requests and their states, the drive commands, and
// timed sector reads on a disc held in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bios_fixture.h"
#include "engine/gdrom/disc_fixture.h"
#include "engine/holly/intc.h"
#include "engine/sh4/cpu_state.h"

namespace korvo::hle::test {
namespace {

using gdrom::fixture::Bytes;
using gdrom::fixture::MemoryDisc;
using gdrom::fixture::pattern;

// Sends requests through the GD-ROM vector of a booted Bios and checks the drive state, the result
// block and guest RAM. Function 0 files a command and returns its id, function 2 carries it out or
// starts a timed read, and function 1 reports the status: 1 while pending, 2 when complete,
// 0xFFFFFFFF when failed, 0 for an id the drive does not hold. Reads move on in steps of a
// scheduler event, so guest time has to pass between functions 2 and 1. The tests share
// bios->drive, which holds one request at a time, and the disc behind bios->disc.
constexpr uint32_t kParams = 0x8C100000;
constexpr uint32_t kResult = 0x8C100100;
constexpr uint32_t kOut = 0x8C200000;
constexpr uint32_t kDataLba = 45000;
constexpr uint32_t kDataSectors = 40;
constexpr uint32_t kGdInterrupt = holly::irq::kGdromDmaDone;

class GdromTest : public BiosTest {
protected:
    // The disc has to be attached before the base class boots, because boot loads the IP.BIN area
    // from it. The data track covers LBA 45000 to 45039.
    void SetUp() override {
        disc.tracks = {{1, 0, 300, 2048, true}, {2, 450, 200, 2352, false}, {3, kDataLba, kDataSectors, 2048, true}};
        disc.disc_type = gdrom::kDiscTypeGdRom;
        disc.put_user_data(kDataLba, data);
        bios->disc = &disc;
        BiosTest::SetUp();
    }

    // Sends a command with up to four parameter words; returns the request id.
    uint32_t send(uint32_t command, std::array<uint32_t, 4> params = {}) {
        // Writes all four words, so parameters a test leaves out are zero and not those of the
        // previous command.
        for (uint32_t i = 0; i < 4; ++i) put_word(kParams + 4 * i, params[i]);
        return gdrom(0, command, kParams);
    }
    // Function 1 with the result block; the block's words land in `result`.
    uint32_t check(uint32_t id) {
        const uint32_t status = gdrom(1, id, kResult);
        // Copies the block whatever the status was; for an unknown id the driver fills it with
        // zeros.
        for (uint32_t i = 0; i < 4; ++i) result[i] = word(kResult + 4 * i);
        return status;
    }
    // A command carried out by one main-loop call, collected; returns its status.
    uint32_t run(uint32_t command, std::array<uint32_t, 4> params = {}) {
        const uint32_t id = send(command, params);
        EXPECT_NE(id, 0u);
        // One main-loop call is enough for commands that need no guest time. A timed read would
        // still be pending at the check.
        gdrom(2);
        return check(id);
    }
    Bytes sectors(uint32_t first, uint32_t count) const {
        // Counts sectors from the start of the data track, not by LBA: sector 3 begins at byte
        // 6144.
        const auto begin = data.begin() + first * 2048;
        return Bytes(begin, begin + count * 2048);
    }

    const Bytes data = pattern(kDataSectors * 2048, 21);
    MemoryDisc disc;
    std::array<uint32_t, 4> result{};
};

TEST_F(GdromTest, RequestIdsAndTheBusyDrive) {
    // Restarts the ids, so the first request below gets 1.
    gdrom(3);
    EXPECT_EQ(send(40, {kOut}), 1u);
    EXPECT_EQ(bios->drive.status, kGdromBusy);
    // A refused command gets id 0 and must leave the pending command and its id as they were.
    EXPECT_EQ(send(19, {0, kOut}), 0u) << "refused while busy";
    EXPECT_EQ(bios->drive.command, 40u);
    EXPECT_EQ(bios->drive.request_id, 1u);

    EXPECT_EQ(check(7), 0u) << "another id";
    EXPECT_EQ(result, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(check(1), 1u) << "not yet carried out";
    gdrom(2);
    EXPECT_EQ(check(1), 2u);
    // A finished request is handed over once. Collecting it frees the drive, so the next send is
    // accepted with id 2.
    EXPECT_EQ(check(1), 0u) << "collected";
    EXPECT_EQ(send(40, {kOut}), 2u);

    // Function 9 forgets the request; function 3 starts the ids again.
    EXPECT_EQ(gdrom(9), 0u);
    EXPECT_EQ(bios->drive.status, kGdromIdle);
    // 0xFFFFFFFF marks that no request is held. The id counter is separate from it, so the next id
    // is 3.
    EXPECT_EQ(bios->drive.request_id, 0xFFFFFFFFu);
    EXPECT_EQ(send(40, {kOut}), 3u);
    EXPECT_EQ(gdrom(3), 0u);
    EXPECT_EQ(send(40, {kOut}), 1u);
}

TEST_F(GdromTest, CommandWithoutParameterBlockHasZeroParameters) {
    // Puts a marker at address 0, which is also the block address passed below; zero means no
    // block, so the marker must not reach the mode words.
    put_word(0, 0x12345678);
    EXPECT_EQ(gdrom(0, 31, 0), 1u);
    gdrom(2);
    // Command 31 stores its parameters as the drive's mode. The mode after boot has non-zero
    // words, so four zeros show that the command did run.
    EXPECT_EQ(std::vector<uint32_t>(bios->drive.mode, bios->drive.mode + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(GdromTest, UnsupportedCommandFails) {
    EXPECT_EQ(run(18), 0xFFFFFFFFu);
    // The first result word carries the drive's error, 5. Collecting the failure leaves the drive
    // idle, ready for the next command.
    EXPECT_EQ(result, (std::array<uint32_t, 4>{5, 0, 0, 0}));
    EXPECT_EQ(bios->drive.status, kGdromIdle);
    EXPECT_EQ(counted("gdrom.unknown_cmd"), 1u);
}

TEST_F(GdromTest, CommandsCarriedOutByTheMainLoop) {
    EXPECT_EQ(run(30, {kOut}), 2u);
    // The length word is 10 although command 30 writes four words, 16 bytes.
    EXPECT_EQ(result[2], 10u);
    EXPECT_EQ(word(kOut), 0u);
    EXPECT_EQ(word(kOut + 4), 0xE10u);
    EXPECT_EQ(word(kOut + 8), 0x19u);
    EXPECT_EQ(word(kOut + 12), 8u);

    EXPECT_EQ(run(31, {1, 2, 3, 4}), 2u);
    EXPECT_EQ(result[2], 10u);
    // Reads the mode back to another address, so the words of the first read cannot satisfy the
    // check. The bytes are in little-endian order.
    EXPECT_EQ(run(30, {kOut + 0x40}), 2u);
    EXPECT_EQ(bytes(kOut + 0x40, 16), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));

    EXPECT_EQ(run(40, {kOut + 0x80}), 2u);
    EXPECT_EQ(result[2], 0u);
    // Takes one byte more than the 16 the command writes, to catch a terminator or an overrun.
    const std::vector<uint8_t> id = bytes(kOut + 0x80, 17);
    EXPECT_EQ(std::string(id.begin(), id.begin() + 15), "GDC Version 1.1");
    EXPECT_EQ(id[15], 0x02);
    EXPECT_EQ(id[16], 0x00) << "nothing past the sixteenth byte";

    // These audio commands just complete, and each adds one to the same counter, giving 7.
    const uint32_t audio[] = {20, 21, 22, 23, 27, 32, 33};
    for (uint32_t command : audio) EXPECT_EQ(run(command), 2u) << command;
    EXPECT_EQ(counted("gdrom.cdda"), 7u);

    // Set to a non-zero value first, so that the clearing by command 24 can be seen.
    bios->drive.dma_callback = 0x1234;
    EXPECT_EQ(run(24), 2u);
    EXPECT_EQ(bios->drive.dma_callback, 0u);
}

TEST_F(GdromTest, Subcode) {
    const struct {
        uint32_t size;
        std::vector<uint8_t> written;  // from p2 on; 0xEE marks untouched bytes
        uint32_t bytes;
    } cases[] = {
        {0, {0xEE, 0xEE}, 0},
        {1, {0x00, 0xEE}, 1},
        {2, {0x00, 0x01, 0xEE}, 2},
        {4, {0x00, 0x01, 0x00, 0x00, 0xEE}, 4},
    };
    for (const auto& c : cases) {
        // Marks more bytes than the 100 the command can write, so the byte after each answer shows
        // where writing stopped.
        for (uint32_t i = 0; i < 200; ++i) sys.memory.write8(kOut + i, 0xEE);
        EXPECT_EQ(run(34, {0, c.size, kOut}), 2u);
        EXPECT_EQ(bytes(kOut, c.written.size()), c.written) << c.size;
        EXPECT_EQ(result[2], c.bytes) << c.size;
    }
    // A request for 1000 bytes is cut to 100. The last case wrote only bytes 0 to 3, so a zero at
    // offset 99 comes from this call and 0xEE at 100 shows the limit.
    EXPECT_EQ(run(34, {0, 1000, kOut}), 2u);
    EXPECT_EQ(result[2], 100u);
    EXPECT_EQ(byte(kOut + 1), 1u);
    EXPECT_EQ(byte(kOut + 99), 0u);
    EXPECT_EQ(byte(kOut + 100), 0xEEu);
}

TEST_F(GdromTest, TableOfContents) {
    std::array<uint32_t, gdrom::kTocWords> expected;
    // Asks the disc directly for the same table, so the guest's copy is compared word by word with
    // its source.
    disc.toc(1, expected);
    EXPECT_EQ(run(19, {1, kOut}), 2u);
    EXPECT_EQ(result[2], 408u);
    for (uint32_t i = 0; i < gdrom::kTocWords; ++i) EXPECT_EQ(word(kOut + 4 * i), expected[i]) << i;
    // Entries count from zero, so word 2 is track 3. The low 24 bits hold the frame address, LBA
    // 45000 + 150 = 45150 = 0xB05E.
    EXPECT_EQ(word(kOut + 2 * 4), 0x4100B05Eu) << "track 3 at FAD 45150";

    bios->disc = nullptr;
    // Guards the word after the 408-byte table. Without a disc the command still completes, with
    // all entries 0xFFFFFFFF.
    put_word(kOut + 408, 0x12345678);
    EXPECT_EQ(run(19, {0, kOut}), 2u);
    EXPECT_EQ(result[2], 408u);
    for (uint32_t i = 0; i < gdrom::kTocWords; ++i) EXPECT_EQ(word(kOut + 4 * i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(word(kOut + 408), 0x12345678u);
}

TEST_F(GdromTest, SessionInformation) {
    MemoryDisc long_disc;
    // Long enough that the end needs all three address bytes: 45000 + 504150 + 150 = 549300 =
    // 0x0861B4.
    long_disc.tracks = {{1, 0, 300, 2048, true}, {2, 450, 200, 2352, false}, {3, 45000, 504150, 2048, true}};
    MemoryDisc two_tracks;
    two_tracks.tracks = {{1, 0, 300, 2048, true}, {2, 450, 200, 2352, false}};
    // The last three bytes of each answer are a frame address, high byte first. Session 0 gives
    // the disc's end, for two tracks 450 + 200 + 150 = 800 = 0x000320. Session 1, a session the
    // disc lacks and a missing disc all give track 1 at frame 150.
    const struct {
        const char* what;
        gdrom::Disc* disc;
        uint32_t session;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"session 0: all tracks, end of the disc", &long_disc, 0, {1, 0, 3, 0x08, 0x61, 0xB4}},
        {"session 2: the third track", &long_disc, 2, {1, 0, 3, 0x00, 0xB0, 0x5E}},
        {"session 2 with two tracks", &two_tracks, 2, {1, 0, 1, 0, 0, 150}},
        {"session 0 with two tracks", &two_tracks, 0, {1, 0, 2, 0x00, 0x03, 0x20}},
        {"session 1", &long_disc, 1, {1, 0, 1, 0, 0, 150}},
        {"no disc", nullptr, 0, {1, 0, 1, 0, 0, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bios->disc = c.disc;
        for (uint32_t i = 0; i < 8; ++i) sys.memory.write8(kOut + i, 0xEE);
        EXPECT_EQ(run(35, {c.session, kOut}), 2u);
        EXPECT_EQ(result[2], 6u);
        std::vector<uint8_t> expected = c.bytes;
        // A seventh byte that must keep its marker, since the answer is six bytes long.
        expected.push_back(0xEE);
        EXPECT_EQ(bytes(kOut, 7), expected);
    }
}

TEST_F(GdromTest, CheckDrive) {
    // Function 4 answers in the call itself, without a request id, and follows bios->disc as it is
    // at that moment.
    EXPECT_EQ(gdrom(4, kOut), 0u);
    EXPECT_EQ(word(kOut), 1u);
    EXPECT_EQ(word(kOut + 4), 0x80u);
    bios->disc = nullptr;
    EXPECT_EQ(gdrom(4, kOut), 0u);
    EXPECT_EQ(word(kOut), 7u);
    EXPECT_EQ(word(kOut + 4), 0u);
}

TEST_F(GdromTest, StoredWordsAndUnhandledFunctions) {
    EXPECT_EQ(gdrom(11, 0x8C001234, 77), 0u);
    EXPECT_EQ(bios->drive.dma_callback, 0x8C001234u);
    EXPECT_EQ(bios->drive.dma_callback_arg, 77u);
    for (uint32_t i = 0; i < 4; ++i) put_word(kParams + 4 * i, 10 + i);
    EXPECT_EQ(gdrom(10, kParams), 0u);
    EXPECT_EQ(std::vector<uint32_t>(bios->drive.data_type, bios->drive.data_type + 4),
              (std::vector<uint32_t>{10, 11, 12, 13}));

    // Taken after the stores above, so the comparison below shows that a function answered with
    // the error value changes nothing in the drive.
    const GdromState before = bios->drive;
    for (uint32_t fn : {6u, 7u, 12u, 13u}) EXPECT_EQ(gdrom(fn), 0xFFFFFFFFu) << fn;
    // The two largest numbers check that a function number is neither used as an unchecked index
    // nor taken as negative.
    for (uint32_t fn : {14u, 15u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(gdrom(fn), 0xFFFFFFFFu) << fn;
    EXPECT_EQ(std::memcmp(&before, &bios->drive, sizeof before), 0);
    EXPECT_EQ(counted("gdrom.streaming_unsupported"), 4u);
    EXPECT_EQ(counted("gdrom.unknown_fn"), 4u);
}

TEST_F(GdromTest, MiscellaneousGroup) {
    // R6 of 0xFFFFFFFF selects another group of functions on both GD-ROM vectors. Its calls have
    // their own counter, so the GD-ROM count must stay at this value.
    const uint64_t gdrom_calls = counted("gdrom");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(kVectorGdrom, {0, 0, 0, 0xFFFFFFFF, 1}), 0u);
    EXPECT_EQ(call(kVectorGdrom, {0, 0, 0, 0xFFFFFFFF, 0}), 0u);
    EXPECT_EQ(call(kVectorGdrom2, {0, 0, 0, 0xFFFFFFFF, 2}), 0xFFFFFFFFu);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(counted("misc"), 3u);
    EXPECT_EQ(counted("gdrom"), gdrom_calls);
}

// The read's steps: five sectors after 1,000,000 cycles, five more after
// another 1,000,000, the last two 8,192 cycles later.
TEST_F(GdromTest, TwelveSectorReadInTimedSteps) {
    for (uint32_t i = 0; i < 12 * 2048; i += 4) put_word(kOut + i, 0xCCCCCCCC);
    std::vector<uint64_t> steps;
    sched::Scheduler::Event& event = sys.scheduler.events[bios->transfer_event];
    // Wraps the event's own callback to record when it runs. The inner callback has to be called,
    // or the read would never move on.
    event.callback = [&, inner = event.callback](uint64_t now, uint64_t late) {
        steps.push_back(now);
        inner(now, late);
    };

    // The first parameter is a frame address, 150 above the LBA, so this read starts at sector 3
    // of the data track.
    const uint32_t id = send(16, {kDataLba + 150 + 3, 12, kOut});
    // Clears the deadline, so a near one afterwards can only have been set by the main-loop call.
    sys.ctx.next_event = sh4::kNoEvent;
    gdrom(2);
    const uint64_t start = sys.scheduler.now;
    EXPECT_EQ(start, sys.ctx.cycles) << "the main loop caught the scheduler up";
    EXPECT_LE(sys.ctx.next_event, start + 1'000'000) << "the guest checks for events by the first step";
    gdrom(2);  // a second main-loop call changes nothing
    EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], start + 1'000'000);

    // The byte counts are running totals: 5, 10 and then 12 sectors of 2048 bytes. The status
    // stays 1 until the last step.
    const struct {
        uint64_t at;  // cycles after the start
        uint32_t bytes;
        uint32_t status;
    } expected[] = {{1'000'000, 10'240, 1}, {2'000'000, 20'480, 1}, {2'008'192, 24'576, 2}};
    // Function 1 charges its 300 cycles, then catches the scheduler up.
    for (const auto& e : expected) {
        // With the call's 300 cycles added, time stands one cycle before the step: 999,699 + 300 =
        // 999,999 for the first one. The second probe lands exactly on it.
        sys.ctx.cycles = start + e.at - 1 - 300;
        EXPECT_EQ(gdrom(1, 0xFFFF), 0u);  // another id: only the catch-up
        EXPECT_LT(bios->drive.result[2], e.bytes);
        sys.ctx.cycles = start + e.at - 300;
        EXPECT_EQ(gdrom(1, 0xFFFF), 0u);
        EXPECT_EQ(bios->drive.result[2], e.bytes) << e.at;
        EXPECT_EQ(bios->drive.status, static_cast<int32_t>(e.status)) << e.at;
        // The interrupt belongs to the end of the read; the two steps before it must not raise it.
        EXPECT_EQ(sys.holly_intc.test(kGdInterrupt), e.status == 2) << e.at;
    }
    EXPECT_EQ(steps, (std::vector<uint64_t>{start + 1'000'000, start + 2'000'000, start + 2'008'192}));
    EXPECT_EQ(check(id), 2u);
    EXPECT_EQ(result, (std::array<uint32_t, 4>{0, 0, 24'576, 0}));
    EXPECT_EQ(bytes(kOut, 12 * 2048), sectors(3, 12));
    // The marker fill ended at this word, so it still holds the zero of unused RAM unless the read
    // ran over.
    EXPECT_EQ(word(kOut + 12 * 2048), 0u);
    EXPECT_EQ(bios->sectors_read, 12u);

    // Function 5 acknowledges the interrupt.
    EXPECT_EQ(gdrom(5, 0x8C000400, 3), 0u);
    EXPECT_FALSE(sys.holly_intc.test(kGdInterrupt));
    EXPECT_EQ(bios->drive.dma_callback, 0x8C000400u);
    EXPECT_EQ(bios->drive.dma_callback_arg, 3u);
}

TEST_F(GdromTest, ShortReadWaitsPerSector) {
    const struct {
        uint32_t sectors;
        // Up to five sectors wait 4,096 cycles each, so five take 20,480. From six on, the first
        // five wait 1,000,000 and the rest follow in later steps.
        uint64_t wait;
    } cases[] = {{1, 4'096}, {5, 20'480}, {6, 1'000'000}};
    for (const auto& c : cases) {
        const uint32_t id = send(17, {kDataLba + 150, c.sectors, kOut});
        gdrom(2);
        EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], sys.scheduler.now + c.wait) << c.sectors;
        // The extra time lets the six-sector read finish its second step, one sector after a
        // further 4,096 cycles.
        advance(c.wait + 1'000'000);
        EXPECT_EQ(check(id), 2u) << c.sectors;
        EXPECT_EQ(result[2], c.sectors * 2048) << c.sectors;
    }
}

TEST_F(GdromTest, ReadOfNoSectorsCompletesAtOnce) {
    put_word(kOut, 0xCCCCCCCC);
    const uint32_t id = send(16, {kDataLba + 150, 0, kOut});
    gdrom(2);
    EXPECT_EQ(bios->drive.status, kGdromComplete);
    EXPECT_TRUE(sys.holly_intc.test(kGdInterrupt));
    // With nothing to move, the main-loop call itself completes the request and raises the
    // interrupt, and no event is scheduled.
    EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], sched::Scheduler::kUnscheduled);
    EXPECT_EQ(check(id), 2u);
    EXPECT_EQ(result, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(word(kOut), 0xCCCCCCCCu);
    EXPECT_EQ(bios->sectors_read, 0u);
}

// A read that cannot be delivered whole fails with the drive's error and
// the bytes moved before it; the end interrupt still comes.
TEST_F(GdromTest, ReadThatLeavesTheDiscFails) {
    // The data track ends at sector 39. Starting 7 before the end, a 12-sector read delivers
    // sectors 33 to 39: five in the first step, two in the second, and then it fails. LBA 1000
    // lies between track 2, which ends at 650, and track 3 at 45000.
    const struct {
        const char* what;
        bool disc;
        uint32_t fad;
        uint32_t count;
        uint32_t moved;  // sectors delivered
    } cases[] = {
        {"runs past the end", true, kDataLba + 150 + kDataSectors - 7, 12, 7},
        {"past the end in the first step", true, kDataLba + 150 + kDataSectors - 2, 3, 2},
        {"starts past the end", true, kDataLba + 150 + kDataSectors, 1, 0},
        {"starts between tracks", true, 1000 + 150, 4, 0},
        {"frame address below 150", true, 10, 4, 0},
        {"no disc", false, kDataLba + 150, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an idle drive and fresh ids. The interrupt of the previous case
        // has to be cleared by hand, or the check below would pass without a new one.
        gdrom(3);
        sys.holly_intc.clear(kGdInterrupt);
        bios->disc = c.disc ? &disc : nullptr;
        const uint64_t misses = counted("gdrom.read_miss");
        const uint64_t read_before = bios->sectors_read;
        for (uint32_t i = 0; i < 12 * 2048; i += 4) put_word(kOut + i, 0xCCCCCCCC);

        const uint32_t id = send(16, {c.fad, c.count, kOut});
        gdrom(2);
        advance(4'000'000);
        EXPECT_TRUE(sys.holly_intc.test(kGdInterrupt));
        EXPECT_EQ(check(id), 0xFFFFFFFFu);
        // A failed read still reports the bytes it delivered, for example 7 * 2048 = 14,336 in the
        // first case.
        EXPECT_EQ(result, (std::array<uint32_t, 4>{5, 0, c.moved * 2048, 0}));
        EXPECT_EQ(bios->drive.status, kGdromIdle);
        EXPECT_EQ(counted("gdrom.read_miss") - misses, 1u);
        EXPECT_EQ(bios->sectors_read - read_before, c.moved);
        EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], sched::Scheduler::kUnscheduled);
        // Wraps around for the cases that start below the data track. They deliver nothing, so the
        // value is not used there.
        const uint32_t first = c.fad - 150 - kDataLba;
        if (c.moved > 0) {
            EXPECT_EQ(bytes(kOut, c.moved * 2048), sectors(first, c.moved));
        }
        EXPECT_EQ(word(kOut + c.moved * 2048), 0xCCCCCCCCu) << "nothing past the delivered sectors";
    }
}

TEST_F(GdromTest, AbortStopsTheRead) {
    put_word(kOut, 0xCCCCCCCC);
    const uint32_t id = send(16, {kDataLba + 150, 12, kOut});
    gdrom(2);
    // An id other than the pending one is refused and the read goes on.
    EXPECT_EQ(gdrom(8, id + 1), 0xFFFFFFFFu);
    EXPECT_EQ(bios->drive.status, kGdromBusy);
    EXPECT_EQ(gdrom(8, id), 0u);
    EXPECT_EQ(bios->drive.status, kGdromIdle);
    EXPECT_EQ(sys.scheduler.deadlines[bios->transfer_event], sched::Scheduler::kUnscheduled);
    // Goes well past 2,008,192 cycles, when the whole read would have ended, to show that no step
    // still runs and no interrupt comes.
    advance(3'000'000);
    EXPECT_EQ(word(kOut), 0xCCCCCCCCu);
    EXPECT_FALSE(sys.holly_intc.test(kGdInterrupt));
    EXPECT_EQ(send(19, {1, kOut + 0x10000}), id + 1) << "the drive takes the next command";
}

// A call that moves the read on lets the guest look for events at once when
// the read's end raised an interrupt it can take, and no later than the
// next step otherwise.
TEST_F(GdromTest, GuestLooksForEventsWhenACallChangedThem) {
    sys.memory.write32(holly::Intc::kIml6nrm, 1u << kGdInterrupt);
    // Boot leaves SR with the interrupt mask at 15, which would hold the interrupt back; this
    // value has mask 0 and the block bit clear.
    sh4::write_sr(sys.ctx, 0x40000000);  // interrupts open
    // Seven sectors take two steps, five after 1,000,000 cycles and two 8,192 later, so there is a
    // point where the read has moved on but no interrupt is raised.
    const uint32_t id = send(16, {kDataLba + 150, 7, kOut});
    sys.ctx.next_event = sh4::kNoEvent;
    gdrom(2);
    EXPECT_LE(sys.ctx.next_event, sys.scheduler.deadlines[bios->transfer_event]);

    sys.ctx.cycles += 1'000'000;
    sys.ctx.next_event = sh4::kNoEvent;
    EXPECT_EQ(gdrom(1, id), 1u);
    EXPECT_LE(sys.ctx.next_event, sys.scheduler.deadlines[bios->transfer_event]);
    EXPECT_GT(sys.ctx.next_event, sys.ctx.cycles) << "nothing to take yet";

    // Passes the second step, so the call finds the read complete. The interrupt can now be taken,
    // and the guest's next event check is due at the current cycle.
    sys.ctx.cycles += 10'000;
    sys.ctx.next_event = sh4::kNoEvent;
    EXPECT_EQ(gdrom(1, id), 2u);
    EXPECT_EQ(sys.ctx.next_event, sys.ctx.cycles);
}

// Sectors reach memory the same way with or without a write observer.
TEST_F(GdromTest, SectorsLandTheSameWhenWritesAreTraced) {
    for (bool traced : {false, true}) {
        sys.memory.write_trace = traced;
        // Has to follow each change of write_trace so that the new setting takes effect.
        sys.memory.update_fast_path();
        const uint64_t writes = sys.memory.write_count;
        // An unaligned destination that ends in the last bytes of RAM.
        const uint32_t to = 0x8D000000 - 2 * 2048 - 2;
        const uint32_t id = send(16, {kDataLba + 150 + 1, 2, to});
        gdrom(2);
        advance(1'000'000);
        EXPECT_EQ(check(id), 2u);
        // The 4096 bytes run from 0x8CFFEFFE to 0x8CFFFFFD, two bytes short of the end of RAM.
        EXPECT_EQ(bytes(to, 2 * 2048), sectors(1, 2)) << traced;
        // The traced run sees each word of the sectors (and the call's own writes).
        if (traced) {
            // Two sectors are 4096 bytes, 1024 words. It is a lower bound because the parameter
            // and result words are counted as well.
            EXPECT_GE(sys.memory.write_count - writes, 1024u);
        }
    }
}

}  // namespace
}  // namespace korvo::hle::test
