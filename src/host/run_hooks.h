#pragma once
// The small hooks main installs in the console and its scheduler to observe
// and steer a run: the per-frame hook, the run limits and write hash of the
// watchdog, the display-list dump, the CPU sampler, the unmapped-access,
// write-log and watch hooks, and the host profile table.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/press_script.h"

namespace korvo {
class System;
}
namespace korvo::maple {
class Bus;
class Controller;
}
namespace korvo::pvr {
class Core;
}

namespace korvo::host {

class Extension;

constexpr uint64_t kGuestHz = 200'000'000;
constexpr uint32_t kRtcEpochOffset = 631'152'000;  // 1950-01-01 to 1970-01-01

// The clock's seconds: the seed (or the host's time when 0) since 1950.
uint32_t rtc_start_seconds(uint64_t seed, uint64_t host_time);

// The limits the watchdog checks, without overflow for any value.
bool frame_limit_reached(uint64_t frames, uint64_t max_frames);
bool time_limit_reached(uint64_t now, uint64_t max_seconds);

// extensions' on_frame, the --press script, the Maple vertical-blank trigger.
struct FrameHook {
    System& system;
    const std::vector<Extension*>& extensions;
    const std::vector<PressStep>& press;
    maple::Controller& controller;
    maple::Bus& bus;
    bool script_active = false;

    void operator()();
};

// The "watchdog" event, once per line period.
struct Watchdog {
    System& system;
    uint64_t period = 0;
    uint64_t max_frames = 0;
    uint64_t max_seconds = 0;
    bool stop_on_unmapped = false;
    bool* unmapped_reported = nullptr;
    OutputFile* write_hash = nullptr;  // null without --write-hash
    uint64_t last_frame = ~uint64_t{0};
    uint32_t event = 0;

    void operator()(uint64_t now);
};

// The unmapped-access hook of KORVO_STOP_ON_UNMAPPED.
void stop_at_unmapped(System& system, bool& reported, uint32_t addr, uint32_t size, bool is_write);

// The sixteen general registers on four lines.
void print_registers(std::FILE* err, const uint32_t* r);

// CPU samples: only the first 40 and the last 24 are ever shown or kept
// beyond the optional file, so the list stays bounded however long the run.
struct CpuSample {
    uint64_t cycles;
    uint32_t pc, r15, r10, sr, pr;
};
class CpuSamples {
public:
    static constexpr size_t kFirst = 40;
    static constexpr size_t kLast = 24;

    // With a file, every sample goes to it as it is taken.
    void add(const CpuSample& sample);
    bool open_file(const std::string& path);
    bool has_file() const { return file_.is_open(); }
    bool finish_file() { return file_.finish(); }
    uint64_t count() const { return count_; }
    // "samples (first 40):" ... "samples (last N):" ...
    void print(std::FILE* out) const;

private:
    std::vector<CpuSample> first_;
    std::vector<CpuSample> last_;  // a ring of kLast
    uint64_t count_ = 0;
    OutputFile file_;
};

// The display-list dump of --dump-ta / --dump-ta-at-frame.
struct TaDump {
    System& system;
    pvr::Core& core;
    const std::string& file;
    uint64_t frame_mode = 0;
    uint64_t at_frame = 0;
    uint32_t count = 1;
    const std::string& vram_file;
    uint64_t render = 0;
    bool done = false;
    bool vram_written = false;
    uint32_t default_counter = 0;
    uint32_t at_frame_counter = 0;
    std::FILE* out = stdout;
    std::FILE* err = stderr;

    void operator()(std::span<const uint32_t> words);
};

// "%s.%03u": the name of one of several dumps.
std::string numbered_name(const std::string& base, uint32_t number);
// Longest file name a dump may take; longer ones are refused.
constexpr size_t kMaxDumpName = 4095;

// Writes the 8 MB of video memory to `path` and the PowerVR registers to
// `path`.regs; false when the video memory did not reach its file.
bool write_vram_dump(System& system, pvr::Core& core, const std::string& path, std::FILE* err);

// The host profile table of KORVO_PROFILE.
void print_host_profile(std::FILE* out, const System& system, double run_seconds, uint64_t render_ns,
                        uint64_t renders);

}  // namespace korvo::host
