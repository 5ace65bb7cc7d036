// The option loop: numbers with automatic base, clamps, lists, the order of
// the checks, options handed to extensions, and values that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/extension.h"
#include "host/options.h"

namespace korvo::host {
namespace {

// Captures what the loop prints.
class Stream {
public:
    // A real temporary file, because the parser prints to a FILE*. It has no name to clean up and
    // goes away when the destructor closes it.
    Stream() : file_(std::tmpfile()) {}
    ~Stream() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    // Reading starts from the beginning, so the result is everything printed so far. The flush
    // comes first because a C stream may not go straight from writing to reading.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        return out;
    }

private:
    std::FILE* file_;
};

// Everything one run of the parser left behind, held by value so that it outlasts the two
// temporary streams.
struct Parsed {
    ParseOutcome outcome;
    Options options;
    std::string out, err;
};

// Builds a main-style argument array from the given words, with the program name in front, and
// runs the parser on it. Extensions are asked in the order of exts, which stay the caller's.
Parsed parse(std::initializer_list<const char*> args, const std::vector<Extension*>& exts = {}) {
    std::vector<std::string> storage{"korvo"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only after storage is complete. Adding a string later could move the
    // others and leave argv pointing at freed memory.
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends the array with a null pointer as main's argv does; the count passed to the parser
    // leaves it out.
    argv.push_back(nullptr);
    Stream out, err;
    Parsed p;
    p.outcome = parse_options(static_cast<int>(storage.size()), argv.data(), exts, p.options, out.get(), err.get());
    p.out = out.text();
    p.err = err.text();
    return p;
}

// Numbers are read leniently: as many leading digits as make sense, 0 if there are none, and the
// limit of the type on overflow. Clamping to the option's range follows, so 150 becomes 100 and -5
// becomes 0.
TEST(Options, NumbersWithAutomaticBaseAndClamps) {
    EXPECT_EQ(parse({"--config", "c", "--scale", "0x4"}).options.scale, 4u);
    // A leading zero means octal, so 010 is 8.
    EXPECT_EQ(parse({"--config", "c", "--scale", "010"}).options.scale, 8u);
    EXPECT_EQ(parse({"--config", "c", "--rumble", "150"}).options.rumble, 100);
    EXPECT_EQ(parse({"--config", "c", "--rumble", "-5"}).options.rumble, 0);
    EXPECT_EQ(parse({"--config", "c", "--volume", "abc"}).options.volume, 0);
    // Too large for 64 bits: the reading has to stop at its maximum, not wrap, for the clamp to
    // give 100.
    EXPECT_EQ(parse({"--config", "c", "--volume", "99999999999999999999"}).options.volume, 100);
    EXPECT_EQ(parse({"--config", "c", "--max-frames", "12abc"}).options.max_frames, 12u);
    EXPECT_EQ(parse({"--config", "c", "--max-frames", ""}).options.max_frames, 0u);
    EXPECT_EQ(parse({"--config", "c", "--max-seconds", "99999999999999999999999"}).options.max_seconds, UINT64_MAX);
    EXPECT_EQ(parse({"--config", "c", "--dump-ta-count", "0x1FFFFFFFF"}).options.dump_ta_count, 0xFFFFFFFFu);
    EXPECT_EQ(parse({"--config", "c", "--present-path", "metal"}).options.present_path, 0);
    EXPECT_EQ(parse({"--config", "c", "--present-path", "dxgi"}).options.present_path, 2);
    EXPECT_EQ(parse({"--config", "c", "--present-mode", "fifo"}).options.present_mode, 0);
    EXPECT_EQ(parse({"--config", "c", "--present-mode", "immediate"}).options.present_mode, 2);
    // A repeated option keeps its last value; --mod appends.
    EXPECT_EQ(parse({"--config", "a", "--config", "b"}).options.config, "b");
    EXPECT_EQ(parse({"--config", "c", "--mod", "x", "--mod", "y"}).options.mods, (std::vector<std::string>{"x", "y"}));
}

TEST(Options, Lists) {
    // An empty item ends the list, so the 30 after the double comma is not taken.
    const std::set<uint64_t> first = parse({"--config", "c", "--screenshot-at", "10,20,,30"}).options.screenshot_at;
    EXPECT_EQ(first, (std::set<uint64_t>{10, 20}));
    // Repeating this option adds to the set, unlike --config, where the last value wins.
    const std::set<uint64_t> both =
        parse({"--config", "c", "--screenshot-at", "5", "--screenshot-at", "7"}).options.screenshot_at;
    EXPECT_EQ(both, (std::set<uint64_t>{5, 7}));

    // The count after the colon is optional and 0 without it. Both halves take a base prefix, so
    // 0x10:0x2 is 16 and 2.
    const struct {
        const char* text;
        uint64_t first, count;
    } ranges[] = {{"500", 500, 0}, {"500:10", 500, 10}, {"0x10:0x2", 16, 2}, {"junk", 0, 0}};
    for (const auto& r : ranges) {
        const Options o = parse({"--config", "c", "--write-log-range", r.text}).options;
        EXPECT_EQ(o.write_log_first, r.first) << r.text;
        EXPECT_EQ(o.write_log_count, r.count) << r.text;
    }

    uint32_t address = 0, length = 0;
    read_dump_range("0x8c010000:64", address, length);
    EXPECT_EQ(address, 0x8C010000u);
    EXPECT_EQ(length, 64u);
    // Without a colon both results come out as 32. The variables still held the values of the call
    // before, so this also shows that both are written.
    read_dump_range("32", address, length);
    EXPECT_EQ(address, 32u);
    EXPECT_EQ(length, 32u);
}

TEST(Options, ChecksComeInTheirOrder) {
    // --help wins when it comes first, even after other options.
    Parsed p = parse({"--scale", "9", "--help"});
    // --help ends the loop at once, so the scale of 9, whose range is checked after the loop, is
    // never complained about.
    EXPECT_EQ(p.outcome, ParseOutcome::kHelp);
    // Finding the text with rfind at position 0 tests that the output starts with it. Help goes to
    // the output stream and failures go to the error stream.
    EXPECT_EQ(p.out.rfind("usage: korvo --config GAME.toml [options]\n", 0), 0u);
    EXPECT_EQ(p.err, "");
    // An option nobody takes before --help ends the run first.
    p = parse({"--bogus", "--help"});
    EXPECT_EQ(p.outcome, ParseOutcome::kFail);
    EXPECT_EQ(p.err.rfind("unknown option: --bogus\n\nusage: korvo", 0), 0u);
    EXPECT_EQ(p.out, "");
    // A missing --config before a bad --scale.
    p = parse({"--scale", "9"});
    EXPECT_EQ(p.err, "--config is required\n");
    p = parse({"--config", "c", "--scale", "9"});
    EXPECT_EQ(p.err, "--scale must be 1 to 8\n");
    // A negative scale is refused with the same message and is not clamped up to 1.
    p = parse({"--config", "c", "--scale", "-1"});
    EXPECT_EQ(p.err, "--scale must be 1 to 8\n");
    // An empty name counts as no --config at all.
    p = parse({"--config", ""});
    EXPECT_EQ(p.err, "--config is required\n");
    // An option that takes a value, given last, is nobody's.
    p = parse({"--config"});
    EXPECT_EQ(p.err.rfind("unknown option: --config\n\n", 0), 0u);
    p = parse({"--config", "c", "--present-mode", "triple"});
    EXPECT_EQ(p.err, "unknown present mode triple: vsync, mailbox or immediate\n");
    EXPECT_EQ(p.outcome, ParseOutcome::kFail);
    EXPECT_EQ(parse({"-h"}).outcome, ParseOutcome::kHelp);
}

// Zero means no aspect, and from 0.1 to 10 both ends are included. "abc" passes because it reads
// as 0. NaN compares false with everything, so the check must ask whether the value is inside the
// range; asking whether it is below or above would let NaN through.
TEST(Options, RenderAspectMustBeZeroOrAFiniteShape) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"0", true},  {"1.7778", true}, {"abc", true}, {"0.1", true}, {"10", true}, {"nan", false},
                 {"inf", false}, {"-inf", false}, {"1e30", false}, {"-1", false}, {"0.01", false}, {"11", false}};
    for (const auto& c : cases) {
        const Parsed p = parse({"--config", "c", "--render-aspect", c.text});
        EXPECT_EQ(p.outcome == ParseOutcome::kRun, c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(p.err, "--render-aspect must be 0 (none) or a number from 0.1 to 10\n");
        }
    }
}

