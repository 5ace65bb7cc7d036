/*
 * Runs one generated program both under qemu and in the interpreter, then compares what the two
 * wrote. The program emits one fixed-size record of scratch memory and registers per instruction
 * sequence, so a difference can be traced to its sequence and field. Under qemu the output comes
 * through a pipe; in the interpreter a hook collects it from the write system call. A batch
 * generates the program from a seed, does both runs and gathers failures and differences as text.
 */
#include "qemu_diff/differential.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/runtime.h"
#include "engine/sh4/interpreter.h"
#include "sh4_test_machine.h"

namespace korvo::sh4::qemu_diff {
namespace {

// Thrown from the exit system call to unwind out of the interpreter, which otherwise would
// continue after the TRAPA.
struct ProgramExit {
    uint32_t status;
};

// The two Linux system calls the programs make, through TRAPA #0x13.
class SyscallHooks : public Hooks {
public:
    void check_events(Context& ctx, Memory&) override { ctx.next_event = kNoEvent; }
    void trapa(Context& ctx, Memory& mem, uint32_t imm) override {
        if (imm != 0x13) throw std::runtime_error("unexpected trapa");
        // r3 holds the call number: 4 writes r6 bytes starting at r5 and returns the count in r0,
        // and 1 exits with the status in r4. The file descriptor is not looked at.
        if (ctx.r[3] == 4) {
            for (uint32_t i = 0; i < ctx.r[6]; ++i) output.push_back(mem.read8(ctx.r[5] + i));
            ctx.r[0] = ctx.r[6];
            return;
        }
        if (ctx.r[3] == 1) throw ProgramExit{ctx.r[4]};
        throw std::runtime_error("unexpected system call");
    }
    void rte(Context&, Memory&) override { throw std::runtime_error("unexpected rte"); }
    void call_untranslated(Context&, Memory&, uint32_t) override {}
    void resume_untranslated(Context&, Memory&, uint32_t) override {}
    bool in_interrupt() override { return false; }

    std::vector<uint8_t> output;
};

// The fraction test keeps infinity out: 0x7F800000 is not a NaN, but 0x7FC00000 is.
bool is_float_nan(uint32_t bits) { return (bits & 0x7F800000) == 0x7F800000 && (bits & 0x7FFFFF) != 0; }
bool is_double_nan_high(uint32_t bits) { return (bits & 0x7FF00000) == 0x7FF00000; }

// NaN encodings differ (the host's default NaN against the SH-4's), so any
// NaN equals any NaN, and so does the low word of a double NaN.
bool words_agree(const uint32_t* theirs, const uint32_t* ours, size_t index, bool paired) {
    if (theirs[index] == ours[index]) return true;
    if (is_float_nan(theirs[index]) && is_float_nan(ours[index])) return true;
    // The word before is taken as the high half of a double. The index test keeps the first word
    // from reading in front of the array.
    if (paired && index > 0 && is_double_nan_high(theirs[index - 1]) && is_double_nan_high(ours[index - 1])) {
        return true;
    }
    return false;
}

// Mirrors the record layout: scratch words, 16 general registers, 6 special ones, 16 FR and then
// the XF registers. Word kScratchWords + 19 gives index 3, fpscr; scratch is named by byte offset.
// A change of layout must be repeated here and in compare_records.
std::string field_name(uint32_t word) {
    static const char* const kMisc[] = {"mach", "macl", "fpul", "fpscr", "t", "pr"};
    char text[32];
    if (word < kScratchWords) std::snprintf(text, sizeof text, "scratch+%u", word * 4);
    else if (word < kScratchWords + 16) std::snprintf(text, sizeof text, "r%u", word - kScratchWords);
    else if (word < kScratchWords + 22) std::snprintf(text, sizeof text, "%s", kMisc[word - kScratchWords - 16]);
    else if (word < kScratchWords + 38) std::snprintf(text, sizeof text, "fr%u", word - kScratchWords - 22);
    else std::snprintf(text, sizeof text, "xf%u", word - kScratchWords - 38);
    return text;
}

}  // namespace

RunOutput run_under_qemu(const std::string& qemu, const RandomProgram& program, const std::string& path) {
    RunOutput result;
    if (!write_file(path, make_elf(program.image))) {
        result.error = "cannot write " + path;
        return result;
    }
    const std::string command = qemu + " " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        result.error = "cannot run " + command;
        return result;
    }
    // The pipe is read to its end before pclose, so that qemu can finish writing all its records.
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.bytes.insert(result.bytes.end(), buffer, buffer + got);
    const int status = ::pclose(pipe);
    // The program file can go only now, after pclose has waited for qemu to end.
    std::remove(path.c_str());
    result.ok = status == 0;
    if (!result.ok) result.error = "qemu exit status " + std::to_string(status);
    return result;
}

