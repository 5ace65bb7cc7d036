/*
 * Turns a list of snippets into one assembler program, runs it under qemu-arm and on our core, and
 * reports where the two disagree. run_oracle has build_source write the text, links it for qemu
 * and flattens the same link for run_ours, then compares the two result blocks. Layout is shared
 * knowledge: the header words, the order of words per case and the stride must change together in
 * all three functions. A failing tool or core ends in the error text, and no comparison is made
 * then.
 */
#include "engine/aica/arm7_oracle.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_test_bus.h"

namespace korvo::aica::test {

namespace {

// Must equal the start address in the linker script in run_oracle: the image holds absolute
// addresses, so it only works where it was linked.
constexpr uint32_t kLoadAddress = 0x10000;
// 16 words make 64 bytes, with the CPSR in the last one at offset 60, a number build_source writes
// out literally.
constexpr uint32_t kResultWords = 16;  // r0-r14 and the CPSR

// The four tool paths are fixed at build time by macros; oracle_available treats an empty one as a
// missing tool.
const char* kAssembler = KORVO_TEST_ARM_AS;
const char* kLinker = KORVO_TEST_ARM_LD;
const char* kObjcopy = KORVO_TEST_ARM_OBJCOPY;
const char* kQemu = KORVO_TEST_QEMU_ARM;

bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

// Fails only when the file cannot be opened. An empty file counts as read, and the size check in
// run_oracle has to catch it.
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The image: a header with the bounds of the result block, the cases one
// after another, then the write and exit system calls; the results and data
// buffers last, as one block that qemu writes to standard output.
std::string build_source(const std::vector<OracleCase>& cases, uint32_t data_seed) {
    // The standard fixes the output of mt19937, so one seed gives the same buffers everywhere.
    std::mt19937 rng(data_seed);
    std::ostringstream s;
    s << ".syntax unified\n.text\n.global _start\n_start:\n  b begin\n  .word results_begin\n  .word results_end\nbegin:\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        // Order matters in this frame. The flags go in through r1 before ldmia replaces every
        // register, r0 included, and ldmia leaves them alone. Afterwards r0 is saved first,
        // because it is needed as the result pointer; r1 is reused only once stmia has stored it.
        // Nothing between the snippet and mrs may set flags. Each case carries its own pointers
        // and jumps over them, which keeps them within reach of pc-relative loads.
        s << "case_" << i << ":\n"
          << "  ldr r0, init_ptr_" << i << "\n"
          << "  ldr r1, [r0, #60]\n  msr cpsr_f, r1\n  ldmia r0, {r0-r14}\n"
          << cases[i].code
          << "  str r0, saved_r0_" << i << "\n"
          << "  ldr r0, result_ptr_" << i << "\n"
          << "  stmia r0, {r0-r14}\n"
          << "  ldr r1, saved_r0_" << i << "\n  str r1, [r0]\n"
          << "  mrs r1, cpsr\n  str r1, [r0, #60]\n"
          << "  b case_end_" << i << "\n"
          << "init_ptr_" << i << ": .word init_" << i << "\n"
          << "result_ptr_" << i << ": .word result_" << i << "\n"
          << "saved_r0_" << i << ": .word 0\n"
          << "init_" << i << ":\n";
        for (int r = 0; r < 15; ++r) {
            // A data pointer takes precedence over the value in regs for the same register.
            if (cases[i].data_pointer[r]) {
                s << "  .word data_" << i << " + " << *cases[i].data_pointer[r] << "\n";
            } else {
                s << "  .word " << hex(cases[i].regs[r]) << "\n";
            }
        }
        s << "  .word " << hex(cases[i].flags) << "\n"
          << "case_end_" << i << ":\n";
    }
    // Linux calls with the number in r7: 4 writes r2 bytes from r1 to descriptor r0, 1 exits. By
    // the first svc every result is stored, which is why our core may stop there.
    s << "  mov r0, #1\n  ldr r1, =results_begin\n  ldr r2, =results_end\n  sub r2, r2, r1\n"
      << "  mov r7, #4\n  svc 0\n  mov r0, #0\n  mov r7, #1\n  svc 0\n  .ltorg\n"
      << "  .balign 16\nresults_begin:\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        s << "result_" << i << ": .space " << kResultWords * 4 << "\n";
        // The buffer follows its result words directly, with no padding, as the stride in
        // run_oracle assumes.
        s << "data_" << i << ":\n";
        for (uint32_t w = 0; w < kOracleDataSize / 4; ++w) s << "  .word " << hex(rng()) << "\n";
    }
    s << "results_end:\n";
    return s.str();
}

// Our side: the image in wave RAM, the core in USR mode at the entry, run
// until the write system call.
bool run_ours(const std::vector<uint8_t>& image, std::vector<uint8_t>& block, std::string& error) {
    TestBus bus;
    if (kLoadAddress + image.size() > bus.ram.size()) {
        error = "image too large for wave RAM";
        return false;
    }
    std::memcpy(bus.ram.data() + kLoadAddress, image.data(), image.size());
    Arm7 cpu(&bus);
    cpu.reset();
    // Releasing the core resets it, so mode and pc have to be set after this line.
    cpu.set_running(true);
    cpu.switch_mode(Arm7::kModeUsr, false);
    cpu.pc = kLoadAddress;
    // The slice limit ends a snippet that never finishes on our core; a core that stopped itself
    // leaves the loop early and is reported below.
    for (int slice = 0; slice < 4'000'000 && cpu.swis == 0 && cpu.running; ++slice) cpu.run(512);
    if (cpu.swis == 0) {
        error = "our core did not reach the write call (pc " + hex(cpu.pc) + ")";
        return false;
    }
    // The header follows the one-word branch at the entry, hence +4 and +8. Its addresses index
    // wave RAM directly.
    const uint32_t begin = bus.get32(kLoadAddress + 4);
    const uint32_t end = bus.get32(kLoadAddress + 8);
    block.assign(bus.ram.begin() + begin, bus.ram.begin() + end);
    return true;
}

