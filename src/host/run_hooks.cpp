/*
 * Observes a run from inside the console's callbacks and ends it by throwing StopRun with one of
 * the reasons below. FrameHook acts once per frame, Watchdog re-arms itself as a scheduler event,
 * and TaDump picks which display lists to write. Both reporters of unmapped accesses guard
 * themselves with a flag the caller owns, so neither repeats its report. CpuSamples keeps both
 * ends of the sample stream, and print_host_profile splits up the run's time.
 */
#include "host/run_hooks.h"

#include <algorithm>
#include <cstring>

#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/pvr/core.h"
#include "engine/system.h"
#include "host/extension.h"
#include "host/game_thread.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;

constexpr const char* kReasonFrameLimit = "frame limit";
constexpr const char* kReasonTimeLimit = "time limit";
constexpr const char* kReasonUnmapped = "first unmapped memory access";
constexpr size_t kSmallList = 512;  // words; the default dump skips lists this short
constexpr uint32_t kDefaultDumps = 64;
constexpr size_t kFirstUnmappedShown = 8;

void print_sample(std::FILE* out, const CpuSample& s) {
    std::fprintf(out, "  %12llu pc %08x r15 %08x r10 %08x sr %08x pr %08x\n", static_cast<ull>(s.cycles), s.pc, s.r15,
                 s.r10, s.sr, s.pr);
}

}  // namespace

uint32_t rtc_start_seconds(uint64_t seed, uint64_t host_time) {
    const uint64_t base = seed != 0 ? seed : host_time;
    // The sum is cut to 32 bits. A seed of 1 gives 631,152,001; a seed of 0 selects the host's
    // time, so it can't stand for the start of 1970 itself.
    return static_cast<uint32_t>(base + kRtcEpochOffset);
}

// A limit of 0 means none.
bool frame_limit_reached(uint64_t frames, uint64_t max_frames) { return max_frames != 0 && frames >= max_frames; }

// now >= S * 200,000,000 without forming the product.
bool time_limit_reached(uint64_t now, uint64_t max_seconds) {
    // Rounding down loses nothing: with max_seconds 2, 399,999,999 cycles divide to 1 and go on,
    // while 400,000,000 divide to 2 and stop.
    return max_seconds != 0 && now / kGuestHz >= max_seconds;
}

// The order matters: a press script replaces controller.state after the extensions have run, and
// before vblank() so that what the trigger starts can see the new state.
void FrameHook::operator()() {
    for (Extension* extension : extensions) extension->on_frame(system);
    if (!press.empty()) controller.state = press_state(press, system.spg.frames, script_active);
    bus.vblank();
}

void print_registers(std::FILE* err, const uint32_t* r) {
    for (unsigned i = 0; i < 16; i += 4) {
        std::fprintf(err, "  r%-2u %08x  r%-2u %08x  r%-2u %08x  r%-2u %08x\n", i, r[i], i + 1, r[i + 1], i + 2,
                     r[i + 2], i + 3, r[i + 3]);
    }
}

void stop_at_unmapped(System& system, bool& reported, uint32_t addr, uint32_t size, bool is_write) {
    if (reported) return;
    reported = true;
    const sh4::Context& ctx = system.ctx;
    std::fprintf(stderr, "unmapped %s%u of 0x%08x at frame %llu: pc 0x%08x pr 0x%08x r15 0x%08x\n",
                 is_write ? "write" : "read", size * 8, addr, static_cast<ull>(system.spg.frames), ctx.pc, ctx.pr,
                 ctx.r[15]);
    print_registers(stderr, ctx.r);
    std::fprintf(stderr, "  guest call chain: not available on this platform\n");
    throw StopRun{kReasonUnmapped};
}

