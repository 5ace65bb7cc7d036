/*
 * Turns the command line into an Options value. parse_options walks the arguments once from left
 * to right: help and the present mode are handled directly, other host options go through a table
 * that pairs each name with a function storing its value, and what remains is offered to the
 * extensions. Options take effect as they are read, so a failed parse can leave some already set.
 * The config, scale, aspect and render size are checked after the loop, when the order of the
 * arguments no longer matters.
 */
#include "host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/extension.h"
#include "host/render_size.h"

namespace korvo::host {

// Base 0 lets the prefix choose: 10 is ten, 0x10 is sixteen and 010 is eight. Reading stops at the
// first character that does not fit, text without a number gives 0, and a value too large for 64
// bits gives the maximum.
uint64_t read_u64(const char* text) {
    return std::strtoull(text, nullptr, 0);
}

// Clamps instead of cutting off the high bits. 4294967297 would otherwise turn into 1 and pass the
// --scale check; here it becomes 0xFFFFFFFF and is refused.
uint32_t read_u32(const char* text) {
    const uint64_t value = read_u64(text);
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Always decimal, unlike read_u64, so 010 means ten. The result stays within 0 to 100: -5 gives 0,
// 150 gives 100, and text without a number gives 0.
int32_t read_percent(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < 0) return 0;
    return value > 100 ? 100 : static_cast<int32_t>(value);
}

// Adds to the set without clearing it, so a repeated --screenshot-at extends the list and
// duplicates collapse. 10,20,0x20 gives frames 10, 20 and 32.
void add_frame_list(const char* text, std::set<uint64_t>& frames) {
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        const uint64_t frame = std::strtoull(p, &end, 0);
        // No digits were consumed, so p would never advance and the loop would not end. Frames
        // read before this point stay: 10,,20 keeps only 10.
        if (end == p) break;
        frames.insert(frame);
        p = end;
        if (*p == ',') ++p;
    }
}

void read_write_log_range(const char* text, uint64_t& first, uint64_t& count) {
    // The number ends at the colon by itself, so the text needs no splitting: 100:5 gives first
    // 100 and count 5. Without a colon the count stays 0.
    first = read_u64(text);
    count = 0;
    if (const char* colon = std::strchr(text, ':')) count = read_u64(colon + 1);
}

void read_dump_range(const char* text, uint32_t& address, uint32_t& length) {
    if (const char* colon = std::strchr(text, ':')) {
        address = read_u32(text);
        length = read_u32(colon + 1);
    } else {
        address = length = read_u32(text);
    }
}

bool render_aspect_ok(float aspect) {
    // Zero stands for no fixed shape and bypasses the range. NaN and infinity are refused.
    return aspect == 0.0f || (std::isfinite(aspect) && aspect >= kMinRenderAspect && aspect <= kMaxRenderAspect);
}

// Accepts the text only if all of it is one number from 0 to kMaxSyncMs. On failure nanoseconds
// keeps its old value. 2.5 becomes 2500000, if the maximum allows it.
bool read_sync_ms(const char* text, int64_t& nanoseconds) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    const double ms = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(ms) || ms < 0.0 || ms > kMaxSyncMs) {
        return false;
    }
    nanoseconds = static_cast<int64_t>(ms * 1e6);
    return true;
}