uint32_t word_at(const std::vector<uint8_t>& block, size_t offset) {
    uint32_t v;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
}

}  // namespace

// Checks the names only and starts nothing, so a wrong path surfaces later as an error, not as a
// skip.
bool oracle_available() {
    return kAssembler[0] != '\0' && kLinker[0] != '\0' && kObjcopy[0] != '\0' && kQemu[0] != '\0';
}

OracleResult run_oracle(const std::vector<OracleCase>& cases, uint32_t data_seed) {
    OracleResult result;
    if (!oracle_available()) {
        result.skipped = true;
        return result;
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir_template[] = "/tmp/korvo-arm7-oracle-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        result.error = "cannot make a temporary folder";
        return result;
    }
    const std::filesystem::path dir = dir_template;
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before the assembler and linker read them.
        std::ofstream(dir / "cases.s") << build_source(cases, data_seed);
        // FLAGS(7) makes the one segment readable, writable and executable: the saved r0 words and
        // the result block are written although they sit in .text.
        std::ofstream(dir / "image.ld")
            << "PHDRS { all PT_LOAD FLAGS(7); }\n"
            << "SECTIONS { . = 0x10000; .text : { *(.text) } :all }\n";
    }
    const std::string d = dir.string();
    const std::string assemble = std::string(kAssembler) + " -march=armv4 " + d + "/cases.s -o " + d +
                                 "/cases.o 2>" + d + "/as.log";
    const std::string link = std::string(kLinker) + " -T " + d + "/image.ld -e _start " + d + "/cases.o -o " +
                             d + "/cases.elf";
    const std::string flatten = std::string(kObjcopy) + " -O binary " + d + "/cases.elf " + d + "/cases.bin";
    // The timeout turns an endless loop under qemu into a failed command.
    const std::string run = "timeout 120 " + std::string(kQemu) + " -cpu sa1100 " + d + "/cases.elf > " + d + "/qemu.out";
    std::vector<uint8_t> image;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> actual;
    if (!run_command(assemble)) {
        std::ifstream log(dir / "as.log");
        std::string line;
        std::getline(log, line);  // "Assembler messages:"
        std::getline(log, line);
        result.error = "assembler failed: " + line;
    } else if (!run_command(link) || !run_command(flatten)) {
        result.error = "link failed";
    } else if (!run_command(run) || !read_file(dir / "qemu.out", expected)) {
        result.error = "qemu-arm failed";
    } else if (!read_file(dir / "cases.bin", image)) {
        result.error = "no image";
    } else if (run_ours(image, actual, result.error)) {
        // The loops below read both blocks at the same offsets, so the sizes must agree first.
        if (actual.size() != expected.size()) {
            result.error = "result block sizes differ";
        }
    }
    std::filesystem::remove_all(dir);
    if (!result.error.empty()) return result;

    // 64 + 768 = 832 bytes per case, so case 2 starts at 1664.
    const size_t stride = kResultWords * 4 + kOracleDataSize;
    for (size_t i = 0; i < cases.size() && result.mismatches.size() < 5; ++i) {
        std::ostringstream m;
        const size_t base = i * stride;
        for (uint32_t r = 0; r < kResultWords; ++r) {
            uint32_t want = word_at(expected, base + r * 4);
            uint32_t got = word_at(actual, base + r * 4);
            if (r == 15) {
                // Only N, Z, C and V are compared; the lower CPSR bits are not part of the check.
                want &= 0xF0000000;
                got &= 0xF0000000;
            }
            if (want != got) {
                m << (r == 15 ? std::string(" flags") : " r" + std::to_string(r)) << ": qemu " << hex(want)
                  << ", ours " << hex(got);
            }
        }
        for (uint32_t off = 0; off < kOracleDataSize; off += 4) {
            const uint32_t want = word_at(expected, base + kResultWords * 4 + off);
            const uint32_t got = word_at(actual, base + kResultWords * 4 + off);
            if (want != got) {
                m << " data+" << off << ": qemu " << hex(want) << ", ours " << hex(got);
                // The first differing word is enough, since one wrong store often spoils many.
                break;
            }
        }
        if (!m.str().empty()) {
            std::ostringstream text;
            text << "case " << i << " (flags in " << hex(cases[i].flags) << ", regs";
            for (int r = 0; r < 15; ++r) {
                text << " " << (cases[i].data_pointer[r] ? "data+" + std::to_string(*cases[i].data_pointer[r])
                                                         : hex(cases[i].regs[r]));
            }
            text << "):\n" << cases[i].code << m.str();
            result.mismatches.push_back(text.str());
        }
    }
    return result;
}

}  // namespace korvo::aica::test
