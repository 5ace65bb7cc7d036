// The PowerVR core driven through guest addresses: registers, the TA FIFO by
// single stores and store-queue bursts, list tracking and its interrupts,
// the render hand-off and its completion in guest time, YUV and texture
// writes into video memory.

#include "engine/pvr/core.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/holly/console_devices.h"

namespace korvo::pvr {
namespace {

using test::ConsoleDevices;
namespace reg = test::reg;

// The parameter type sits in bits 29 to 31 and the list type from bit 24 up: polygon(2) is 4 << 29
// | 2 << 24 = 0x82000000.
constexpr uint32_t pcw(uint32_t type, uint32_t list, uint32_t flags = 0) {
    return type << 29 | list << 24 | flags;
}
// Parameter control word flags.
constexpr uint32_t kTwoVolumes = 1u << 6;
// The colour type is a two-bit field, so kColour1 and kColour2 are alternative values and must not
// be combined.
constexpr uint32_t kColour1 = 1u << 4;
constexpr uint32_t kColour2 = 2u << 4;
constexpr uint32_t kTextured = 1u << 3;
constexpr uint32_t kOffset = 1u << 2;

constexpr uint32_t end_of_list(uint32_t list) { return pcw(0, list); }
constexpr uint32_t polygon(uint32_t list, uint32_t flags = 0) { return pcw(4, list, flags); }
constexpr uint32_t sprite(uint32_t list) { return pcw(5, list); }
// The list field is 0 but does not matter: a vertex counts towards the list that is open.
constexpr uint32_t kVertex = pcw(7, 0);
constexpr uint32_t kHalf = 0;  // second halves are never read: 0 is not an end of list here

// Lists 0 to 3 use bits 7 to 10; list 4, punch-through, was given bit 21, so the bit cannot be
// computed as 7 + list for it.
constexpr uint32_t kListEndBits = 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 21;
constexpr uint32_t kRenderDoneBits = 0b111;

// The order must match the stats column of the rows in ListTracking.
std::array<uint32_t, 6> fields(const ListStats& s) {
    return {s.polygons, s.sprites, s.modvols, s.vertices, s.params, s.ends};
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bits 2 to 4 of QACR supply address bits 26 to 28 of a store queue's target: 0x10 gives 4
        // << 26 = 0x10000000. Without this the bursts would go to area 0.
        dev.sys.memory.write32(reg::kQacr0, 0x10);  // both store queues -> the TA FIFO area
        dev.sys.memory.write32(reg::kQacr1, 0x10);
        dev.core.on_render = [this](std::span<const uint32_t> words) {
            // The span is a view, so the words are copied to keep each frame comparable after the
            // core's own buffer grows or is emptied.
            rendered.emplace_back(words.begin(), words.end());
        };
    }

    // One parameter as guest code sends it: fill a store queue, then PREF.
    void burst(const std::array<uint32_t, 8>& words, uint32_t addr = 0xE0000000) {
        // Address bit 5 selects the queue: 0xE0000000 fills the first and 0xE0000020 the second.
        // Nothing reaches the core until the flush.
        for (uint32_t i = 0; i < 8; ++i) dev.sys.memory.sq_write32(addr + 4 * i, words[i]);
        dev.sys.memory.sq_flush(addr);
    }
    void burst(uint32_t control) { burst({control, 1, 2, 3, 4, 5, 6, 7}); }
    void write_reg(uint32_t offset, uint32_t value) { dev.sys.memory.write32(reg::kPvr + offset, value); }
    uint32_t read_reg(uint32_t offset) { return dev.sys.memory.read32(reg::kPvr + offset); }

