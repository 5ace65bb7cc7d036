/*
 * Keeps the ARM7's state outside instruction execution: reset and hold, banked registers, the FIQ
 * latch and memory access. The separate flag fields are the working state, and the packed CPSR is
 * built from them when a whole word is needed. switch_mode is the common path for exception
 * entries and returns, and ends by unpacking the new CPSR, which also re-evaluates `take_fiq`.
 * Address bit 23 sends an access to the chip's registers instead of wave RAM.
 */
#include "engine/aica/arm7.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvo::aica {

namespace {

// Reset stacks, all in wave RAM (bit 23 clear).
constexpr uint32_t kResetSpSvc = 0x03007FE0;
constexpr uint32_t kResetSpIrq = 0x03007FA0;
constexpr uint32_t kResetSpUsr = 0x03007F00;
constexpr uint32_t kResetCpsr = 0x53;  // SVC, F set, I clear

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // little-endian host
}

bool has_spsr(uint32_t mode) {
    switch (mode) {
    case Arm7::kModeFiq:
    case Arm7::kModeIrq:
    case Arm7::kModeSvc:
    case Arm7::kModeAbt:
    case Arm7::kModeUnd:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A null value returns the defaults, an address of 0xFFFFFFFF and a count of 0. Base 0 lets the
// address be written in decimal, hex with 0x, or octal, and one too large becomes 0xFFFFFFFF.
// Without a comma the count is 8.
Arm7Watch parse_arm7_watch(const char* value) {
    Arm7Watch w;
    if (value == nullptr) return w;
    const char* p = value;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // An unsigned number: a sign is not part of it, so it reads as 0.
    if (*p != '-' && *p != '+') {
        errno = 0;
        const unsigned long long pc = std::strtoull(p, nullptr, 0);
        w.pc = (errno == ERANGE || pc > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32_t>(pc);
    } else {
        w.pc = 0;
    }
    const char* comma = std::strchr(value, ',');
    if (comma == nullptr) {
        w.count = 8;
        return w;
    }
    const char* q = comma + 1;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    long long count = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Growth stops once the limit is reached, so `count` cannot overflow however many digits
        // follow. "99999999999" stops at 9999999999 after ten digits and is then cut to
        // 0x7FFFFFFF.
        if (count < 0x7FFFFFFF) count = count * 10 + (*q - '0');
        ++q;
    }
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    w.count = static_cast<int>(negative ? -count : count);
    return w;
}

Arm7::Arm7(ArmBus* chip) : bus(chip) {}

void Arm7::reset() {
    // The line is forgotten as well; the chip's per-sample update_sci calls set_fiq again and
    // restores it.
    fiq_line = false;
    fiq_latched = false;
    fiq_pending_level = 0;
    fiq_level = 0;
    running = false;
    for (uint32_t& reg : r) reg = 0;
    spsr = 0;
    bank_irq = {};
    bank_usr = {};
    bank_svc = {};
    bank_abt = {};
    bank_und = {};
    bank_fiq = {};
    for (uint32_t& reg : shadow) reg = 0;
    pc = 0;
    take_fiq = false;
    mode = kModeSvc;
    r[13] = kResetSpSvc;
    bank_irq.r13 = kResetSpIrq;
    bank_usr.r13 = kResetSpUsr;
    irq_enabled = true;
    fiq_enabled = false;
    n = z = c = v = false;
    cpsr = kResetCpsr;
    cycle_budget = 0;
}

void Arm7::set_running(bool run) {
    // reset() clears `running`, so the assignment has to follow it.
    if (run && !running) reset();
    running = run;
}

void Arm7::pack_cpsr() {
    cpsr = (n ? 1u << 31 : 0) | (z ? 1u << 30 : 0) | (c ? 1u << 29 : 0) | (v ? 1u << 28 : 0) |
           (irq_enabled ? 0 : 1u << 7) | (fiq_enabled ? 0 : 1u << 6) | (mode & 0x1F);
}

void Arm7::unpack_cpsr() {
    n = (cpsr >> 31) & 1;
    z = (cpsr >> 30) & 1;
    c = (cpsr >> 29) & 1;
    v = (cpsr >> 28) & 1;
    irq_enabled = !((cpsr >> 7) & 1);
    fiq_enabled = !((cpsr >> 6) & 1);
    // A request latched while F was set becomes due as soon as F is cleared.
    take_fiq = fiq_latched && fiq_enabled;
}

// With `save_cpsr` the new mode's SPSR receives the CPSR being left, as an exception entry needs.
// Without it the bank's saved SPSR is loaded, and the flags come from the SPSR of the mode left,
// if it has one.
void Arm7::switch_mode(uint32_t new_mode, bool save_cpsr) {
    pack_cpsr();
    const uint32_t cur = cpsr;
    // Taken now because loading the new bank overwrites `spsr`.
    const uint32_t old = spsr;
    const uint32_t left = mode;

    auto save = [this](Bank& b) {
        b.r13 = r[13];
        b.r14 = r[14];
        b.spsr = spsr;
    };
    auto load = [&](Bank& b) {
        r[13] = b.r13;
        r[14] = b.r14;
        spsr = save_cpsr ? cur : b.spsr;
    };
    // Exchanges r8-r12 with the set not in use. Going from FIQ to FIQ swaps twice and so changes
    // nothing.
    auto swap_shadow = [this] {
        for (int i = 0; i < 5; ++i) {
            const uint32_t t = r[8 + i];
            r[8 + i] = shadow[i];
            shadow[i] = t;
        }
    };

    switch (left) {
    case kModeUsr:
    case kModeSys:
        bank_usr.r13 = r[13];
        bank_usr.r14 = r[14];
        spsr = cur;
        break;
    case kModeFiq:
        swap_shadow();
        save(bank_fiq);
        break;
    case kModeIrq: save(bank_irq); break;
    case kModeSvc: save(bank_svc); break;
    case kModeAbt: save(bank_abt); break;
    case kModeUnd: save(bank_und); break;
    default: break;
    }

    bool valid = true;
    switch (new_mode) {
    case kModeUsr:
    case kModeSys:
        r[13] = bank_usr.r13;
        r[14] = bank_usr.r14;
        break;
    case kModeFiq:
        swap_shadow();
        load(bank_fiq);
        break;
    case kModeIrq: load(bank_irq); break;
    case kModeSvc: load(bank_svc); break;
    case kModeAbt: load(bank_abt); break;
    case kModeUnd: load(bank_und); break;
    default:
        // An unlisted mode number stops the core, loads no bank and keeps the current flags.
        running = false;
        valid = false;
        break;
    }

    mode = new_mode;
    // An exception entry keeps the flags; a return takes them from the SPSR
    // of the mode it leaves.
    const bool from_cur = save_cpsr || !has_spsr(left) || !valid;
    // Leaving SVC for USR with an SPSR of 0x60000010 gives that same value: Z and C set, both
    // interrupts enabled.
    cpsr = ((from_cur ? cur : old) & ~0x1Fu) | (new_mode & 0x1F);
    unpack_cpsr();
}

void Arm7::undefined_instruction() {
    ++undefined;
    const uint32_t address = r[15] - 8;
    switch_mode(kModeUnd, true);
    // The return address and the IRQ mask are set after the switch, which loads r14 from the new
    // bank and unpacks the interrupt flags.
    r[14] = address + 4;
    irq_enabled = false;
    pc = kVectorUndefined;
}

// A dropped line does not cancel a latched request. While one is latched, a new level waits: with
// 2 latched and 5 arriving, `fiq_level` stays 2 until ack_fiq.
void Arm7::set_fiq(bool line, uint32_t level) {
    fiq_line = line;
    if (!line) return;
    fiq_pending_level = level;
    if (fiq_latched) return;
    fiq_latched = true;
    fiq_level = level;
    take_fiq = fiq_enabled;
}

void Arm7::ack_fiq() {
    fiq_latched = false;
    if (fiq_line) {
        fiq_latched = true;
        fiq_level = fiq_pending_level;
    }
    // The latch equals the line at this point, so testing the line is enough.
    take_fiq = fiq_line && fiq_enabled;
}

uint32_t Arm7::read8(uint32_t address) {
    if (address & kRegisterSelect) return bus->read(address & kRegisterMask, 1);
    return bus->sound_ram()[address & kRamMask];
}

uint32_t Arm7::read16(uint32_t address) {
    if (address & kRegisterSelect) return bus->read(address & kRegisterMask, 2);
    const uint8_t* p = bus->sound_ram() + (address & 0x1FFFFE);
    return p[0] | (uint32_t{p[1]} << 8);
}

uint32_t Arm7::read32(uint32_t address) {
    if (address & kRegisterSelect) return bus->read(address & kRegisterMask, 4);
    const uint32_t word = load32(bus->sound_ram() + (address & 0x1FFFFC));
    const uint32_t rot = (address & 3) * 8;
    // An unaligned load rotates the aligned word: 0x44332211 read at offset 1 gives 0x11443322.
    // Zero is handled apart because a shift by 32 is undefined.
    return rot == 0 ? word : (word >> rot) | (word << (32 - rot));
}

void Arm7::write32(uint32_t address, uint32_t value) {
    if (address & kRegisterSelect) {
        bus->write(address & kRegisterMask, value, 4);
        return;
    }
    // An unaligned store writes the enclosing aligned word, with no rotation.
    std::memcpy(bus->sound_ram() + (address & 0x1FFFFC), &value, 4);
}

void Arm7::write8(uint32_t address, uint32_t value) {
    if (address & kRegisterSelect) {
        bus->write(address & kRegisterMask, value & 0xFF, 1);
        return;
    }
    bus->sound_ram()[address & kRamMask] = static_cast<uint8_t>(value);
}

}  // namespace korvo::aica
