#include "engine/hle/bios.h"

#include <array>
#include <cstring>

#include "engine/gdrom/disc.h"
#include "engine/sh4/cpu_state.h"
#include "engine/system.h"

namespace korvo::hle {

Bios* current_bios = nullptr;

namespace {

// The text the console's flash carries at 0x1A000 once it has been set up;
// its first five bytes are digits the factory image fills in.
constexpr uint8_t kFactorySystemId[kFlashSystemIdSize] = {'0', '0', '0', '0', '0', 'D', 'r', 'e',
                                                          'a', 'm', 'c', 'a', 's', 't', ' ', ' '};

struct VectorWord {
    uint32_t vector;
    uint32_t row;
};
// In the order the ROM writes them.
constexpr VectorWord kVectorTable[] = {
    {kVectorSysinfo, kRowSysinfo}, {kVectorFont, kRowFont},     {kVectorFlashrom, kRowFlashrom},
    {kVectorGdrom, kRowGdrom},     {kVectorGdrom2, kRowGdrom2}, {kVectorSystem, kRowSystem},
};

// The registry keeps rows for the rest of the process; they are added once.
bool rows_registered = false;

// Hand-over register values that are not 0.
constexpr uint32_t kBootR0 = 0xAC0005D8;
constexpr uint32_t kBootR1 = 0x00000009;
constexpr uint32_t kBootR2 = 0xAC00940C;
constexpr uint32_t kBootR4 = 0xAC008300;
constexpr uint32_t kBootR5 = 0xF4000000;
constexpr uint32_t kBootR6 = 0xF4002000;
constexpr uint32_t kBootR7 = 0x00000070;
constexpr uint32_t kBootR15 = 0x8C00F400;
constexpr uint32_t kBootPr = 0xAC00043C;
constexpr uint32_t kBootGbr = 0x8C000000;
constexpr uint32_t kBootVbr = 0x8C000000;
constexpr uint32_t kBootSr = 0x400000F1;  // privileged, bank 0, IMASK 15, T
constexpr uint32_t kBootSsr = 0x40000001;
constexpr uint32_t kBootSpc = 0x8C000776;
constexpr uint32_t kBootSgr = 0x8D000000;
constexpr uint32_t kBootDbr = 0x8C000010;
constexpr uint32_t kBootFpscr = 0x00040001;

// The service of a row, reached through whichever BIOS is current. Without
// one (only after the last BIOS is gone) a call answers the error value.
template <void (Bios::*service)(sh4::Context&, Memory&)>
void forward(sh4::Context& ctx, Memory& mem) {
    if (current_bios == nullptr) {
        ctx.r[0] = kServiceError;
        return;
    }
    (current_bios->*service)(ctx, mem);
}

}  // namespace

void sysinfo_entry(sh4::Context& ctx, Memory& mem) { forward<&Bios::sysinfo_call>(ctx, mem); }
void font_entry(sh4::Context& ctx, Memory& mem) { forward<&Bios::font_call>(ctx, mem); }
void flashrom_entry(sh4::Context& ctx, Memory& mem) { forward<&Bios::flashrom_call>(ctx, mem); }
void gdrom_entry(sh4::Context& ctx, Memory& mem) { forward<&Bios::gdrom_call>(ctx, mem); }
void system_entry(sh4::Context& ctx, Memory& mem) { forward<&Bios::system_call>(ctx, mem); }

const TranslatedFunction entry_rows[6] = {
    {kRowSysinfo, sysinfo_entry, nullptr, 0, 0, nullptr},
    {kRowFont, font_entry, nullptr, 0, 0, nullptr},
    {kRowFlashrom, flashrom_entry, nullptr, 0, 0, nullptr},
    {kRowGdrom, gdrom_entry, nullptr, 0, 0, nullptr},
    {kRowSystem, system_entry, nullptr, 0, 0, nullptr},
    {kRowGdrom2, gdrom_entry, nullptr, 0, 0, nullptr},
};

Bios::Bios(System& system)
    : system(system), flash(FlashImage(system.memory.flash, kFlashImageSize)) {
    drive.reset();
    transfer_event = system.scheduler.add(
        "gdrom-hle", [this](uint64_t now, uint64_t late) { transfer_step(now, late); });
}

Bios::~Bios() {
    if (current_bios == this) current_bios = nullptr;
    // The scheduler cannot drop an event; leave it idle and harmless.
    system.scheduler.schedule(transfer_event, sched::Scheduler::kUnscheduled);
    system.scheduler.events[transfer_event].callback = [](uint64_t, uint64_t) {};
}

void Bios::init_vectors() {
    current_bios = this;
    if (!rows_registered) {
        register_translated(entry_rows, std::size(entry_rows));
        rows_registered = true;
    }
    set_up_flash();
    for (const VectorWord& word : kVectorTable) system.memory.write32(word.vector, word.row);
    drive.reset();
}

// A flash without the console's signature has never been set up: the ROM
// builds the factory image, whether the flash came from a file or not. Only
// the image in memory changes; no file is written.
void Bios::set_up_flash() {
    if (std::memcmp(flash.data() + kFlashSignatureOffset, kFlashSignature.data(),
                    kFlashSignature.size()) == 0) {
        return;
    }
    flash_factory_init(flash, language, region, broadcast, kFactorySystemId);
}

void Bios::boot(uint32_t entry) {
    std::memset(system.memory.main_ram, 0xFF, kBootAreaBytes);
    init_vectors();

    sh4::Context& ctx = system.ctx;
    ctx = sh4::Context{};
    ctx.r[0] = kBootR0;
    ctx.r[1] = kBootR1;
    ctx.r[2] = kBootR2;
    ctx.r[4] = kBootR4;
    ctx.r[5] = kBootR5;
    ctx.r[6] = kBootR6;
    ctx.r[7] = kBootR7;
    ctx.r[15] = kBootR15;
    ctx.pc = entry;
    ctx.pr = kBootPr;
    ctx.gbr = kBootGbr;
    ctx.vbr = kBootVbr;
    ctx.sr = kBootSr & sh4::kSrMask;
    ctx.t = kBootSr & 1;
    ctx.ssr = kBootSsr;
    ctx.spc = kBootSpc;
    ctx.sgr = kBootSgr;
    ctx.dbr = kBootDbr;
    sh4::write_fpscr(ctx, kBootFpscr);
    ctx.cycles = 0;
    ctx.next_event = 0;

    // The ROM leaves the system-information record behind; its call leaves
    // no trace in the registers or the guest time.
    sh4::Context scratch = ctx;
    scratch.r[7] = 0;
    sysinfo_call(scratch, system.memory);

    if (disc == nullptr) return;
    const gdrom::Track* track = disc->boot_track();
    if (track == nullptr) return;
    std::array<uint8_t, gdrom::kUserDataBytes> sector;
    for (uint32_t i = 0; i < kIpBinSectors; ++i) {
        if (!disc->read_user_data(track->start_lba + i, sector)) return;
        const uint32_t base = kIpBinAddress + i * gdrom::kUserDataBytes;
        for (uint32_t off = 0; off < gdrom::kUserDataBytes; off += 4) {
            uint32_t word;
            std::memcpy(&word, sector.data() + off, 4);
            system.memory.write32(base + off, word);
        }
    }
}

}  // namespace korvo::hle
