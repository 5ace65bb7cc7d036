// The pipeline cache file across runs: a second run prepares the pipelines
// the first one built, and a damaged file costs only that preparation.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "render/vk/pipeline_cache_file.h"
#include "render_fixture.h"
#include "temp_folder.h"

namespace korvo::render::vk {
namespace {

using namespace test;

// Three opaque strips of three pipeline keys.
pvr::DisplayList three_pipelines() {
    Scene scene;
    scene.quad(pvr::kListOpaque, 0, 0, 100, 100, 1, 0xFFFF0000, 0, kIspGreaterEqual, kTspOneZero | kTspNoFog);
    scene.quad(pvr::kListOpaque, 100, 0, 200, 100, 1, 0xFF00FF00, 0, kIspAlways, kTspOneZero | kTspNoFog);
    scene.quad(pvr::kListTranslucent, 200, 0, 300, 100, 1, 0xFF0000FF, 0, kIspAlways, blend_words(1, 0) | kTspNoFog);
    return scene.list;
}

class PipelineCacheTest : public RenderTest {
protected:
    // One run: a renderer that loads the file, draws the frame, and saves.
    uint32_t run(const pvr::DisplayList& list, size_t prebuild_limit = kMaxPrebuiltPipelines) {
        PvrRenderer run_renderer;
        EXPECT_TRUE(run_renderer.create(context, target.render_pass)) << run_renderer.error;
        run_renderer.prebuild_limit = prebuild_limit;
        run_renderer.load_pipeline_cache(path.string());
        const uint32_t prepared = run_renderer.pipelines_prepared;
        run_renderer.attach_vram(vram.data(), vram.size(), palette_ram.data(), 3);
        run_renderer.textures.begin_frame();
        EXPECT_TRUE(submit_frame(target, run_renderer, list, {})) << target.error;
        const uint32_t* pixels = frame_pixels(target);
        EXPECT_NE(pixels, nullptr);
        if (pixels) {
            EXPECT_EQ(pixels[50 * kWidth + 50], rgba(255, 0, 0));
            EXPECT_EQ(pixels[50 * kWidth + 150], rgba(0, 255, 0));
            EXPECT_EQ(pixels[50 * kWidth + 250], rgba(0, 0, 255));
        }
        return prepared;
    }

    void write(const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    korvo::test::TempFolder folder;
    std::filesystem::path path = folder / "pipeline_cache.bin";
};

TEST_F(PipelineCacheTest, ASecondRunPreparesThePipelinesOfTheFirst) {
    const pvr::DisplayList list = three_pipelines();
    EXPECT_EQ(run(list), 0u);
    const PipelineCacheFile saved = parse_pipeline_cache(read_file_bytes(path));
    EXPECT_EQ(saved.keys.size(), 3u);
    EXPECT_FALSE(saved.blob.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "pipeline_cache.bin.tmp"));
    EXPECT_EQ(run(list), 3u);
    EXPECT_EQ(parse_pipeline_cache(read_file_bytes(path)).keys.size(), 3u);
}

TEST_F(PipelineCacheTest, ADamagedFileCostsOnlyThePreparation) {
    const pvr::DisplayList list = three_pipelines();
    run(list);
    const std::vector<uint8_t> good = read_file_bytes(path);
    const PipelineCacheFile parts = parse_pipeline_cache(good);
    std::vector<uint8_t> noise(4096);
    std::mt19937 random(7);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t prepared;
    };
    const Case cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0},
        {"key count past the end", [&] { auto b = good; b[8] = 0xFF; b[9] = 0xFF; return b; }(), 0},
        {"key count that wraps", [&] { auto b = good; b[8] = 0; b[9] = 0; b[10] = 0; b[11] = 0x40; return b; }(), 0},
        {"wrong magic", [&] { auto b = good; b[0] = 'k'; return b; }(), 0},
        {"wrong version", [&] { auto b = good; b[4] = 9; return b; }(), 0},
        {"blob size past the end", [&] { auto b = good; b[12 + 4 * 3 + 3] = 0x7F; return b; }(), 3},
        {"random bytes as the driver's blob", build_pipeline_cache(parts.keys, noise), 3},
        {"keys above bit 13", build_pipeline_cache({parts.keys[0] | 0xFFFFC000u}, {}), 1},
        {"random bytes", noise, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        EXPECT_EQ(run(list), c.prepared);
        // Replaced by a sound file at the end of the run.
        EXPECT_EQ(parse_pipeline_cache(read_file_bytes(path)).keys.size(), 3u);
    }
}

// A file listing more keys than are built at start: the first ones are
// built, one line says how many were left, and the frame builds what it
// needs of the rest.
TEST_F(PipelineCacheTest, KeysPastThePrebuildLimitAreLeftForTheFrames) {
    const pvr::DisplayList list = three_pipelines();
    run(list);
    testing::internal::CaptureStdout();
    const uint32_t prepared = run(list, 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(prepared, 2u);
    EXPECT_EQ(out, "pipelines: 1 of the keys in " + path.string() +
                       " are left until a frame needs them: at most 2 are prepared at start\n");
    EXPECT_EQ(parse_pipeline_cache(read_file_bytes(path)).keys.size(), 3u);
}

// A folder where the file belongs: nothing is prepared, one line says why,
// the run draws as without a file, and its save cannot replace the folder.
TEST_F(PipelineCacheTest, AFolderInTheFilesPlacePreparesNothing) {
    std::filesystem::create_directory(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(three_pipelines()), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pipelines: cannot read " + path.string() + ": it is a folder, not a file; none are prepared\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace korvo::render::vk
