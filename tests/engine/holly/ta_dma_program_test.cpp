// A small SH-4 program of our own, run in the interpreter through the console
// object: it builds a TA list in RAM, sends it to the TA FIFO with a CH2-DMA,
// waits for the end-of-list and CH2-DMA interrupts, starts a render and waits
// for render done.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "console_devices.h"
#include "engine/hle/bios.h"
#include "engine/runtime.h"

namespace korvo {
namespace {

constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kResults = 0x0F0000;  // main-RAM offsets
constexpr uint32_t kList = 0x100000;

// Word offsets in the results block.
enum Result : uint32_t {
    kLogged = 0x00,
    kPhase = 0x04,
    kTcntAtStart = 0x08,
    kTcntAtDone = 0x0C,
    kIstnrmAtDone = 0x10,
    kHandled = 0x14,
    kIdlePasses = 0x18,
    kLog = 0x40,
};

constexpr uint64_t kRenderCycles = 200'000 + 4 * 40;

// The list the program builds: header, three vertices, end of list.
const std::vector<uint32_t> kExpectedList = {
    0x80840012, 0x90800000, 0x20800440, 0x00000000, 0x11111111, 0x22222222, 0x33333333, 0x44444444,
    0xE0000000, 0x00000100, 0x00000200, 0x00000300, 0x00000400, 0x00000500, 0x00000600, 0x00000700,
    0xE0000000, 0x00000101, 0x00000201, 0x00000301, 0x00000401, 0x00000501, 0x00000601, 0x00000701,
    0xF0000000, 0x00000102, 0x00000202, 0x00000302, 0x00000402, 0x00000502, 0x00000602, 0x00000702,
    0, 0, 0, 0, 0, 0, 0, 0,
};

class TaDmaProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::strlen(KORVO_TA_DMA_GUEST) == 0) GTEST_SKIP() << "no SH-4 cross toolchain: guest program not built";
        image = test::ConsoleDevices::read_image(KORVO_TA_DMA_GUEST);
        ASSERT_FALSE(image.empty());
    }

    // Runs the program from its entry until guest time reaches `cycles`.
    void run(uint64_t cycles) {
        System& sys = dev.sys;
        dev.core.on_render = [this](std::span<const uint32_t> words) {
            rendered.emplace_back(words.begin(), words.end());
            render_started_at.push_back(dev.sys.scheduler.now);
        };
        // Note when the render-done event fires.
        sched::Scheduler::Event& done = sys.scheduler.events[static_cast<uint32_t>(dev.core.render_event)];
        done.callback = [this, inner = done.callback](uint64_t now, uint64_t late) {
            render_done_at.push_back(now);
            inner(now, late);
        };

        EXPECT_TRUE(dev.run_program(image, kLoadAddress, cycles)) << "the program returned";
    }
    uint32_t result(uint32_t offset) const {
        uint32_t word;
        std::memcpy(&word, dev.sys.memory.main_ram + kResults + offset, 4);
        return word;
    }
    std::vector<uint32_t> log() const {
        std::vector<uint32_t> entries;
        for (uint32_t i = 0; i < result(kLogged) && i < 16; ++i) entries.push_back(result(kLog + 4 * i));
        return entries;
    }

    std::vector<char> image;
    test::ConsoleDevices dev;
    std::vector<std::vector<uint32_t>> rendered;
    std::vector<uint64_t> render_started_at;
    std::vector<uint64_t> render_done_at;
};

TEST_F(TaDmaProgram, RenderHookGetsTheListAndTheInterruptsArrive) {
    run(1'000'000);

    // The words that reached the render hook are the list in RAM, exactly.
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0], kExpectedList);
    const uint32_t* in_ram = reinterpret_cast<const uint32_t*>(dev.sys.memory.main_ram + kList);
    EXPECT_EQ(std::vector<uint32_t>(in_ram, in_ram + kExpectedList.size()), kExpectedList);

    // The guest handled the end of the opaque list and of the CH2-DMA, then
    // render done, each once.
    EXPECT_EQ(log(), (std::vector<uint32_t>{7, 19, 0}));
    EXPECT_EQ(result(kPhase), 3u);
    EXPECT_EQ(result(kIstnrmAtDone), 0x7u);  // render done raises bits 2, 1 and 0
    EXPECT_GT(result(kIdlePasses), 0u);

    // Render done came 200,000 + 4 x 40 cycles after the start-render store,
    // and the guest's own timer (16 cycles a step) saw about as much.
    ASSERT_EQ(render_started_at.size(), 1u);
    ASSERT_EQ(render_done_at.size(), 1u);
    EXPECT_EQ(render_done_at[0] - render_started_at[0], kRenderCycles);
    const uint32_t steps = result(kTcntAtStart) - result(kTcntAtDone);
    EXPECT_GE(steps, kRenderCycles / 16);
    EXPECT_LE(steps, kRenderCycles / 16 + 2);

    const pvr::Core& core = dev.core;
    EXPECT_EQ(core.list_inits, 1u);
    EXPECT_EQ(core.ta_chunks, 5u);
    EXPECT_EQ(core.list_stats[0].polygons, 1u);
    EXPECT_EQ(core.list_stats[0].vertices, 3u);
    EXPECT_EQ(core.list_stats[0].ends, 1u);
    EXPECT_EQ(core.renders, 1u);
    EXPECT_EQ(core.renders_done, 1u);
    EXPECT_EQ(dev.sysblock.transfers, 1u);
    EXPECT_EQ(dev.sysblock.ta_bytes, 160u);
    EXPECT_EQ(dev.sysblock.refused, 0u);
    EXPECT_EQ(dev.dmac.channels[2].chcr & 2, 2u);
    EXPECT_EQ(dev.dmac.transfers, 0u);  // CH2-DMA is not an auto-request transfer
    EXPECT_EQ(dev.sys.irq_depth, 0u);
}

}  // namespace
}  // namespace korvo
