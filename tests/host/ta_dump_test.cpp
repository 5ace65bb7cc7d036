// The display-list dump: which renders are written, under which names, and
// the video memory beside the first one only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gdrom/disc_fixture.h"
#include "engine/pvr/core.h"
#include "engine/system.h"
#include "host/run_hooks.h"

namespace korvo::host {
namespace {

namespace fs = std::filesystem;

// Members are initialised in the order they are declared, so file and vram must stand before dump,
// which is built from them. The constructor sends the dump's messages to a temporary stream that
// the destructor closes. Tests set the mode fields or vram after construction, before the first
// render.
struct DumpRig {
    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    gdrom::fixture::TempDir dir;
    std::string file = (dir / "ta").string();
    std::string vram;
    std::FILE* out = std::tmpfile();
    TaDump dump{sys, core, file, 0, 0, 1, vram};

    DumpRig() { dump.out = out; }
    ~DumpRig() { std::fclose(out); }
    void render(size_t words) {
        const std::vector<uint32_t> list(words, 0x12345678);
        dump(list);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorted names can be compared as a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(TaDump, DefaultModeWritesLongListsUpTo64) {
    DumpRig rig;
    rig.render(512);  // short lists are skipped
    rig.render(513);
    EXPECT_EQ(rig.files(), (std::vector<std::string>{"ta.000"}));
    EXPECT_EQ(fs::file_size(rig.dir / "ta.000"), 513u * 4);
    // With ta.000 these would make 71 files; the limit stops at 64, numbered 000 to 063.
    for (int i = 0; i < 70; ++i) rig.render(600);
    EXPECT_EQ(rig.files().size(), 64u);
    EXPECT_EQ(rig.files().back(), "ta.063");
    std::rewind(rig.out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, rig.out), nullptr);
    // The skipped short list counts too, so the first file is render 2. 513 words are 64 chunks of
    // 8, the odd word dropped.
    EXPECT_EQ(std::string(line), "wrote " + rig.file + ".000: render 2 at frame 0, 513 parameter words (64 chunks)\n");
}

TEST(TaDump, FrameModeWritesExactlyThatRender) {
    DumpRig rig;
    rig.dump.frame_mode = 3;
    rig.render(8);
    rig.render(16);
    rig.render(24);
    rig.render(32);
    EXPECT_EQ(rig.files(), (std::vector<std::string>{"ta"}));
    // Each list has its own length, so 24 words identify render 3, counted from 1. The length
    // minimum does not apply here.
    EXPECT_EQ(fs::file_size(rig.dir / "ta"), 24u * 4);
}

TEST(TaDump, AtFrameModeNamesAndCount) {
    const struct {
        uint32_t count;
        std::vector<std::string> files;
    } cases[] = {{1, {"ta"}}, {3, {"ta.000", "ta.001", "ta.002"}}};
    for (const auto& c : cases) {
        DumpRig rig;
        rig.dump.at_frame = 100;
        rig.dump.count = c.count;
        rig.sys.spg.frames = 99;
        rig.render(8);  // before the frame: nothing
        rig.sys.spg.frames = 100;
        // The frame counter stays at 100, so count limits renders, not frames.
        for (int i = 0; i < 5; ++i) rig.render(8);
        EXPECT_EQ(rig.files(), c.files) << c.count;
    }
}

TEST(TaDump, VideoMemoryBesideTheFirstDumpOnly) {
    DumpRig rig;
    rig.vram = "given";
    rig.render(600);
    rig.render(600);
    // The extra names derive from the dump's name, not from the string in vram.
    EXPECT_EQ(rig.files(), (std::vector<std::string>{"ta.000", "ta.000.vram", "ta.000.vram.regs", "ta.001"}));
    EXPECT_EQ(fs::file_size(rig.dir / "ta.000.vram"), 8388608u);
    EXPECT_EQ(fs::file_size(rig.dir / "ta.000.vram.regs"), 8192u);
}

}  // namespace
}  // namespace korvo::host
