// The sample program in a window on the Xvfb server, drawn by lavapipe with
// the validation layers: the renderer's pictures and the guest's own
// framebuffer reach the screen, screenshots and captures hold what was shown
// and what the guest sent, write-back reaches the guest, keys sent by
// xdotool take screenshots and close the window, and sound reaches SDL's
// disk audio driver.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace korvo::host {
namespace {

namespace fs = std::filesystem;
const std::string kHost = KORVO_SAMPLE_HOST;
const fs::path kSample = KORVO_SAMPLE_DIR;
const char* const kTitle = "Korvo sample program - Korvo Recomp";

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Ppm {
    uint32_t width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t{y} * width + x) * 3;
        return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
    }
};

bool read_ppm(const fs::path& path, Ppm& out) {
    const std::string data = read_file(path);
    unsigned w = 0, h = 0;
    int header = 0;
    if (std::sscanf(data.c_str(), "P6\n%u %u\n255\n%n", &w, &h, &header) != 2 || header == 0) return false;
    out.width = w;
    out.height = h;
    out.rgb = data.substr(static_cast<size_t>(header));
    return out.rgb.size() == size_t{w} * h * 3;
}

// The number just before `suffix` in the report, searching from the first
// `from`; all ones when there is none.
uint64_t number_before(const std::string& text, const std::string& suffix, const std::string& from = "") {
    const size_t start = text.find(from);
    const size_t at = start == std::string::npos ? std::string::npos : text.find(suffix, start);
    if (at == std::string::npos) return ~uint64_t{0};
    size_t digits = at;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    if (digits == at) return ~uint64_t{0};
    return std::stoull(text.substr(digits, at - digits));
}