    ConsoleDevices dev;
    Core& core = dev.core;
    std::vector<std::vector<uint32_t>> rendered;
};

TEST_F(CoreTest, RegisterFileDefaultsMasksAndReadOnlyWords) {
    const std::pair<uint32_t, uint32_t> defaults[] = {
        {0x000, 0x17FD11DB}, {0x004, 0x00000011}, {0x008, 0x00000007}, {0x07C, 0x0007DF77},
        {0x080, 0x00000007}, {0x098, 0x00402000}, {0x0A0, 0x00000020}, {0x0A4, 0x0000001F},
        {0x0A8, 0x15F28997}, {0x0E8, 0x00000108}, {0x0EC, 0x0000009D}, {0x0F0, 0x00150015},
        {0x0F4, 0x00000400}, {0x110, 0x00090639}, {0x11C, 0x000000FF}, {0x040, 0},
    };
    for (const auto& [offset, value] : defaults) EXPECT_EQ(read_reg(offset), value) << std::hex << offset;

    struct Row {
        uint32_t offset, written, read;
    };
    // Some of these writes are commands. A store to 0x014 starts a render and one to 0x144 with
    // bit 31 set initialises the lists, yet both read back 0.
    const Row rows[] = {
        {0x000, 0, 0x17FD11DB},          {0x004, 0, 0x11},
        {0x050, 0xFFFFFFFF, 0x00FFFFFC}, {0x054, 0xFFFFFFFF, 0x00FFFFFC},
        {0x060, 0xFFFFFFFF, 0x01FFFFFC}, {0x064, 0xFFFFFFFF, 0x01FFFFFC},
        {0x150, 0x1234, 0},              {0x144, 0x80000000, 0},
        {0x160, 0xFFFFFFFF, 0},          {0x014, 0xFFFFFFFF, 0},
        {0x1000, 0xCAFEF00D, 0xCAFEF00D},  // palette
        {0x1FFC, 0x12345678, 0x12345678},
    };
    for (const Row& row : rows) {
        write_reg(row.offset, row.written);
        EXPECT_EQ(read_reg(row.offset), row.read) << std::hex << row.offset;
    }
    EXPECT_EQ(core.frame_swaps, 1u);

    // A store that is not word-aligned lands whole in its word, without effect.
    const uint64_t renders = core.renders;
    // Both counters are sampled after the table, because its rows have already started a render
    // and an initialisation.
    const uint64_t inits = core.list_inits;
    // Offset 0x016 belongs to the word at 0x014. The value is stored unshifted as 0xBEEF and no
    // render starts.
    dev.sys.memory.write16(reg::kPvr + 0x016, 0xBEEF);
    EXPECT_EQ(core.renders, renders);
    EXPECT_EQ(read_reg(0x014), 0xBEEFu);
    dev.sys.memory.write8(reg::kPvr + 0x145, 0x80);
    EXPECT_EQ(core.list_inits, inits);
    EXPECT_EQ(read_reg(0x144), 0x80u);

    // The FIFO, YUV and texture areas read 0.
    EXPECT_EQ(dev.sys.memory.read32(0x10000000), 0u);
    // This is the YUV area through its uncached mirror; adding 0xA0000000 to the physical address
    // gives the same device.
    EXPECT_EQ(dev.sys.memory.read32(0xB0800000), 0u);
    EXPECT_EQ(dev.sys.memory.read32(0x11000000), 0u);
}

TEST_F(CoreTest, SyncGeneratorRegistersPassThroughTheCore) {
    // Reached directly (the memory map sends them to the generator first).
    core.write(0x005F80D8, 0x00FF0359, 4);
    EXPECT_EQ(dev.sys.spg.load, 0x00FF0359u);
    // The size does not narrow the result: a halfword read returns all 32 bits.
    EXPECT_EQ(core.read(0x005F80D8, 2), 0x00FF0359u);
    EXPECT_EQ(core.read(0x005F810C, 4), dev.sys.spg.read(0x005F810C, 4));
}

TEST_F(CoreTest, PixelClockFollowsBit23OfTheReadControl) {
    const uint32_t line_event = static_cast<uint32_t>(dev.sys.spg.line_event);
    write_reg(0x044, 0x00800000);
    EXPECT_TRUE(dev.sys.spg.clock_27mhz);
    // The two line lengths fit 858 pixel clocks against a 200 MHz CPU: 858 / 27 MHz is 6355 cycles
    // and 858 / 13.5 MHz is 12711, both rounded down.
    EXPECT_EQ(dev.sys.spg.cycles_per_line, 6355u);
    EXPECT_EQ(dev.sys.scheduler.deadlines[line_event], 6355u);

    dev.advance(1000);
    write_reg(0x044, 0x00800001);  // same bit 23: the generator is not touched
    // A restarted line would now end at 1000 + 6355 = 7355; the unchanged deadline shows the write
    // left it running.
    EXPECT_EQ(dev.sys.scheduler.deadlines[line_event], 6355u);
    write_reg(0x044, 0x00000001);
    EXPECT_FALSE(dev.sys.spg.clock_27mhz);
    // Changing the clock starts a new line at the current time, so the 1000 cycles already spent
    // are not credited.
    EXPECT_EQ(dev.sys.scheduler.deadlines[line_event], 1000u + 12711u);
}

TEST_F(CoreTest, SingleStoresAssembleAParameterAtWordSeven) {
    // Words 0 to 6 are only staged; the store to word 7 hands over all eight, so nothing is
    // counted yet.
    for (uint32_t i = 0; i < 7; ++i) dev.sys.memory.write32(reg::kTaFifo + 4 * i, 0x100 + i);
    EXPECT_EQ(core.ta_chunks, 0u);
    dev.sys.memory.write32(0xB000001C, 0x107);  // any mirror of the FIFO area
    EXPECT_EQ(dev.ta_words(), (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107}));

