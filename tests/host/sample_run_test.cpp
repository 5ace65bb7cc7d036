// The sample program run headless by the host from each disc image form:
// every road (disc, controller, vibration, memory card, display list, ARM7
// tone, serial port) shows in the report, and the outputs are as asked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/gdrom/disc_fixture.h"
#include "process.h"

namespace korvo::host {
namespace {

namespace fixture = gdrom::fixture;
namespace fs = std::filesystem;

const std::string kHost = KORVO_SAMPLE_HOST;
const fs::path kSample = KORVO_SAMPLE_DIR;

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The checksum the program prints for DATA.BIN (the disc maker's pattern 7).
std::string data_line() {
    const fixture::Bytes data = fixture::pattern(5 * 2048 + 100, 7);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, data.data() + i, 4);
        sum = sum * 31 + word;
    }
    char line[96];
    std::snprintf(line, sizeof line, "data: DATA.BIN %zu bytes, checksum %08x\n", data.size(), sum);
    return line;
}

class SampleRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kSample / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
    }
    // SDL's preference folder, which the host makes at start, lies in a
    // folder of its own, so the runs' own files stay alone in `dir`.
    test::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), {kHost, "--config", (kSample / "sample.toml").string()});
        env.emplace("XDG_DATA_HOME", preferences.path().string());
        return test::run_process(args, env, dir.path().string());
    }
    fixture::TempDir dir;
    fixture::TempDir preferences;
};

TEST_F(SampleRun, EveryRoadFromEachImageForm) {
    const std::string serial = "sample: start\n" + data_line() +
                               "pad: A held at poll 3\nvibration: answered 7\ncard: block write answered 7\n"
                               "ta: one triangle sent\nsound: tone started\nsample: done\n";
    for (const char* image : {"disc.gdi", "disc.cue", "disc.chd"}) {
        if (!fs::exists(kSample / image)) continue;
        const std::string card = (dir / (std::string(image) + ".vmu")).string();
        const auto r = run({"--disc", (kSample / image).string(), "--press", "a@2:100", "--vmu", card});
        ASSERT_EQ(r.exit_code, 0) << image << r.err;
        EXPECT_EQ(r.err, "") << image;
        const std::string& o = r.out;
        EXPECT_NE(o.find("stop: returned from the entry function\n"), std::string::npos) << image;
        EXPECT_NE(o.find("serial output (" + std::to_string(serial.size()) + " bytes):\n" + serial + "\n"),
                  std::string::npos)
            << image << o;
        EXPECT_NE(o.find("syscalls: gdrom="), std::string::npos);
        EXPECT_NE(o.find("GD-ROM sectors read: 8\n"), std::string::npos);
        EXPECT_NE(o.find("PVR: 5 TA chunks, 1 list inits, 1 renders (1 done)"), std::string::npos);
        EXPECT_NE(o.find("  opaque: 1 polygons, 0 sprites, 0 modvols, 3 vertices, 1 ends\n"), std::string::npos);
        EXPECT_NE(o.find("memory card: 0 block reads, 1 block writes, 0 media-info reads, 0 screen writes\n"),
                  std::string::npos);
        EXPECT_NE(o.find("maple frames by recipient: 01:1 02:1 20:4\nmaple frames by command: 09:4 0c:1 0e:1\n"),
                  std::string::npos);
        EXPECT_NE(o.find("AICA: arm7 running at pc 0x0000004"), std::string::npos);
        EXPECT_NE(o.find("mixer: 1 key-ons, 1 channels active"), std::string::npos);
        // The card file holds the block the program wrote.
        const std::string saved = read_text(card);
        ASSERT_EQ(saved.size(), 131072u);
        EXPECT_EQ(saved.substr(200 * 512, 4), "VROK");
    }
}