// Each option in its range, together a render target no device is asked for.
TEST(Options, RenderTargetNoLargerThanARenderTargetMayBe) {
    // The width is 480 times the scale times the aspect: 3840 * 4.2 = 16128 fits in 16384, while
    // 3840 * 4.3 = 16512 does not. Scale 8 and aspect 10 are each allowed alone, so this check
    // needs both values and cannot be made while either is being read.
    const struct {
        const char* scale;
        const char* aspect;
        const char* err;  // empty: accepted
    } cases[] = {
        {"8", "0", ""},    // 5120x3840
        {"1", "10", ""},   // 4800x480
        {"3", "10", ""},   // 14400x1440
        {"8", "4.2", ""},  // 16128x3840
        {"8", "4.3",
         "window: --scale 8 and --render-aspect 4.3 draw at 16512x3840, more than the 16384 pixels a side a render "
         "target may have\n"},
        {"4", "10",
         "window: --scale 4 and --render-aspect 10 draw at 19200x1920, more than the 16384 pixels a side a render "
         "target may have\n"},
        {"8", "10",
         "window: --scale 8 and --render-aspect 10 draw at 38400x3840, more than the 16384 pixels a side a render "
         "target may have\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse({"--config", "c", "--scale", c.scale, "--render-aspect", c.aspect});
        EXPECT_EQ(p.outcome, *c.err == '\0' ? ParseOutcome::kRun : ParseOutcome::kFail) << c.scale << " " << c.aspect;
        // Compared for accepted cases too, where the empty text means that nothing was printed.
        EXPECT_EQ(p.err, c.err);
    }
}

// Stricter than the other numbers: empty text, letters and trailing characters are refused instead
// of read as 0 or cut short. The range is 0 to 1000 ms, both included, and 1.5 ms becomes
// 1,500,000 ns.
TEST(Options, SyncMillisecondsInASaneRange) {
    const struct {
        const char* text;
        bool accepted;
        int64_t ns;
    } cases[] = {{"0", true, 0},       {"1.5", true, 1500000}, {"1000", true, 1000000000}, {"", false, 0},
                 {"abc", false, 0},    {"2x", false, 0},       {"-1", false, 0},           {"nan", false, 0},
                 {"inf", false, 0},    {"1e300", false, 0},    {"1001", false, 0}};
    for (const auto& c : cases) {
        // A value no accepted case gives, so a call that returns true without storing a result is
        // noticed. After a refusal the value is not checked.
        int64_t ns = -7;
        EXPECT_EQ(read_sync_ms(c.text, ns), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(ns, c.ns) << c.text;
        }
    }
}

// An extension that takes "--aspect W:H" and "--flag".
class TakesAspect : public Extension {
public:
    const char* name() const override { return "test"; }
    // Returns how many arguments were used: 2 for an option with its value, 1 for a flag, 0 for
    // one it does not know. The test against argc keeps an --aspect given last from reading past
    // the arguments.
    int parse_option(int index, int argc, char** argv) override {
        if (std::string(argv[index]) == "--aspect" && index + 1 < argc) {
            value = argv[index + 1];
            return 2;
        }
        return std::string(argv[index]) == "--flag" ? 1 : 0;
    }
    void usage(std::FILE* out) override { std::fputs("test block\n", out); }
    std::string value;
};

// Stands first in the list below. Its negative answer must count as not taken, or the loop would
// never ask the next extension or would step backwards through the arguments.
class TakesNothing : public Extension {
public:
    const char* name() const override { return "none"; }
    int parse_option(int, int, char**) override { return -3; }
};

TEST(Options, ExtensionsTakeWhatTheHostDoesNotKnow) {
    TakesNothing none;
    TakesAspect aspect;
    // The loop must move on by the count returned: after --aspect it skips 16:9, which would
    // otherwise be an unknown option, and still finds --config and --flag.
    const Parsed p = parse({"--aspect", "16:9", "--config", "c", "--flag"}, {&none, &aspect});
    EXPECT_EQ(p.outcome, ParseOutcome::kRun);
    EXPECT_EQ(aspect.value, "16:9");
    EXPECT_EQ(p.options.config, "c");
    // Their usage blocks follow the host's text, on the same stream.
    const Parsed help = parse({"--help"}, {&none, &aspect});
    // The exact ending also shows that TakesNothing, which has no usage of its own, adds nothing.
    EXPECT_TRUE(help.out.ends_with("write rendered frames back into video memory\n\ntest block\n"));
    // An unknown option prints the same usage, extension blocks included, on the error stream.
    const Parsed unknown = parse({"--what"}, {&none, &aspect});
    EXPECT_TRUE(unknown.err.ends_with("test block\n"));
}

// These limits also apply to values that do not come from the command line, so odd input must end
// in range. NaN becomes 0 for volume and rumble; converting it to an integer directly would be
// undefined.
TEST(HostHooks, Clamps) {
    EXPECT_EQ(clamp_scale(0), 1u);
    EXPECT_EQ(clamp_scale(9), 8u);
    // Above the signed 32-bit range: compared as a signed number it would be negative and end up
    // as 1.
    EXPECT_EQ(clamp_scale(4'000'000'000u), 8u);
    EXPECT_EQ(clamp_scale(3), 3u);
    EXPECT_EQ(volume_percent(0.25f), 25);
    EXPECT_EQ(volume_percent(1.7f), 100);
    EXPECT_EQ(volume_percent(-3.0f), 0);
    EXPECT_EQ(volume_percent(NAN), 0);
    EXPECT_EQ(clamp_rumble(2.5f), 1.0f);
    EXPECT_EQ(clamp_rumble(-1.0f), 0.0f);
    EXPECT_EQ(clamp_rumble(NAN), 0.0f);
    EXPECT_FLOAT_EQ(window_aspect_of(1280, 720), 1280.0f / 720.0f);
    // A window with no height gives 0 instead of a division by zero.
    EXPECT_EQ(window_aspect_of(1280, 0), 0.0f);
    // Outside a window run with an overlay every slot stays empty.
    const HostHooks& hooks = host_hooks();
    // Code that uses a slot therefore has to test it before calling.
    EXPECT_FALSE(hooks.quit || hooks.window_aspect || hooks.is_fullscreen || hooks.bindings_path ||
                 hooks.reload_bindings || hooks.set_scale);
}

}  // namespace
}  // namespace korvo::host
