// Guest code may access any address with any size and value. A long run of
// random accesses, weighted towards the edges of every array and region,
// must stay inside the map's buffers (the sanitizer build checks that).

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/mem/dc_memory.h"
#include "engine/mem/register_file.h"
#include "recording_device.h"

namespace korvo::mem {
namespace {

// Addresses where decoding changes or may change. The test picks bases from here and moves a few
// bytes down or up, so accesses straddle these boundaries; a new array or region should add its
// own limits.
constexpr uint32_t kEdges[] = {
    0x00000000, 0x00200000, 0x00400000, 0x00800000, 0x00A00000, 0x01000000, 0x04000000, 0x04800000,
    0x05000000, 0x05400000, 0x05800000, 0x06000000, 0x07000000, 0x08000000, 0x0C000000, 0x0D000000,
    0x10000000, 0x005F6800, 0x005F6960, 0x005F7400, 0x005F7500, 0x7C000000, 0x7C001000, 0x7C002000,
    0x80000000, 0xA0000000, 0xE0000000, 0xE4000000, 0xF0000000, 0xF8000000, 0xFF000000, 0xFF000040,
    0xFF800000, 0xFFA00044, 0xFFD80000,
};

// Runs with the hooks, write trace, write log and watch turned on, so random accesses pass through
// those paths too, and then checks that the counters agree with each other.
TEST(DcMemoryRobustness, RandomAccessesStayInsideTheMap) {
    auto mem = std::make_unique<DcMemory>();
    RegisterFile holly_stub(0x005F6940, 0x20), g1_stub(0x005F7400, 0x100), bsc(0xFF800000, 0x50);
    NullRegion cache_arrays;
    test::BlockDevice core;
    mem->map_mmio(0x005F8000, 0x005FA000, &core);
    mem->map_mmio(0x10000000, 0x12000000, &core);
    mem->map_mmio(0x005F6940, 0x005F6960, &holly_stub);
    mem->map_mmio(0x005F7400, 0x005F7500, &g1_stub);
    mem->map_p4(0xF0000000, 0xF8000000, &cache_arrays);
    mem->map_p4(0xFF800000, 0xFF800050, &bsc);

    uint64_t unmapped = 0, catch_ups = 0, watched = 0, logged = 0;
    mem->on_unmapped = [&](uint32_t, uint32_t, bool) { ++unmapped; };
    mem->before_mmio = [&] { ++catch_ups; };
    mem->write_trace = true;
    // The log window spans all write indexes, which is what lets logged be compared with
    // write_count at the end.
    mem->log_first = 0;
    mem->log_end = ~uint64_t{0};
    mem->on_write_log = [&](uint64_t, uint32_t, uint64_t, uint32_t) { ++logged; };
    mem->watch_lo = 0;
    mem->watch_hi = 0x20000000;
    mem->on_watch = [&](uint32_t, uint32_t, uint32_t) { ++watched; };
    mem->update_fast_path();

    // A fixed seed makes a failure repeatable, as the standard defines this generator's output. An
    // extra draw in the loop changes all accesses after it.
    std::mt19937 rng(20240611);
    auto next_addr = [&]() -> uint32_t {
        const uint32_t r = rng();
        switch (r & 3) {
        case 0: return rng();
        // One to eight bytes below an edge. For edge 0 the subtraction wraps to the top of the
        // address space, which is a valid input here.
        case 1: return kEdges[(r >> 2) % std::size(kEdges)] - 1 - ((r >> 10) & 7);
        // Taken for two of the four values of r & 3: 0 to 127 bytes above an edge, with the top
        // address bit flipped when bit 31 of r is set.
        default: return kEdges[(r >> 2) % std::size(kEdges)] + ((r >> 10) & 0x7F) + (r & 0x80000000u);
        }
    };
    for (int i = 0; i < 200000; ++i) {
        const uint32_t addr = next_addr();
        const uint32_t value = rng();
        switch (rng() % 12) {
        case 0: mem->read8(addr); break;
        case 1: mem->read16(addr); break;
        case 2: mem->read32(addr); break;
        case 3: mem->read64(addr); break;
        case 4: mem->write8(addr, static_cast<uint8_t>(value)); break;
        case 5: mem->write16(addr, static_cast<uint16_t>(value)); break;
        case 6: mem->write32(addr, value); break;
        case 7: mem->write64(addr, (uint64_t{value} << 32) | rng()); break;
        case 8: mem->sq_write32(addr, value); break;
        // Forces a store queue address, while the next case flushes with whatever address was
        // drawn.
        case 9: mem->sq_flush(0xE0000000 | (addr & 0x03FFFFFF)); break;
        case 10: mem->sq_flush(addr); break;
        // value & 4 picks one of the two qacr registers, so later flushes head for varying
        // targets.
        case 11: mem->write32(0xFF000038 + (value & 4), value); break;
        }
    }
    EXPECT_EQ(mem->faults.total, unmapped);
    // Faults that got no entry are counted in dropped, so entries plus dropped must add up to the
    // total.
    uint64_t counted = mem->faults.dropped;
    for (const auto& [key, entry] : mem->faults.entries) counted += entry.count;
    EXPECT_EQ(counted, mem->faults.total);
    EXPECT_EQ(logged, mem->write_count);
    // Guards against a run that passes without having reached a device or the watch.
    EXPECT_GT(catch_ups, 0u);
    EXPECT_GT(watched, 0u);
}

}  // namespace
}  // namespace korvo::mem