TEST_F(SampleRun, RunLimitsAndStopOnTa) {
    auto r = run({"--max-frames", "2"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("stop: frame limit\n"), std::string::npos);
    EXPECT_NE(r.out.find(", 2 frames, "), std::string::npos);
    r = run({"--max-seconds", "99999999999999999999"});
    EXPECT_NE(r.out.find("stop: returned from the entry function\n"), std::string::npos);
    r = run({"--stop-on-ta"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("stop: first TA FIFO data\n"), std::string::npos);
    // Stopped before any display list: a --stop-on-ta run without one fails.
    r = run({"--stop-on-ta", "--max-frames", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("stop: frame limit\n"), std::string::npos);
}

TEST_F(SampleRun, InterpretedRunReportsTheSame) {
    const auto translated = run({"--press", "a@2:100"});
    const auto interpreted = run({"--press", "a@2:100", "--interpret"});
    ASSERT_EQ(interpreted.exit_code, 0) << interpreted.err;
    // Guest time differs by how blocks charge their cycles; the rest agrees.
    for (const char* line : {"stop: ", "syscalls:", "GD-ROM sectors", "PVR: ", "  opaque:", "maple frames by recipient:",
                             "maple frames by command:", "maple: ", "image bytes changed", "untranslated call",
                             "unmapped memory", "serial output"}) {
        const auto pick = [line](const std::string& text) {
            const size_t at = text.find(std::string("\n") + line);
            return at == std::string::npos ? std::string("(missing)") : text.substr(at, text.find('\n', at + 1) - at);
        };
        EXPECT_EQ(pick(interpreted.out), pick(translated.out)) << line;
    }
    EXPECT_NE(interpreted.out.find("pad: A held at poll 3\n"), std::string::npos);
}

// The pc of the report's guest line.
std::string stop_pc(const std::string& out) {
    const size_t line = out.find("\nguest: ");
    const size_t at = line == std::string::npos ? line : out.find(", pc 0x", line);
    return at == std::string::npos ? "(missing)" : out.substr(at + 5, 10);
}

// Translated code keeps its pc in the context only at its checks and calls:
// the report must still name where the guest stopped, as the interpreter does.
TEST_F(SampleRun, TranslatedRunStopsWhereTheInterpretedOneDoes) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
        const char* pc;  // null: whatever the interpreter says
    } cases[] = {
        {{}, "stop: returned from the entry function\n", "0xac00043c"},  // the boot's return address
        {{"--stop-on-ta"}, "stop: first TA FIFO data\n", nullptr},          // the first TA FIFO write
        {{"--max-frames", "2"}, "stop: frame limit\n", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> interpret_args = c.args;
        interpret_args.push_back("--interpret");
        const auto translated = run(c.args);
        const auto interpreted = run(interpret_args);
        EXPECT_NE(translated.out.find(c.reason), std::string::npos) << c.reason;
        EXPECT_NE(interpreted.out.find(c.reason), std::string::npos) << c.reason;
        EXPECT_EQ(stop_pc(translated.out), stop_pc(interpreted.out)) << c.reason;
        if (c.pc != nullptr) {
            EXPECT_EQ(stop_pc(translated.out), c.pc) << c.reason;
        }
    }
}

TEST_F(SampleRun, SameClockSeedSameWriteHash) {
    const std::string a = (dir / "a.hash").string(), b = (dir / "b.hash").string();
    auto r = run({"--rtc-seed", "1000", "--write-hash", a});
    EXPECT_NE(r.out.find("wrote " + a + ": "), std::string::npos);
    run({"--rtc-seed", "1000", "--write-hash", b});
    const std::string first = read_text(a);
    EXPECT_EQ(first.rfind("# frame cycles hash writes\n0 ", 0), 0u);
    EXPECT_EQ(first, read_text(b));
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 5);
}

TEST_F(SampleRun, WavRecordsTheTone) {
    const std::string wav = (dir / "tone.wav").string();
    const auto r = run({"--wav", wav});
    EXPECT_NE(r.out.find("wrote " + wav + ": "), std::string::npos);
    // Python's wave module reads it back: stereo, 16-bit, 44.1 kHz, not silent.
    const auto check = test::run_process(
        {"/usr/bin/python3", "-c",
         "import wave,sys,array\n"
         "w=wave.open(sys.argv[1]); a=array.array('h', w.readframes(w.getnframes()))\n"
         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes() > 1000, max(a) > 1000)",
         wav});
    EXPECT_EQ(check.out, "2 2 44100 True True\n") << check.err;
}

