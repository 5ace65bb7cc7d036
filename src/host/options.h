#pragma once
// The host's command line: every option with its default, the loop that
// reads them (options it does not know go to the extensions), the number
// readers it uses and the checks made after the loop.

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace korvo::host {

class Extension;

struct Options {
    std::string config;
    bool window = false;
    uint32_t scale = 1;
    float render_aspect = 0.0f;
    bool fullscreen = false;
    bool interpolate = false;
    bool interpolate_auto = false;
    bool sync_display = false;
    bool fps = false;
    int present_path = 0;  // 0 default, 1 vulkan, 2 dxgi
    int present_mode = 0;  // 0 vsync, 1 mailbox, 2 immediate
    std::string bindings;
    bool bindings_given = false;
    std::string disc;
    std::string vmu;
    std::vector<std::string> mods;
    int32_t rumble = 100;
    int32_t volume = 100;
    bool soft_clip = false;
    std::string texture_pack;
    std::string dump_textures;
    std::string flash;
    bool no_create_vmu = false;
    bool unthrottled = false;
    bool no_audio = false;
    bool audio = false;

    uint64_t max_frames = 0;
    uint64_t max_seconds = 0;
    bool stop_on_ta = false;

    uint64_t rtc_seed = 0;
    std::string press;

    std::string report;
    std::string suggest_config;
    std::string dump_ta;
    uint64_t dump_ta_frame = 0;
    uint64_t dump_ta_at_frame = 0;
    uint32_t dump_ta_count = 1;
    std::string dump_vram;
    std::string dump_aram;
    std::string dump;  // ADDR:LEN
    std::set<uint64_t> screenshot_at;
    bool screenshot_presented = false;
    uint64_t capture_at = 0;
    std::string wav;
    uint64_t sample = 0;
    std::string sample_file;
    std::string profile;
    uint32_t profile_interval = 1000;

    std::string write_hash;
    std::string write_log;
    uint64_t write_log_first = 0;
    uint64_t write_log_count = 0;  // 0: 1,000,000
    bool mask_segment = false;

    bool interpret = false;
    bool replay = false;
    bool replay_self_check = false;
    std::string replay_only;
    bool validation = false;
    bool framebuffer_writeback = false;
    std::string dump_flash;
};

enum class ParseOutcome {
    kRun,   // go on with the run
    kHelp,  // usage printed on standard output: exit 0
    kFail,  // message printed on standard error: exit 2
};

// Reads argv[1..argc-1] into `options`, offering unknown options to
// `extensions`; then checks --config, --scale, --render-aspect and the render
// target the two ask for. Usage and messages go to `out` (help) and `err`.
ParseOutcome parse_options(int argc, char** argv, const std::vector<Extension*>& extensions,
                           Options& options, std::FILE* out, std::FILE* err);

// Unsigned numbers of the command line and the environment: decimal, "0x"
// hexadecimal or leading-"0" octal, trailing text ignored, no number reads 0.
// A value past the type's range reads as its largest value.
uint64_t read_u64(const char* text);
uint32_t read_u32(const char* text);
// Signed decimal, limited to 0..100.
int32_t read_percent(const char* text);

// Every value of --screenshot-at, up to the first item without digits.
void add_frame_list(const char* text, std::set<uint64_t>& frames);
// --write-log-range F[:N].
void read_write_log_range(const char* text, uint64_t& first, uint64_t& count);
// --dump ADDR:LEN; without a colon both come from the whole text.
void read_dump_range(const char* text, uint32_t& address, uint32_t& length);

// The render-target shape: 0 (none) or a finite number in this range.
constexpr float kMinRenderAspect = 0.1f;
constexpr float kMaxRenderAspect = 10.0f;
bool render_aspect_ok(float aspect);

// KORVO_SYNC_MARGIN_MS and KORVO_SYNC_PAD_MS: milliseconds, fractions
// allowed, 0 up to this many; stored as nanoseconds. False for anything else.
constexpr double kMaxSyncMs = 1000.0;
bool read_sync_ms(const char* text, int64_t& nanoseconds);

// The usage text, argv[0] in its first line, then every extension's block.
void print_usage(std::FILE* out, const char* program, const std::vector<Extension*>& extensions);
std::string usage_text(const char* program);

}  // namespace korvo::host