void Watchdog::operator()(uint64_t now) {
    const uint64_t frames = system.spg.frames;
    // last_frame starts at all ones, so the first call writes a line even at frame 0; later calls
    // within the same frame write none.
    if (write_hash != nullptr && frames != last_frame) {
        last_frame = frames;
        write_hash->printf("%llu %llu %016llx %llu\n", static_cast<ull>(frames), static_cast<ull>(now),
                           static_cast<ull>(system.memory.write_hash), static_cast<ull>(system.memory.write_count));
    }
    // The faults happened at some point before this check, so the registers printed are those of
    // now, not of the access.
    if (!*unmapped_reported && system.memory.faults.total > 0) {
        *unmapped_reported = true;
        const sh4::Context& ctx = system.ctx;
        std::fprintf(stderr, "first unmapped access by frame %llu (%.3f guest s): pc 0x%08x pr 0x%08x r15 0x%08x\n",
                     static_cast<ull>(frames), static_cast<double>(now) / static_cast<double>(kGuestHz), ctx.pc,
                     ctx.pr, ctx.r[15]);
        print_registers(stderr, ctx.r);
        const std::vector<FaultLog::Entry> entries = system.memory.faults.sorted();
        for (size_t i = 0; i < entries.size() && i < kFirstUnmappedShown; ++i) {
            std::fprintf(stderr, "  %s%u 0x%08x x%llu\n", entries[i].is_write ? "write" : "read", entries[i].size,
                         entries[i].addr, static_cast<ull>(entries[i].count));
        }
        if (stop_on_unmapped) throw StopRun{kReasonUnmapped};
    }
    if (frame_limit_reached(frames, max_frames)) throw StopRun{kReasonFrameLimit};
    if (time_limit_reached(now, max_seconds)) throw StopRun{kReasonTimeLimit};
    // Re-arms the event for one more period. Each throw above skips this, which leaves the
    // watchdog unscheduled.
    system.scheduler.schedule(event, period);
}

void CpuSamples::add(const CpuSample& sample) {
    if (file_.is_open()) {
        file_.printf("%llu %08x %08x %08x %08x %08x\n", static_cast<ull>(sample.cycles), sample.pc, sample.r15,
                     sample.r10, sample.sr, sample.pr);
    }
    if (first_.size() < kFirst) first_.push_back(sample);
    if (last_.size() < kLast) {
        last_.push_back(sample);
    } else {
        // count_ is still this sample's own number, counted from 0, so number 24 overwrites slot 0
        // and number 29 overwrites slot 5.
        last_[count_ % kLast] = sample;
    }
    ++count_;
}

bool CpuSamples::open_file(const std::string& path) { return file_.open(path, true); }

void CpuSamples::print(std::FILE* out) const {
    if (count_ == 0) return;
    std::fprintf(out, "samples (first 40):\n");
    for (const CpuSample& s : first_) print_sample(out, s);
    const size_t shown = static_cast<size_t>(std::min<uint64_t>(count_, kLast));
    std::fprintf(out, "samples (last %zu):\n", shown);
    // The ring's oldest entry sits where the next one would go.
    const size_t oldest = count_ <= kLast ? 0 : static_cast<size_t>(count_ % kLast);
    // After 30 samples oldest is 30 % 24 = 6, so slots 6 to 23 and then 0 to 5 print numbers 6 to
    // 29.
    for (size_t i = 0; i < shown; ++i) print_sample(out, last_[(oldest + i) % last_.size()]);
}

std::string numbered_name(const std::string& base, uint32_t number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03u", number);
    return base + suffix;
}

bool write_vram_dump(System& system, pvr::Core& core, const std::string& path, std::FILE* err) {
    const bool vram = write_whole_file(path, system.memory.vram, mem::kVramSize, err, true);
    uint8_t regs[pvr::Core::kRegWords * 4];
    for (uint32_t i = 0; i < pvr::Core::kRegWords; ++i) {
        // Low byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
        for (int b = 0; b < 4; ++b) regs[4 * i + b] = static_cast<uint8_t>(core.regs[i] >> (8 * b));
    }
    write_whole_file(path + ".regs", regs, sizeof regs, err, true);
    return vram;
}

