#pragma once
// The boot ROM at a high level. No ROM code runs: `boot` leaves RAM and the
// SH-4 registers as the ROM leaves them when it hands over to a game, and the
// ROM's vector table in RAM points at six host rows of the function registry,
// so a game's call through a vector lands in one of the services below, which
// work on the guest context and memory directly.
//
// Calling convention of every service: function number in R7 (R1 for the
// font, R4 for the system vector), parameters in R4..R6, answer in R0; no
// other register changes. A call costs a fixed number of cycles.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "engine/context.h"
#include "engine/hle/gdrom_state.h"
#include "engine/mem/flash.h"
#include "engine/memory.h"
#include "engine/registry.h"

namespace korvo {
class System;
}
namespace korvo::gdrom {
class Disc;
}

namespace korvo::hle {

// The vector table words and the host rows they point at.
constexpr uint32_t kVectorSysinfo = 0x8C0000B0;
constexpr uint32_t kVectorFont = 0x8C0000B4;
constexpr uint32_t kVectorFlashrom = 0x8C0000B8;
constexpr uint32_t kVectorGdrom = 0x8C0000BC;
constexpr uint32_t kVectorGdrom2 = 0x8C0000C0;
constexpr uint32_t kVectorSystem = 0x8C0000E0;
constexpr uint32_t kRowSysinfo = 0x8C001000;
constexpr uint32_t kRowFont = 0x8C001002;
constexpr uint32_t kRowFlashrom = 0x8C001004;
constexpr uint32_t kRowGdrom = 0x8C001006;
constexpr uint32_t kRowSystem = 0x8C001008;
constexpr uint32_t kRowGdrom2 = 0x8C00100A;

// Guest cycles each call costs.
constexpr uint64_t kServiceCycles = 100;
constexpr uint64_t kGdromCycles = 300;

// The GD-ROM vector's selector (R6) of its miscellaneous group.
constexpr uint32_t kGdromMiscSelector = 0xFFFFFFFF;
constexpr uint32_t kServiceError = 0xFFFFFFFF;

// RAM the boot ROM leaves behind: the first 64 KB, the IP.BIN copy in its
// upper half and the system-information record.
constexpr uint32_t kBootAreaBytes = 0x10000;
constexpr uint32_t kIpBinAddress = 0x8C008000;
constexpr uint32_t kIpBinSectors = 16;
constexpr uint32_t kSysinfoRecord = 0x8C000068;
constexpr uint32_t kSysinfoRecordBytes = 24;
// Where the ROM font would lie in the boot-ROM area.
constexpr uint32_t kFontAddress = 0xA0100020;

class Bios {
public:
    explicit Bios(System& system);
    ~Bios();
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // Makes this the BIOS that serves the vectors, registers the host rows
    // once per process, sets up the flash when it lacks the console's
    // signature, writes the vector table and resets the drive.
    void init_vectors();
    // Leaves RAM and the CPU context as the ROM does before it enters a game
    // at `entry`, with the disc's IP.BIN in RAM.
    void boot(uint32_t entry);

    // The services, as the entry rows reach them.
    void sysinfo_call(sh4::Context& ctx, Memory& mem);
    void font_call(sh4::Context& ctx, Memory& mem);
    void flashrom_call(sh4::Context& ctx, Memory& mem);
    void gdrom_call(sh4::Context& ctx, Memory& mem);
    void system_call(sh4::Context& ctx, Memory& mem);

    // The "gdrom-hle" event: moves the next sectors of a read.
    void transfer_step(uint64_t now, uint64_t late);

    std::map<std::string, uint64_t> call_counts;
    uint64_t sectors_read = 0;
    uint8_t language = 1;
    uint8_t region = 1;
    uint8_t broadcast = 0;
    GdromState drive;
    System& system;
    FlashImage flash;
    gdrom::Disc* disc = nullptr;
    uint32_t transfer_event = 0;

private:
    void count(const char* name) { ++call_counts[name]; }
    void set_up_flash();

    // GD-ROM driver.
    uint32_t send_command(Memory& mem, uint32_t command, uint32_t params);
    uint32_t check_command(Memory& mem, uint32_t id, uint32_t result);
    void process_command(Memory& mem);
    void write_session(Memory& mem);
    void start_read();
    bool deliver_sector();
    void finish_read(int32_t status, uint32_t error);
    void catch_up(sh4::Context& ctx);
    void wake_guest(sh4::Context& ctx);
    void trace_gdrom_call(Memory& mem, uint32_t fn, uint32_t r4, uint32_t r5, uint32_t r0) const;
};

// The BIOS whose init_vectors ran last; the entry rows forward to it.
extern Bios* current_bios;

// The six host rows the vector table points at.
extern const TranslatedFunction entry_rows[6];

void sysinfo_entry(sh4::Context& ctx, Memory& mem);
void font_entry(sh4::Context& ctx, Memory& mem);
void flashrom_entry(sh4::Context& ctx, Memory& mem);
void gdrom_entry(sh4::Context& ctx, Memory& mem);
void system_entry(sh4::Context& ctx, Memory& mem);

}  // namespace korvo::hle