// Pixels of an xwd grab (32-bit true colour) that differ from `shot`; the
// whole picture when the layouts differ.
size_t differing_pixels(const Ppm& shot, const fs::path& grab) {
    const std::string xwd = read_file(grab);
    if (xwd.size() < 100) return ~size_t{0};
    const auto be = [&](size_t at) {
        return uint32_t(uint8_t(xwd[at])) << 24 | uint32_t(uint8_t(xwd[at + 1])) << 16 |
               uint32_t(uint8_t(xwd[at + 2])) << 8 | uint32_t(uint8_t(xwd[at + 3]));
    };
    const uint32_t header = be(0), width = be(16), height = be(20), byte_order = be(28), bytes_per_line = be(48);
    const uint32_t masks[3] = {be(56), be(60), be(64)};
    const size_t pixels = header + size_t{be(76)} * 12;
    if (be(44) != 32 || width != shot.width || height != shot.height ||
        xwd.size() < pixels + size_t{bytes_per_line} * height) {
        return ~size_t{0};
    }
    size_t differing = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + size_t{y} * bytes_per_line + size_t{x} * 4;
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t byte = uint8_t(xwd[at + i]);
                v |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            std::array<int, 3> grabbed{};
            for (int c = 0; c < 3; ++c) grabbed[c] = int((v & masks[c]) >> std::countr_zero(masks[c]));
            if (grabbed != shot.at(x, y)) ++differing;
        }
    }
    return differing;
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kSample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
        const char* state = std::getenv("KORVO_XVFB_STATE");
        std::ifstream in(std::string(state ? state : "") + "/display");
        if (!(in >> display)) GTEST_SKIP() << "no X server";
        char name[] = "/tmp/korvo-window-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    test::ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {kHost, "--config", (kSample / "sample.toml").string(), "--window", "--validation"});
        return test::run_process(args, environment(), dir.string());
    }
    std::map<std::string, std::string> environment() const {
        return {{"DISPLAY", display},
                {"SDL_VIDEODRIVER", "x11"},
                {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                {"LP_NUM_THREADS", "2"},
                {"XDG_DATA_HOME", (dir / "share").string()},
                {"HOME", dir.string()},
                {"SDL_AUDIO_DRIVER", "disk"},
                {"SDL_AUDIO_DISK_OUTPUT_FILE", (dir / "audio.raw").string()},
                {"KORVO_NO_PIPELINE_CACHE", "1"},
                // Under LeakSanitizer the driver's own leaks are told apart by
                // library name, which needs the libraries still loaded at exit.
                {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so libX11.so.6 libX11-xcb.so.1 libxcb.so.1"},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                {"LSAN_OPTIONS", "suppressions=" KORVO_DRIVER_LEAKS},
                {"UBSAN_OPTIONS", "print_stacktrace=1"}};
    }
    void xdotool(const std::string& args) {
        const std::string command = "DISPLAY=" + display + " timeout 30 xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << args;
    }
    // The key is let go without the window: a key that closes it must not
    // stay down on the server for the tests after this one.
    void press(const std::string& window, const std::string& key) {
        xdotool("windowfocus --sync " + window + " keydown " + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xdotool("keyup " + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::string window_id() {
        const std::string out = (dir / "window-id").string();
        const std::string command = "DISPLAY=" + display + " timeout 30 xdotool search --sync --name '" + kTitle +
                                    "' > " + out + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) return "";
        std::string id = read_file(out);
        id = id.substr(0, id.find('\n'));
        return id;
    }

    // F1 does nothing until a picture has been shown, and under the
    // sanitizers the first one can take longer than any fixed wait: grab the
    // window until some pixel is lit (the sample's pictures are never black).
    bool wait_for_picture(const std::string& window) {
        const fs::path grab = dir / "first-picture.xwd";
        const std::string command =
            "DISPLAY=" + display + " xwd -silent -id " + window + " -out " + grab.string() + " 2>/dev/null";
        for (int attempt = 0; attempt < 120; ++attempt) {
            if (std::system(command.c_str()) == 0) {
                const std::string xwd = read_file(grab);
                // The header and colour map are at most a few kilobytes; the
                // pixels follow.
                if (xwd.size() > 8192 &&
                    std::any_of(xwd.begin() + 4096, xwd.end(), [](char byte) { return byte != 0; })) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    std::string display;
    fs::path dir;
};

// The words the guest sends each frame: polygon header, three vertices of a
// green triangle, end of list.
std::vector<uint32_t> triangle_words() {
    return {0x80000002, 0xE0000000, 0x20800000, 0, 0, 0, 0, 0xFFFFFFFF,
            0xE0000000, 0x42800000, 0x42800000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
            0xE0000000, 0x43A00000, 0x42800000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
            0xF0000000, 0x42800000, 0x43A00000, 0x3F800000, 0, 0, 0xFF00FF00, 0,
            0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF};
}

TEST_F(WindowRun, RenderedAndGuestDrawnFramesReachTheScreenAndTheFiles) {
    // The guest shows the renderer's picture for 120 frames, then its own.
    const auto r = run({"--press", "x@1:300", "--screenshot-at", "20,230", "--capture-at", "25"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("stop: returned from the entry function\n"), std::string::npos);
    const uint64_t drawn = number_before(r.out, " frames drawn");
    const uint64_t presented = number_before(r.out, " presented (");
    const uint64_t decoded = number_before(r.out, " decoded from video memory");
    const uint64_t guest_frames = number_before(r.out, " frames, ", "serial output");
    EXPECT_GE(guest_frames, 200u);
    EXPECT_EQ(drawn, guest_frames + 1);  // and the one list of the earlier display-list road
    EXPECT_GE(presented, 200u);
    EXPECT_GE(decoded, 80u);
    EXPECT_LT(decoded, presented);
    EXPECT_NE(r.out.find("window: last shown 640x480 RGB565 at 0x300000"), std::string::npos);

    Ppm rendered, guest;
    ASSERT_TRUE(read_ppm(dir / "screenshot-000.ppm", rendered));
    ASSERT_TRUE(read_ppm(dir / "screenshot-001.ppm", guest));
    EXPECT_NE(r.out.find("wrote screenshot-000.ppm: presented frame 20, guest frame "), std::string::npos);
    ASSERT_EQ(rendered.width, 640u);
    ASSERT_EQ(rendered.height, 480u);
    struct Pixel {
        const Ppm* picture;
        uint32_t x, y;
        std::array<int, 3> rgb;
    };
    const Pixel pixels[] = {
        {&rendered, 100, 100, {0, 255, 0}},  // inside the triangle
        {&rendered, 70, 310, {0, 255, 0}},   // near its lower corner
        {&rendered, 400, 400, {0, 0, 0}},    // outside
        {&rendered, 300, 300, {0, 0, 0}},    // beyond the long edge
        {&guest, 10, 10, {248, 0, 0}},       // RGB565 red, the fill bits 0
        {&guest, 630, 470, {0, 0, 248}},
        {&guest, 320, 240, {248, 252, 248}},  // the white line
        {&guest, 319, 239, {248, 0, 0}},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(p.picture->at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }

    // The capture: what was shown, the words the guest wrote, the memories.
    EXPECT_NE(r.out.find("captured capture-000.{ppm,ta,vram,vram.regs,txt} at guest frame "), std::string::npos);
    const std::string ta = read_file(dir / "capture-000.ta");
    const std::vector<uint32_t> words = triangle_words();
    ASSERT_EQ(ta.size(), words.size() * 4);
    EXPECT_EQ(std::memcmp(ta.data(), words.data(), ta.size()), 0);
    EXPECT_EQ(fs::file_size(dir / "capture-000.vram"), 8388608u);
    EXPECT_EQ(fs::file_size(dir / "capture-000.vram.regs"), 8192u);
    const std::string text = read_file(dir / "capture-000.txt");
    EXPECT_EQ(text.rfind("guest frame ", 0), 0u) << text;
    EXPECT_NE(text.find("source: the renderer\nparameter words: 40\n"), std::string::npos) << text;
    Ppm captured;
    ASSERT_TRUE(read_ppm(dir / "capture-000.ppm", captured));
    EXPECT_EQ(captured.rgb, rendered.rgb);

    // Sound went to the sink as well.
    EXPECT_NE(r.out.find("audio: playing through the default device\n"), std::string::npos);
    EXPECT_GT(fs::file_size(dir / "audio.raw"), 100000u);
}

// Texel `i` (in twiddled order) of the guest's 8x8 RGB565 texture on its
// window frame `n`.
uint16_t guest_texel(uint32_t i, uint32_t n) {
    const uint32_t red = ((i & 7) * 4 + n * 16) & 31;
    const uint32_t green = (i >> 3) * 8;
    const uint32_t blue = (n * 5) & 31;
    return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// Where texel (u, v) of a square texture of side `side` sits in twiddled
// order: the bits of v and u interleaved from the lowest, v's first.
uint32_t twiddled_index(uint32_t u, uint32_t v, uint32_t side) {
    uint32_t index = 0;
    for (uint32_t bit = 0; (1u << bit) < side; ++bit) {
        index |= ((v >> bit) & 1) << (2 * bit) | ((u >> bit) & 1) << (2 * bit + 1);
    }
    return index;
}

// With B held the guest rewrites an 8x8 texture before every list and marks
// each list with its frame number in colour: every picture must show the
// texels of the frame its marker names.
TEST_F(WindowRun, TexelsRewrittenBetweenFramesShowNextFrame) {
    const auto r = run({"--press", "x@1:150,b@1:150", "--screenshot-at", "30,31,32,33,34,35,60"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    std::vector<uint32_t> frames_seen;
    for (int shot = 0; shot < 7; ++shot) {
        const std::string name = "screenshot-00" + std::to_string(shot) + ".ppm";
        SCOPED_TRACE(name);
        Ppm picture;
        ASSERT_TRUE(read_ppm(dir / name, picture));
        ASSERT_EQ(picture.width, 640u);
        ASSERT_EQ(picture.height, 480u);
        // The marker at (560,64)-(624,128): two bits of the frame a channel.
        const std::array<int, 3> marker = picture.at(592, 96);
        uint32_t n = 0;
        for (int c = 0; c < 3; ++c) {
            const int level = (marker[c] + 42) / 85;
            ASSERT_LE(std::abs(marker[c] - level * 85), 8) << "marker channel " << c << ": " << marker[c];
            n |= uint32_t(level) << (2 * c);
        }
        frames_seen.push_back(n);
        const auto widen = [](uint32_t value, int bits) { return int(value << (8 - bits) | value >> (2 * bits - 8)); };
        for (uint32_t v = 0; v < 8; ++v) {
            for (uint32_t u = 0; u < 8; ++u) {
                const uint16_t t = guest_texel(twiddled_index(u, v, 8), n);
                const std::array<int, 3> want = {widen(t >> 11, 5), widen((t >> 5) & 63, 6), widen(t & 31, 5)};
                // The texel's middle on the 16-pixel grid from (400,64).
                const std::array<int, 3> got = picture.at(400 + 16 * u + 8, 64 + 16 * v + 8);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_LE(std::abs(got[c] - want[c]), 4) << "frame " << n << " texel " << u << "," << v
                                                             << " channel " << c << ": " << got[c] << " not " << want[c];
                }
            }
        }
    }
    // The texture changed between the pictures taken.
    std::sort(frames_seen.begin(), frames_seen.end());
    EXPECT_GE(std::unique(frames_seen.begin(), frames_seen.end()) - frames_seen.begin(), 2);
}

// The guest's window phase runs the sync generator at 480 lines without
// interlace: 858 clocks of 27 MHz a line, 525 lines a frame (59.94 Hz).
TEST_F(WindowRun, ThrottledFramesKeepTheGuestsRate) {
    const auto r = run({"--press", "x@1:300"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    constexpr double kFrameMs = 858.0 * 525.0 / 27e6 * 1e3;
    size_t frames = 0, sleeps = 0;
    double mean_ms = 0;
    const size_t at = r.out.find("pacing: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "pacing: %zu frames, mean %lf ms", &frames, &mean_ms), 2) << r.out;
    sleeps = number_before(r.out, " sleeps)", "pacing: ");
    ASSERT_GE(frames, 250u);
    const double off = std::abs(mean_ms - kFrameMs) / kFrameMs;
    // A frame that ends past its deadline starts the next at once: when
    // frames are long and most found no time left to sleep, the machine is
    // too slow to tell. Frames too short are always a fault.
    if (off > 0.03 && mean_ms > kFrameMs && sleeps < frames * 9 / 10) {
        GTEST_SKIP() << "this machine cannot keep up: mean frame " << mean_ms << " ms against " << kFrameMs
                     << " ms, slept at " << sleeps << " of " << frames << " frames";
    }
    EXPECT_LT(off, 0.03) << "mean frame " << mean_ms << " ms against " << kFrameMs << " ms\n" << r.out;
}

TEST_F(WindowRun, WriteBackLetsTheGuestReadItsRenderTarget) {
    const auto r = run({"--press", "x@1:100", "--framebuffer-writeback"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    const uint64_t frames = number_before(r.out, " frames, ", "serial output");
    const uint64_t green = number_before(r.out, " read back green");
    ASSERT_GE(frames, 40u);
    EXPECT_EQ(green, frames - 1);  // every frame after the first
    EXPECT_EQ(number_before(r.out, " written back;"), frames + 1);
}

TEST_F(WindowRun, BlendedFramesAreDrawnAndPresentedBetweenRenders) {
    const auto r = run({"--press", "x@1:100", "--interpolate"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    const uint64_t frames = number_before(r.out, " frames, ", "serial output");
    ASSERT_GE(frames, 40u);
    // The same triangle every frame: every list after the first (the one of
    // the sample's earlier display-list road) pairs with the one before it.
    EXPECT_EQ(number_before(r.out, " blended frames drawn"), frames) << r.out;
    EXPECT_GE(number_before(r.out, " presented, ", "interpolation: "), 1u);
    EXPECT_EQ(number_before(r.out, " camera cuts"), 0u);
}

// While Y is held the guest sends random words as its display list and
// points both framebuffers at the end of video memory.
TEST_F(WindowRun, NonsenseListsAndFramebuffersPastVideoMemory) {
    // Random texture words too: what decodes is dumped; a pack that is not
    // there is reported and the run goes on without it.
    const auto r = run({"--press", "x@1:130,y@50:60", "--framebuffer-writeback", "--screenshot-at", "80",
                        "--dump-textures", (dir / "dump").string(), "--texture-pack", (dir / "no-pack").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("texture dump: writing new textures to " + (dir / "dump").string() + "\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.err.find("texture pack: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(" dumped ("), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("stop: returned from the entry function\n"), std::string::npos) << r.out;
    EXPECT_GE(number_before(r.out, " frames, ", "serial output"), 70u);
}

TEST_F(WindowRun, UnwritableScreenshotsAndCapturesSaySo) {
    // A folder in the way of every file.
    for (const char* name : {"screenshot-000.ppm", "capture-000.ppm", "capture-000.ta", "capture-000.vram"}) {
        fs::create_directory(dir / name);
    }
    const auto r = run({"--press", "x@1:60", "--screenshot-at", "10", "--capture-at", "12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("wrote screenshot"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("captured"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("cannot write screenshot-000.ppm\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot write capture-000\n"), std::string::npos) << r.err;
}

TEST_F(WindowRun, KeysTakeScreenshotsOfThePresentedImageAndEscapeCloses) {
    // A long window phase, ended by Escape.
    auto running = std::async(std::launch::async, [this] {
        return run({"--press", "x@1:100000", "--screenshot-presented"});
    });
    const std::string id = window_id();
    ASSERT_FALSE(id.empty()) << "the window did not appear";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    press(id, "F11");
    // The X server's own copy of the window after each screenshot. The guest
    // changes its picture once, so of three pairs at least one is taken while
    // the picture stays the same.
    constexpr int kShots = 3;
    for (int i = 0; i < kShots; ++i) {
        press(id, "F12");
        const std::string command = "DISPLAY=" + display + " xwd -silent -id " + id + " -out " +
                                    (dir / ("grab-" + std::to_string(i) + ".xwd")).string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    press(id, "Escape");
    const auto r = running.get();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("stop: the window was closed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("captured capture-000.{ppm,ta,vram,vram.regs,txt}"), std::string::npos) << r.out;
    size_t matching = 0;
    for (int i = 0; i < kShots; ++i) {
        const std::string name = "screenshot-00" + std::to_string(i) + ".ppm";
        EXPECT_NE(r.out.find("wrote " + name + ": presented frame "), std::string::npos) << r.out;
        Ppm shot;
        ASSERT_TRUE(read_ppm(dir / name, shot));
        EXPECT_EQ(shot.width, 960u);
        EXPECT_EQ(shot.height, 720u);
        if (differing_pixels(shot, dir / ("grab-" + std::to_string(i) + ".xwd")) == 0) ++matching;
    }
    EXPECT_GE(matching, 2u);
}

// A folder named bindings.txt in SDL's preference folder, where the host
// looks for its bindings: the run starts with the default bindings, says
// why, and ends as any run does (it once ended the program with an uncaught
// exception, exit code 134).
TEST_F(WindowRun, AFolderWhereTheBindingsFileBelongsGivesTheDefaults) {
    const fs::path bindings = dir / "share" / "korvo" / "korvo" / "bindings.txt";
    fs::create_directories(bindings);
    const auto r = run({"--press", "x@1:30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("cannot read " + bindings.string() +
                         ": it is a folder, not a file; the default bindings are used\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("stop: returned from the entry function\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(bindings));
}

// F1 opens the CONTROLLER screen and holds the guest; a key bound there is
// saved when the screen is left, through a file renamed over the old one.
// A save that cannot be made leaves the old file whole.
TEST_F(WindowRun, BindingsScreenHoldsTheGuestAndSavesSafely) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "blocked");
        const fs::path bindings = dir / (writable ? "bindings.txt" : "blocked.txt");
        const std::string old_text = "# the player's old bindings\n";
        std::ofstream(bindings) << old_text;
        if (!writable) fs::create_directory(dir / "blocked.txt.tmp");  // where the new file would be written
        auto running = std::async(std::launch::async, [&] {
            return run({"--press", "x@1:100000", "--bindings", bindings.string()});
        });
        const std::string id = window_id();
        ASSERT_FALSE(id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_for_picture(id)) << "the window showed no picture";
        press(id, "F1");
        // The first control row of the keyboard page, then a key for it.
        for (const char* key : {"Down", "Down", "Down", "Return", "k"}) press(id, key);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // held: no guest frames
        press(id, "F1");
        press(id, "Escape");
        const auto r = running.get();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("stop: the window was closed\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("vulkan:"), std::string::npos) << r.err;
        const uint64_t guest = number_before(r.out, " frames, pc ");
        const uint64_t presented = number_before(r.out, " presented (");
        EXPECT_GT(presented, guest);  // the screen was presented while the guest was held
        const std::string text = read_file(bindings);
        if (writable) {
            EXPECT_NE(r.out.find("bindings saved to " + bindings.string() + "\n"), std::string::npos) << r.out;
            EXPECT_NE(text.find("version = 1"), std::string::npos) << text;
            EXPECT_NE(text.find("K"), std::string::npos) << text;
        } else {
            EXPECT_NE(r.err.find("cannot write the bindings to " + bindings.string() + "\n"), std::string::npos)
                << r.err;
            EXPECT_EQ(text, old_text);
        }
    }
}

}  // namespace
}  // namespace korvo::host