// at_frame takes precedence over frame_mode, and with both 0 the default mode dumps the larger
// lists. frame_mode is compared with the number of calls so far, starting at 1, not with the
// console's frame count.
void TaDump::operator()(std::span<const uint32_t> words) {
    if (done) return;
    ++render;
    if (words.size() <= kSmallList && frame_mode == 0 && at_frame == 0) return;
    std::string name;
    if (at_frame != 0) {
        if (system.spg.frames < at_frame) return;
        // From at_frame on, successive renders are taken: count 3 writes .000, .001 and .002.
        name = count < 2 ? file : numbered_name(file, at_frame_counter);
    } else if (frame_mode != 0) {
        if (render != frame_mode) return;
        name = file;
    } else {
        if (default_counter >= kDefaultDumps) return;
        name = numbered_name(file, default_counter++);
    }
    if (name.size() + 5 > kMaxDumpName) {  // room for the ".vram" and ".regs" names too
        // A refused name still uses up its turn: the counters and done advance as after a written
        // dump.
        say_cannot_write(err, name);
    } else {
        std::vector<uint8_t> bytes(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i) {
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
        if (write_whole_file(name, bytes.data(), bytes.size(), err, true)) {
            std::fprintf(out, "wrote %s: render %llu at frame %llu, %zu parameter words (%zu chunks)\n", name.c_str(),
                         static_cast<ull>(render), static_cast<ull>(system.spg.frames), words.size(),
                         words.size() / 8);
        }
        if (!vram_file.empty() && !vram_written) {
            // Set before the attempt, so a failure is not retried at the next dump. vram_file only
            // switches this on; the name comes from the list's own dump.
            vram_written = true;
            if (write_vram_dump(system, core, name + ".vram", err)) {
                std::fprintf(out, "wrote %s.vram: video memory as it was for that render\n", name.c_str());
            }
        }
    }
    if (frame_mode != 0 && at_frame == 0) done = true;
    // The increment comes first, so a count of 0 and a count of 1 both end after one dump.
    if (at_frame != 0 && ++at_frame_counter >= count) done = true;
}

void print_host_profile(std::FILE* out, const System& system, double run_seconds, uint64_t render_ns,
                        uint64_t renders) {
    // Written as a negation so that NaN is turned away too; the percentages divide by this value.
    if (!(run_seconds > 0.0)) return;
    struct ProfileRow {
        std::string name;
        double seconds;
        uint64_t calls;
    };
    std::vector<ProfileRow> rows;
    double sum = 0.0;
    for (const sched::Scheduler::Event& event : system.scheduler.events) {
        if (event.count == 0) continue;
        rows.push_back({event.name, static_cast<double>(event.total_ns) * 1e-9, event.count});
    }
    if (renders != 0) rows.push_back({"pvr render (TA list -> GPU)", static_cast<double>(render_ns) * 1e-9, renders});
    for (const ProfileRow& row : rows) sum += row.seconds;
    std::stable_sort(rows.begin(), rows.end(), [](const ProfileRow& a, const ProfileRow& b) { return a.seconds > b.seconds; });
    std::fprintf(out, "host profile (%.2f s):\n", run_seconds);
    for (const ProfileRow& row : rows) {
        std::fprintf(out, "  %6.1f%%  %8.3f s  %10llu calls  %s\n", 100.0 * row.seconds / run_seconds, row.seconds,
                     static_cast<ull>(row.calls), row.name.c_str());
    }
    // The remainder: rows of 2 s and 1 s in a 10 s run leave 7.000 s, or 70.0%.
    std::fprintf(out, "  %6.1f%%  %8.3f s  %10s        guest code, interrupts, HLE (the rest)\n",
                 100.0 * (run_seconds - sum) / run_seconds, run_seconds - sum, "");
}

}  // namespace korvo::host
