// The GD-ROM service: one request at a time, sent with function 0, carried
// out by the main-loop function 2 and collected with function 1. Reads move
// their sectors in timed steps of the "gdrom-hle" event.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/gdrom/disc.h"
#include "engine/hle/bios.h"
#include "engine/holly/intc.h"
#include "engine/sh4/guest_access.h"
#include "engine/system.h"

namespace korvo::hle {
namespace {

// Driver functions (R7).
enum GdromFunction : uint32_t {
    kFnSendCommand = 0,
    kFnCheckCommand = 1,
    kFnMainLoop = 2,
    kFnInit = 3,
    kFnCheckDrive = 4,
    kFnEndInterruptAck = 5,
    kFnStreamStart = 6,
    kFnStreamStop = 7,
    kFnAbort = 8,
    kFnReset = 9,
    kFnChangeDataType = 10,
    kFnSetCallback = 11,
    kFnStreamRequest = 12,
    kFnStreamStatus = 13,
};

// Drive commands.
enum GdromCommand : uint32_t {
    kCmdRead = 16,
    kCmdRead2 = 17,
    kCmdToc = 19,
    kCmdClear = 24,
    kCmdReadMode = 30,
    kCmdSetMode = 31,
    kCmdSubcode = 34,
    kCmdSession = 35,
    kCmdDriveId = 40,
};

// Commands in this set are counted and then answered as complete by `process_command`, with no
// bytes moved. A number added here turns that command's failure into a success.
constexpr bool is_audio_command(uint32_t command) {
    switch (command) {
        case 20: case 21: case 22: case 23: case 27: case 32: case 33: return true;
        default: return false;
    }
}

constexpr uint32_t kDriveReady = 1;
constexpr uint32_t kDriveNoDisc = 7;

constexpr uint32_t kSectorsPerStep = 5;
constexpr uint64_t kCyclesPerShortSector = 4'096;  // the wait before each of the last few sectors
constexpr uint64_t kCyclesPerStep = 1'000'000;
constexpr uint64_t kCyclesEmptyRead = 1'000;
constexpr uint32_t kFadMask = 0x00FFFFFF;

constexpr uint32_t kTocBytes = gdrom::kTocWords * 4;
constexpr uint32_t kModeBytes = 10;
constexpr uint32_t kSubcodeMaxBytes = 100;
constexpr uint32_t kSessionBytes = 6;
constexpr char kDriveIdText[] = "GDC Version 1.10 1999-03-31 ";
constexpr uint32_t kDriveIdBytes = 16;
constexpr uint8_t kDriveIdLastByte = 0x02;

// Wait before the next step of a read with `sectors` left.
constexpr uint64_t step_delay(uint32_t sectors) {
    // A read of 12 sectors waits 1,000,000 cycles with 12 left, the same again with 7 left, then 2
    // * 4,096 = 8,192 for the last two.
    if (sectors == 0) return kCyclesEmptyRead;
    return sectors <= kSectorsPerStep ? sectors * kCyclesPerShortSector : kCyclesPerStep;
}

// Read once, on the first call that can trace; any value turns it on.
bool trace_enabled() {
    static const bool enabled = std::getenv("KORVO_TRACE_GDROM") != nullptr;
    return enabled;
}

// Runs the scheduler with the console's catch-up guard up, as its own
// catch-up does, so device accesses inside the events do not nest it.
class SyncScope {
public:
    explicit SyncScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    // Puts back the value found on entry instead of false, so a scope opened while the guard is
    // already up leaves it up.
    ~SyncScope() { flag_ = saved_; }
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

// Serves one call through the GD-ROM vector. The request lives in `drive` from call to call:
// function 0 fills it, function 2 carries it out and function 1 collects the answer. Only the
// branches that depend on a read's progress catch up with guest time first.
void Bios::gdrom_call(sh4::Context& ctx, Memory& mem) {
    ctx.cycles += kGdromCycles;
    if (ctx.r[6] == kGdromMiscSelector) {
        count("misc");
        // Functions 0 and 1 of this group succeed without doing anything; higher numbers get the
        // error. The group leaves before `wake_guest` since it schedules and raises nothing.
        ctx.r[0] = ctx.r[7] <= 1 ? 0 : kServiceError;
        return;
    }
    count("gdrom");
    const bool trace = trace_enabled();
    const uint32_t fn = ctx.r[7];
    const uint32_t r4 = ctx.r[4];
    const uint32_t r5 = ctx.r[5];
    uint32_t answer = 0;
    switch (fn) {
        case kFnSendCommand:
            answer = send_command(mem, r4, r5);
            break;
        case kFnCheckCommand:
            // Runs the read steps already due at this guest cycle, so the status and byte count
            // reported below include them.
            catch_up(ctx);
            answer = check_command(mem, r4, r5);
            break;
        case kFnMainLoop:
            if (drive.status == kGdromBusy) {
                catch_up(ctx);
                // Tested again because the catch-up may have finished the read. Without this test
                // a completed request would be processed a second time.
                if (drive.status == kGdromBusy) process_command(mem);
            }
            break;
        case kFnInit:
            // Also restarts the ids at 1. A read step still scheduled does no harm:
            // `transfer_step` returns when the status is not busy.
            drive.reset();
            break;
        case kFnCheckDrive:
            catch_up(ctx);
            // Two words go out at R4: 1 and the disc's type with a disc present, 7 and 0 without
            // one.
            mem.write32(r4, disc != nullptr ? kDriveReady : kDriveNoDisc);
            mem.write32(r4 + 4, disc != nullptr ? disc->disc_type : 0);
            break;
        case kFnEndInterruptAck:
            drive.dma_callback = r4;
            drive.dma_callback_arg = r5;
            // Takes back the interrupt that `finish_read` raised; the callback is stored just as
            // function 11 does.
            system.holly_intc.clear(holly::irq::kGdromDmaDone);
            break;
        case kFnStreamStart:
        case kFnStreamStop:
        case kFnStreamRequest:
        case kFnStreamStatus:
            count("gdrom.streaming_unsupported");
            answer = kServiceError;
            break;
        case kFnAbort:
            // Only the current request can be aborted. Its event is cancelled and the slot becomes
            // idle at once, so the next `send_command` is accepted without a check call in
            // between. Another id gets the error and leaves a running read alone.
            if (r4 == drive.request_id) {
                drive.remaining = 0;
                system.scheduler.schedule(transfer_event, sched::Scheduler::kUnscheduled);
                drive.status = kGdromIdle;
            } else {
                answer = kServiceError;
            }
            break;
        case kFnReset:
            drive.status = kGdromIdle;
            // No longer matches the id the game holds, so a later check on the old request answers
            // 0. Unlike function 3, this keeps the id counter, the drive mode and the callback.
            drive.request_id = 0xFFFFFFFF;
            break;
        case kFnChangeDataType:
            for (uint32_t i = 0; i < 4; ++i) drive.data_type[i] = mem.read32(r4 + 4 * i);
            break;
        case kFnSetCallback:
            drive.dma_callback = r4;
            drive.dma_callback_arg = r5;
            break;
        default:
            count("gdrom.unknown_fn");
            answer = kServiceError;
            break;
    }
    ctx.r[0] = answer;
    wake_guest(ctx);
    if (trace) trace_gdrom_call(mem, fn, r4, r5, answer);
}

uint32_t Bios::send_command(Memory& mem, uint32_t command, uint32_t params) {
    // A finished request also holds the slot: until `check_command` has reported it, new requests
    // are refused with 0. Ids start at 1, which keeps 0 apart from the first ids.
    if (drive.status != kGdromIdle) return 0;
    drive.command = command;
    for (uint32_t i = 0; i < 4; ++i) drive.params[i] = params != 0 ? mem.read32(params + 4 * i) : 0;
    // `start_read` takes a nonzero `total` or `remaining` as a read under way. Left over from an
    // earlier read, they would make it return without scheduling anything, and the request would
    // stay busy.
    drive.remaining = 0;
    drive.total = 0;
    std::fill(std::begin(drive.result), std::end(drive.result), 0u);
    drive.status = kGdromBusy;
    drive.request_id = drive.next_request_id++;
    return drive.request_id;
}

uint32_t Bios::check_command(Memory& mem, uint32_t id, uint32_t result) {
    // An id that is not the current one gets the same 0 as an idle drive, and the result block is
    // not written.
    if (id != drive.request_id) return 0;
    if (result != 0) {
        // Written in every state, so a game that polls a running read sees the byte count grow in
        // the third word.
        for (uint32_t i = 0; i < 4; ++i) mem.write32(result + 4 * i, drive.result[i]);
    }
    // Copied before the slot is freed: the end of a request is reported once, as 2 or as
    // 0xFFFFFFFF for a failure, and the next check with the same id answers 0.
    const int32_t status = drive.status;
    if (status == kGdromComplete || status == kGdromFailed) drive.status = kGdromIdle;
    return static_cast<uint32_t>(status);
}

// Carries out the pending command. Those that break out of the switch complete here with their
// byte count in `result[2]`; reads return early, because their events set the status later, and an
// unknown command returns as failed.
void Bios::process_command(Memory& mem) {
    const uint32_t* p = drive.params;
    uint32_t bytes = 0;
    switch (drive.command) {
        case kCmdRead:
        case kCmdRead2:
            start_read();
            return;
        case kCmdToc: {
            std::array<uint32_t, gdrom::kTocWords> toc;
            if (disc != nullptr) {
                disc->toc(p[0], toc);
            } else {
                toc.fill(0xFFFFFFFF);
            }
            for (uint32_t i = 0; i < gdrom::kTocWords; ++i) mem.write32(p[1] + 4 * i, toc[i]);
            bytes = kTocBytes;
            break;
        }
        case kCmdClear:
            drive.dma_callback = 0;
            drive.remaining = 0;
            break;
        case kCmdReadMode:
            for (uint32_t i = 0; i < 4; ++i) mem.write32(p[0] + 4 * i, drive.mode[i]);
            bytes = kModeBytes;
            break;
        case kCmdSetMode:
            std::copy_n(p, 4, drive.mode);
            bytes = kModeBytes;
            break;
        case kCmdSubcode:
            // A request for 200 bytes is cut to 100. The second byte is set to 1 only if at least
            // two were asked for, so a one-byte buffer is not overrun.
            bytes = std::min(p[1], kSubcodeMaxBytes);
            for (uint32_t i = 0; i < bytes; ++i) mem.write8(p[2] + i, 0);
            if (p[1] >= 2) {
                mem.write8(p[2], 0);
                mem.write8(p[2] + 1, 1);
            }
            break;
        case kCmdSession:
            write_session(mem);
            bytes = kSessionBytes;
            break;
        case kCmdDriveId:
            // Copies the first 16 characters, "GDC Version 1.10", and then replaces the final "0"
            // with the byte 0x02.
            for (uint32_t i = 0; i < kDriveIdBytes; ++i) mem.write8(p[0] + i, static_cast<uint8_t>(kDriveIdText[i]));
            mem.write8(p[0] + kDriveIdBytes - 1, kDriveIdLastByte);
            break;
        default:
            if (is_audio_command(drive.command)) {
                count("gdrom.cdda");
                break;
            }
            count("gdrom.unknown_cmd");
            drive.result[0] = kGdromErrorUnsupported;
            drive.status = kGdromFailed;
            return;
    }
    drive.result[2] = bytes;
    drive.status = kGdromComplete;
}

// Answers with six bytes: 1, 0, a track number and a 24-bit disc address, high byte first, so
// 0x012345 goes out as 01 23 45. Session 2 gives the third track's start, session 0 the track
// count and the disc's end. Other sessions, a missing disc or fewer than three tracks for session
// 2 give track 1 at the fixed offset.
void Bios::write_session(Memory& mem) {
    const uint32_t session = drive.params[0];
    const uint32_t at = drive.params[1];
    uint32_t track = 1;
    uint32_t fad = gdrom::kFadOffset;
    if (disc != nullptr && session == 2 && disc->tracks.size() >= 3) {
        track = 3;
        fad = disc->tracks[2].start_lba + gdrom::kFadOffset;
    } else if (disc != nullptr && session == 0) {
        track = static_cast<uint32_t>(disc->tracks.size()) & 0xFF;
        fad = disc->end_lba() + gdrom::kFadOffset;
    }
    const uint8_t bytes[kSessionBytes] = {1,
                                          0,
                                          static_cast<uint8_t>(track),
                                          static_cast<uint8_t>(fad >> 16),
                                          static_cast<uint8_t>(fad >> 8),
                                          static_cast<uint8_t>(fad)};
    for (uint32_t i = 0; i < kSessionBytes; ++i) mem.write8(at + i, bytes[i]);
}

// A read of no sectors has nothing to wait for: it is done at once.
void Bios::start_read() {
    if (drive.total != 0 || drive.remaining != 0) return;  // already under way
    // Only the low 24 bits are the address: 0x010000A6 counts as 0xA6 before the offset is taken
    // off.
    drive.lba = (drive.params[0] & kFadMask) - gdrom::kFadOffset;
    drive.remaining = drive.total = drive.params[1];
    drive.destination = drive.params[2];
    drive.result[2] = drive.result[3] = 0;
    if (drive.total == 0) {
        finish_read(kGdromComplete, 0);
        return;
    }
    system.scheduler.schedule(transfer_event, step_delay(drive.total));
}

// A sector the disc cannot deliver ends the read as failed, with the bytes
// moved before it: reporting success would hand the game stale memory.
void Bios::transfer_step(uint64_t, uint64_t) {
    // Ignores a step that fires after the request was aborted, reset or replaced by one that has
    // not started reading.
    if (drive.status != kGdromBusy || drive.remaining == 0) return;
    const uint32_t n = std::min(drive.remaining, kSectorsPerStep);
    for (uint32_t i = 0; i < n; ++i) {
        if (!deliver_sector()) {
            count("gdrom.read_miss");
            // `remaining` is still the value from before this step, so the `i` sectors already
            // moved come off here. If a 12-sector read fails at `i` = 2 of its second step, 7 - 2
            // = 5 remain and 7 sectors are reported. This must precede `finish_read`, which zeroes
            // `remaining`.
            drive.remaining -= i;
            drive.result[2] = (drive.total - drive.remaining) * gdrom::kUserDataBytes;
            finish_read(kGdromFailed, kGdromErrorUnsupported);
            return;
        }
        ++drive.lba;
        drive.destination += gdrom::kUserDataBytes;
        ++sectors_read;
    }
    drive.remaining -= n;
    drive.result[2] = (drive.total - drive.remaining) * gdrom::kUserDataBytes;
    if (drive.remaining == 0) {
        finish_read(kGdromComplete, 0);
    } else {
        system.scheduler.schedule(transfer_event, step_delay(drive.remaining));
    }
}

bool Bios::deliver_sector() {
    std::array<uint8_t, gdrom::kUserDataBytes> sector;
    // Fails before guest memory is touched, so a missing sector leaves its destination as it was.
    if (disc == nullptr || !disc->read_user_data(drive.lba, sector)) return false;
    Memory& mem = system.memory;
    const uint32_t to = drive.destination;
    // One copy when nothing observes the single writes; the same bytes land.
    const uint64_t mask = ram_mask(mem.ram, mem.fast_write);
    if (ram_inline(mask, to, gdrom::kUserDataBytes)) {
        std::memcpy(mem.ram + ram_offset(mask, to), sector.data(), sector.size());
        return true;
    }
    // When the whole sector does not qualify for the direct copy, each word goes through the
    // memory's own write path.
    for (uint32_t off = 0; off < gdrom::kUserDataBytes; off += 4) {
        uint32_t word;
        std::memcpy(&word, sector.data() + off, 4);
        mem.write32(to + off, word);
    }
    return true;
}

// The common end of a read, good or failed. Both raise the interrupt, so a game waiting for it
// also learns of a failure; the caller has already set the byte count in `result[2]`.
void Bios::finish_read(int32_t status, uint32_t error) {
    drive.status = status;
    drive.result[0] = error;
    drive.remaining = 0;
    system.scheduler.schedule(transfer_event, sched::Scheduler::kUnscheduled);
    system.holly_intc.raise(holly::irq::kGdromDmaDone);
}

// Brings the scheduler up to the guest's cycle count, which may complete a read and change `drive`
// under the caller. Read the drive state after this call, not before.
void Bios::catch_up(sh4::Context& ctx) {
    sched::Scheduler& scheduler = system.scheduler;
    if (scheduler.now >= ctx.cycles) return;
    SyncScope scope(system.syncing);
    scheduler.run_until(ctx.cycles);
}

// A call may have scheduled a step or raised the interrupt: the guest's next
// event check must not come later than either.
void Bios::wake_guest(sh4::Context& ctx) {
    ctx.next_event = std::min(ctx.next_event, system.scheduler.next_deadline());
    if (system.intc.highest_pending(sh4::full_sr(ctx)).found) {
        // An interrupt the guest can take now pulls the check to the current cycle. Without this,
        // one raised inside the call, as by a read of no sectors, would wait for the next
        // scheduled deadline.
        ctx.next_event = std::min(ctx.next_event, ctx.cycles);
    }
}

}  // namespace korvo::hle