    // A store to word 7 alone repeats the previous words 0-6.
    dev.sys.memory.write32(reg::kTaFifo + 0x3C, 0x207);
    EXPECT_EQ(core.ta_chunks, 2u);
    EXPECT_EQ(std::vector<uint32_t>(core.ta_words.begin() + 8, core.ta_words.end()),
              (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x207}));
    // Each parameter moves the address on by 32 bytes, so two make 64.
    EXPECT_EQ(read_reg(0x138), 64u);  // the current parameter address advanced twice
}

TEST_F(CoreTest, BurstsAreWholeParametersWhateverTheirOffset) {
    burst({10, 11, 12, 13, 14, 15, 16, 17});
    // Sent through the second store queue, which arrives at FIFO offset 0x20.
    burst({20, 21, 22, 23, 24, 25, 26, 27}, 0xE0000020);
    core.write_block32(0x10000010, std::array<uint32_t, 8>{30, 31, 32, 33, 34, 35, 36, 37}.data());  // not aligned
    EXPECT_EQ(dev.ta_words(), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26,
                                                    27, 30, 31, 32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(core.ta_chunks, 3u);
    // Bursts bypass the staging words used by single stores, so a burst cannot disturb a parameter
    // that is being assembled there.
    EXPECT_EQ(core.fifo, (std::array<uint32_t, 8>{}));
}

TEST_F(CoreTest, ListTracking) {
    struct Row {
        const char* name;
        // One control word per 32-byte chunk, so a 64-byte parameter takes two entries, the second
        // being kHalf.
        std::vector<uint32_t> params;
        uint32_t list;
        // A 64-byte parameter counts once in params, and ends are not included: the first row has
        // one header and three vertices, so 4 params and 1 end.
        std::array<uint32_t, 6> stats;  // polygons, sprites, modvols, vertices, params, ends
        uint64_t ignored;
        uint32_t list_end_bits;
    };
    // The header's flags decide how many chunks it and the following vertices take. A tracker that
    // got a size wrong would read a kHalf as an end of list, so the mistake shows up in the ends
    // count and the interrupt bits.
    const Row rows[] = {
        {"polygon with 32-byte vertices", {polygon(0), kVertex, kVertex, kVertex, end_of_list(0)}, 0,
         {1, 0, 0, 3, 4, 1}, 0, 1u << 7},
        {"64-byte vertices: two halves, one vertex",
         {polygon(0, kTextured | kColour1), kVertex, kHalf, kVertex, kHalf, end_of_list(0)}, 0,
         {1, 0, 0, 2, 3, 1}, 0, 1u << 7},
        {"64-byte header with two volumes, 64-byte vertices",
         {polygon(0, kTwoVolumes | kColour2 | kTextured), kHalf, kVertex, kHalf, end_of_list(0)}, 0,
         {1, 0, 0, 1, 2, 1}, 0, 1u << 7},
        {"64-byte header: textured, colour type 2, offset colour",
         {polygon(2, kTextured | kColour2 | kOffset), kHalf, kVertex, kVertex, end_of_list(2)}, 2,
         {1, 0, 0, 2, 3, 1}, 0, 1u << 9},
        {"modifier volume: 64-byte parameters",
         {polygon(1), kVertex, kHalf, kVertex, kHalf, end_of_list(1)}, 1, {0, 0, 1, 2, 3, 1}, 0, 1u << 8},
        {"translucent modifier volume", {polygon(3), kVertex, kHalf, end_of_list(3)}, 3, {0, 0, 1, 1, 2, 1}, 0,
         1u << 10},
        {"sprite on punch-through", {sprite(4), kVertex, kHalf, end_of_list(4)}, 4, {0, 1, 0, 1, 2, 1}, 0,
         1u << 21},
        {"end with no list open uses its own type", {end_of_list(2)}, 2, {0, 0, 0, 0, 0, 1}, 0, 1u << 9},
        {"the open list ends, whatever the end says", {polygon(0), end_of_list(2)}, 0, {1, 0, 0, 0, 1, 1}, 0,
         1u << 7},
        {"vertex after an end is ignored", {polygon(0), kVertex, end_of_list(0), kVertex}, 0,
         {1, 0, 0, 1, 2, 1}, 1, 1u << 7},
        {"types 3 and 6 are ignored", {pcw(3, 0), pcw(6, 0)}, 0, {0, 0, 0, 0, 0, 0}, 2, 0},
        {"list types above 4 are not counted", {polygon(6), kVertex, end_of_list(6), end_of_list(7)}, 0,
         {0, 0, 0, 0, 0, 0}, 0, 0},
        {"headers do not change the open list", {polygon(0), kVertex, polygon(2), kVertex, end_of_list(0)}, 0,
         {2, 0, 0, 2, 4, 1}, 0, 1u << 7},
        {"tile clip and list set count on the open list", {pcw(1, 0), polygon(4), pcw(1, 0), pcw(2, 0), end_of_list(4)},
         4, {1, 0, 0, 0, 3, 1}, 0, 1u << 21},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new console for each row, since counters, the open list and pending interrupts would
        // otherwise carry over.
        ConsoleDevices fresh;
        fresh.sys.memory.write32(reg::kQacr0, 0x10);
        for (uint32_t control : row.params) {
            for (uint32_t i = 0; i < 8; ++i) fresh.sys.memory.sq_write32(0xE0000000 + 4 * i, i == 0 ? control : i);
            fresh.sys.memory.sq_flush(0xE0000000);
        }
        for (uint32_t list = 0; list < Core::kListTypes; ++list) {
            // Lists other than the row's own must stay at zero, which catches parameters counted
            // on the wrong list.
            const std::array<uint32_t, 6> expected = list == row.list ? row.stats : std::array<uint32_t, 6>{};
            EXPECT_EQ(fields(fresh.core.list_stats[list]), expected) << "list " << list;
        }
        EXPECT_EQ(fresh.core.ta_ignored, row.ignored);
        // Chunks and collected words include ignored parameters, second halves and ends: tracking
        // does not filter what the renderer receives.
        EXPECT_EQ(fresh.core.ta_chunks, row.params.size());
        EXPECT_EQ(fresh.core.ta_words.size(), 8 * row.params.size());
        EXPECT_EQ(fresh.istnrm() & kListEndBits, row.list_end_bits);
    }
}

TEST_F(CoreTest, ListEndInterruptIsRaisedAsTheEndArrives) {
    burst(polygon(0));
    EXPECT_EQ(dev.istnrm() & kListEndBits, 0u);
    // The interrupt is expected with no guest time passing in between, so it is raised inside the
    // store itself.
    burst(end_of_list(0));
    EXPECT_EQ(dev.istnrm() & kListEndBits, 1u << 7);
    // Writing a 1 to a pending bit clears it.
    dev.ack(1u << 7);
    EXPECT_EQ(dev.istnrm(), 0u);
}

TEST_F(CoreTest, ListInitialisationAndResets) {
    write_reg(0x164, 0x00123400);
    write_reg(0x128, 0x00200000);
    burst(polygon(0));
    // Without bit 31 the write is no command: the collected words stay and nothing is counted.
    write_reg(0x144, 0x00000000);
    EXPECT_EQ(core.ta_words.size(), 8u);
    EXPECT_EQ(core.list_inits, 0u);

    write_reg(0x144, 0x80000000);
    EXPECT_TRUE(core.ta_words.empty());
    EXPECT_EQ(core.list_inits, 1u);
    // Initialisation loads the working addresses from their start registers: 0x164 goes to 0x134
    // and 0x128 to 0x138.
    EXPECT_EQ(read_reg(0x134), 0x00123400u);
    EXPECT_EQ(read_reg(0x138), 0x00200000u);
    EXPECT_EQ(read_reg(0x144), 0u);
    EXPECT_EQ(core.open_list, Core::kNoList);
    EXPECT_EQ(fields(core.list_stats[0]), (std::array<uint32_t, 6>{}));

    // Soft reset and list continuation empty the words without counting.
    burst(polygon(0));
    write_reg(0x008, 0x00000001);
    EXPECT_TRUE(core.ta_words.empty());
    EXPECT_EQ(read_reg(0x008), 1u);
    burst(polygon(0));
    // Only bit 0 resets the TA; bits 1 and 2 leave its words alone.
    write_reg(0x008, 0x00000006);
    EXPECT_EQ(core.ta_words.size(), 8u);
    // Any value triggers the continuation, including 0.
    write_reg(0x160, 0);
    EXPECT_TRUE(core.ta_words.empty());
    EXPECT_EQ(core.list_inits, 1u);
    // Three polygons were sent in this test and the total survives the initialisation and both
    // resets.
    EXPECT_EQ(core.ta_chunks, 3u);
}

TEST_F(CoreTest, StartRenderHandsOverTheFrameAndCompletesInGuestTime) {
    write_reg(0x144, 0x80000000);
    burst({polygon(0), 1, 2, 3, 4, 5, 6, 7});
    burst({kVertex, 8, 9, 10, 11, 12, 13, 14});
    burst(end_of_list(0));
    // Clears the list-end interrupt so that later checks see what the render raises.
    dev.ack(0xFFFFFFFF);
    write_reg(0x014, 1);
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0], (std::vector<uint32_t>{polygon(0), 1, 2, 3, 4, 5, 6, 7, kVertex, 8, 9, 10, 11, 12, 13,
                                                  14, end_of_list(0), 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(core.renders, 1u);

    // A render costs a base of 200,000 cycles plus 4 per collected word; three parameters are 24
    // words, so it ends at 200,096.
    const uint64_t done = 200'000 + 4 * 24;
    // One cycle short, to pin the completion to an exact cycle.
    dev.advance(done - 1);
    EXPECT_EQ(dev.istnrm() & kRenderDoneBits, 0u);
    EXPECT_EQ(core.renders_done, 0u);
    dev.advance(1);
    EXPECT_EQ(dev.istnrm() & kRenderDoneBits, kRenderDoneBits);
    EXPECT_EQ(core.renders_done, 1u);
}

TEST_F(CoreTest, SecondStartRenderRepeatsTheWordsAndRetimesTheCompletion) {
    burst(polygon(0));
    write_reg(0x014, 0);
    dev.advance(100'000);
    burst(kVertex);
    // A render does not consume the words, so the second frame holds the first header plus the new
    // vertex. The written value does not matter either: 0 starts a render too.
    write_reg(0x014, 0);
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_EQ(rendered[0].size(), 8u);
    EXPECT_EQ(rendered[1].size(), 16u);
    EXPECT_EQ(std::vector<uint32_t>(rendered[1].begin(), rendered[1].begin() + 8), rendered[0]);

    // The first render was due at cycle 200,032 and the second start, at 100,000, moves completion
    // to 300,064. The wait passes the old time, so a count of 0 shows it was replaced.
    dev.advance(200'000 + 4 * 16 - 1);
    EXPECT_EQ(core.renders_done, 0u);
    dev.advance(1);
    EXPECT_EQ(core.renders_done, 1u);
    // A long wait would expose a completion left behind by the first start.
    dev.advance(10'000'000);
    EXPECT_EQ(core.renders_done, 1u);
}

TEST_F(CoreTest, EmptyRenderCompletesAfterTheBaseTime) {
    write_reg(0x014, 0);
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_TRUE(rendered[0].empty());
    dev.advance(199'999);
    EXPECT_EQ(dev.istnrm() & kRenderDoneBits, 0u);
    dev.advance(1);
    EXPECT_EQ(dev.istnrm() & kRenderDoneBits, kRenderDoneBits);
}

TEST_F(CoreTest, FirstTaDataHookRunsOnceBeforeTheFirstParameter) {
    int calls = 0;
    core.on_first_ta_data = [&] {
        ++calls;
        // Zero chunks inside the hook shows that it runs before the parameter is counted.
        EXPECT_EQ(core.ta_chunks, 0u);
    };
    burst(polygon(0));
    burst(kVertex);
    EXPECT_EQ(calls, 1);
}

TEST_F(CoreTest, HookExceptionLeavesThroughTheGuestAccessAndDropsTheParameter) {
    core.on_first_ta_data = [] { throw std::runtime_error("first TA FIFO data"); };
    // The exception passes through the store-queue flush to the caller, before the parameter is
    // collected.
    EXPECT_THROW(burst(polygon(0)), std::runtime_error);
    EXPECT_EQ(core.ta_chunks, 0u);
    // The flag is set before the hook is called; otherwise the next burst would throw again
    // instead of being accepted.
    EXPECT_TRUE(core.first_ta_seen);
    burst(polygon(0));
    EXPECT_EQ(core.ta_chunks, 1u);
}

// A guest that never initialises its lists: the words stop growing at the
// size of video memory, the rest is counted, tracking and interrupts go on.
TEST_F(CoreTest, CollectedWordsAreCappedAtVideoMemorySize) {
    // The number of 8-word parameters that fit: 0x800000 bytes / 32 = 262,144.
    const uint64_t fit = Core::kMaxTaWords / 8;
    const std::array<uint32_t, 8> vertex{kVertex, 1, 2, 3, 4, 5, 6, 7};
    burst(polygon(0));
    // Starting at 1 accounts for the header, so this sends fit + 4 vertices. With the end that
    // makes fit + 6 parameters, 6 more than fit. The direct call skips the store queues but takes
    // the same burst path.
    for (uint64_t i = 1; i < fit + 5; ++i) core.write_block32(0x10000000, vertex.data());
    burst(end_of_list(0));
    EXPECT_EQ(core.ta_words.size(), Core::kMaxTaWords);
    EXPECT_EQ(core.ta_words.size() * 4, 0x800000u);
    EXPECT_EQ(core.ta_overflow, 6u);
    EXPECT_EQ(core.ta_chunks, fit + 6);
    EXPECT_EQ(core.list_stats[0].vertices, fit + 4);
    EXPECT_EQ(core.list_stats[0].ends, 1u);
    // The end itself was among the dropped words, yet it still closes the list and raises the
    // interrupt.
    EXPECT_EQ(dev.istnrm() & kListEndBits, 1u << 7);

    write_reg(0x014, 0);
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].size(), Core::kMaxTaWords);
    dev.advance(200'000 + 4 * Core::kMaxTaWords);
    EXPECT_EQ(core.renders_done, 1u);

    write_reg(0x144, 0x80000000);
    burst(polygon(0));
    EXPECT_EQ(core.ta_words.size(), 8u);
    // Initialisation makes room again but does not clear the overflow total.
    EXPECT_EQ(core.ta_overflow, 6u);
}

TEST_F(CoreTest, TexturePathWritesTheWholeWordIntoVideoMemory) {
    dev.sys.memory.write32(0x11000100, 0xAABBCCDD);
    // The halfword write replaces all four bytes at 0x204, so the upper half becomes zero.
    dev.sys.memory.write16(0xB1000204, 0x1234);  // any size is taken as a word
    dev.sys.memory.write32(0x11800008, 0x55667788);  // bit 23 wraps in the 8 MB
    EXPECT_EQ(dev.vram_word(0x100), 0xAABBCCDDu);
    EXPECT_EQ(dev.vram_word(0x204), 0x1234u);
    EXPECT_EQ(dev.vram_word(0x008), 0x55667788u);
    EXPECT_EQ(core.texture_words, 3u);
    EXPECT_TRUE(dev.sys.memory.vram_dirty_any);
}

class YuvTest : public CoreTest {
protected:
    // One macroblock whose byte n is n & 0xFF.
    void send_macroblock() {
        // A macroblock is 64 bytes of U, 64 of V and four 8 x 8 luma blocks of 64 each, 384 in
        // all, so U starts at byte 0, V at 64 and Y0 to Y3 at 128, 192, 256 and 320.
        for (uint32_t n = 0; n < 384; n += 4) {
            uint32_t word = 0;
            for (uint32_t i = 0; i < 4; ++i) word |= ((n + i) & 0xFF) << (8 * i);
            // The address merely cycles through 32 bytes; the converter goes by how much data has
            // arrived.
            dev.sys.memory.write32(reg::kYuvFifo + (n & 0x1F), word);
        }
    }
};

TEST_F(YuvTest, MacroblocksBecomeFourTwoTwoPixelsInPictureOrder) {
    write_reg(0x148, 0x00100000);
    write_reg(0x14C, 0x00000101);  // two macroblocks across, two down
    const uint32_t pitch = 2 * 32;
    struct Row {
        uint32_t line, word, expected;  // byte order U, Y, V, Y
    };
    const Row rows[] = {
        {0, 0, 0x81408000},   // U[0], Y0 (0, 0..1), V[0]
        {0, 3, 0x87438603},   // U[3], Y0 (0, 6..7)
        {0, 4, 0xC144C004},   // U[4], Y1 (0, 0..1)
        {1, 0, 0x89408800},   // chroma row 0 again, luma row 1
        {9, 7, 0x4F674E27},   // U[39], Y3 (1, 6..7), V[39]
        {15, 0, 0x39783838},  // U[56], Y2 (7, 0..1)
    };

    send_macroblock();
    EXPECT_EQ(read_reg(0x150), 1u);
    // 384 bytes of 4:2:0 input grow to 16 x 16 x 2 = 512 bytes, or 128 words.
    EXPECT_EQ(core.texture_words, 128u);
    for (const Row& row : rows) {
        EXPECT_EQ(dev.vram_word(0x100000 + row.line * pitch + 4 * row.word), row.expected)
            << row.line << " " << row.word;
    }
    // The next macroblocks: to the right, then the second row.
    send_macroblock();
    EXPECT_EQ(dev.vram_word(0x100000 + 32), 0x81408000u);
    EXPECT_EQ(read_reg(0x150), 2u);
    send_macroblock();
    EXPECT_EQ(dev.vram_word(0x100000 + 16 * pitch + 9 * pitch + 28), 0x4F674E27u);
    send_macroblock();
    EXPECT_EQ(read_reg(0x150), 0u);  // the frame is complete: back to the first
    EXPECT_EQ(dev.vram_word(0x100000 + 16 * pitch + 32 + 15 * pitch), 0x39783838u);
    EXPECT_EQ(core.yuv_words, 4u * 96);
}

TEST_F(YuvTest, SingleMacroblockPictureIsOverwrittenEachTime) {
    write_reg(0x148, 0x00000007);  // base bits 0-2 are ignored
    // Both sizes are stored minus one, so 0 means a single macroblock.
    write_reg(0x14C, 0x0000);
    send_macroblock();
    EXPECT_EQ(read_reg(0x150), 0u);
    EXPECT_EQ(dev.vram_word(0), 0x81408000u);
    // Spoils one output byte, so the check after the second macroblock passes only if it was
    // written again.
    dev.sys.memory.vram[0] = 0;
    send_macroblock();
    EXPECT_EQ(read_reg(0x150), 0u);
    EXPECT_EQ(dev.vram_word(0), 0x81408000u);
    EXPECT_EQ(dev.vram_word(15 * 32), 0x39783838u);  // the picture is one macroblock wide
    // The macroblock's 16 lines of 32 bytes end here, and the next byte must be untouched.
    EXPECT_EQ(dev.vram_word(16 * 32), 0u);
}

TEST_F(YuvTest, WritingTheBaseOrControlRestartsTheConverter) {
    write_reg(0x148, 0x00100000);
    write_reg(0x14C, 0x00000101);
    send_macroblock();
    // Ten stores leave 40 bytes of an unfinished macroblock, which the restart has to discard.
    for (uint32_t i = 0; i < 10; ++i) dev.sys.memory.write32(reg::kYuvFifo, 0xFFFFFFFF);
    // The value is the one already in the register, so the write itself restarts the converter,
    // not a change of size.
    write_reg(0x14C, 0x00000101);
    EXPECT_EQ(read_reg(0x150), 0u);
    EXPECT_EQ(core.yuv_bytes, 0u);
    dev.sys.memory.vram[0x100000] = 0;
    send_macroblock();  // lands on macroblock 0 again, aligned to the new start
    EXPECT_EQ(dev.vram_word(0x100000), 0x81408000u);
}

}  // namespace
}  // namespace korvo::pvr
