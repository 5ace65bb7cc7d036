// Device regions: lookup order, the addresses handlers see, the catch-up.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/mem/dc_memory.h"
#include "engine/mem/register_file.h"
#include "recording_device.h"

namespace korvo::mem {
namespace {

using test::BlockDevice;
using test::DeviceCall;
using test::RecordingDevice;

// Counts catch-ups through before_mmio, so a test can tell an access that reached a handler from
// one that did not. Tests that need another hook replace this one.
class DcMemoryDevices : public ::testing::Test {
protected:
    void SetUp() override { mem->before_mmio = [this] { ++catch_ups; }; }

    std::unique_ptr<DcMemory> mem = std::make_unique<DcMemory>();
    uint32_t catch_ups = 0;
};

// Regions are searched in the order they were mapped, so the two small spg ranges must be
// registered ahead of the wide core range that covers them. The top three address bits are dropped
// before the lookup: 0xA05F80C8 arrives as 0x005F80C8.
TEST_F(DcMemoryDevices, FirstRegisteredRegionWinsAndGetsThePhysicalAddress) {
    RecordingDevice spg, core;
    mem->map_mmio(0x005F80C8, 0x005F80E4, &spg);
    mem->map_mmio(0x005F810C, 0x005F8110, &spg);
    mem->map_mmio(0x005F8000, 0x005FA000, &core);

    mem->read32(0x005F80C8);
    mem->read32(0xA05F80C8);
    mem->read32(0x005F80C4);
    // The end of a range is exclusive, so this address is past spg and falls through to core.
    mem->read32(0x805F80E4);
    mem->read32(0x005F810C);
    EXPECT_EQ(spg.calls, (std::vector<DeviceCall>{
                             {'r', 0x005F80C8, 0, 4}, {'r', 0x005F80C8, 0, 4}, {'r', 0x005F810C, 0, 4}}));
    EXPECT_EQ(core.calls, (std::vector<DeviceCall>{{'r', 0x005F80C4, 0, 4}, {'r', 0x005F80E4, 0, 4}}));
    EXPECT_EQ(catch_ups, 5u);
}

// Unlike the map_mmio regions, these are matched and called with all 32 address bits.
TEST_F(DcMemoryDevices, P4HandlersGetTheFullAddress) {
    RecordingDevice tmu;
    mem->map_p4(0xFFD80000, 0xFFD80030, &tmu);
    mem->write16(0xFFD80004, 0x1234);
    EXPECT_EQ(mem->read32(0xFFD8002C), 0u);
    EXPECT_EQ(mem->read32(0xFFD80030), 0u);  // end is exclusive
    EXPECT_EQ(tmu.calls, (std::vector<DeviceCall>{{'w', 0xFFD80004, 0x1234, 2}, {'r', 0xFFD8002C, 0, 4}}));
    EXPECT_EQ(mem->faults.total, 1u);
}

// A null handler still ends the search, which carves a hole out of a wider region as long as it is
// mapped first. The access in the hole is logged as a fault and runs no catch-up.
TEST_F(DcMemoryDevices, NullHandlerUnmapsItsRangeEvenUnderALaterRegion) {
    RecordingDevice dev;
    mem->map_mmio(0x005F7400, 0x005F7500, nullptr);
    mem->map_mmio(0x005F7000, 0x005F8000, &dev);
    EXPECT_EQ(mem->read32(0x005F7410), 0u);
    mem->read32(0x005F7500);
    EXPECT_EQ(dev.calls, (std::vector<DeviceCall>{{'r', 0x005F7500, 0, 4}}));
    EXPECT_EQ(mem->faults.report(), "0x005f7410 r4 x1\n");
    EXPECT_EQ(catch_ups, 1u);
}

// The device returns a full word whatever the size, and the map cuts it: a byte read at offset 1
// gives 0x78, not 0x56. Writes are not sign-extended, so 0x80 arrives as 0x80.
TEST_F(DcMemoryDevices, NarrowReadsKeepTheLowBitsAndNarrowWritesArriveZeroExtended) {
    RecordingDevice dev(0x12345678);
    mem->map_mmio(0x00700000, 0x00708000, &dev);
    EXPECT_EQ(mem->read8(0x00700001), 0x78);
    EXPECT_EQ(mem->read16(0x00700002), 0x5678);
    EXPECT_EQ(mem->read32(0x00700004), 0x12345678u);
    mem->write8(0x00700000, 0x80);
    mem->write16(0x00700000, 0x8000);
    EXPECT_EQ(dev.calls, (std::vector<DeviceCall>{{'r', 0x00700001, 0, 1},
                                                   {'r', 0x00700002, 0, 2},
                                                   {'r', 0x00700004, 0, 4},
                                                   {'w', 0x00700000, 0x80, 1},
                                                   {'w', 0x00700000, 0x8000, 2}}));
}

// One catch-up per operation that reaches a handler, whatever the handler
// calls it makes; none for arrays, CCN registers or unmapped addresses.
TEST_F(DcMemoryDevices, CatchUpRunsOncePerOperationReachingAHandler) {
    struct Case {
        const char* name;
        std::function<void(DcMemory&)> op;
        uint32_t catch_ups;
        std::vector<DeviceCall> calls;
    };
    // Equals the flush target in the sq_flush row: 0x10 in qacr supplies address bit 28, and
    // 0xE0000040 supplies offset 0x40. Bit 5 of that address is clear, so words 0 to 7 are sent,
    // in ascending order.
    const uint32_t a = 0x10000040;
    const Case cases[] = {
        {"read8", [&](DcMemory& m) { m.read8(a); }, 1, {{'r', a, 0, 1}}},
        {"read16", [&](DcMemory& m) { m.read16(a); }, 1, {{'r', a, 0, 2}}},
        {"read32", [&](DcMemory& m) { m.read32(a); }, 1, {{'r', a, 0, 4}}},
        {"read64", [&](DcMemory& m) { m.read64(a); }, 1, {{'r', a, 0, 4}, {'r', a + 4, 0, 4}}},
        {"write8", [&](DcMemory& m) { m.write8(a, 1); }, 1, {{'w', a, 1, 1}}},
        {"write16", [&](DcMemory& m) { m.write16(a, 2); }, 1, {{'w', a, 2, 2}}},
        {"write32", [&](DcMemory& m) { m.write32(a, 3); }, 1, {{'w', a, 3, 4}}},
        {"write64", [&](DcMemory& m) { m.write64(a, 0x0000000500000004); }, 1, {{'w', a, 4, 4}, {'w', a + 4, 5, 4}}},
        {"sq_flush", [&](DcMemory& m) { m.qacr[0] = 0x10; m.sq[0] = 7; m.sq_flush(0xE0000040); }, 1,
         {{'w', a, 7, 4}, {'w', a + 4, 0, 4}, {'w', a + 8, 0, 4}, {'w', a + 12, 0, 4},
          {'w', a + 16, 0, 4}, {'w', a + 20, 0, 4}, {'w', a + 24, 0, 4}, {'w', a + 28, 0, 4}}},
        {"ram", [](DcMemory& m) { m.write32(0x8C000000, m.read32(0x8C000000)); }, 0, {}},
        {"ccn", [](DcMemory& m) { m.write32(0xFF000038, m.read32(0xFF000038)); }, 0, {}},
        {"unmapped", [](DcMemory& m) { m.read32(0x08000000); m.write64(0xFC000000, 1); }, 0, {}},
        {"sq word", [](DcMemory& m) { m.sq_write32(0xE0000000, 1); m.write32(0xE0000004, 2); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New memory and device per row, since the sq_flush row changes qacr and the queue and the
        // recorded calls would add up.
        DcMemory m;
        RecordingDevice dev;
        uint32_t count = 0;
        m.before_mmio = [&] { ++count; };
        m.map_mmio(0x10000000, 0x12000000, &dev);
        c.op(m);
        EXPECT_EQ(count, c.catch_ups);
        EXPECT_EQ(dev.calls, c.calls);
    }
}

// The hook has to run ahead of the first handler call. If it ran later, an exception would leave
// the device changed by an operation that did not complete, or a 64-bit read half done.
TEST_F(DcMemoryDevices, ThrowingCatchUpLeavesTheOperationBeforeTheDevice) {
    RecordingDevice dev;
    mem->map_mmio(0x005F6800, 0x005F6900, &dev);
    mem->before_mmio = [] { throw std::runtime_error("stop"); };
    EXPECT_THROW(mem->write32(0x005F6800, 1), std::runtime_error);
    EXPECT_THROW(mem->read64(0x005F6800), std::runtime_error);
    EXPECT_TRUE(dev.calls.empty());
}

// The callback runs before the log is updated, so its exception passes out of the access and the
// count stays 0.
TEST_F(DcMemoryDevices, ThrowingUnmappedCallbackLeavesTheAccessUnrecorded) {
    mem->on_unmapped = [](uint32_t, uint32_t, bool) { throw std::runtime_error("first unmapped memory access"); };
    EXPECT_THROW(mem->read32(0x00400000), std::runtime_error);
    EXPECT_THROW(mem->write8(0xFC000000, 1), std::runtime_error);
    EXPECT_EQ(mem->faults.total, 0u);
}

// Device writes have none of the array side effects.
TEST_F(DcMemoryDevices, DeviceWritesAreNotTracedWatchedOrMarked) {
    RegisterFile regs(0x005F6940, 0x20);
    mem->map_mmio(0x005F6940, 0x005F6960, &regs);
    mem->write_trace = true;
    // The watch range covers the whole device region, so a silent on_watch shows that device
    // writes skip the check, not that they missed the range.
    mem->watch_lo = 0x005F6940;
    mem->watch_hi = 0x005F6960;
    uint32_t watched = 0;
    mem->on_watch = [&](uint32_t, uint32_t, uint32_t) { ++watched; };
    // Called once the trace and watch fields have their final values.
    mem->update_fast_path();
    mem->write32(0xA05F6944, 0xFFFF);
    // Split into two words: the low half, 1, goes to offset 8, which is words[2].
    mem->write64(0x005F6948, 1);
    EXPECT_EQ(regs.words[1], 0xFFFFu);
    EXPECT_EQ(regs.words[2], 1u);
    EXPECT_EQ(watched, 0u);
    EXPECT_EQ(mem->write_count, 0u);
    EXPECT_EQ(mem->write_hash, 0u);
    EXPECT_FALSE(mem->vram_dirty_any);
}

// Bit 5 of 0xE0000020 selects the second queue, so sq[8] to sq[15] are sent and 0xFF00003C, the
// second qacr, gives the upper address bits: 0x10 moves up to 0x10000000, plus offset 0x20. This
// device takes the burst as one 32-byte call, where RecordingDevice gets eight word writes.
TEST_F(DcMemoryDevices, FlushHandsTheQueueToTheTargetDevice) {
    BlockDevice core;
    mem->map_mmio(0x10000000, 0x12000000, &core);
    for (uint32_t i = 0; i < 16; ++i) mem->sq[i] = 0x100 + i;
    mem->write32(0xFF00003C, 0x10);
    mem->sq_flush(0xE0000020);
    EXPECT_EQ(core.calls, (std::vector<DeviceCall>{{'b', 0x10000020, 0x108, 32}}));
    EXPECT_EQ(core.block, (std::vector<uint32_t>{0x108, 0x109, 0x10A, 0x10B, 0x10C, 0x10D, 0x10E, 0x10F}));
    EXPECT_EQ(catch_ups, 1u);
    EXPECT_EQ(mem->sq[8], 0x108u);  // the queue keeps its contents
}

// The target is built from qacr and the address: 0x08 becomes 0x08000000, and 0xE1234540 adds
// 0x01234540, giving 0x09234540. The whole burst counts as one fault, not eight.
TEST_F(DcMemoryDevices, FlushToNothingIsRecordedAsAWordWriteOfTheTarget) {
    mem->qacr[0] = 0x08;
    mem->sq_flush(0xE1234540);
    EXPECT_EQ(mem->faults.report(), "0x09234540 w4 x1\n");
    EXPECT_EQ(catch_ups, 0u);
}

}  // namespace
}  // namespace korvo::mem