namespace {

// kFlag stands alone on the command line; kValue also consumes the argument after it.
enum class Kind { kFlag, kValue };

// One option of the host: its name and what it does with its value.
struct OptionRow {
    const char* name;
    Kind kind;
    // A plain function pointer, which the table's lambdas convert to because they capture nothing.
    // value is null for a flag, so a flag's function must not read it.
    void (*apply)(Options& o, const char* value);
};

// These shorten the rows that just set a bool or store the text. A repeated text option replaces
// the earlier value, while --mod appends to a list.
#define KORVO_FLAG(field) [](Options& o, const char*) { o.field = true; }
#define KORVO_TEXT(field) [](Options& o, const char* v) { o.field = v; }

const OptionRow kOptions[] = {
    {"--config", Kind::kValue, KORVO_TEXT(config)},
    {"--window", Kind::kFlag, KORVO_FLAG(window)},
    {"--scale", Kind::kValue, [](Options& o, const char* v) { o.scale = read_u32(v); }},
    {"--render-aspect", Kind::kValue, [](Options& o, const char* v) { o.render_aspect = std::strtof(v, nullptr); }},
    {"--fullscreen", Kind::kFlag, KORVO_FLAG(fullscreen)},
    {"--interpolate", Kind::kFlag, KORVO_FLAG(interpolate)},
    {"--interpolate-auto", Kind::kFlag, KORVO_FLAG(interpolate_auto)},
    {"--sync-display", Kind::kFlag, KORVO_FLAG(sync_display)},
    {"--fps", Kind::kFlag, KORVO_FLAG(fps)},
    {"--present-path", Kind::kValue,
     [](Options& o, const char* v) {
         // Names other than vulkan and dxgi select 0 without an error, whereas an unknown present
         // mode stops the run.
         o.present_path = std::strcmp(v, "vulkan") == 0 ? 1 : std::strcmp(v, "dxgi") == 0 ? 2 : 0;
     }},
    // --present-mode is checked in the loop: an unknown mode ends the run.
    {"--bindings", Kind::kValue,
     [](Options& o, const char* v) {
         o.bindings = v;
         // Recorded separately, so an empty value can still be told from an option that was not
         // given.
         o.bindings_given = true;
     }},
    {"--disc", Kind::kValue, KORVO_TEXT(disc)},
    {"--vmu", Kind::kValue, KORVO_TEXT(vmu)},
    {"--mod", Kind::kValue, [](Options& o, const char* v) { o.mods.emplace_back(v); }},
    {"--rumble", Kind::kValue, [](Options& o, const char* v) { o.rumble = read_percent(v); }},
    {"--volume", Kind::kValue, [](Options& o, const char* v) { o.volume = read_percent(v); }},
    {"--soft-clip", Kind::kFlag, KORVO_FLAG(soft_clip)},
    {"--texture-pack", Kind::kValue, KORVO_TEXT(texture_pack)},
    {"--dump-textures", Kind::kValue, KORVO_TEXT(dump_textures)},
    {"--flash", Kind::kValue, KORVO_TEXT(flash)},
    {"--no-create-vmu", Kind::kFlag, KORVO_FLAG(no_create_vmu)},
    {"--unthrottled", Kind::kFlag, KORVO_FLAG(unthrottled)},
    {"--no-audio", Kind::kFlag, KORVO_FLAG(no_audio)},
    {"--audio", Kind::kFlag, KORVO_FLAG(audio)},
    {"--max-frames", Kind::kValue, [](Options& o, const char* v) { o.max_frames = read_u64(v); }},
    {"--max-seconds", Kind::kValue, [](Options& o, const char* v) { o.max_seconds = read_u64(v); }},
    {"--stop-on-ta", Kind::kFlag, KORVO_FLAG(stop_on_ta)},
    {"--rtc-seed", Kind::kValue, [](Options& o, const char* v) { o.rtc_seed = read_u64(v); }},
    {"--press", Kind::kValue, KORVO_TEXT(press)},
    {"--report", Kind::kValue, KORVO_TEXT(report)},
    {"--suggest-config", Kind::kValue, KORVO_TEXT(suggest_config)},
    {"--dump-ta", Kind::kValue, KORVO_TEXT(dump_ta)},
    {"--dump-ta-frame", Kind::kValue, [](Options& o, const char* v) { o.dump_ta_frame = read_u64(v); }},
    {"--dump-ta-at-frame", Kind::kValue, [](Options& o, const char* v) { o.dump_ta_at_frame = read_u64(v); }},
    {"--dump-ta-count", Kind::kValue, [](Options& o, const char* v) { o.dump_ta_count = read_u32(v); }},
    {"--dump-vram", Kind::kValue, KORVO_TEXT(dump_vram)},
    {"--dump-aram", Kind::kValue, KORVO_TEXT(dump_aram)},
    {"--dump", Kind::kValue, KORVO_TEXT(dump)},
    {"--screenshot-at", Kind::kValue, [](Options& o, const char* v) { add_frame_list(v, o.screenshot_at); }},
    {"--screenshot-presented", Kind::kFlag, KORVO_FLAG(screenshot_presented)},
    {"--capture-at", Kind::kValue, [](Options& o, const char* v) { o.capture_at = read_u64(v); }},
    {"--wav", Kind::kValue, KORVO_TEXT(wav)},
    {"--sample", Kind::kValue, [](Options& o, const char* v) { o.sample = read_u64(v); }},
    {"--sample-file", Kind::kValue, KORVO_TEXT(sample_file)},
    {"--profile", Kind::kValue, KORVO_TEXT(profile)},
    {"--profile-interval", Kind::kValue, [](Options& o, const char* v) { o.profile_interval = read_u32(v); }},
    {"--write-hash", Kind::kValue, KORVO_TEXT(write_hash)},
    {"--write-log", Kind::kValue, KORVO_TEXT(write_log)},
    {"--write-log-range", Kind::kValue,
     [](Options& o, const char* v) { read_write_log_range(v, o.write_log_first, o.write_log_count); }},
    {"--mask-segment", Kind::kFlag, KORVO_FLAG(mask_segment)},
    {"--interpret", Kind::kFlag, KORVO_FLAG(interpret)},
    {"--replay", Kind::kFlag, KORVO_FLAG(replay)},
    {"--replay-self-check", Kind::kFlag, KORVO_FLAG(replay_self_check)},
    {"--replay-only", Kind::kValue, KORVO_TEXT(replay_only)},
    {"--validation", Kind::kFlag, KORVO_FLAG(validation)},
    {"--framebuffer-writeback", Kind::kFlag, KORVO_FLAG(framebuffer_writeback)},
    {"--dump-flash", Kind::kValue, KORVO_TEXT(dump_flash)},
};

#undef KORVO_FLAG
#undef KORVO_TEXT

// Compares whole names, so --dump and --dump-ta do not clash and the order of the rows does not
// matter. Null means the name is not in the table.
const OptionRow* find_option(const char* name) {
    for (const OptionRow& row : kOptions) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

// Present modes by name; -1 for an unknown one.
int present_mode(const char* name) {
    // vsync and fifo are two names for the same mode.
    if (std::strcmp(name, "vsync") == 0 || std::strcmp(name, "fifo") == 0) return 0;
    if (std::strcmp(name, "mailbox") == 0) return 1;
    if (std::strcmp(name, "immediate") == 0) return 2;
    return -1;
}

}  // namespace

// Returns kRun only when every argument was taken and the final checks passed. Messages go to err,
// but the usage text asked for by --help goes to out.
ParseOutcome parse_options(int argc, char** argv, const std::vector<Extension*>& extensions,
                           Options& options, std::FILE* out, std::FILE* err) {
    const char* program = argc > 0 ? argv[0] : "korvo";
    int i = 1;
    while (i < argc) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            print_usage(out, program, extensions);
            return ParseOutcome::kHelp;
        }
        const bool has_value = i + 1 < argc;
        // Without a value this test fails, and since the table has no such row, the argument goes
        // on to the extensions and then to the unknown option message.
        if (std::strcmp(arg, "--present-mode") == 0 && has_value) {
            const int mode = present_mode(argv[i + 1]);
            if (mode < 0) {
                std::fprintf(err, "unknown present mode %s: vsync, mailbox or immediate\n", argv[i + 1]);
                return ParseOutcome::kFail;
            }
            options.present_mode = mode;
            i += 2;
            continue;
        }
        const OptionRow* row = find_option(arg);
        if (row != nullptr && row->kind == Kind::kFlag) {
            row->apply(options, nullptr);
            ++i;
            continue;
        }
        // The next argument is taken as it stands, even if it begins with dashes.
        if (row != nullptr && has_value) {
            row->apply(options, argv[i + 1]);
            i += 2;
            continue;
        }
        // Not ours, or ours without its value: the extensions may take it.
        int taken = 0;
        // The first extension to return a positive count wins and the rest are not asked. The
        // count includes the option itself, since i moves on by exactly that much.
        for (Extension* extension : extensions) {
            taken = extension->parse_option(i, argc, argv);
            if (taken > 0) break;
        }
        // Comparing with argc - i avoids adding a huge count to i, which could overflow. With argc
        // 5 and i 3, a count of 9 moves i to 5 and ends the loop.
        if (taken > 0) {
            // An extension cannot consume more than is there.
            i = taken > argc - i ? argc : i + taken;
            continue;
        }
        std::fprintf(err, "unknown option: %s\n\n", arg);
        print_usage(err, program, extensions);
        return ParseOutcome::kFail;
    }
    // --help has already returned by now, so it works without a config.
    if (options.config.empty()) {
        std::fprintf(err, "--config is required\n");
        return ParseOutcome::kFail;
    }
    // Text without a number was read as 0, so --scale abc is refused here as well.
    if (options.scale < 1 || options.scale > 8) {
        std::fprintf(err, "--scale must be 1 to 8\n");
        return ParseOutcome::kFail;
    }
    // The shape reaches float-to-integer conversions of the render target.
    if (!render_aspect_ok(options.render_aspect)) {
        std::fprintf(err, "--render-aspect must be 0 (none) or a number from %.1f to %.0f\n",
                     static_cast<double>(kMinRenderAspect), static_cast<double>(kMaxRenderAspect));
        return ParseOutcome::kFail;
    }
    // The device's own limit is checked once the window has a device.
    const std::string too_large =
        render_size_problem(options.scale, options.render_aspect, kMaxRenderSide, "a render target may have");
    // An empty string means the size fits. This check comes last, when scale and aspect are
    // already known to be in range.
    if (!too_large.empty()) {
        std::fprintf(err, "window: %s\n", too_large.c_str());
        return ParseOutcome::kFail;
    }
    return ParseOutcome::kRun;
}

}  // namespace korvo::host
