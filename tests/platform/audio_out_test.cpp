// The audio sink through SDL's disk driver (what would be played lands in a
// file) and on a stream the test fills itself, so the queue depth at each
// batch boundary is known exactly.
#include <gtest/gtest.h>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_timer.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "temp_folder.h"

namespace korvo::platform {
namespace {

// SDL picks its audio driver when the subsystem starts: start it afresh.
void restart_audio_with(const char* driver) {
    SDL_Quit();  // nothing else of SDL lives in this test
    setenv("SDL_AUDIO_DRIVER", driver, 1);
}

int16_t left_of(int i) {
    return static_cast<int16_t>(i * 7 - 30000);
}
int16_t right_of(int i) {
    return static_cast<int16_t>(12345 - i * 13);
}

std::string read_all(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AudioOut, DiskDriverWritesThePushedSamplesUnchanged) {
    test::TempFolder folder;
    const std::string file = (folder.path() / "out.raw").string();
    restart_audio_with("disk");
    setenv("SDL_AUDIO_DISK_OUTPUT_FILE", file.c_str(), 1);

    constexpr int kFrames = 5000;  // nine whole batches and a part
    std::vector<int16_t> pushed;
    {
        AudioOut out;
        out.drift_control = false;
        ASSERT_TRUE(out.open(44100)) << out.error;
        // Held while the batches go in: on a busy machine the device could
        // otherwise run dry between two of them and play silence there.
        ASSERT_TRUE(SDL_PauseAudioStreamDevice(out.stream)) << SDL_GetError();
        for (int i = 0; i < kFrames; ++i) {
            out.push(left_of(i), right_of(i));
            pushed.push_back(left_of(i));
            pushed.push_back(right_of(i));
        }
        out.flush();
        ASSERT_TRUE(SDL_ResumeAudioStreamDevice(out.stream)) << SDL_GetError();
        EXPECT_EQ(out.frames, uint64_t{kFrames});
        EXPECT_EQ(out.blocks, 10u);
        EXPECT_EQ(out.dropped, 0u);
        EXPECT_EQ(out.ratio, 1.0f);
        const uint64_t give_up = SDL_GetTicks() + 10'000;
        while (out.queued_frames() != 0 && SDL_GetTicks() < give_up) SDL_Delay(10);
        // The device writes what it took in real time: wait until the file
        // holds every pushed sample (a busy machine may take a while).
        const std::string wanted(reinterpret_cast<const char*>(pushed.data()), pushed.size() * sizeof(int16_t));
        while (SDL_GetTicks() < give_up && read_all(file).find(wanted) == std::string::npos) SDL_Delay(20);
    }
    restart_audio_with("dummy");

    const std::string bytes = read_all(file);
    const std::string wanted(reinterpret_cast<const char*>(pushed.data()), pushed.size() * sizeof(int16_t));
    ASSERT_GE(bytes.size(), wanted.size());
    const size_t at = bytes.find(wanted);
    ASSERT_NE(at, std::string::npos) << "the pushed samples are not in what the device wrote";
    // Before them the device played only silence.
    EXPECT_EQ(bytes.find_first_not_of('\0'), at);
}

class AudioCounters : public ::testing::Test {
protected:
    void SetUp() override {
        restart_audio_with("dummy");
        ASSERT_TRUE(out.open(44100)) << out.error;
        // Replace the device's stream by one nobody drains.
        SDL_DestroyAudioStream(out.stream);
        const SDL_AudioSpec format{SDL_AUDIO_S16LE, 2, 44100};
        out.stream = SDL_CreateAudioStream(&format, &format);
        ASSERT_NE(out.stream, nullptr);
    }

    void set_queue(uint32_t frames) {
        SDL_ClearAudioStream(out.stream);
        const std::vector<int16_t> filler(size_t{frames} * 2, 1);
        if (frames) {
            ASSERT_TRUE(SDL_PutAudioStreamData(out.stream, filler.data(), int(filler.size() * 2)));
        }
        ASSERT_EQ(out.queued_frames(), frames);
    }

    // Pushes one batch with the stream holding `queued` frames at its end.
    void batch_against(uint32_t queued) {
        for (int i = 0; i < 511; ++i) out.push(1, 2);
        set_queue(queued);
        out.push(1, 2);
    }

    AudioOut out;
};

TEST_F(AudioCounters, BatchBoundaryCases) {
    struct Case {
        uint32_t queued;
        uint64_t dropped;
        uint64_t blocks;
        float ratio;
    };
    // Each case starts where the one before left the ratio.
    const Case cases[] = {
        {3072, 0, 1, 1.0f},      // on target
        {3134, 0, 2, 1.0f},      // 1.0001: too small a change to pass on
        {6144, 0, 3, 1.005f},    // twice the target: the most it speeds up
        {8192, 0, 4, 1.005f},    // at the limit: still handed over
        {8193, 512, 4, 1.005f},  // over it: dropped
        {0, 512, 5, 0.995f},     // empty: the most it slows down
        {1536, 512, 6, 0.9975f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        batch_against(c.queued);
        EXPECT_EQ(out.dropped, c.dropped);
        EXPECT_EQ(out.blocks, c.blocks);
        EXPECT_FLOAT_EQ(out.ratio, c.ratio);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamFrequencyRatio(out.stream), c.ratio);
        EXPECT_TRUE(out.batch.empty());
    }
    EXPECT_EQ(out.frames, 512u * 7);
    EXPECT_EQ(out.underruns, 1u);  // the empty queue after earlier batches
}

TEST_F(AudioCounters, FirstBatchIsNoUnderrun) {
    batch_against(0);
    EXPECT_EQ(out.underruns, 0u);
    EXPECT_EQ(out.blocks, 1u);
    batch_against(0);
    EXPECT_EQ(out.underruns, 1u);
}

TEST_F(AudioCounters, SteeringOffKeepsTheRatio) {
    out.drift_control = false;
    batch_against(0);
    EXPECT_EQ(out.ratio, 1.0f);
    out.drift_control = true;
    out.target_queued = 0;
    batch_against(8000);
    EXPECT_EQ(out.ratio, 1.0f);
}

TEST_F(AudioCounters, FlushHandsOverWhatIsBuffered) {
    out.flush();
    EXPECT_EQ(out.blocks, 0u);
    for (int i = 0; i < 100; ++i) out.push(int16_t(i), int16_t(-i));
    set_queue(0);
    out.flush();
    EXPECT_EQ(out.blocks, 1u);
    EXPECT_EQ(SDL_GetAudioStreamQueued(out.stream), 400);
    EXPECT_TRUE(out.batch.empty());
}

TEST(AudioOut, NothingCountedWithoutAStream) {
    restart_audio_with("dummy");
    AudioOut out;
    out.push(1, 2);
    out.flush();
    EXPECT_EQ(out.frames, 0u);
    EXPECT_EQ(out.blocks, 0u);
    EXPECT_EQ(out.queued_frames(), 0u);

    restart_audio_with("no-such-driver");
    EXPECT_FALSE(out.open(44100));
    EXPECT_EQ(out.error.rfind("SDL_InitSubSystem(audio): ", 0), 0u) << out.error;
    out.push(1, 2);
    EXPECT_EQ(out.frames, 0u);
    restart_audio_with("dummy");
}

}  // namespace
}  // namespace korvo::platform