// Once the run has ended nothing runs any more: the report's register reads
// do not catch the machine up, so the sound chip made exactly the samples
// the recording holds, however the run ended.
TEST_F(SampleRun, MachineIsFrozenWhenTheRunEnds) {
    const std::string wav = (dir / "tone.wav").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--wav", wav}, std::vector<std::string>{"--wav", wav, "--max-frames", "7"}}) {
        const auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const size_t wrote = r.out.find("wrote " + wav + ": ");
        const size_t aica = r.out.find(", ", r.out.find("AICA: arm7 "));
        ASSERT_NE(wrote, std::string::npos);
        ASSERT_NE(aica, std::string::npos);
        const uint64_t frames = std::stoull(r.out.substr(wrote + 8 + wav.size()));
        const uint64_t samples = std::stoull(r.out.substr(aica + 2));
        EXPECT_EQ(frames, samples) << r.out;
        EXPECT_GT(samples, 0u);
    }
}

TEST_F(SampleRun, ReportFileSuggestionsAndDumps) {
    const fs::path d = dir.path();
    const auto r = run({"--report", (d / "report.txt").string(), "--suggest-config", (d / "s.toml").string(),
                        "--dump-vram", (d / "vram").string(), "--dump-aram", (d / "aram").string(), "--dump-flash",
                        (d / "flash").string(), "--dump", "0x8c010000:20", "--dump-ta", (d / "ta").string(),
                        "--dump-ta-frame", "1", "--sample", "2000000"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string report = read_text(d / "report.txt");
    EXPECT_EQ(report.rfind("stop: returned from the entry function\n", 0), 0u);
    EXPECT_NE(r.out.find(report), std::string::npos);
    EXPECT_NE(r.out.find("wrote " + (d / "s.toml").string() + ": nothing to add\n"), std::string::npos);
    EXPECT_EQ(read_text(d / "s.toml").rfind("# Suggested by " + kHost + " from a run that stopped: returned from the entry function.\n", 0), 0u);
    EXPECT_EQ(fs::file_size(d / "vram"), 8388608u);
    EXPECT_EQ(fs::file_size(d / "vram.regs"), 8192u);
    EXPECT_EQ(fs::file_size(d / "aram"), 2097152u);
    EXPECT_EQ(fs::file_size(d / "flash"), 131072u);
    EXPECT_EQ(fs::file_size(d / "ta"), 5u * 32);
    EXPECT_NE(r.out.find("wrote " + (d / "ta").string() + ": render 1 at frame "), std::string::npos);
    EXPECT_NE(r.out.find("wrote " + (d / "vram").string() + ": 8388608 bytes of video memory\n"), std::string::npos);
    // A listing of 20 bytes: four words, then one.
    const size_t listing = r.out.find("\n8c010000: ");
    ASSERT_NE(listing, std::string::npos);
    const size_t second = r.out.find('\n', listing + 1);
    const size_t end = r.out.find('\n', second + 1);
    EXPECT_EQ(second - listing - 1, 9u + 4 * 9);  // "8c010000:" and four words
    EXPECT_EQ(r.out.substr(second + 1, end - second - 1).size(), 9u + 9);
    EXPECT_EQ(r.out.substr(second + 1, 10), "8c010010: ");
    EXPECT_NE(r.out.find("samples (first 40):\n"), std::string::npos);
}

TEST_F(SampleRun, UnwritableOutputsSayCannotWrite) {
    fs::create_directory(dir / "in-the-way");
    const std::string folder = (dir / "in-the-way").string();
    const auto r = run({"--report", "/dev/full", "--wav", "/dev/full", "--dump-aram", "/dev/full", "--dump-vram",
                        folder, "--suggest-config", "/dev/full", "--sample", "5000000", "--sample-file", "/dev/full"});
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& path : {std::string("/dev/full"), folder}) {
        EXPECT_NE(r.err.find("cannot write " + path + "\n"), std::string::npos) << path << r.err;
        EXPECT_EQ(r.out.find("wrote " + path), std::string::npos) << path;
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
    // The registers still go beside the folder that took the memory's name.
    EXPECT_EQ(fs::file_size(dir / "in-the-way.regs"), 8192u);
    fs::remove(dir / "in-the-way.regs");
    // --dump-ta-at-frame without a file name writes nothing at all.
    const auto quiet = run({"--dump-ta-at-frame", "1", "--dump-vram", ""});
    EXPECT_EQ(quiet.exit_code, 0);
    size_t files = 0;
    std::string names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() == "in-the-way") continue;
        ++files;
        names += entry.path().filename().string() + " ";
    }
    EXPECT_EQ(files, 0u) << names;
}

