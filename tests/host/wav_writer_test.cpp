/*
 * Checks write_wav by its result, the file it leaves and the messages it prints. The tests hand it
 * interleaved stereo 16-bit samples and two temporary streams, which read_stream reads back for
 * comparison. They cover a file written, a device that fails after opening and a path that cannot
 * be opened. The last test has an independent reader decode the file, so the header is not judged
 * by expected bytes alone.
 */
#include "host/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvo::host {
namespace {

// The rewind also makes the switch from writing to reading that a stdio stream needs.
std::string read_stream(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) text += buf;
    return text;
}

struct Streams {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
};

// The process id keeps test processes running at once out of each other's files.
std::filesystem::path temp_path(const char* name) {
    return std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
}

TEST(WavWriter, HeaderAndSamples) {
    const auto path = temp_path("header.wav");
    Streams s;
    const std::vector<int16_t> samples = {1, -1, 0x1234, -32768, 32767, 0};
    ASSERT_EQ(write_wav(path.c_str(), samples, s.out, s.err), WavResult::kWritten);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // Six samples of 2 bytes give 12 data bytes, and the RIFF size is 36 + 12 = 48. Numbers are
    // little-endian: 0xAC44 is 44100 Hz, 0x0002B110 is 44100 * 4 = 176400 bytes a second.
    const unsigned char expected[] = {
        'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
        4, 0, 16, 0, 'd', 'a', 't', 'a', 12, 0, 0, 0,
        0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(read_stream(s.out), "wrote " + path.string() + ": 3 frames (0.0 s)\n");
    EXPECT_EQ(read_stream(s.err), "");
}

TEST(WavWriter, FullDeviceIsReportedAsFailure) {
    // This device opens but refuses writes, hence kFailed and not kNotOpened.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Streams s;
    const std::vector<int16_t> samples(100000, 7);
    EXPECT_EQ(write_wav("/dev/full", samples, s.out, s.err), WavResult::kFailed);
    EXPECT_EQ(read_stream(s.out), "");
    EXPECT_EQ(read_stream(s.err), "cannot write /dev/full\n");
}

TEST(WavWriter, PathThatCannotBeCreatedSaysNothing) {
    Streams s;
    // The parent folder is never made, so opening fails.
    const auto path = temp_path("no_such_dir") / "x.wav";
    EXPECT_EQ(write_wav(path.c_str(), {1, 2}, s.out, s.err), WavResult::kNotOpened);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(read_stream(s.out), "");
    EXPECT_EQ(read_stream(s.err), "");
}

// Python's wave module reads the file back: our header is a real WAV header.
TEST(WavWriter, ReadByPythonWaveModule) {
    if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const auto path = temp_path("python.wav");
    Streams s;
    std::vector<int16_t> samples;
    for (int i = 0; i < 44100; ++i) {
        samples.push_back(static_cast<int16_t>(i % 1000));
        samples.push_back(static_cast<int16_t>(-(i % 777)));
    }
    ASSERT_EQ(write_wav(path.c_str(), samples, s.out, s.err), WavResult::kWritten);
    EXPECT_EQ(read_stream(s.out), "wrote " + path.string() + ": 44100 frames (1.0 s)\n");
    // Frame f has its left sample at d[2f] and its right at d[2f+1]: frame 999 gives 999, frame
    // 776 gives -776 on the right, and the last, 44099, gives 44099 % 1000 = 99.
    const std::string cmd =
        "python3 -c \"import wave,struct,sys; w=wave.open(sys.argv[1]); n=w.getnframes(); "
        "d=struct.unpack('<'+str(2*n)+'h', w.readframes(n)); "
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n, d[2*999], d[2*776+1], d[2*44099])\" " +
        path.string();
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    std::filesystem::remove(path);
    EXPECT_STREQ(line, "2 2 44100 44100 999 -776 99\n");
}

}  // namespace
}  // namespace korvo::host
