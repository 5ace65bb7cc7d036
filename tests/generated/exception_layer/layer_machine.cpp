/*
 * Builds the console that the layer tests drive, runs guest routines on it and reports how two
 * such machines differ. The constructor puts recording wrappers between the memory map and the
 * three devices, loads the program and sets the start registers. Calls, interrupts and traps then
 * all go through measure, which turns an exception into the error text and notes the cycles spent.
 * Registers and RAM carry over from one run to the next, so a scenario is a sequence of steps on
 * one machine. compare_machines finally sets the two end states and both logs against each other.
 */
#include "layer_machine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"
#include "generated/exception_exit.h"

namespace korvo::test {
namespace {

// Throws when the file cannot be opened, so a missing guest binary stops the constructor instead
// of leaving RAM without a program.
std::vector<uint8_t> read_binary(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// The entry can be written only after the device has answered, because it holds the value
// returned. The access size is not noted.
uint32_t RecordingDevice::read(uint32_t addr, uint32_t size) {
    const uint32_t value = inner_.read(addr, size);
    log_.push_back({false, addr, value});
    return value;
}

// Logged before it is forwarded, so that accesses the write sets off in the device come after it.
// All three wrappers share one log, which keeps the order across devices.
void RecordingDevice::write(uint32_t addr, uint32_t value, uint32_t size) {
    log_.push_back({true, addr, value});
    inner_.write(addr, value, size);
}

LayerMachine::LayerMachine(Runner runner, bool log_writes) : runner(runner) {
    generated::register_exception_exit();
    mem::DcMemory& m = sys.memory;
    m.map_mmio(pvr::Core::kRegBase, pvr::Core::kRegEnd, &core_log_);
    m.map_mmio(pvr::Core::kAreaBase, pvr::Core::kAreaEnd, &core_log_);
    m.map_p4(sh4::Dmac::kBase, sh4::Dmac::kEnd, &dmac_log_);
    m.map_mmio(holly::SysBlock::kBase, holly::SysBlock::kEnd, &sysblock_log_);

    const std::vector<uint8_t> image = read_binary(KORVO_GUEST_BINARY);
    // The mask turns the guest address into an offset in main RAM: 0x8C1C0000 becomes 0x1C0000.
    std::copy(image.begin(), image.end(), m.main_ram + (layer::kLoad & 0xFFFFFF));
    // The boot state leaves 0xFF below the vectors, where no code is.
    std::memset(m.main_ram, 0xFF, 0x100);
    // The callback captures this; the class cannot be copied, so the pointer stays valid as long
    // as the machine does.
    if (log_writes) {
        m.write_trace = true;
        m.mask_segment = true;
        m.log_first = 0;
        m.log_end = ~uint64_t{0};
        m.on_write_log = [this](uint64_t, uint32_t addr, uint64_t value, uint32_t size) {
            stores.push_back({addr, value, size});
        };
    }
    // Comes after the trace settings, since a machine without the write log is the one that
    // reaches RAM inline.
    m.update_fast_path();
    sys.install();
    // interrupt and trapa do not look at the runner themselves; this flag carries the choice into
    // System for them.
    sys.interpret_handlers = runner == Runner::kInterpreted;

    sh4::Context& ctx = sys.ctx;
    ctx.vbr = layer::kVbr;
    // Privileged mode with register bank 0, exceptions not blocked, and interrupt mask level 15.
    sh4::write_sr(ctx, 0x400000F0);
    sh4::write_fpscr(ctx, 0x00040001);
    ctx.r[15] = layer::kTaskStack;
    ctx.pr = kHarnessReturn;
    ctx.next_event = 0;
}

LayerMachine::~LayerMachine() = default;

template <typename Run>
void LayerMachine::measure(Run run) {
    // The difference is taken after the catch, so a run that throws still reports its cycles.
    // Nothing here clears error: text from an earlier run stays after a later one succeeds.
    const uint64_t before = sys.ctx.cycles;
    try {
        run();
    } catch (const std::exception& e) {
        error = e.what();
    }
    last_cycles_ = sys.ctx.cycles - before;
}

// Only PR is set here. Arguments and the stack pointer are whatever the caller left in the
// context, and results are read from it afterwards.
void LayerMachine::call(uint32_t addr) {
    sh4::Context& ctx = sys.ctx;
    ctx.pr = kHarnessReturn;
    measure([&] {
        if (runner == Runner::kTranslated) {
            run_guest(ctx, sys.memory, addr);
            return;
        }
        ctx.pc = addr;
        for (;;) {
            try {
                if (sh4::interpret(ctx, sys.memory, kHarnessReturn, {}, nullptr) != sh4::kInterpReachedStop) {
                    error = "interpreter stopped early";
                }
                return;
            } catch (const sh4::NonLocalReturn& nlr) {
                // A non-local return to the harness address ends the call. One to another address
                // carries on interpreting from there, with the same stop address.
                if (nlr.target == kHarnessReturn) return;
                ctx.pc = nlr.target;
            }
        }
    });
}

void LayerMachine::interrupt(uint32_t code) {
    // Set before delivery, because the interrupted PC is what the exception entry saves for the
    // return.
    sys.ctx.pc = layer::kInterruptedPc;
    sys.memory.intevt = code;
    measure([&] { sys.deliver_exception(sys.ctx, sys.memory, System::kInterruptVector); });
}

void LayerMachine::trapa(uint32_t imm) {
    sys.ctx.pc = layer::kInterruptedPc;
    measure([&] { sys.trapa(sys.ctx, sys.memory, imm); });
}

uint32_t LayerMachine::word(uint32_t addr) const {
    uint32_t value;
    // Reads RAM directly, past the memory map, so device registers cannot be read this way. The
    // mask lets 0x8C1C2000 and 0x0C1C2000 name the same word.
    std::memcpy(&value, sys.memory.main_ram + (addr & 0xFFFFFF), 4);
    return value;
}

void LayerMachine::set_word(uint32_t addr, uint32_t value) {
    // Bypasses the write callback, so values planted by a test do not appear in stores.
    std::memcpy(sys.memory.main_ram + (addr & 0xFFFFFF), &value, 4);
}

uint32_t LayerMachine::slot(uint32_t code) {
    // Codes are 0x20 apart and slots 4 bytes. The shift is signed so that codes below 0x200 land
    // below the base: 0x160 gives -0xA0 >> 3 = -0x14, hence 0x8C0001EC, while 0x320 gives
    // 0x8C000224.
    return layer::kVbr + 0x200 + static_cast<uint32_t>((static_cast<int32_t>(code) - 0x200) >> 3);
}

GuestOutcome LayerMachine::outcome() const {
    GuestOutcome out;
    out.ctx = sys.ctx;
    // A full copy of RAM, so the outcome stays as it is when the machine runs on. The store and
    // device logs are not part of it.
    out.ram.assign(sys.memory.main_ram, sys.memory.main_ram + mem::kMainRamSize);
    out.write_hash = sys.memory.write_hash;
    out.error = error;
    return out;
}

std::string compare_machines(const LayerMachine& a, const LayerMachine& b) {
    // Translated code holds code addresses in their 29-bit form, the
    // interpreter in the form it runs at (P1 here): words that differ only
    // in the top three bits are the same address. PC is left out: after a
    // call each runner holds where it last noted it.
    auto same = [](uint64_t x, uint64_t y) { return ((x ^ y) & 0x1FFFFFFF) == 0 && (x >> 32) == (y >> 32); };
    std::string diff;
    auto field = [&](const std::string& name, uint64_t x, uint64_t y, bool exact) {
        if (exact ? x != y : !same(x, y)) diff += name + ": " + hex(x) + " vs " + hex(y) + "\n";
    };
    const sh4::Context& x = a.sys.ctx;
    const sh4::Context& y = b.sys.ctx;
    // General registers, PR and SPC may hold code addresses and are compared without the top three
    // bits; the fields marked exact must match in full.
    for (int i = 0; i < 16; ++i) field("r" + std::to_string(i), x.r[i], y.r[i], false);
    for (int i = 0; i < 8; ++i) field("r_bank" + std::to_string(i), x.r_bank[i], y.r_bank[i], false);
    field("pr", x.pr, y.pr, false);
    field("spc", x.spc, y.spc, false);
    field("gbr", x.gbr, y.gbr, true);
    field("vbr", x.vbr, y.vbr, true);
    field("sr", sh4::full_sr(x), sh4::full_sr(y), true);
    field("ssr", x.ssr, y.ssr, true);
    field("sgr", x.sgr, y.sgr, true);
    field("mach", x.mach, y.mach, true);
    field("macl", x.macl, y.macl, true);
    field("fpul", x.fpul, y.fpul, true);
    field("fpscr", x.fpscr, y.fpscr, true);
    for (int i = 0; i < 16; ++i) field("fr" + std::to_string(i), x.fr[i], y.fr[i], true);
    for (int i = 0; i < 16; ++i) field("xf" + std::to_string(i), x.xf[i], y.xf[i], true);
    field("cycles", x.cycles, y.cycles, true);
    field("write hash", a.sys.memory.write_hash, b.sys.memory.write_hash, true);
    if (a.error != b.error) diff += "error: \"" + a.error + "\" vs \"" + b.error + "\"\n";
    // At most eight differing words are listed, which keeps the message short when a run has gone
    // far astray.
    int shown = 0;
    for (uint32_t at = 0; at < mem::kMainRamSize && shown < 8; at += 4) {
        uint32_t u, v;
        std::memcpy(&u, a.sys.memory.main_ram + at, 4);
        std::memcpy(&v, b.sys.memory.main_ram + at, 4);
        if (same(u, v)) continue;
        ++shown;
        diff += "ram " + hex(0x8C000000 + at) + ": " + hex(u) + " vs " + hex(v) + "\n";
    }
    const size_t stores = std::min(a.stores.size(), b.stores.size());
    if (a.stores.size() != b.stores.size()) {
        diff += "stores: " + std::to_string(a.stores.size()) + " vs " + std::to_string(b.stores.size()) + "\n";
    }
    // Covers the common length and stops at the first mismatch, since later ones mostly follow
    // from it. Addresses may differ in the top three bits, values may not.
    for (size_t i = 0; i < stores; ++i) {
        const Store& s = a.stores[i];
        const Store& t = b.stores[i];
        if (same(s.addr, t.addr) && s.value == t.value && s.size == t.size) continue;
        diff += "store " + std::to_string(i) + ": " + hex(s.addr) + "=" + hex(s.value) + " vs " + hex(t.addr) + "=" +
                hex(t.value) + "\n";
        break;
    }
    if (a.devices != b.devices) {
        diff += "device accesses: " + std::to_string(a.devices.size()) + " vs " +
                std::to_string(b.devices.size()) + "\n";
        for (size_t i = 0; i < a.devices.size() && i < b.devices.size(); ++i) {
            if (a.devices[i] == b.devices[i]) continue;
            diff += "access " + std::to_string(i) + ": " + hex(a.devices[i].addr) + "=" + hex(a.devices[i].value) +
                    " vs " + hex(b.devices[i].addr) + "=" + hex(b.devices[i].value) + "\n";
            break;
        }
    }
    return diff;
}

}  // namespace korvo::test