// A --flash image the console never set up is rebuilt in memory as the
// factory image, without a word; the user's file stays as it was.
TEST_F(SampleRun, AnUnsignedFlashFileIsRebuiltInMemoryOnly) {
    const fs::path flash = dir / "user.flash";
    const fixture::Bytes image = fixture::pattern(131072, 5);
    fixture::write_file(flash, image);
    const auto r = run({"--flash", flash.string(), "--dump-flash", (dir / "dump").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("flash: loaded " + flash.string() + "\n"), std::string::npos);
    EXPECT_EQ(fixture::read_file(flash), image);
    const std::string dump = read_text(dir / "dump");
    ASSERT_EQ(dump.size(), 131072u);
    EXPECT_EQ(dump.substr(0x1A000, 16), "00110Dreamcast  ");  // USA: region 1, language 1, broadcast 0
}

// --dump-flash onto the --flash file itself, on a disk that fills up: the
// user's flash image stays whole (it was once truncated and then removed).
TEST_F(SampleRun, AFailedFlashDumpLeavesTheFlashFileItWasToReplace) {
    const fs::path flash = dir / "user.flash";
    fixture::Bytes image = fixture::pattern(131072, 6);
    std::memcpy(image.data() + 0x1A005, "Dreamcast  ", 11);
    fixture::write_file(flash, image);
    // Files may grow to 32 KiB (dash counts 512-byte blocks, bash 1024-byte
    // ones: 64 KiB), and going past that fails rather than kills.
    const auto r = test::run_process({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", kHost,
                                      "--config", (kSample / "sample.toml").string(), "--flash", flash.string(),
                                      "--dump-flash", flash.string()},
                                     {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("cannot write " + flash.string() + "\n"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(flash)) << "the user's flash image was removed";
    EXPECT_EQ(fixture::read_file(flash), image);
    EXPECT_FALSE(fs::exists(dir / "user.flash.tmp"));
    // With room on the disk the dump replaces it, as asked.
    const auto again = run({"--flash", flash.string(), "--dump-flash", flash.string()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(fixture::read_file(flash), image);  // the sample leaves the flash alone
}

TEST_F(SampleRun, DiagnosticSwitches) {
    const std::string profile = (dir / "profile.txt").string();
    const auto r = run({"--replay", "--profile", profile, "--profile-interval", "50"},
                       {{"KORVO_WATCH_WRITE", "0xAC240800"},
                        {"KORVO_INTERP_FUNCS", "0x0c7f0000:0x0c7f0004,junk,0x0c7f0010"},
                        {"KORVO_PROFILE", "1"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("interpreting 1 named functions\n"), std::string::npos);
    EXPECT_NE(r.out.find("replay: comparing every function against the interpreter\n"), std::string::npos);
    EXPECT_NE(r.out.find("replay: 0 calls compared, 0 skipped (device writes 0, interrupts 0, non-local returns 0, "
                         "too long 0), 0 disagreements\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("profile: sampling the game thread every 100 us into " + profile + "\n"), std::string::npos);
    EXPECT_NE(r.out.find(" written to " + profile + "\n"), std::string::npos);
    EXPECT_EQ(read_text(profile).rfind("# vantrel host profile: ", 0), 0u);
    EXPECT_NE(r.out.find("host profile ("), std::string::npos);
    EXPECT_NE(r.out.find("calls  aica.sample\n"), std::string::npos);
    EXPECT_NE(r.out.find("        guest code, interrupts, HLE (the rest)\n"), std::string::npos);
    // The program clears the vibration pack's reply word before its transfer.
    EXPECT_NE(r.err.find("watch: write32 0xac240800 = 0x00000000 at pc 0x"), std::string::npos) << r.err;
    // "0" leaves the profile table off.
    const auto quiet = run({}, {{"KORVO_PROFILE", "0"}});
    EXPECT_EQ(quiet.out.find("host profile ("), std::string::npos);
}

}  // namespace
}  // namespace korvo::host
