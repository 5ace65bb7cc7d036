/*
 * Both runners copy a guest image into main RAM, build the same start registers and enter the
 * program through translated code or the interpreter. What is left (registers, RAM, write hash)
 * goes into a GuestOutcome, and a std::exception thrown while the guest runs becomes its error
 * text. Loading happens before that guard, so an unreadable binary throws to the caller. read_word
 * and compare_runs then work on these copies alone, after the memory they came from is gone.
 */
#include "guest_harness.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/mem/dc_memory.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"

namespace korvo::test {
namespace {

std::vector<uint8_t> read_binary(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

sh4::Context start_context() {
    sh4::Context ctx{};
    ctx.sr = 0x400000F0;  // privileged, interrupts masked, bank 0
    sh4::write_fpscr(ctx, 0x00040001);
    ctx.r[15] = kGuestStack;
    ctx.pr = kHarnessReturn;
    ctx.pc = kGuestEntry;
    ctx.next_event = 0;
    return ctx;
}

// The cast matches %llx where uint64_t is another type; 24 characters hold the prefix, 16 digits
// and the terminator.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

GuestOutcome run_bare(const std::filesystem::path& binary, Runner runner, bool trace_writes) {
    const std::vector<uint8_t> image = read_binary(binary);
    mem::DcMemory mem;
    // The mask turns the load address into an offset into main RAM: 0x8C010000 gives 0x10000, the
    // same byte the entry 0x0C010000 names. The image must fit in the RAM after it.
    std::copy(image.begin(), image.end(), mem.main_ram + (kGuestLoad & 0xFFFFFF));
    // Set before update_fast_path, which settles whether accesses may reach RAM inline.
    mem.write_trace = trace_writes;
    mem.update_fast_path();

    GuestOutcome out;
    out.ctx = start_context();
    // Hooks are global to the process, so any that an earlier console run installed are dropped
    // here.
    set_hooks(nullptr);
    try {
        if (runner == Runner::kTranslated) {
            run_guest(out.ctx, mem, kGuestEntry);
        } else {
            const sh4::InterpOptions options;
            sh4::InterpStats stats;
            if (sh4::interpret(out.ctx, mem, kHarnessReturn, options, &stats) != sh4::kInterpReachedStop) {
                out.error = "interpreter stopped early";
            }
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    // Filled after the catch, so a run that threw still shows its registers and RAM up to that
    // point.
    out.ram.assign(mem.main_ram, mem.main_ram + mem::kMainRamSize);
    out.write_hash = mem.write_hash;
    return out;
}

GuestOutcome run_on_console(const std::filesystem::path& binary, Runner runner, bool trace_writes) {
    const std::vector<uint8_t> image = read_binary(binary);
    System sys;
    std::copy(image.begin(), image.end(), sys.memory.main_ram + (kGuestLoad & 0xFFFFFF));
    sys.memory.write_trace = trace_writes;
    sys.memory.update_fast_path();
    sys.install();
    sys.ctx = start_context();

    GuestOutcome out;
    try {
        if (runner == Runner::kTranslated) {
            run_guest(sys.ctx, sys.memory, kGuestEntry);
        } else {
            sys.interpret_handlers = true;
            const sh4::InterpOptions options;
            // A non-local return unwinds the interpreter's C++ frames but leaves the guest
            // registers in sys.ctx, so interpretation starts again at the target. A target equal
            // to kHarnessReturn means that the program is done. Other exceptions leave the loop
            // for the outer catch.
            for (;;) {
                try {
                    sh4::InterpStats stats;
                    if (sh4::interpret(sys.ctx, sys.memory, kHarnessReturn, options, &stats) !=
                        sh4::kInterpReachedStop) {
                        out.error = "interpreter stopped early";
                    }
                    break;
                } catch (const sh4::NonLocalReturn& nlr) {
                    if (nlr.target == kHarnessReturn) break;
                    sys.ctx.pc = nlr.target;
                }
            }
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.ctx = sys.ctx;
    out.ram.assign(sys.memory.main_ram, sys.memory.main_ram + mem::kMainRamSize);
    out.write_hash = sys.memory.write_hash;
    return out;
}

// Builds the word from little-endian bytes, so 23 00 00 00 reads as 35. The top byte is widened to
// unsigned first, because a byte promotes to int and 0x80 << 24 does not fit there.
uint32_t read_word(const GuestOutcome& run, uint32_t addr) {
    const uint32_t at = addr & 0xFFFFFF;
    return run.ram[at] | run.ram[at + 1] << 8 | run.ram[at + 2] << 16 | static_cast<uint32_t>(run.ram[at + 3]) << 24;
}

std::string compare_runs(const GuestOutcome& a, const GuestOutcome& b) {
    std::string diff;
    auto field = [&](const char* name, uint64_t x, uint64_t y) {
        if (x != y) diff += std::string(name) + ": " + hex(x) + " vs " + hex(y) + "\n";
    };
    for (int i = 0; i < 16; ++i) field(("r" + std::to_string(i)).c_str(), a.ctx.r[i], b.ctx.r[i]);
    for (int i = 0; i < 8; ++i) field(("r_bank" + std::to_string(i)).c_str(), a.ctx.r_bank[i], b.ctx.r_bank[i]);
    field("pr", a.ctx.pr, b.ctx.pr);
    field("gbr", a.ctx.gbr, b.ctx.gbr);
    field("vbr", a.ctx.vbr, b.ctx.vbr);
    field("sr", sh4::full_sr(a.ctx), sh4::full_sr(b.ctx));
    field("ssr", a.ctx.ssr, b.ctx.ssr);
    field("spc", a.ctx.spc, b.ctx.spc);
    field("mach", a.ctx.mach, b.ctx.mach);
    field("macl", a.ctx.macl, b.ctx.macl);
    field("fpul", a.ctx.fpul, b.ctx.fpul);
    field("fpscr", a.ctx.fpscr, b.ctx.fpscr);
    for (int i = 0; i < 16; ++i) field(("fr" + std::to_string(i)).c_str(), a.ctx.fr[i], b.ctx.fr[i]);
    for (int i = 0; i < 16; ++i) field(("xf" + std::to_string(i)).c_str(), a.ctx.xf[i], b.ctx.xf[i]);
    field("cycles", a.ctx.cycles, b.ctx.cycles);
    field("write hash", a.write_hash, b.write_hash);
    if (a.error != b.error) diff += "error: \"" + a.error + "\" vs \"" + b.error + "\"\n";
    // Eight differing bytes are listed; the ninth adds "..." and ends the scan, which keeps the
    // report short when RAM diverges widely.
    int shown = 0;
    for (size_t i = 0; i < a.ram.size() && i < b.ram.size(); ++i) {
        if (a.ram[i] == b.ram[i]) continue;
        if (++shown > 8) {
            diff += "...\n";
            break;
        }
        diff += "ram 0x" + hex(0x0C000000 + i).substr(2) + ": " + hex(a.ram[i]) + " vs " + hex(b.ram[i]) + "\n";
    }
    return diff;
}

}  // namespace korvo::test