RunOutput run_in_interpreter(const RandomProgram& program) {
    RunOutput result;
    test::BufferMemory mem;
    const GuestImage& image = program.image;
    // The low 24 bits of the guest base address select the place in the 16 MB RAM buffer.
    std::memcpy(mem.ram + (image.base & 0xFFFFFF), image.bytes.data(), image.bytes.size());
    Context ctx{};
    ctx.pc = image.entry;
    ctx.next_event = kNoEvent;
    SyscallHooks hooks;
    test::ScopedHooks installed(&hooks);
    try {
        // Stop address 1 is odd and instruction addresses are even, so no valid transfer matches
        // it. A normal return therefore counts as an error; the expected way out is ProgramExit.
        interpret(ctx, mem, 1, InterpOptions{}, nullptr);
        result.error = "the program stopped without exit";
    } catch (const ProgramExit& exit) {
        result.ok = exit.status == 0;
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    // Taken after the handlers, so records written before a failure are kept for comparison.
    result.bytes = std::move(hooks.output);
    return result;
}

std::vector<std::string> compare_records(const RandomProgram& program, const std::vector<uint8_t>& qemu,
                                         const std::vector<uint8_t>& ours, int max_reports) {
    std::vector<std::string> reports;
    for (int s = 0; s < program.sequences; ++s) {
        const size_t offset = static_cast<size_t>(s) * kRecordBytes;
        if (qemu.size() < offset + kRecordBytes || ours.size() < offset + kRecordBytes) {
            reports.push_back("sequence " + std::to_string(s) + ": record missing (qemu wrote " +
                              std::to_string(qemu.size()) + " bytes, we wrote " + std::to_string(ours.size()) +
                              ")\n" + listing(program, s));
            // Records are consecutive, so once one is missing the later ones are too; a single
            // report covers them.
            break;
        }
        uint32_t theirs[kRecordWords];
        uint32_t mine[kRecordWords];
        // Copying into words avoids reading 32-bit values through a possibly unaligned byte
        // pointer.
        std::memcpy(theirs, &qemu[offset], kRecordBytes);
        std::memcpy(mine, &ours[offset], kRecordBytes);
        // The interpreter never sets FPSCR's flag and cause fields.
        constexpr uint32_t kFpscrWord = kScratchWords + 19;
        theirs[kFpscrWord] &= ~0x0003F07Cu;
        mine[kFpscrWord] &= ~0x0003F07Cu;
        std::string diffs;
        for (uint32_t w = 0; w < kRecordWords; ++w) {
            // The double rule applies to scratch, FR and XF words only. In a general register
            // 0x7FF00000 is a plain integer and must not excuse a difference in the next register.
            const bool paired = w < kScratchWords || w >= kScratchWords + 22;
            if (words_agree(theirs, mine, w, paired)) continue;
            char line[96];
            std::snprintf(line, sizeof line, " %s qemu %08x ours %08x;", field_name(w).c_str(), theirs[w], mine[w]);
            diffs += line;
        }
        if (diffs.empty()) continue;
        // The limit cuts the long listings, not the reports: with a limit of 2, a third mismatch
        // still gets its line of differences.
        if (static_cast<int>(reports.size()) < max_reports) {
            reports.push_back("sequence " + std::to_string(s) + ":" + diffs + "\n" + listing(program, s));
        } else {
            reports.push_back("sequence " + std::to_string(s) + ":" + diffs);
        }
    }
    return reports;
}

BatchResult run_batch(const std::string& qemu, uint64_t seed, int sequences, const std::string& work_dir,
                      int max_reports) {
    BatchResult result;
    result.sequences = sequences;
    const RandomProgram program = generate_program(seed, sequences);
    // A failure here does not throw; it shows up later when the program file cannot be written.
    std::error_code ignored;
    std::filesystem::create_directories(work_dir, ignored);
    const RunOutput theirs = run_under_qemu(qemu, program, work_dir + "/seed_" + std::to_string(seed) + ".elf");
    const RunOutput ours = run_in_interpreter(program);
    // A failed run does not end the batch. The comparison below still uses whatever was written,
    // so one failure can raise both failed_runs and mismatched.
    if (!theirs.ok) {
        result.reports.push_back("seed " + std::to_string(seed) + ": qemu: " + theirs.error);
        ++result.failed_runs;
    }
    if (!ours.ok) {
        result.reports.push_back("seed " + std::to_string(seed) + ": interpreter: " + ours.error);
        ++result.failed_runs;
    }
    for (std::string& report : compare_records(program, theirs.bytes, ours.bytes, max_reports)) {
        result.reports.push_back("seed " + std::to_string(seed) + " " + report);
        result.mismatched++;
    }
    return result;
}

}  // namespace korvo::sh4::qemu_diff
